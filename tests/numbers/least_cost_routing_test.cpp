/*
 * Checks LeastCostRouting against LCR.INI, feiertag.ini and a switch file written into a private
 * machine's directories, with the clock set to chosen days and times. Stripping and testing of
 * provider prefixes use the [LCR-Detection] table. Once a directory lacks that table, the object
 * falls back to a built-in 010xx/0100xx rule and keeps doing so for all later calls. The table for
 * the current moment comes from the weekday sections and the holiday file. A number's provider
 * comes from [Ortsgespraeche] and the [LCRTAB name] section, and both lookups run only while the
 * switch file enables LCR. The last tests feed oversized and random files and check that each
 * result stays within its length bound.
 */
#include "numbers/least_cost_routing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/private_machine.h"

namespace vorlund::numbers {
namespace {

// A [Provider] section but no [LCR-Detection] section; reading it puts the object on the built-in
// rule.
constexpr std::string_view kNoDetection = "[Provider]\r\n01013=Tele2\r\n";

class LeastCostRoutingTest : public ::testing::Test {
  protected:
    // Directory paths end in '/', the form most tests pass to LeastCostRouting.
    std::string data_dir() const { return machine_.dir("data").string() + "/"; }
    std::string other_dir() const { return machine_.dir("other").string() + "/"; }
    // Writes into the data directory unless another one is named.
    void write(std::string_view name, std::string_view text, std::string_view dir = "data") const {
        machine_.write(machine_.dir(dir) / std::string(name), text);
    }
    std::string read(std::string_view name) const {
        return machine_.read(machine_.dir("data") / std::string(name));
    }
    // A switch file with least-cost routing on.
    std::string switch_on() const {
        write("brennick.ini", "[Common]\r\nLCR=1\r\n");
        // The full path is what the routing calls take as their switch file.
        return data_dir() + "brennick.ini";
    }
    // Sets the clock by weekday and time. The date defaults to 15.05.2024, and the holiday cases
    // move it.
    void at(int day_of_week, int hour, int minute, int day = 15, int month = 5, int year = 2024) {
        machine_.clock.set({.year = year,
                            .month = month,
                            .day = day,
                            .hour = hour,
                            .minute = minute,
                            .day_of_week = day_of_week});
    }
    // Takes the number by value, so each case starts from its own copy.
    std::string strip(std::string number, std::optional<std::string_view> directory) {
        return lcr_.LCR_StripProvider(number, directory);
    }

    vorlund::testing::PrivateMachine machine_;
    LeastCostRouting lcr_{machine_.machine()};
};

struct NumberCase {
    std::string_view number;
    std::string_view expected;
};

// Without a detection table, 0100 followed by two digits cuts six characters and 010 followed by
// two digits cuts five. So 01019030301234 becomes 030301234. Numbers of five characters or fewer
// are left alone.
TEST_F(LeastCostRoutingTest, BuiltInRuleOnceTheDetectionTableIsMissing) {
    write("LCR.INI", kNoDetection);
    const NumberCase cases[] = {
        {"01019030301234", "030301234"},   // 010xx
        {"010012030301234", "030301234"},  // 0100xx
        {"0103", "0103"},                  // not longer than 5
        {"010123", "3"},
        {"01012", "01012"},
        {"0100123", "3"},  // 0100xx, then nothing of 010 is left
        {"030301234", "030301234"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strip(std::string(c.number), data_dir()), c.expected) << c.number;
    }
    // Reading a file without the section is what sets detection_missing.
    EXPECT_TRUE(lcr_.detection_missing());
}

// Both a missing directory and an empty one leave the number alone and do not set
// detection_missing.
TEST_F(LeastCostRoutingTest, WithoutDirectoryAndFlagClearNumbersStayUnchanged) {
    EXPECT_EQ(strip("01019030301234", std::nullopt), "01019030301234");
    EXPECT_EQ(strip("01019030301234", ""), "01019030301234");  // an empty directory is none
    EXPECT_FALSE(lcr_.detection_missing());
}

// A key fits when the number starts with it. Its value is the count of leading characters to cut,
// used only if it is neither negative nor as large as the number's length; otherwise the next key
// that fits is tried. A value without digits counts as 0. With a table present, a number no key
// fits stays as it is.
TEST_F(LeastCostRoutingTest, DetectionTableDecidesAndBuiltInRuleIsNotApplied) {
    write("LCR.INI",
          "[LCR-Detection]\r\n"
          "01013=5\r\n"
          "01088=20\r\n"  // never smaller than these numbers' lengths: the next key is tried
          "0108=3\r\n"
          "01077=-4\r\n"  // would reach in front of the number: never fits
          "0107=abc\r\n"  // no digits: 0 characters
          "01066=99999999999999999999\r\n"
          "0106=6\r\n");
    const NumberCase cases[] = {
        {"01013030301234", "030301234"},
        {"01019030301234", "01019030301234"},  // no key fits, and no built-in rule
        {"010880301", "880301"},               // 01088 is too long for it, 0108 fits
        {"010770301", "010770301"},            // the negative count is skipped
        {"01070301", "01070301"},              // fits with 0 characters
        {"010660301234", "301234"},            // the huge count is skipped
        {"01013", "01013"},                    // 5 is not smaller than the length
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strip(std::string(c.number), data_dir()), c.expected) << c.number;
    }
    EXPECT_FALSE(lcr_.detection_missing());
}

TEST_F(LeastCostRoutingTest, FirstDirectoryWithoutDetectionDecidesForEveryCaller) {
    write("LCR.INI", "[LCR-Detection]\r\n01013=5\r\n", "other");
    // The data directory has no LCR.INI at all.
    EXPECT_EQ(strip("01013030301234", data_dir()), "030301234");
    ASSERT_TRUE(lcr_.detection_missing());

    // A table that appears later, or one in another caller's directory, is
    // not consulted again; every caller now gets the built-in rule.
    write("LCR.INI", "[LCR-Detection]\r\n0107=2\r\n");
    // With 0107=2 the cut would be two characters, as the fresh object below shows; the built-in
    // rule cuts five.
    EXPECT_EQ(strip("01070301234", data_dir()), "301234");
    EXPECT_EQ(strip("01013030301234", other_dir()), "030301234");
    // Even a call without a directory, which otherwise leaves numbers unchanged, now strips.
    EXPECT_EQ(strip("01019030301234", std::nullopt), "030301234");

    // A second object starts its run afresh.
    LeastCostRouting fresh(machine_.machine());
    std::string number = "01070301234";
    EXPECT_EQ(fresh.LCR_StripProvider(number, data_dir()), "070301234");
}

// File and section names match in any letter case, and a directory ending in a backslash is read
// like one ending in '/'.
TEST_F(LeastCostRoutingTest, FileNamesInAnyLetterCaseAndBackslashDirectories) {
    write("lcr.ini",
          "[lcr-detection]\r\n01013=5\r\n[werktage]\r\n00:00-23:59=Tag\r\n"
          "[sonntag]\r\n00:00-23:59=Feiertag\r\n");
    write("FEIERTAG.INI", "[Feste Feiertage]\r\n15.05=Test\r\n");
    std::string dir = data_dir();
    dir.back() = '\\';
    EXPECT_EQ(strip("01013030301234", dir), "030301234");
    // Wednesday 15.05 is listed as a fixed holiday, so the Sunday table applies and gives
    // [sonntag]'s "Feiertag".
    at(3, 12, 0);
    std::string table;
    EXPECT_TRUE(lcr_.LCR_GetAktTabelle(table, dir));
    EXPECT_EQ(table, "Feiertag");
    // A directory written without its separator is still a directory.
    std::string bare = data_dir();
    bare.pop_back();
    EXPECT_EQ(strip("01013030301234", bare), "030301234");
}

// LCR_TestProvider answers whether a prefix would be stripped, by the table or by the built-in
// rule. A directory without a table does not set detection_missing here, so stripping without a
// directory still changes nothing afterwards.
TEST_F(LeastCostRoutingTest, TestProviderUsesTheSameRulesWithoutTheFlag) {
    write("LCR.INI", "[LCR-Detection]\r\n01013=5\r\n");
    write("LCR.INI", kNoDetection, "other");
    EXPECT_TRUE(lcr_.LCR_TestProvider("01013030301234", data_dir()));
    EXPECT_FALSE(lcr_.LCR_TestProvider("01019030301234", data_dir()));
    EXPECT_TRUE(lcr_.LCR_TestProvider("01019030301234", other_dir()));
    EXPECT_TRUE(lcr_.LCR_TestProvider("010012030301234", std::nullopt));
    EXPECT_FALSE(lcr_.LCR_TestProvider("0103", std::nullopt));
    EXPECT_FALSE(lcr_.LCR_TestProvider("030301234", std::nullopt));
    EXPECT_FALSE(lcr_.detection_missing());
    std::string number = "01019030301234";
    EXPECT_EQ(lcr_.LCR_StripProvider(number, std::nullopt), "01019030301234");
}

// Records each combobox call as text, so the fill order can be compared.
class RecordingList : public ProviderList {
  public:
    void clear() override { entries.push_back("clear"); }
    void add(std::string_view name) override { entries.push_back("add " + std::string(name)); }
    void select(int index) override { entries.push_back("select " + std::to_string(index)); }
    std::vector<std::string> entries;
};

// Names are cut to 99 characters. An unknown number or an empty name gives "<Standard>". The
// reverse lookup is case-sensitive and takes the last matching entry.
TEST_F(LeastCostRoutingTest, ProviderNamesAndNumbers) {
    const std::string long_name(150, 'N');
    write("LCR.INI", "[Provider]\r\n01013=Tele2\r\n01019=Mobilcom\r\n01070=Arcor\r\n010012=" +
                         long_name + "\r\n01099=Tele2\r\n01000=\r\n");
    const std::string dir = data_dir();
    EXPECT_EQ(lcr_.LCR_GetProvidernameByProvidernummer("01019", dir), "Mobilcom");
    EXPECT_EQ(lcr_.LCR_GetProvidernameByProvidernummer("010012", dir), long_name.substr(0, 99));
    EXPECT_EQ(lcr_.LCR_GetProvidernameByProvidernummer("01050", dir), "<Standard>");
    EXPECT_EQ(lcr_.LCR_GetProvidernameByProvidernummer("01000", dir), "<Standard>");
    EXPECT_EQ(lcr_.LCR_GetProvidernameByProvidernummer("01019", other_dir()), "<Standard>");

    EXPECT_EQ(lcr_.LCR_GetProvidernummerByProvidername("Tele2", dir), "01099");  // last wins
    EXPECT_EQ(lcr_.LCR_GetProvidernummerByProvidername("arcor", dir), "");       // case counts
    EXPECT_EQ(lcr_.LCR_GetProvidernummerByProvidername(long_name.substr(0, 99), dir), "010012");

    RecordingList list;
    // With the flag set, the list gets every entry in file order, empty names included, then
    // "<Standard>", and the first entry is selected.
    lcr_.LCR_FillProviderCombobox(list, dir, true);
    EXPECT_EQ(list.entries,
              (std::vector<std::string>{"clear", "add Tele2", "add Mobilcom", "add Arcor",
                                        "add " + long_name.substr(0, 99), "add Tele2", "add ",
                                        "add <Standard>", "select 0"}));
    RecordingList empty;
    // Without a [Provider] section and with the flag clear, the one entry added and selected is a
    // single space.
    lcr_.LCR_FillProviderCombobox(empty, other_dir(), false);
    EXPECT_EQ(empty.entries, (std::vector<std::string>{"clear", "add  ", "select 0"}));
}

// LCR_GetDay passes 1, 5 and 6 through, maps clock weekday 0 to 7, and gives 8 for 7 and for -1.
TEST_F(LeastCostRoutingTest, DayAndTime) {
    const std::pair<int, int> days[] = {{0, 7}, {1, 1}, {5, 5}, {6, 6}, {7, 8}, {-1, 8}};
    for (const auto& [day_of_week, expected] : days) {
        at(day_of_week, 9, 5);
        EXPECT_EQ(lcr_.LCR_GetDay(), expected) << day_of_week;
    }
    std::string text;
    // The time comes back as hour × 100 + minute, so 9:05 gives 905, and the optional text is
    // zero-padded.
    EXPECT_EQ(lcr_.LCR_GetTime(&text), 905);
    EXPECT_EQ(text, "09:05");
    at(1, 23, 59);
    EXPECT_EQ(lcr_.LCR_GetTime(), 2359);
}

constexpr std::string_view kTables =
    "[Werktage]\r\n"
    "garbage=Kaputt\r\n"
    "0x:00-08:00=Kaputt\r\n"
    "00:00-08:00=Nacht\r\n"
    "08:00-18:00=Tag\r\n"
    "18:00-23:59=Abend\r\n"
    "[Sonntag]\r\n"
    "22:00-06:00=Nie\r\n"  // wraps past midnight: never matches
    "00:00-23:59=Sonntag\r\n"
    "[Wochenende]\r\n"
    "00:00-12:00=WeVormittag\r\n"
    "12:00-23:59=WeNachmittag\r\n";

// Both ends of an interval are exclusive, so 00:00, 08:00 and 23:59 match no range. Saturday uses
// [Wochenende]. Fixed holidays, and holidays listed for the clock's year, use the Sunday table,
// and an empty holiday value counts as no holiday. A weekday outside the week finds nothing.
TEST_F(LeastCostRoutingTest, TableForDayAndTime) {
    write("LCR.INI", kTables);
    write("feiertag.ini",
          "[feste Feiertage]\r\n01.05=Maifeiertag\r\n24.12=\r\n"
          "[jahresabhaengige Feiertage]\r\n09.05.2024=Himmelfahrt\r\n");
    struct Case {
        int day_of_week, hour, minute, day, month, year;
        bool found;
        std::string_view table;
    };
    const Case cases[] = {
        {3, 12, 0, 15, 5, 2024, true, "Tag"},
        {3, 7, 59, 15, 5, 2024, true, "Nacht"},
        {3, 8, 0, 15, 5, 2024, false, ""},  // on the boundary of two intervals
        {3, 0, 0, 15, 5, 2024, false, ""},
        {3, 23, 59, 15, 5, 2024, false, ""},
        {6, 11, 0, 18, 5, 2024, true, "WeVormittag"},
        {0, 13, 0, 19, 5, 2024, true, "Sonntag"},
        {3, 12, 0, 1, 5, 2024, true, "Sonntag"},  // fixed holiday on a Wednesday
        {4, 12, 0, 9, 5, 2024, true, "Sonntag"},  // holiday of this year
        {5, 12, 0, 9, 5, 2025, true, "Tag"},      // not in another year
        {2, 12, 0, 24, 12, 2024, true, "Tag"},    // an empty value is no holiday
        {9, 12, 0, 15, 5, 2024, false, ""},       // no weekday
    };
    for (const auto& c : cases) {
        at(c.day_of_week, c.hour, c.minute, c.day, c.month, c.year);
        // Starts from "old" to show that a miss clears the result.
        std::string table = "old";
        EXPECT_EQ(lcr_.LCR_GetAktTabelle(table, data_dir()), c.found)
            << c.day_of_week << " " << c.hour << ":" << c.minute << " " << c.day;
        EXPECT_EQ(table, c.table);
    }
}

// The first table choice rewrites LCR.INI. [Wochenende] becomes [Samstag], and its lines are also
// appended to [Sonntag].
TEST_F(LeastCostRoutingTest, WeekendIsConvertedOnceOnTheFirstTableChoice) {
    write("LCR.INI", kTables);
    at(6, 13, 0);
    std::string table;
    EXPECT_TRUE(lcr_.LCR_GetAktTabelle(table, data_dir()));
    EXPECT_EQ(table, "WeNachmittag");
    const std::string converted = read("LCR.INI");
    EXPECT_EQ(converted.find("[Wochenende]"), std::string::npos);
    EXPECT_NE(converted.find("[Samstag]\r\n00:00-12:00=WeVormittag\r\n12:00-23:59=WeNachmittag"),
              std::string::npos);
    EXPECT_NE(converted.find("00:00-23:59=Sonntag\r\n00:00-12:00=WeVormittag\r\n"),
              std::string::npos);

    write("LCR.INI", std::string(kTables));  // a new [Wochenende] stays
    // The conversion does not run again, so a restored [Wochenende] stays, and with no [Samstag] a
    // Saturday finds no table.
    EXPECT_FALSE(lcr_.LCR_GetAktTabelle(table, data_dir()));
    EXPECT_NE(read("LCR.INI").find("[Wochenende]"), std::string::npos);

    // Nothing to convert writes nothing.
    EXPECT_TRUE(lcr_.LCR_ConvertTable(other_dir()));
    EXPECT_FALSE(std::filesystem::exists(machine_.dir("other") / "LCR.INI"));
}

// Routing data: the Provider value and the prefix keys of [Ortsgespraeche], and the prefix keys of
// the table named Tag.
constexpr std::string_view kRouting =
    "[Ortsgespraeche]\r\n"
    "Provider=0101912345678\r\n"
    "0301=1\r\n"
    "0302=\r\n"
    "[LCRTAB Tag]\r\n"
    "0=01013\r\n"
    "030=01019\r\n"
    "0302=xx\r\n"
    "0303=\r\n"
    "0049=01070\r\n";

// The result is 1 when a provider is found, 0 when none is, and -1 when use_prefix is set but the
// number lacks the given prefix. A number under an [Ortsgespraeche] key of value 1 gets the
// Provider value cut to nine characters. Otherwise the longest fitting [LCRTAB] key with a usable
// value decides, so 0302 with "xx" and 0303 empty fall back to 030. Spaces and slashes in the
// number are skipped.
TEST_F(LeastCostRoutingTest, ProviderForANumber) {
    write("LCR.INI", kRouting);
    const std::string on = switch_on();
    struct Case {
        std::string_view number;
        bool use_prefix;
        std::string_view prefix;
        int result;
        std::string_view provider;
    };
    const Case cases[] = {
        {"03012345", false, "", 1, "010191234"},  // local prefix, provider cut to 9
        {"030 1/2345", false, "", 1, "010191234"},
        {"03022222", false, "", 1, "01019"},  // "xx" and empty fall back to 030
        {"03033333", false, "", 1, "01019"},
        {"0049301234", false, "", 1, "01070"},
        {"089123", false, "", 1, "01013"},
        {"123", false, "", 0, ""},
        {"", false, "", 0, ""},
        {"003012345", true, "0", 1, "010191234"},
        {"9903022222", true, "99", 1, "01019"},
        {"03012345", true, "9", -1, ""},
        {"03012345", true, "", 1, "010191234"},
    };
    for (const auto& c : cases) {
        std::string provider = "old";
        EXPECT_EQ(lcr_.LCR_GetProvidernummerByCallnummer(provider, c.number, "Tag", data_dir(),
                                                         c.use_prefix, c.prefix, on),
                  c.result)
            << c.number;
        EXPECT_EQ(provider, c.provider) << c.number;
    }
    std::string provider;
    // A table name with no [LCRTAB] section yields 0.
    EXPECT_EQ(lcr_.LCR_GetProvidernummerByCallnummer(provider, "089123", "Nacht", data_dir(), false,
                                                     "", on),
              0);
}

// An LCR value of 0 and a missing switch file both turn routing off: the lookup gives -1 and
// insertion leaves the number as it is.
TEST_F(LeastCostRoutingTest, SwitchTurnsRoutingOff) {
    write("LCR.INI", kRouting);
    write("off.ini", "[Common]\r\nLCR=0 aus\r\n");
    const std::string switches[] = {data_dir() + "off.ini", data_dir() + "missing.ini"};
    for (const auto& ini : switches) {
        std::string provider;
        EXPECT_EQ(lcr_.LCR_GetProvidernummerByCallnummer(provider, "089", "Tag", data_dir(), false,
                                                         "", ini),
                  -1);
        std::string number = "089123";
        EXPECT_EQ(lcr_.LCR_InsertProvidernummer(number, data_dir(), "01013", false, "", ini),
                  "089123");
    }
}

// Insertion puts the fixed provider, or else the current table's provider, in front of the number,
// after the outside-line prefix if one is there. A number that already starts with a provider, or
// one no provider is found for, stays unchanged.
TEST_F(LeastCostRoutingTest, ProviderInsertion) {
    std::string tables(kTables);
    tables += kRouting;
    write("LCR.INI", tables);
    const std::string on = switch_on();
    at(3, 12, 0);  // table "Tag"
    struct Case {
        std::string_view number;
        std::string_view fixed;
        bool use_prefix;
        std::string_view prefix;
        std::string_view expected;
    };
    const Case cases[] = {
        {"089123", "01050", false, "", "01050089123"},
        {"0089123", "01050", true, "0", "001050089123"},
        {"089123", "01050", true, "9", "01050089123"},  // no outside-line digit in front
        {"089123", "", false, "", "01013089123"},
        {"0089123", "", true, "0", "001013089123"},
        {"01019089123", "01050", false, "", "01019089123"},  // already carries one
        {"001019089123", "", true, "0", "001019089123"},
        {"123", "", false, "", "123"},  // no provider for it
    };
    for (const auto& c : cases) {
        std::string number(c.number);
        EXPECT_EQ(
            lcr_.LCR_InsertProvidernummer(number, data_dir(), c.fixed, c.use_prefix, c.prefix, on),
            c.expected)
            << c.number;
    }
    at(3, 8, 0);  // no table applies
    std::string number = "089123";
    EXPECT_EQ(lcr_.LCR_InsertProvidernummer(number, data_dir(), "", false, "", on), "089123");
}

TEST_F(LeastCostRoutingTest, DetectionKeysBeyondTheKeyListAreNotRead) {
    std::string text = "[LCR-Detection]\r\n";
    for (int key = 10000; key < 14000; ++key) {  // 6 bytes each in the list: 24,000
        text += std::to_string(key) + "=1\r\n";
    }
    text += "01013=5\r\n";
    write("LCR.INI", text);
    // 01013 comes after the keys that fill the key list, so it is not applied, while key 12000
    // from early in the list still cuts its one character.
    EXPECT_EQ(strip("01013030301234", data_dir()), "01013030301234");
    EXPECT_EQ(strip("120000", data_dir()), "20000");
    // The table counts as present even though its end was never read.
    EXPECT_FALSE(lcr_.detection_missing());
}

// Each file is written as both LCR.INI and feiertag.ini and read by a new object. Each result is
// checked only against its length bound: 99 characters for a name or table, nine for a provider,
// and six plus nine for an inserted number.
TEST_F(LeastCostRoutingTest, GarbageFilesNeitherCrashNorOverrun) {
    std::string garbage;
    for (int i = 0; i < 4096; ++i) {
        // 131 is odd, so (i * 131 + 7) % 256 takes every byte value within each 256 steps, control
        // and 8-bit bytes included.
        garbage += static_cast<char>((i * 131 + 7) % 256);
    }
    const std::string huge(100000, '9');
    // The files hold a key without a name, keys and values of 100,000 digits, a malformed time
    // range, a very long table name and an unclosed section header.
    const std::string files[] = {
        garbage,
        "[LCR-Detection]\r\n=5\r\n010=" + huge + "\r\n[Werktage]\r\n" + huge +
            "=x\r\n99:99-99:9=y\r\n",
        "[Werktage]\r\n00:00-23:59=" + huge + "\r\n[LCRTAB " + huge.substr(0, 99) +
            "]\r\n0=" + huge + "\r\n[Ortsgespraeche]\r\n",
        "[Provider\r\n=\r\n[]\r\n" + garbage.substr(0, 300),
    };
    const std::string on = switch_on();
    for (const auto& file : files) {
        write("LCR.INI", file);
        write("feiertag.ini", file);
        at(3, 12, 0);
        // A new object for each file, so the detection state from one file does not carry into the
        // next.
        LeastCostRouting lcr(machine_.machine());
        std::string number = "0101903012345";
        lcr.LCR_StripProvider(number, data_dir());
        EXPECT_LE(number.size(), 13u);
        lcr.LCR_TestProvider(huge, data_dir());
        EXPECT_LE(lcr.LCR_GetProvidernameByProvidernummer("010", data_dir()).size(), 99u);
        lcr.LCR_GetProvidernummerByProvidername("x", data_dir());
        RecordingList list;
        lcr.LCR_FillProviderCombobox(list, data_dir(), true);
        std::string table;
        lcr.LCR_GetAktTabelle(table, data_dir());
        EXPECT_LE(table.size(), 99u);
        std::string provider;
        lcr.LCR_GetProvidernummerByCallnummer(provider, "0" + huge.substr(0, 500), table,
                                              data_dir(), false, "", on);
        EXPECT_LE(provider.size(), 9u);
        number = "089123";
        lcr.LCR_InsertProvidernummer(number, data_dir(), "", false, "", on);
        EXPECT_LE(number.size(), 6u + 9u);
    }
}

}  // namespace
}  // namespace vorlund::numbers
