#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_text.h"

namespace vorlund::numbers {

// The path of one of the least-cost-routing files ("LCR.INI", "feiertag.ini")
// in a data directory. The directory may end in '/' or in the backslash that
// the product family's own settings carry; one without either is taken as a
// directory all the same. An empty directory names no file. The name is the
// one as written; whether a file exists under another letter case is up to
// the readers (find_file_nocase).
std::optional<std::filesystem::path> lcr_file_path(std::string_view directory,
                                                   std::string_view file_name);

// One least-cost-routing file as read once: every answer of one operation
// comes from the same text, so a file that changes meanwhile cannot mix two
// versions, and a long walk over prefixes does not read the file again for
// each of them. A missing, unreadable or damaged file reads as what can be
// read of it (nothing at all when it is missing).
class LcrIni {
  public:
    static LcrIni load(std::string_view directory, std::string_view file_name);

    bool exists() const { return exists_; }
    const std::filesystem::path& path() const { return path_; }

    bool has_section(std::string_view section) const;
    // Key names of a section in file order, empty names left out.
    std::vector<std::string> keys(std::string_view section) const;
    // The value of the first such key (names compared without regard to case).
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string value_or(std::string_view section, std::string_view key,
                         std::string_view default_value) const;

    // The value of the longest leading part of `number` (at least one
    // character) that is a key of `section` and whose value `accept` takes.
    template <typename Accept>
    std::optional<std::string> longest_prefix_value(std::string_view section,
                                                    std::string_view number, Accept accept) const {
        const auto names = upper_key_names(section);
        for (std::size_t length = number.size(); length > 0; --length) {
            const std::string_view candidate = number.substr(0, length);
            if (!contains_upper(names, candidate)) {
                continue;
            }
            auto found = value(section, candidate);
            if (found && accept(*found)) {
                return found;
            }
        }
        return std::nullopt;
    }

  private:
    // The section's key names in ASCII upper case, sorted, for a quick test
    // before the (linear) value look-up.
    std::vector<std::string> upper_key_names(std::string_view section) const;
    static bool contains_upper(const std::vector<std::string>& sorted_upper,
                               std::string_view candidate);

    std::filesystem::path path_;
    bool exists_ = false;
    platform::IniText text_ = platform::IniText::parse({});
};

// The leading decimal number of a text as the C library's atoi reads it
// (blanks, an optional sign, digits), held at the limits of int instead of
// overflowing; 0 when there are no digits.
int leading_decimal(std::string_view text);

// A time interval key "HH:MM-HH:MM" as hour x 100 + minute of its start and
// end. Only the digit positions are read (0-1, 3-4, 6-7, 9-10); a key that is
// shorter or holds anything but digits there is no interval.
struct TimeInterval {
    int start = 0;
    int end = 0;
};
std::optional<TimeInterval> parse_time_interval(std::string_view key);

}  // namespace vorlund::numbers
