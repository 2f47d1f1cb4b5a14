#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/text_source.h"
#include "platform/machine.h"

namespace vorlund::lib {

// What the registry and process helpers need: the machine, the user texts,
// and the time of the last failed-write report (so a burst of failing writes
// shows one message box).
struct LibContext {
    platform::Machine& machine;
    const TextSource& texts;
    bool reported_before = false;
    std::uint32_t last_report_tick = 0;
};

// Reads Software\Brennick\<key> <value> from HKEY_LOCAL_MACHINE (machine
// true) or HKEY_CURRENT_USER. destination always receives the default first;
// a value read replaces it. Either is cut to size - 1 bytes (the Windows
// buffer size including its terminator) and ends at its first NUL. True when
// the value was read.
bool LIB_GetRegistryString(const platform::Machine& machine, std::string_view key,
                           std::string_view value, std::string_view default_text,
                           std::string& destination, unsigned long size, bool machine_flag);

// Stores Software\Brennick\<key> <value> = text (text null: only opens or
// creates the key). The entry of the same name is removed from WIN.INI's
// section [key] when the key already existed. A failed write with report set
// shows one message box at most per second.
bool LIB_WriteRegistryString(LibContext& context, std::string_view key, std::string_view value,
                             std::optional<std::string_view> text, bool machine_flag, bool ignored,
                             bool report);

// CountryCode of key Brennick in HKEY_LOCAL_MACHINE, default "49", at most 19
// characters.
std::string LIB_GetCountryCode(const platform::Machine& machine);

// The path of a log or trace file: [Common] LogDirectory from the brennick.ini
// in ini_directory, falling back to BRENNICK.INI of the Windows directory,
// followed directly by the file name; default_directory when neither names a
// directory. At most 259 characters (cut).
std::string LIB_Logname(const platform::Machine& machine, std::string_view ini_directory,
                        std::string_view default_directory, std::string_view file_name);

// True when the window layout of Windows XP and later applies: always on
// Linux (WIN.INI [Brennick] XP=1 forced it on older systems).
bool LIB_isXP(const platform::Machine& machine);

}  // namespace vorlund::lib
