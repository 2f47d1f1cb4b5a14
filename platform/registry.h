#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlund::platform {

enum class Hive { CurrentUser, LocalMachine };

// "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE".
std::string_view hive_name(Hive hive);

// The registry's string values, kept in one REGEDIT4 text file per hive:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Brennick\Vorlund]
//   "Sound"="1"
//   "BlackList"=hex(1):41,0d,0a,00
//
// Key paths are written with backslashes below the hive
// ("Software\\Brennick\\Vorlund"); the blanks around each key name do not
// count, in what is written as in what is read. Key and value names are
// compared without regard to case and keep the case they were created with;
// value names are quoted in the file and keep every blank. A value holds any
// bytes: quotes and backslashes are escaped; a value with bytes below 0x20 or
// 0x7F (line breaks, tabs, scrambled lists) is written as hex(1) bytes so the
// file stays one line per value. Values of other types that another program
// wrote are kept as they stand.
//
// Every read takes the file as it is on disk (another process may have
// changed it); every change is a read-modify-write of the whole file under
// an advisory lock (a lock file beside it), written to a temporary file,
// flushed and renamed over the old one: two processes writing different
// values at once lose neither, and a reader never sees half a file. A file
// that cannot be parsed gives the values that can be read; the next write
// keeps them and puts the damaged file aside ("NAME.damaged", "NAME.damaged.N").
// A store that cannot be written (read-only directory, a file where the
// directory should be) makes writes return false and changes nothing.
class RegistryStore {
  public:
    RegistryStore(std::filesystem::path user_file, std::filesystem::path machine_file);

    const std::filesystem::path& file(Hive hive) const;

    bool key_exists(Hive hive, std::string_view key) const;
    std::optional<std::string> get_string(Hive hive, std::string_view key,
                                          std::string_view value) const;
    std::vector<std::string> value_names(Hive hive, std::string_view key) const;

    // Creates the key and every missing key above it.
    bool create_key(Hive hive, std::string_view key);
    // Stores a string value, creating the key path when it is missing.
    bool set_string(Hive hive, std::string_view key, std::string_view value, std::string_view data);
    // True when the value is gone afterwards (also when it was never there).
    bool delete_value(Hive hive, std::string_view key, std::string_view value);

  private:
    std::filesystem::path user_file_;
    std::filesystem::path machine_file_;
};

}  // namespace vorlund::platform
