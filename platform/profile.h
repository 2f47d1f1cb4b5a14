#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlund::platform {

// Profile (INI) files with the behaviour of the Windows profile API that the
// callers rely on:
//  - a bare file name ("BRENNICK.INI", "WIN.INI") lies in the Windows
//    directory; a name with a directory is used as it is; either way an
//    existing file is found without regard to the letter case of its name;
//  - section and key names are compared without regard to case, and the
//    blanks and UTF-8 byte-order marks before a name or a line, and the
//    blanks after them, do not count (one rule for reads and writes, see
//    ini_line.h);
//  - a value has its surrounding blanks removed, then one pair of matching
//    surrounding quotes (" or ');
//  - a missing file, section or key gives the default; with a section or key
//    more than once, the first one counts, and a write changes that one;
//  - lines starting with ';' are comments; lines without '=', and lines
//    starting with '[', are not keys; a key name that would not read back
//    (holding '=', starting with '[' or ';') is refused;
//  - CR LF and LF line ends are read; a write keeps the file's line ends
//    (CR LF for a new file) and every line it does not change;
//  - every write lands whole: the new text goes to a temporary file beside the
//    old one, is flushed to disk and renamed over it, under an advisory lock
//    so that two processes writing at once lose neither change;
//  - a file that cannot be read as text (NUL bytes or other binary content)
//    gives what can be read from its lines; the next write keeps those values,
//    and the damaged file is kept aside under "NAME.damaged" (or
//    "NAME.damaged.N") rather than overwritten.
class ProfileFiles {
  public:
    explicit ProfileFiles(std::filesystem::path windows_dir);

    const std::filesystem::path& windows_dir() const { return windows_dir_; }

    // The path a file name stands for (see above).
    std::filesystem::path resolve(std::string_view file) const;

    // GetPrivateProfileString with a key: the value or the default.
    std::string get_string(std::string_view file, std::string_view section, std::string_view key,
                           std::string_view default_value) const;

    // GetPrivateProfileInt: the leading decimal digits of the value (an
    // optional '-' first), or the default when the key is missing or has none.
    int get_int(std::string_view file, std::string_view section, std::string_view key,
                int default_value) const;

    // GetPrivateProfileString with a null key: the key names of a section in
    // file order, as written in the file.
    std::vector<std::string> key_names(std::string_view file, std::string_view section) const;

    // GetPrivateProfileString with a null section: the section names.
    std::vector<std::string> section_names(std::string_view file) const;

    // The key list in the Windows layout: each name followed by a NUL, the
    // whole list followed by one more NUL.
    std::string key_list(std::string_view file, std::string_view section) const;

    // WritePrivateProfileString: sets key = value (creating the file and the
    // section as needed; a new key goes after the section's last key); a null
    // value deletes the key; a null key deletes the whole section. True when
    // the file was written (deleting what is not there is a success too).
    bool write_string(std::string_view file, std::string_view section,
                      std::optional<std::string_view> key, std::optional<std::string_view> value);

    // The WIN.INI forms (GetProfileString, GetProfileInt, WriteProfileString).
    std::string get_profile_string(std::string_view section, std::string_view key,
                                   std::string_view default_value) const;
    int get_profile_int(std::string_view section, std::string_view key, int default_value) const;
    bool write_profile_string(std::string_view section, std::optional<std::string_view> key,
                              std::optional<std::string_view> value);

  private:
    std::filesystem::path windows_dir_;
};

}  // namespace vorlund::platform
