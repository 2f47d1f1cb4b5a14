/*
 * Decides from a library load result and a series of CAPI queries whether the monitor can use the
 * adapter, returning an AdapterInfo or an AdapterFailure whose texts come from the language
 * source. The checks run in a fixed order (load status, CAPI presence, version 2.0, a supported
 * name in the description, the general profile), and the first one that fails ends the run. Each
 * controller's profile is then read to count B-channels. The overload taking a CapiLibrary loads
 * it first and unloads it again on any failure.
 */
#include "capi/adapter.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace vorlund::capi {
namespace {

constexpr int kMessageGroup = 37;
constexpr int kNotInstalledNumber = 1;
constexpr std::string_view kNotInstalledText = "CAPI 2.0 ist nicht installiert!";
constexpr int kWrongAdapterNumber = 2;
constexpr std::string_view kWrongAdapterText =
    "Dieses Programm funktioniert nur mit ISDN-Karten von AVM, SciTel und PrimuX.";
constexpr int kCaptionGroup = 0;
constexpr int kCaptionNumber = 1;
constexpr std::string_view kCaptionText = "Fehler";

// The description lives in a 100-byte text with its terminator.
constexpr std::size_t kMaxDescriptionLength = 99;

constexpr std::uint32_t kRequiredCapiMajor = 2;
constexpr std::uint32_t kRequiredCapiMinor = 0;

// Profile 0 gives the controller count at bytes 0-1; each controller's own profile gives its
// B-channel count at bytes 2-3.
constexpr std::uint32_t kGeneralProfile = 0;
constexpr std::size_t kProfileControllerCount = 0;
constexpr std::size_t kProfileBChannels = 2;

// Manufacturer names that decide the trace dialect and the form of the
// version suffix, tried in this order with exact letter case.
struct Family {
    std::string_view name;
    TraceFormat format;
};
constexpr std::array kFamilies = std::to_array<Family>({
    {"Berkom", TraceFormat::scb},
    {"Gerdes", TraceFormat::avm},
    {"Formula", TraceFormat::avm},
});

// Adapters the monitor works with, looked for in the upper-case description.
constexpr std::array<std::string_view, 4> kSupportedNames = {"AVM", "BERKOM", "GERDES", "FORMULA"};

// Every failure shares the error caption; only the wrong-adapter failure sets open_help.
AdapterFailure fail(const lib::TextSource& texts, int number, std::string_view german,
                    bool open_help = false) {
    return {texts.text(kMessageGroup, number, german),
            texts.text(kCaptionGroup, kCaptionNumber, kCaptionText), open_help};
}

// Reads a 16-bit word low byte first: bytes 0x02 and 0x01 at offset give 0x0102 = 258.
int profile_word(const CapiProfile& profile, std::size_t offset) {
    return profile[offset] | (profile[offset + 1] << 8);
}

// Writes the chosen trace format into format. Known families print the four version parts in
// decimal, e.g. 2, 0, 3, 1 gives " Capi 2.0 (V3.1)"; any other maker gets TraceFormat::avm.
std::string version_suffix(const std::string& manufacturer, const CapiVersion& version,
                           TraceFormat& format) {
    const unsigned capi_major = version.capi_major & 0xFFFF;
    const unsigned capi_minor = version.capi_minor & 0xFFFF;
    const unsigned manu_major = version.manufacturer_major & 0xFFFF;
    const unsigned manu_minor = version.manufacturer_minor & 0xFFFF;
    // snprintf cuts the suffix to 79 characters plus its terminator.
    std::array<char, 80> suffix{};
    const auto family = std::find_if(kFamilies.begin(), kFamilies.end(), [&](const Family& f) {
        return manufacturer.find(f.name) != std::string::npos;
    });
    if (family != kFamilies.end()) {
        format = family->format;
        std::snprintf(suffix.data(), suffix.size(), " Capi %u.%u (V%u.%u)", capi_major, capi_minor,
                      manu_major, manu_minor);
    } else {
        // AVM's drivers count their versions in nibbles: 0x31 / 0x12 is V3.112.
        format = TraceFormat::avm;
        std::snprintf(suffix.data(), suffix.size(), " Capi %u.%u (V%u.%u%u%u)", capi_major,
                      capi_minor, (manu_major >> 4) & 0x0F, manu_major & 0x0F,
                      (manu_minor >> 4) & 0x0F, manu_minor & 0x0F);
    }
    return suffix.data();
}

// Only a to z change, whatever the locale; every other byte is kept.
std::string ascii_upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

}  // namespace

AdapterResult identify_adapter(const LoadResult& load, CapiOperations& capi,
                               const lib::TextSource& texts) {
    switch (load.status) {
        case LoadStatus::loaded:
            break;
        case LoadStatus::not_found:
            return fail(texts, kNotInstalledNumber, kNotInstalledText);
        // Both load errors show the loader's own message; only not_found uses the not-installed
        // text.
        case LoadStatus::load_failed:
        case LoadStatus::entry_point_missing:
            // Fixed texts, not language strings.
            return AdapterFailure{load.message,
                                  texts.text(kCaptionGroup, kCaptionNumber, kCaptionText), false};
    }

    // A failed presence or version query, or any version other than 2.0, gets the same
    // not-installed message.
    if (capi.CAPI_INSTALLED() != kCapiOk) {
        return fail(texts, kNotInstalledNumber, kNotInstalledText);
    }
    CapiVersion version;
    if (capi.CAPI_GET_VERSION(version) != kCapiOk) {
        return fail(texts, kNotInstalledNumber, kNotInstalledText);
    }
    if ((version.capi_major & 0xFFFF) != kRequiredCapiMajor ||
        (version.capi_minor & 0xFFFF) != kRequiredCapiMinor) {
        return fail(texts, kNotInstalledNumber, kNotInstalledText);
    }

    AdapterInfo info;
    std::string manufacturer = capi.CAPI_GET_MANUFACTURER();
    // Cuts at the first NUL; with none, find gives npos and min keeps at most 99 characters.
    manufacturer = manufacturer.substr(0, std::min(manufacturer.find('\0'), kMaxDescriptionLength));
    // The suffix goes after the already cut name and the whole is cut to 99 again, so a long name
    // can lose part of its suffix.
    info.description = manufacturer + version_suffix(manufacturer, version, info.trace_format);
    if (info.description.size() > kMaxDescriptionLength) {
        info.description.resize(kMaxDescriptionLength);
    }

    // The name check sees the description upper-cased, so "Avm" or "Formula" pass whatever their
    // letter case.
    const std::string upper = ascii_upper(info.description);
    if (std::none_of(kSupportedNames.begin(), kSupportedNames.end(), [&](std::string_view name) {
            return upper.find(name) != std::string::npos;
        })) {
        return fail(texts, kWrongAdapterNumber, kWrongAdapterText, true);
    }

    // A CAPI that cannot even say how many controllers it has is no CAPI
    // the monitor can use.
    CapiProfile profile{};
    if (capi.CAPI_GET_PROFILE(profile, kGeneralProfile) != kCapiOk) {
        return fail(texts, kNotInstalledNumber, kNotInstalledText);
    }
    const int reported = profile_word(profile, kProfileControllerCount);
    // Capped for display, but the loop runs over every reported controller: with 30 reported,
    // controller_count is kMaxControllers and total_b_channels still sums all 30.
    info.controller_count = std::min(reported, kMaxControllers);
    for (int controller = 1; controller <= reported; ++controller) {
        // A controller whose profile cannot be read counts with no B-channels.
        profile.fill(0);
        if (capi.CAPI_GET_PROFILE(profile, static_cast<std::uint32_t>(controller)) != kCapiOk) {
            profile.fill(0);
        }
        const int channels = profile_word(profile, kProfileBChannels);
        info.total_b_channels += channels;
        if (controller <= kMaxControllers) {
            // Indexed by controller number, leaving slot 0 at its zero start.
            info.b_channels[static_cast<std::size_t>(controller)] = channels;
        }
    }
    return info;
}

AdapterResult identify_adapter(CapiLibrary& library, const LibrarySearch& search,
                               const lib::TextSource& texts) {
    const LoadResult load = library.load(search);
    AdapterResult result = identify_adapter(load, library, texts);
    if (std::holds_alternative<AdapterFailure>(result)) {
        // Unloads on every failure, including those found after a successful load; success leaves
        // the library loaded.
        library.unload();
    }
    return result;
}

}  // namespace vorlund::capi
