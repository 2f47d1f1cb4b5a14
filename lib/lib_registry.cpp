#include "lib/lib_registry.h"

#include "lib/lib_helpers.h"

namespace vorlund::lib {
namespace {

// Every program of the family keeps its settings below this key.
constexpr std::string_view kFamilyKey = "Software\\Brennick\\";

// A burst of failing writes shows one message box; the next one only after
// this many milliseconds.
constexpr std::uint32_t kReportInterval = 1000;

// The country code's buffer holds 20 bytes.
constexpr unsigned long kCountryCodeSize = 20;

platform::Hive hive_of(bool machine_flag) {
    return machine_flag ? platform::Hive::LocalMachine : platform::Hive::CurrentUser;
}

std::string key_path(std::string_view key) {
    std::string path(kFamilyKey);
    path += key;
    return path;
}

// What a caller's buffer of the given size (terminator included) can hold. A
// text also ends at its first NUL, as the callers read it as a C string.
std::string fit_buffer(std::string_view text, unsigned long size) {
    text = text.substr(0, text.find('\0'));
    const std::size_t room = size == 0 ? 0 : size - 1;
    return std::string(text.substr(0, room));
}

std::string cut(std::string text, std::size_t limit) {
    if (text.size() > limit) {
        text.resize(limit);
    }
    return text;
}

void report_failed_write(LibContext& context, std::string_view key, std::string_view value,
                         platform::Hive hive) {
    const std::uint32_t now = context.machine.clock.tick_count();
    // The first failure is always shown; the tick count wraps, so only the
    // difference counts.
    if (context.reported_before && now - context.last_report_tick <= kReportInterval) {
        return;
    }
    std::string text =
        context.texts.text(0, 55,
                           "Ihre Benutzerrechte erlauben nicht das Speichern der Konfiguration.\n"
                           "Bitte wenden Sie sich an Ihren Administrator.");
    text += "\n\n(";
    text += platform::hive_name(hive);
    text += '\\';
    text += key_path(key);
    text += '\\';
    text += value;
    text += ')';
    context.machine.notifier.message_box(text, key, platform::BoxIcon::Stop,
                                         platform::BoxButtons::Ok);
    context.reported_before = true;
    context.last_report_tick = now;
}

}  // namespace

bool LIB_GetRegistryString(const platform::Machine& machine, std::string_view key,
                           std::string_view value, std::string_view default_text,
                           std::string& destination, unsigned long size, bool machine_flag) {
    destination = fit_buffer(default_text, size);
    const auto stored = machine.registry.get_string(hive_of(machine_flag), key_path(key), value);
    if (!stored) {
        return false;
    }
    destination = fit_buffer(*stored, size);
    return true;
}

bool LIB_WriteRegistryString(LibContext& context, std::string_view key, std::string_view value,
                             std::optional<std::string_view> text, bool machine_flag,
                             bool /*ignored*/, bool report) {
    platform::Machine& machine = context.machine;
    const platform::Hive hive = hive_of(machine_flag);
    const std::string path = key_path(key);

    bool written = false;
    if (machine.registry.key_exists(hive, path)) {
        written = !text || machine.registry.set_string(hive, path, value, *text);
        if (written && text) {
            // Older versions kept their settings in WIN.INI; once the value is
            // in the registry, the old entry would only confuse.
            machine.profiles.write_profile_string(key, value, std::nullopt);
        }
    } else if (text) {
        written = machine.registry.set_string(hive, path, value, *text);
    } else {
        written = machine.registry.create_key(hive, path);
    }

    if (!written && report) {
        report_failed_write(context, key, value, hive);
    }
    return written;
}

std::string LIB_GetCountryCode(const platform::Machine& machine) {
    std::string code;
    LIB_GetRegistryString(machine, "Brennick", "CountryCode", "49", code, kCountryCodeSize, true);
    return code;
}

std::string LIB_Logname(const platform::Machine& machine, std::string_view ini_directory,
                        std::string_view default_directory, std::string_view file_name) {
    const std::string shared = cut(
        machine.profiles.get_string("BRENNICK.INI", "Common", "LogDirectory", ""), kMaxPathLength);
    std::string own_ini(ini_directory);
    own_ini += "brennick.ini";
    const std::string directory =
        cut(machine.profiles.get_string(own_ini, "Common", "LogDirectory", shared), kMaxPathLength);

    // The configured directory is used as written: it ends with its separator.
    std::string path = directory.empty() ? std::string(default_directory) : directory;
    path += file_name;
    return cut(std::move(path), kMaxPathLength);
}

bool LIB_isXP(const platform::Machine& machine) {
    // Every Linux desktop counts as "XP or later" (the newer window layout);
    // the WIN.INI switch could only ever force that on.
    constexpr bool kSystemIsXpOrLater = true;
    return machine.profiles.get_profile_int("Brennick", "XP", 0) == 1 || kSystemIsXpOrLater;
}

}  // namespace vorlund::lib
