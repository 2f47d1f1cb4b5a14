/*
 * Reads least-cost-routing INI files and provides the parsers their keys and values need. load
 * builds the path, finds the file whatever its letter case, reads it once and parses it, and every
 * later lookup uses that parsed text. For longest_prefix_value, the key names are upper-cased and
 * sorted so a binary search can rule candidates out. The value itself still comes from the text's
 * own lookup. leading_decimal and parse_time_interval turn values and keys into numbers.
 */
#include "numbers/lcr_files.h"

#include <algorithm>
#include <climits>

#include "numbers/number_filter.h"
#include "platform/atomic_file.h"
#include "platform/file_lookup.h"
#include "platform/text_lines.h"

namespace vorlund::numbers {
namespace {

std::string ascii_upper(std::string_view text) {
    // Only ASCII 'a' to 'z' change; every other byte stays as it is.
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<std::filesystem::path> lcr_file_path(std::string_view directory,
                                                   std::string_view file_name) {
    // Without a directory there is no table (the bare name would be a file of
    // the Windows directory).
    if (directory.empty()) {
        return std::nullopt;
    }
    return std::filesystem::path(data_file_path(directory, file_name));
}

LcrIni LcrIni::load(std::string_view directory, std::string_view file_name) {
    LcrIni ini;
    const auto written = lcr_file_path(directory, file_name);
    // With an empty directory the result has an empty path and exists() stays false.
    if (!written) {
        return ini;
    }
    // path_ holds the written name even when no file is found. A found file replaces it with the
    // name as actually spelled on disk.
    ini.path_ = *written;
    const auto found = platform::find_file_nocase(*written);
    if (!found) {
        return ini;
    }
    ini.path_ = *found;
    const auto bytes = platform::read_whole_file(*found);
    if (!bytes) {
        return ini;
    }
    // exists_ is set only after a successful read. A file that is found but cannot be read leaves
    // exists_ false and the text empty.
    ini.exists_ = true;
    ini.text_ = platform::IniText::parse(*bytes);
    return ini;
}

bool LcrIni::has_section(std::string_view section) const {
    const auto names = text_.section_names();
    // Section names are compared without regard to case, so "werktage" matches "Werktage".
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return platform::equal_nocase(name, section);
    });
}

std::vector<std::string> LcrIni::keys(std::string_view section) const {
    auto names = text_.key_names(section);
    // Empty key names are dropped here, so callers walking the keys never look one up.
    std::erase_if(names, [](const std::string& name) { return name.empty(); });
    return names;
}

std::optional<std::string> LcrIni::value(std::string_view section, std::string_view key) const {
    if (key.empty()) {
        return std::nullopt;
    }
    return text_.value(section, key);
}

std::string LcrIni::value_or(std::string_view section, std::string_view key,
                             std::string_view default_value) const {
    auto found = value(section, key);
    return found ? std::move(*found) : std::string(default_value);
}

std::vector<std::string> LcrIni::upper_key_names(std::string_view section) const {
    std::vector<std::string> names;
    for (const auto& name : keys(section)) {
        names.push_back(ascii_upper(name));
    }
    // The list is sorted for binary_search in contains_upper. Duplicate names stay in the list and
    // do no harm.
    std::sort(names.begin(), names.end());
    return names;
}

bool LcrIni::contains_upper(const std::vector<std::string>& sorted_upper,
                            std::string_view candidate) {
    // Both sides are upper-cased, so "abc" finds a key written "ABC".
    return std::binary_search(sorted_upper.begin(), sorted_upper.end(), ascii_upper(candidate));
}

int leading_decimal(std::string_view text) {
    std::size_t at = 0;
    // Parsing works like atoi: leading blanks and tabs are skipped, then one sign is read, then
    // digits. Anything after the digits is ignored, so "12ab" gives 12 and "-" gives 0.
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    long long number = 0;
    for (; at < text.size() && is_digit(text[at]); ++at) {
        // Once number exceeds INT_MAX, further digits are skipped, so it stays below 10 x INT_MAX
        // + 10 and long long never overflows. The clamp then holds the result, so "99999999999"
        // gives INT_MAX and "-99999999999" gives INT_MIN.
        if (number <= INT_MAX) {
            number = number * 10 + (text[at] - '0');
        }
    }
    if (negative) {
        number = -number;
    }
    return static_cast<int>(std::clamp<long long>(number, INT_MIN, INT_MAX));
}

std::optional<TimeInterval> parse_time_interval(std::string_view key) {
    // Only digits are checked, not the separators at 2, 5 and 8, and out-of-range hours or minutes
    // are not rejected. For example, "08:00-17:30" gives start 800 and end 1730.
    constexpr std::size_t kDigitPositions[] = {0, 1, 3, 4, 6, 7, 9, 10};
    constexpr std::size_t kShortestInterval = 11;
    // Eleven characters reach the last digit at position 10. Longer keys are accepted and their
    // tail is ignored.
    if (key.size() < kShortestInterval) {
        return std::nullopt;
    }
    for (const std::size_t at : kDigitPositions) {
        if (!is_digit(key[at])) {
            return std::nullopt;
        }
    }
    const auto two_digits = [&](std::size_t at) {
        return (key[at] - '0') * 10 + (key[at + 1] - '0');
    };
    return TimeInterval{two_digits(0) * 100 + two_digits(3), two_digits(6) * 100 + two_digits(9)};
}

}  // namespace vorlund::numbers
