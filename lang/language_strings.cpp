/*
 * Serves user texts from an INI language file chosen once by LS_init, which clears all state,
 * resolves the directory through the registry, picks the language, locates the file, may switch to
 * a local copy and reads the help letter. Until it succeeds, active_ stays false and lookups
 * return the German default. LSS and text both go through lookup, which maps the group to its INI
 * section, cuts the value and undoes escapes; LSS also adjusts colon and ampersand and keeps the
 * result in one of four buffers.
 */
#include "lang/language_strings.h"
#include "lib/lib_helpers.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "lang/group_table.h"
#include "lang/lang_paths.h"
#include "lang/text_escapes.h"
#include "lib/file.h"
#include "lib/lib_registry.h"
#include "lib/str.h"
#include "platform/file_lookup.h"

namespace vorlund::lang {
namespace {

// Any language beginning with '<' counts as the built-in German in choose_language, not only this
// name.
constexpr std::string_view kBuiltInGerman = "<deutsch>";
constexpr std::string_view kFamilyIni = "TELVANOR.INI";
constexpr std::size_t kMaxLanguageName = 259;

std::string read_language_registry(const platform::Machine& machine,
                                   std::string_view default_text) {
    std::string value;
    lib::LIB_GetRegistryString(machine, kSharedRegistryKey, "Language", default_text, value,
                               kMaxLanguageName + 1, false);
    return value;
}

// The name (without the extension) of the first file "*.<extension>" of the
// directory in name order; empty when there is none.
std::string first_language_file(std::string_view directory, std::string_view extension) {
    const std::string pattern = "*." + std::string(extension);
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::path(lib::join_path(directory, "")),
                                           ec);
    // An unreadable directory or a failed step ends the scan quietly with the names found so far,
    // instead of throwing.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code type_ec;
        // An entry whose type cannot be read counts as not a regular file and is skipped.
        if (!it->is_regular_file(type_ec)) {
            continue;
        }
        std::string name = it->path().filename().string();
        if (lib::STR_WildcardMatch(name, pattern)) {
            names.push_back(std::move(name));
        }
    }
    if (names.empty()) {
        return {};
    }
    std::string first = *std::min_element(names.begin(), names.end());
    // Drops the extension and its dot, whose length is the pattern's minus the star: "ENGLISH.txt"
    // with pattern "*.txt" keeps 11 - 5 + 1 = 7 characters, "ENGLISH".
    first.resize(first.size() - pattern.size() + 1);
    return first;
}

std::string key_of(int number) {
    return number == LanguageStrings::kInfoNumber ? std::string("Info") : std::to_string(number);
}

}  // namespace

LanguageStrings::LanguageStrings(const platform::Machine& machine, NetworkPathTest on_network)
    : machine_(machine), on_network_(std::move(on_network)) {}

NetworkPathTest LanguageStrings::default_network_test() {
    return [](const std::filesystem::path& path) { return platform::is_network_path(path); };
}

std::string LanguageStrings::choose_language(std::string_view language_dir,
                                             std::string_view extension, bool search) const {
    // A missing TELVANOR.INI or key gives "<deutsch>", which in turn serves as the default of the
    // registry read below.
    std::string language = machine_.profiles.get_string(lib::join_path(language_dir, kFamilyIni),
                                                        "Common", "Language", kBuiltInGerman);
    language = read_language_registry(machine_, language);
    // The second registry read, with an empty default, tells a user-set Language apart from one
    // that merely fell back to the INI value.
    if (search && language.starts_with('<') && read_language_registry(machine_, "").empty()) {
        // German only because nobody chose otherwise: any installed language
        // file is taken instead.
        if (std::string found = first_language_file(language_dir, extension); !found.empty()) {
            language = std::move(found);
        }
    }
    return language;
}

std::string LanguageStrings::local_copy(const std::string& file) const {
    std::error_code ec;
    const std::filesystem::path temp_dir = machine_.locations.temp_dir;
    std::filesystem::create_directories(temp_dir, ec);
    const std::string copy = (temp_dir / std::filesystem::path(file).filename()).string();
    // A copy path longer than kMaxPathLength is not attempted; the network original is used.
    if (copy.size() > lib::kMaxPathLength) {
        return file;
    }
    if (lib::FILE_Copy(copy, file, 0, true, false, nullptr, false) == 0) {
        // Reading over the network is slower but still gives the texts.
        return file;
    }
    return copy;
}

bool LanguageStrings::LS_init(std::string_view product, std::string_view directory,
                              std::string_view extension, std::optional<std::string_view> language,
                              bool search) {
    // Resetting first means a failed call leaves the object inactive and returning German
    // defaults, and drops texts of an earlier language from the buffers.
    active_ = false;
    help_letter_ = '\0';
    language_file_.clear();
    for (auto& buffer : buffers_) {
        buffer.clear();
    }

    // The directory is cut before redirection and redirected compares against this cut form, so a
    // path the registry leaves alone never counts as redirected.
    std::string unredirected(directory.substr(0, std::min(directory.size(), lib::kMaxPathLength)));
    const std::string language_dir = LS_RedirectPath(machine_, unredirected, product);
    const bool redirected = language_dir != unredirected;

    const std::string chosen =
        language ? std::string(*language) : choose_language(language_dir, extension, search);
    const std::string wanted = lib::join_path(language_dir, chosen + "." + std::string(extension));
    const auto found = platform::find_file_nocase(wanted);
    if (!found || found->string().size() > lib::kMaxPathLength) {
        return false;
    }

    std::string file = found->string();
    if (!redirected && on_network_ && on_network_(*found)) {
        file = local_copy(file);
    }
    language_file_ = std::move(file);
    active_ = true;

    const std::string help = machine_.profiles.get_string(language_file_, "Common", "Help", "");
    help_letter_ = help.empty() ? '\0' : help.front();
    return true;
}

std::string LanguageStrings::lookup(int group, int number, std::string_view german) const {
    // A group without a section never touches the file, yet its German default is still cut and
    // unescaped below.
    const std::string_view section = group_section(group);
    std::string value = section.empty() ? std::string(german)
                                        : machine_.profiles.get_string(language_file_, section,
                                                                       key_of(number), german);
    // The cut applies to the written text, so escapes can leave the final text shorter than 511.
    if (value.size() > kMaxValue) {
        value.resize(kMaxValue);
    }
    return undo_escapes(value);
}

std::string_view LanguageStrings::LSS(int group, int number, std::string_view german, int buffer,
                                      int colon_mode, bool strip_ampersand) {
    if (!active_) {
        return german;
    }
    // The default may be a view into one of our own buffers (a previous
    // result passed on), so the new text is built aside first.
    std::string text = lookup(group, number, german);
    // Examples: "Name" with mode 1 gives "Name:", "Name:" with mode 0 gives "Name", and "a::" with
    // mode 0 keeps "a:".
    if (colon_mode == 1 && !text.ends_with(':')) {
        text.push_back(':');
    } else if (colon_mode == 0 && text.ends_with(':')) {
        text.pop_back();
    }
    if (strip_ampersand) {
        // "&Save && Exit" becomes "Save && Exit": only the first ampersand goes.
        if (const auto amp = text.find('&'); amp != std::string::npos) {
            text.erase(amp, 1);
        }
    }
    // Buffer 0, 5 or any other out-of-range number falls back to index 0, which is buffer 1.
    const int index = (buffer >= 1 && buffer <= kBufferCount) ? buffer - 1 : 0;
    buffers_[static_cast<std::size_t>(index)] = std::move(text);
    return buffers_[static_cast<std::size_t>(index)];
}

std::string LanguageStrings::text(int group, int number, std::string_view german) const {
    if (!active_) {
        return std::string(german);
    }
    return lookup(group, number, german);
}

std::string LanguageStrings::LS_Help(std::string_view name) const {
    if (help_letter_ == '\0') {
        return std::string(name);
    }
    const auto slash = name.rfind('/');
    const auto dot = name.rfind('.');
    // Only '/' separates directories: "help.d/INDEX" has its last dot before the slash and stays
    // unchanged, while "a.b.htm" with 'E' becomes "a.bE.htm" at its last dot.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return std::string(name);
    }
    std::string result(name.substr(0, dot));
    result.push_back(help_letter_);
    result.append(name.substr(dot));
    return result;
}

}  // namespace vorlund::lang
