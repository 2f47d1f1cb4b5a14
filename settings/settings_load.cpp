#include "settings/settings_load.h"

#include <algorithm>
#include <limits>

#include "lib/lib_registry.h"

namespace vorlund::settings {
namespace {

// Settings such as the black and white lists can be long; this is only a
// guard against absurd registry values.
constexpr unsigned long kSettingBufferSize = 65536;
// TrayController holds at most 8 characters.
constexpr unsigned long kTrayControllerBufferSize = 9;

char first_char(const std::string& text) {
    return text.empty() ? '\0' : text.front();
}

bool is_on(const std::string& text) {
    return first_char(text) == '1';
}

}  // namespace

std::string read_setting(const platform::Machine& machine, std::string_view key,
                         std::string_view default_text) {
    const std::string from_ini =
        machine.profiles.get_string(kSettingsIni, kSettingsKey, key, default_text);
    std::string value;
    lib::LIB_GetRegistryString(machine, kSettingsKey, key, from_ini, value, kSettingBufferSize,
                               false);
    return value;
}

std::uint32_t leading_number(std::string_view text) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
        if (number > kMax) {
            return static_cast<std::uint32_t>(kMax);
        }
    }
    return static_cast<std::uint32_t>(number);
}

void load_settings(SettingsSwitches& switches, const platform::Machine& machine,
                   bool trace_box_exists) {
    switches.sound = is_on(read_setting(machine, "Sound", "1"));

    const char popup = first_char(read_setting(machine, "Popup", "0"));
    switches.popup_incoming = popup == '1' || popup == '3';
    switches.popup_outgoing = popup == '2' || popup == '3';

    switch (first_char(read_setting(machine, "Layer2", "0"))) {
        case '1':
            switches.layer2 = true;
            break;
        case '0':
            switches.layer2 = false;
            break;
        default:
            break;
    }

    switches.set_time = is_on(read_setting(machine, "SetTime", "1"));
    switches.log_calls = is_on(read_setting(machine, "LogCalls", "0"));

    if (trace_box_exists) {
        switches.trace = is_on(read_setting(machine, "Trace", "0"));
    }

    switches.trace_mask = leading_number(read_setting(machine, "TraceMask", "65535"));

    // The tray controller is a registry setting only; an INI entry is not
    // looked at.
    std::string tray;
    lib::LIB_GetRegistryString(machine, kSettingsKey, "TrayController", "1", tray,
                               kTrayControllerBufferSize, false);
    const std::uint32_t controller = leading_number(tray);
    // "0" or a text without digits would make no controller drive the icon;
    // the first one does instead.
    switches.tray_controller = controller < 1
                                   ? 0
                                   : static_cast<int>(std::min<std::uint32_t>(
                                         controller - 1, std::numeric_limits<int>::max()));
}

}  // namespace vorlund::settings
