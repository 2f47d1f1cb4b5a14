#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine.h"
#include "settings/settings_switches.h"

namespace vorlund::settings {

// The registry key (below Software\Brennick, user hive) and the BRENNICK.INI
// section of the monitor's settings.
inline constexpr std::string_view kSettingsKey = "Vorlund";
inline constexpr std::string_view kSettingsIni = "BRENNICK.INI";

// One setting: [Vorlund] of BRENNICK.INI (with the default), replaced by the
// user's registry value of the same name under Software\Brennick\Vorlund when
// that exists. Value names are compared without regard to case.
std::string read_setting(const platform::Machine& machine, std::string_view key,
                         std::string_view default_text);

// The decimal number that the leading digits of a text spell; 0 without
// digits. A number too large for 32 bits gives 4294967295.
std::uint32_t leading_number(std::string_view text);

// Fills the switches from the stored settings. Trace is read only when the
// toolbar's trace check box exists (trace_box_exists); otherwise the switch
// keeps its value. Layer2 with a first character other than '0' or '1' keeps
// the switch as it was. TrayController is read from the registry only
// (default "1"); a value below 1 or without digits selects the first
// controller.
void load_settings(SettingsSwitches& switches, const platform::Machine& machine,
                   bool trace_box_exists);

}  // namespace vorlund::settings
