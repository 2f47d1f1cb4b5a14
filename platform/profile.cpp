/*
 * Reads and writes INI profile files through IniText, reparsing the whole file on every call, so
 * nothing is cached between calls. Reads resolve the file name, parse the file and ask the parsed
 * text, falling back to the caller's default. A write settles a delete of something absent at once
 * and refuses names whose lines would not read back. It then lets update_file_locked hand the
 * current contents to a callback that reparses them, applies one change and parses the result
 * again to check it before handing it back.
 */
#include "platform/profile.h"

#include <algorithm>
#include <climits>

#include "platform/atomic_file.h"
#include "platform/file_lookup.h"
#include "platform/ini_line.h"
#include "platform/ini_text.h"
#include "platform/text_lines.h"

namespace vorlund::platform {
namespace {

constexpr std::string_view kWinIni = "WIN.INI";

// A file that read_whole_file gives nothing for parses as empty text, so reads give their
// defaults.
IniText read_ini(const std::filesystem::path& path) {
    const auto bytes = read_whole_file(path);
    return IniText::parse(bytes ? *bytes : std::string());
}

// Names and values whose line would not read back as written (a line break
// in a value would smuggle in keys or sections, a key name holding '=' could
// never be found again) are refused rather than written.
bool writable(std::string_view section, std::optional<std::string_view> key,
              std::optional<std::string_view> value) {
    // Only the section line is checked when there is no key, as when a whole section is deleted.
    if (!ini_section_line(section)) {
        return false;
    }
    // A null value is checked as an empty one, since a key delete only needs the key's name to
    // form a valid line.
    return !key || ini_key_line(*key, value.value_or(std::string_view())).has_value();
}

bool contains_nocase(const std::vector<std::string>& names, std::string_view wanted) {
    wanted = ini_name(wanted);
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return equal_nocase(name, wanted); });
}

// Whether a section, or a key in it, is there to be deleted.
bool has_entry(const IniText& ini, std::string_view section, std::optional<std::string_view> key) {
    return key ? ini.value(section, *key).has_value()
               : contains_nocase(ini.section_names(), section);
}

// Whether the new text reads back as the write meant: the key with the value
// its line gives a reader, or the key or section gone.
bool reads_back(const std::string& text, std::string_view section,
                std::optional<std::string_view> key, std::optional<std::string_view> value) {
    const IniText ini = IniText::parse(text);
    if (!key) {
        // A section delete counts only if no section of that name is listed any more, so a second
        // section of the same name left behind makes the write refused.
        return !has_entry(ini, section, key);
    }
    const auto found = ini.value(section, *key);
    if (!value) {
        return !found;
    }
    // The expected value is what a reader makes of the key line, not the raw value: setting the
    // value "abc" writes key="abc", which reads back as abc, and found must equal that.
    const auto line = ini_key_line(*key, *value);
    return line && found == read_ini_line(*line).value;
}

}  // namespace

ProfileFiles::ProfileFiles(std::filesystem::path windows_dir)
    : windows_dir_(std::move(windows_dir)) {}

// A bare name such as WIN.INI becomes windows_dir_/WIN.INI; resolve_nocase then finds an existing
// file whatever the letter case of its name.
std::filesystem::path ProfileFiles::resolve(std::string_view file) const {
    const std::filesystem::path name{std::string(file)};
    return resolve_nocase(name.has_parent_path() ? name : windows_dir_ / name);
}

std::string ProfileFiles::get_string(std::string_view file, std::string_view section,
                                     std::string_view key, std::string_view default_value) const {
    auto value = read_ini(resolve(file)).value(section, key);
    return value ? std::move(*value) : std::string(default_value);
}

int ProfileFiles::get_int(std::string_view file, std::string_view section, std::string_view key,
                          int default_value) const {
    const auto value = read_ini(resolve(file)).value(section, key);
    if (!value) {
        return default_value;
    }
    // The value is parsed by hand: an optional '-', then digits up to the first other character,
    // so "-42abc" gives -42 while "abc", "-" and "+5" give the default.
    std::size_t at = 0;
    const bool negative = !value->empty() && value->front() == '-';
    if (negative) {
        ++at;
    }
    const std::size_t first_digit = at;
    long long number = 0;
    for (; at < value->size() && (*value)[at] >= '0' && (*value)[at] <= '9'; ++at) {
        // Beyond the range of int the number stays at its limit.
        if (number <= INT_MAX) {
            number = number * 10 + ((*value)[at] - '0');
        }
    }
    if (at == first_digit) {
        return default_value;
    }
    if (negative) {
        number = -number;
    }
    // Digits stop adding once number passes INT_MAX, so a long literal stays within long long and
    // clamps: "-2147483648" builds 2147483648 and negates to exactly INT_MIN, and "99999999999"
    // gives INT_MAX.
    if (number > INT_MAX) {
        return INT_MAX;
    }
    if (number < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(number);
}

std::vector<std::string> ProfileFiles::key_names(std::string_view file,
                                                 std::string_view section) const {
    return read_ini(resolve(file)).key_names(section);
}

std::vector<std::string> ProfileFiles::section_names(std::string_view file) const {
    return read_ini(resolve(file)).section_names();
}

// For keys A and B the list is A, NUL, B, NUL, NUL, five bytes; an empty or missing section gives
// a single NUL.
std::string ProfileFiles::key_list(std::string_view file, std::string_view section) const {
    std::string list;
    for (const auto& name : key_names(file, section)) {
        list += name;
        list += '\0';
    }
    list += '\0';
    return list;
}

bool ProfileFiles::write_string(std::string_view file, std::string_view section,
                                std::optional<std::string_view> key,
                                std::optional<std::string_view> value) {
    // This check reads without the lock, and it comes before the writable test, so deleting an
    // absent entry succeeds even for a name that could never be written.
    if (!value && !has_entry(read_ini(resolve(file)), section, key)) {
        return true;  // nothing to delete, even where nothing could be written
    }
    if (!writable(section, key, value)) {
        return false;
    }
    bool refused = false;
    // The callback edits the contents update_file_locked hands it, not the text read above, which
    // served only the delete check.
    const bool landed =
        update_file_locked(resolve(file), [&](const std::optional<std::string>& current) {
            IniText ini = IniText::parse(current ? *current : std::string());
            bool changed = false;
            if (!key) {
                changed = ini.erase_section(section);
            } else if (!value) {
                changed = ini.erase_key(section, *key);
            } else {
                changed = ini.set_value(section, *key, *value);
            }
            if (!changed) {
                return FileUpdate{};
            }
            std::string text = ini.text();
            // A file that would read back otherwise is never written.
            if (!reads_back(text, section, key, value)) {
                refused = true;
                return FileUpdate{};
            }
            return FileUpdate{std::move(text), ini.damaged()};
        });
    // A refused text gives false even when update_file_locked itself reports success.
    return landed && !refused;
}

std::string ProfileFiles::get_profile_string(std::string_view section, std::string_view key,
                                             std::string_view default_value) const {
    return get_string(kWinIni, section, key, default_value);
}

int ProfileFiles::get_profile_int(std::string_view section, std::string_view key,
                                  int default_value) const {
    return get_int(kWinIni, section, key, default_value);
}

bool ProfileFiles::write_profile_string(std::string_view section,
                                        std::optional<std::string_view> key,
                                        std::optional<std::string_view> value) {
    return write_string(kWinIni, section, key, value);
}

}  // namespace vorlund::platform
