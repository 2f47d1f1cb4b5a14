/*
 * Decides which call-by-call provider prefix a number carries or should get, using a data
 * directory's LCR.INI and feiertag.ini, the machine's clock and a profile switch. Each operation
 * loads its file afresh through LcrIni::load. Provider detection uses the LCR-Detection section
 * when it yields keys, and otherwise the built-in 010xx and 0100xx rules. LCR_InsertProvidernummer
 * ties these together: it skips numbers that already carry a provider and takes a fixed provider
 * or the current table. That table is chosen by holiday, weekday and time. It then picks the
 * provider of the number's longest known prefix.
 */
#include "numbers/least_cost_routing.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "numbers/lcr_files.h"
#include "numbers/number_filter.h"
#include "platform/atomic_file.h"

namespace vorlund::numbers {
namespace {

constexpr std::string_view kLcrIni = "LCR.INI";
constexpr std::string_view kHolidayIni = "feiertag.ini";

constexpr std::string_view kDetectionSection = "LCR-Detection";
constexpr std::string_view kProviderSection = "Provider";
constexpr std::string_view kWorkdaySection = "Werktage";
constexpr std::string_view kSaturdaySection = "Samstag";
constexpr std::string_view kSundaySection = "Sonntag";
constexpr std::string_view kWeekendSection = "Wochenende";
constexpr std::string_view kTableSectionPrefix = "LCRTAB ";
constexpr std::string_view kLocalSection = "Ortsgespraeche";
constexpr std::string_view kLocalProviderKey = "Provider";
constexpr std::string_view kNoProvider = "xx";

constexpr std::string_view kFixedHolidaySection = "feste Feiertage";
constexpr std::string_view kYearHolidaySection = "jahresabhaengige Feiertage";

constexpr std::string_view kSwitchSection = "Common";
constexpr std::string_view kSwitchKey = "LCR";

// The built-in call-by-call prefixes: 0100xx and 010xx.
constexpr std::string_view kLongCarrierPrefix = "0100";
// The long length is "0100" plus two digits, which is 6. The short length is "010" plus two
// digits, which is 5.
constexpr std::size_t kLongCarrierLength = 6;
constexpr std::string_view kShortCarrierPrefix = "010";
constexpr std::size_t kShortCarrierLength = 5;

std::string cut(std::string text, std::size_t max_chars) {
    if (text.size() > max_chars) {
        text.resize(max_chars);
    }
    return text;
}

// More than five characters are needed, so a bare "01033" with no number behind it is not
// detected, while "010331234" is.
bool builtin_detects(std::string_view number) {
    // 0100xx is one of the 010 prefixes and longer; so one test covers both.
    return number.starts_with(kShortCarrierPrefix) && number.size() > kShortCarrierLength;
}

void builtin_strip(std::string& number) {
    // The long form is removed first, so "0100881234" becomes "1234". If what remains again starts
    // with a long enough 010 prefix, that is removed as well.
    if (number.starts_with(kLongCarrierPrefix) && number.size() > kLongCarrierLength) {
        number.erase(0, kLongCarrierLength);
    }
    if (number.starts_with(kShortCarrierPrefix) && number.size() > kShortCarrierLength) {
        number.erase(0, kShortCarrierLength);
    }
}

// What the detection table of a directory's LCR.INI says about a number.
struct Detection {
    bool table_found = false;          // the section yielded keys
    std::optional<std::size_t> strip;  // characters to remove, when a key fits
};

Detection detect(std::string_view number, std::string_view directory) {
    const auto ini = LcrIni::load(directory, kLcrIni);
    Detection detection;
    // Keys are counted as in a NUL-separated list of at most kDetectionKeyListBytes bytes. Each
    // key costs its length plus one, and the first key that does not fit ends the walk. For
    // example, keys "010" and "0100" take 1 + 4 + 5 = 10 bytes.
    std::size_t list_bytes = 1;  // the NUL that ends the list
    std::vector<std::string> tried;
    for (const auto& key : ini.keys(kDetectionSection)) {
        list_bytes += key.size() + 1;
        if (list_bytes > LeastCostRouting::kDetectionKeyListBytes) {
            break;
        }
        // Any key that fits the list marks the table as found, even one that does not match the
        // number.
        detection.table_found = true;
        // The keys are case-sensitive prefixes. The first key in file order with a usable count
        // wins, not the longest one.
        if (!number.starts_with(key)) {
            continue;
        }
        // A repeated key reads the first one's value: it cannot fit either.
        if (std::find(tried.begin(), tried.end(), key) != tried.end()) {
            continue;
        }
        tried.push_back(key);
        // The value is the count of characters to remove, read like atoi from at most
        // kMaxNameChars characters. For example, a key "0100" with value "6" turns "0100881234"
        // into "1234".
        const int length = leading_decimal(
            cut(ini.value_or(kDetectionSection, key, ""), LeastCostRouting::kMaxNameChars));
        // A negative count would reach in front of the number: such a key
        // never fits.
        if (length >= 0 && static_cast<std::size_t>(length) < number.size()) {
            // The count must be below the number's length, so at least one character stays. A
            // count of 0 still fits and removes nothing.
            detection.strip = static_cast<std::size_t>(length);
            return detection;
        }
    }
    return detection;
}

// 1 Monday to 7 Sunday; 8 for what is no weekday.
int weekday_number(const platform::LocalTime& t) {
    // day_of_week counts Sunday as 0, and it becomes 7 here. Values 1 to 6 are kept as they are,
    // and anything else becomes 8.
    if (t.day_of_week == 0) {
        return 7;
    }
    if (t.day_of_week >= 1 && t.day_of_week <= 6) {
        return t.day_of_week;
    }
    return 8;
}

int clock_time(const platform::LocalTime& t) {
    // For example, 20:04 gives 2004, the same form that parse_time_interval produces.
    return t.hour * 100 + t.minute;
}

// Weekday 8 has no section, so LCR_GetAktTabelle finds no table for it.
std::string_view day_section(int weekday) {
    if (weekday >= 1 && weekday <= 5) {
        return kWorkdaySection;
    }
    if (weekday == 6) {
        return kSaturdaySection;
    }
    if (weekday == 7) {
        return kSundaySection;
    }
    return {};
}

}  // namespace

LeastCostRouting::LeastCostRouting(const platform::Machine& machine) : machine_(machine) {}

std::string& LeastCostRouting::LCR_StripProvider(std::string& number,
                                                 std::optional<std::string_view> directory) {
    // Once a directory had no detection table, detection_missing_ stays set and the file is not
    // read again, so later numbers take the built-in rule. When a table is present, its answer is
    // final even if no key fits.
    if (directory && !directory->empty() && !detection_missing_) {
        const Detection detection = detect(number, *directory);
        detection_missing_ = !detection.table_found;
        if (detection.table_found) {
            if (detection.strip) {
                number.erase(0, *detection.strip);
            }
            return number;
        }
    }
    if (detection_missing_) {
        // This branch also runs without a directory, but only once a missing table has set the
        // flag.
        builtin_strip(number);
    }
    return number;
}

bool LeastCostRouting::LCR_TestProvider(std::string_view number,
                                        std::optional<std::string_view> directory) const {
    // Unlike LCR_StripProvider, this function reads the file on every call and keeps no state.
    if (directory && !directory->empty()) {
        const Detection detection = detect(number, *directory);
        if (detection.table_found) {
            return detection.strip.has_value();
        }
    }
    return builtin_detects(number);
}

std::string LeastCostRouting::LCR_GetProvidernameByProvidernummer(
    std::string_view provider, std::string_view directory) const {
    const auto ini = LcrIni::load(directory, kLcrIni);
    const std::string name = cut(ini.value_or(kProviderSection, provider, ""), kMaxNameChars);
    // An unknown provider number, or one with an empty name, gives kStandardName.
    return name.empty() ? std::string(kStandardName) : name;
}

std::string LeastCostRouting::LCR_GetProvidernummerByProvidername(
    std::string_view name, std::string_view directory) const {
    const auto ini = LcrIni::load(directory, kLcrIni);
    std::string found;
    // Every key is compared, so when several keys have the same name the last one in file order is
    // returned. An unknown name gives "".
    for (const auto& key : ini.keys(kProviderSection)) {
        if (cut(ini.value_or(kProviderSection, key, ""), kMaxNameChars) == name) {
            found = key;
        }
    }
    return found;
}

void LeastCostRouting::LCR_FillProviderCombobox(ProviderList& list, std::string_view directory,
                                                bool standard) const {
    const auto ini = LcrIni::load(directory, kLcrIni);
    list.clear();
    for (const auto& key : ini.keys(kProviderSection)) {
        list.add(cut(ini.value_or(kProviderSection, key, ""), kMaxNameChars));
    }
    // The list ends with kStandardName or a single blank. Entry 0 is then selected, which is the
    // first provider, or that last entry when the section is empty.
    list.add(standard ? kStandardName : std::string_view(" "));
    list.select(0);
}

int LeastCostRouting::LCR_GetDay() const {
    return weekday_number(machine_.clock.now());
}

int LeastCostRouting::LCR_GetTime(std::string* hhmm) const {
    const auto now = machine_.clock.now();
    if (hhmm) {
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%02d", now.hour, now.minute);
        *hhmm = text;
    }
    return clock_time(now);
}

bool LeastCostRouting::LCR_ConvertTable(std::string_view directory) {
    const auto ini = LcrIni::load(directory, kLcrIni);
    // When there is no file or no Wochenende section there is nothing to convert, and that counts
    // as success.
    if (!ini.exists() || !ini.has_section(kWeekendSection)) {
        return true;
    }
    // One write for the whole conversion: the file never holds half of it.
    return platform::update_file_locked(
        ini.path(), [](const std::optional<std::string>& current) -> platform::FileUpdate {
            if (!current) {
                return {};
            }
            // The text is parsed again from what the locked update read, so anything written to
            // the file after the earlier load is kept.
            auto text = platform::IniText::parse(*current);
            // Each Wochenende entry is written into both Samstag and Sonntag, replacing any key of
            // the same name there. Empty names and keys without a value are skipped.
            for (const auto& key : text.key_names(kWeekendSection)) {
                const auto value = text.value(kWeekendSection, key);
                if (key.empty() || !value) {
                    continue;
                }
                text.set_value(kSaturdaySection, key, *value);
                text.set_value(kSundaySection, key, *value);
            }
            if (!text.erase_section(kWeekendSection)) {
                return {};
            }
            return {text.text(), text.damaged()};
        });
}

bool LeastCostRouting::holiday(const platform::LocalTime& now, std::string_view directory) const {
    const auto ini = LcrIni::load(directory, kHolidayIni);
    if (!ini.exists()) {
        return false;
    }
    char date[64];
    // Fixed holidays are keyed "DD.MM", for example "24.12". Any non-empty value marks the day as
    // a holiday.
    std::snprintf(date, sizeof date, "%02d.%02d", now.day, now.month);
    if (!ini.value_or(kFixedHolidaySection, date, "").empty()) {
        return true;
    }
    // Holidays tied to a year are keyed "DD.MM.YYYY", for example "05.04.2026".
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", now.day, now.month, now.year);
    return !ini.value_or(kYearHolidaySection, date, "").empty();
}

bool LeastCostRouting::LCR_GetAktTabelle(std::string& table, std::string_view directory) {
    table.clear();
    // The conversion runs at most once per object, on the first call with a directory, and its
    // result is not checked.
    if (weekend_conversion_pending_ && !directory.empty()) {
        weekend_conversion_pending_ = false;
        LCR_ConvertTable(directory);
    }
    const auto now = machine_.clock.now();
    const std::string_view section =
        holiday(now, directory) ? kSundaySection : day_section(weekday_number(now));
    if (section.empty()) {
        return false;
    }
    const auto ini = LcrIni::load(directory, kLcrIni);
    const int time = clock_time(now);
    for (const auto& key : ini.keys(section)) {
        const auto interval = parse_time_interval(key);
        // Both ends are exclusive: at 08:00 the key "08:00-17:30" does not apply, but at 08:01 it
        // does. An interval such as "22:00-06:00" never matches. The first matching key in file
        // order decides, and an empty value from it makes the result false.
        if (interval && interval->start < time && time < interval->end) {
            table = cut(ini.value_or(section, key, ""), kMaxNameChars);
            return !table.empty();
        }
    }
    return false;
}

bool LeastCostRouting::routing_switched_on(std::string_view switch_ini) const {
    // Any value not starting with '0', including an empty one, switches routing on.
    return !machine_.profiles.get_string(switch_ini, kSwitchSection, kSwitchKey, "0")
                .starts_with('0');
}

int LeastCostRouting::LCR_GetProvidernummerByCallnummer(std::string& provider,
                                                        std::string_view number,
                                                        std::string_view table,
                                                        std::string_view directory, bool use_prefix,
                                                        std::string_view prefix,
                                                        std::string_view switch_ini) const {
    provider.clear();
    if (!routing_switched_on(switch_ini)) {
        return -1;
    }
    std::string filtered(number);
    NummernFilter(filtered);
    if (use_prefix && !prefix.empty()) {
        // A number that is not behind the given prefix gets -1, the same result as routing
        // switched off.
        if (!filtered.starts_with(prefix)) {
            return -1;
        }
        filtered.erase(0, prefix.size());
    }
    const auto ini = LcrIni::load(directory, kLcrIni);
    // Ortsgespraeche entries are checked before the table. Any prefix with a non-empty value makes
    // the call local, and the provider is that section's Provider key, which may be empty.
    const auto local = ini.longest_prefix_value(kLocalSection, filtered,
                                                [](const std::string& v) { return !v.empty(); });
    if (local) {
        provider = cut(ini.value_or(kLocalSection, kLocalProviderKey, ""), kMaxProviderChars);
        return 1;
    }
    const std::string section = std::string(kTableSectionPrefix) + std::string(table);
    const auto routed = ini.longest_prefix_value(
        section, filtered, [](const std::string& v) { return !v.empty() && v != kNoProvider; });
    if (routed) {
        provider = cut(*routed, kMaxProviderChars);
        return 1;
    }
    // The result is 1 when a provider was found and 0 when routing is on but no prefix fits.
    return 0;
}

std::string& LeastCostRouting::LCR_InsertProvidernummer(std::string& number,
                                                        std::string_view directory,
                                                        std::string_view fixed_provider,
                                                        bool use_prefix, std::string_view prefix,
                                                        std::string_view switch_ini) {
    if (!routing_switched_on(switch_ini)) {
        return number;
    }
    // For example, with prefix "0" and number "0301234", rest is "301234". The check for an
    // existing provider looks at rest.
    const bool behind_prefix = use_prefix && !prefix.empty() && number.starts_with(prefix);
    const std::string rest = behind_prefix ? number.substr(prefix.size()) : number;
    if (LCR_TestProvider(rest, directory)) {
        return number;
    }
    std::string provider(fixed_provider);
    if (provider.empty()) {
        std::string table;
        // The full number is passed on because the lookup removes the prefix itself. Without a
        // current table the provider stays empty, and a lookup that does not return 1 also leaves
        // it empty.
        if (LCR_GetAktTabelle(table, directory) &&
            LCR_GetProvidernummerByCallnummer(provider, number, table, directory, use_prefix,
                                              prefix, switch_ini) != 1) {
            provider.clear();
        }
    }
    if (provider.empty()) {
        return number;
    }
    // The provider goes in behind the prefix. For example, prefix "0", provider "01033" and rest
    // "301234" give "001033301234". Without the prefix, the provider goes in front.
    number = behind_prefix ? std::string(prefix) + provider + rest : provider + number;
    return number;
}

}  // namespace vorlund::numbers
