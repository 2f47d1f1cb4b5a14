/*
 * Checks the time helpers: formatting a date and time under a set of flag bits, the English month
 * abbreviations, formatting the clock's current local time, copying a clock reading into the date
 * and time records, and packing to and from the FAT date and time words. The formatting cases form
 * one parameterised suite, and each test is named after its case's description. The FAT tests fix
 * the bit layout, the loss of odd seconds and of hundredths, the clamping of years to 1980..2107,
 * and that an out-of-range field never spills into its neighbours.
 */
#include "lib/time_format.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "platform/clock.h"
#include "tests/support/private_machine.h"

namespace vorlund::lib {
namespace {

// TimeDate is {year, day, month}; TimeOfDay is {minute, hour, hundredths, second}.
constexpr TimeDate kSixthOfDecember{2026, 6, 12};
// 20:04:40.12 in the field order given above: minute 4, hour 20, hundredths 12, second 40.
constexpr TimeOfDay kEveningTime{4, 20, 12, 40};
constexpr TimeDate kThirdOfMarch{2026, 3, 3};
// 07:05:03.09, with every field below ten, so the padding cases show leading zeros.
constexpr TimeOfDay kEarlyMorning{5, 7, 9, 3};

// One formatting case: what labels the test and gives it its name, and flags is the bit set passed
// to TIME_struct2string.
struct FormatCase {
    const char* what;
    unsigned flags;
    TimeDate date;
    TimeOfDay time;
    std::string expected;
};

// Lets gtest print a failing parameter by its description and not by its raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.what;
}

// "German month name" -> "German_month_name", for readable test names.
std::string case_name(const ::testing::TestParamInfo<FormatCase>& info) {
    std::string name = info.param.what;
    for (char& ch : name) {
        // The cast keeps isalnum defined for bytes above 0x7F, which a plain char may hold as
        // negative.
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

class Struct2String : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Struct2String, FormatsAsTheFlagsAsk) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(TIME_struct2string(c.flags, c.date, c.time), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Flags, Struct2String,
    ::testing::Values(
        FormatCase{"no flags: minutes only", 0, kSixthOfDecember, kEveningTime, "06.12.26 20:04"},
        FormatCase{"trace line stamp", 2 | 8, kSixthOfDecember, kEveningTime,
                   "06.12.26 20:04:40.12"},
        FormatCase{"call event time", 2, kSixthOfDecember, kEveningTime, "06.12.26 20:04:40"},
        FormatCase{"four-digit year", 1 | 2, kSixthOfDecember, kEveningTime, "06.12.2026 20:04:40"},
        FormatCase{"comma separator", 0x10 | 2, kSixthOfDecember, kEveningTime,
                   "06.12.26,20:04:40"},
        FormatCase{"comma without seconds", 0x10, kSixthOfDecember, kEveningTime, "06.12.26,20:04"},
        FormatCase{"hundredths need the seconds", 8, kSixthOfDecember, kEveningTime,
                   "06.12.26 20:04"},
        FormatCase{"small values are padded", 2 | 8, kThirdOfMarch, kEarlyMorning,
                   "03.03.26 07:05:03.09"},
        FormatCase{"internet style has four digits without flag 1", 4, kSixthOfDecember,
                   kEveningTime, "06-Dec-2026 20:04 GMT"},
        FormatCase{"internet style with comma", 4 | 0x10, kThirdOfMarch, kEarlyMorning,
                   "03-Mar-2026,07:05 GMT"},
        FormatCase{"internet style wins over seconds", 4 | 2 | 8, kSixthOfDecember, kEveningTime,
                   "06-Dec-2026 20:04 GMT"},
        FormatCase{"German month name", 0x20, kThirdOfMarch, kEarlyMorning, "03. M\xE4rz 26"},
        FormatCase{"English month name", 0x20 | 0x40, kThirdOfMarch, kEarlyMorning, "03 Mar. 26"},
        FormatCase{"English May has no point", 0x20 | 0x40, TimeDate{2026, 1, 5}, kEarlyMorning,
                   "01 May 26"},
        FormatCase{"English June written out", 0x20 | 0x40, TimeDate{2026, 30, 6}, kEarlyMorning,
                   "30 June 26"},
        FormatCase{"German December", 0x20, kSixthOfDecember, kEveningTime, "06. Dez. 26"},
        FormatCase{"German Mai", 0x20, TimeDate{2026, 1, 5}, kEveningTime, "01. Mai 26"},
        FormatCase{"month name with four-digit year", 0x20 | 1, kSixthOfDecember, kEveningTime,
                   "06. Dez. 2026"},
        FormatCase{"month name ignores the time flags", 0x20 | 2 | 8 | 0x10, kSixthOfDecember,
                   kEveningTime, "06. Dez. 26"},
        FormatCase{"English needs the month-name flag", 0x40 | 2, kSixthOfDecember, kEveningTime,
                   "06.12.26 20:04:40"},
        FormatCase{"year 2000 as two digits", 2, TimeDate{2000, 1, 1}, TimeOfDay{0, 0, 0, 0},
                   "01.01.00 00:00:00"},
        FormatCase{"year 2009 as two digits", 0, TimeDate{2009, 1, 1}, TimeOfDay{},
                   "01.01.09 00:00"},
        FormatCase{"month 13 numeric", 0, TimeDate{2026, 1, 13}, TimeOfDay{}, "01.13.26 00:00"},
        FormatCase{"month 13 German name", 0x20, TimeDate{2026, 1, 13}, TimeOfDay{}, "01. ??? 26"},
        FormatCase{"month 0 English name", 0x20 | 0x40, TimeDate{2026, 1, 0}, TimeOfDay{},
                   "01 ??? 26"},
        FormatCase{"month 200 internet style", 4, TimeDate{2026, 1, 200}, TimeOfDay{},
                   "01-???"
                   "-2026 00:00 GMT"}),
    case_name);

TEST(EnglishMonth, NamesEveryMonthAndRefusesOthers) {
    const char* const expected[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int month = 1; month <= 12; ++month) {
        EXPECT_EQ(TIME_GetEnglishMonth(month), expected[month - 1]) << month;
    }
    for (int month : {-1, 0, 13, 255, 1 << 30}) {
        EXPECT_EQ(TIME_GetEnglishMonth(month), "???") << month;
    }
}

TEST(AktDateString, FormatsTheClocksLocalTime) {
    testing::PrivateMachine machine;
    machine.clock.set(platform::LocalTime{2026, 12, 6, 20, 4, 40, 12, 0});
    EXPECT_EQ(TIME_GetAktDateString(2 | 8, machine.clock), "06.12.26 20:04:40.12");
    // 20:04:40.12 plus 3 h 55 min 20 s less 120 ms lands exactly on midnight, so the day must roll
    // over to the 7th and the hundredths to 00.
    machine.clock.advance_ms(3 * 3600 * 1000 + 55 * 60 * 1000 + 20 * 1000 - 120);
    EXPECT_EQ(TIME_GetAktDateString(2 | 8, machine.clock), "07.12.26 00:00:00.00");
    EXPECT_EQ(TIME_GetAktDateString(0x20, machine.clock), "07. Dez. 26");
}

TEST(TimeRecords, TakeEveryFieldFromTheClockReading) {
    // LocalTime lists the month before the day, and TimeDate the day before the month, so a swap
    // would show: 3 and 9 must come out as day 9, month 3.
    const DateTimeRecords r = time_records(platform::LocalTime{2026, 3, 9, 23, 59, 58, 99, 1});
    EXPECT_EQ(r.date, (TimeDate{2026, 9, 3}));
    EXPECT_EQ(r.time, (TimeOfDay{59, 23, 99, 58}));
}

// The date word holds the years since 1980 from bit 9 up, the month in bits 5..8 and the day in
// bits 0..4. The time word holds the hour from bit 11 up, the minute in bits 5..10 and the seconds
// halved in bits 0..4.
TEST(FatWords, PackTheFieldsAtTheirBits) {
    const FatDateTime fat = TIME_struct2ffblk(kSixthOfDecember, kEveningTime);
    EXPECT_EQ(fat.date, (2026 - 1980) << 9 | 12 << 5 | 6);
    EXPECT_EQ(fat.time, 20 << 11 | 4 << 5 | 40 / 2);

    const FatDateTime first = TIME_struct2ffblk(TimeDate{1980, 1, 1}, TimeOfDay{});
    EXPECT_EQ(first.date, 1 << 5 | 1);
    EXPECT_EQ(first.time, 0);
    const FatDateTime last = TIME_struct2ffblk(TimeDate{2107, 31, 12}, TimeOfDay{59, 23, 99, 59});
    // 2107 is 127 years past 1980, the largest seven-bit value, so 127<<9 | 12<<5 | 31 = 0xFF9F.
    // The time is 23<<11 | 59<<5 | 29 = 0xBF7D, and the hundredths are not stored.
    EXPECT_EQ(last.date, 0xFF9F);
    EXPECT_EQ(last.time, 0xBF7D);
}

// Every second is tried. An odd second comes back one lower, so 41 comes back as 40. Hundredths
// come back as 0, while the date and the other fields are kept.
TEST(FatWords, RoundTripDropsTheLowestSecondBitAndTheHundredths) {
    for (int second = 0; second < 60; ++second) {
        const TimeDate date{2026, 28, 2};
        const TimeOfDay time{59, 23, 77, static_cast<std::uint8_t>(second)};
        const FatDateTime fat = TIME_struct2ffblk(date, time);
        const DateTimeRecords back = TIME_ffblk2struct(fat.date, fat.time);
        EXPECT_EQ(back.date, date);
        EXPECT_EQ(back.time, (TimeOfDay{59, 23, 0, static_cast<std::uint8_t>(second & ~1)}))
            << second;
    }
}

TEST(FatWords, UnrepresentableValuesStayInTheirOwnField) {
    // Before 1980 and after 2107 there is no FAT year: held at the ends.
    EXPECT_EQ(
        TIME_ffblk2struct(TIME_struct2ffblk(TimeDate{1979, 31, 12}, TimeOfDay{}).date, 0).date,
        (TimeDate{1980, 31, 12}));
    EXPECT_EQ(TIME_ffblk2struct(TIME_struct2ffblk(TimeDate{2200, 1, 1}, TimeOfDay{}).date, 0).date,
              (TimeDate{2107, 1, 1}));
    // A month too large for its four bits must not change the year.
    const FatDateTime bad_month = TIME_struct2ffblk(TimeDate{2026, 1, 16}, TimeOfDay{});
    // Only the year is checked, because 16 cannot be held in the month's four bits.
    EXPECT_EQ(TIME_ffblk2struct(bad_month.date, 0).date.year, 2026);
    // An hour too large for its five bits leaves the minutes alone.
    const FatDateTime bad_hour = TIME_struct2ffblk(TimeDate{2026, 1, 1}, TimeOfDay{30, 40, 0, 0});
    // Unpacking with a zero date word isolates the time word, so only its minute field is looked
    // at.
    EXPECT_EQ(TIME_ffblk2struct(0, bad_hour.time).time.minute, 30);
}

TEST(FatWords, UnpackedNonsenseStillFormatsSafely) {
    // Month 15 and day 0 are possible in a damaged directory entry.
    const DateTimeRecords r = TIME_ffblk2struct(0xFFE0, 0xFFFF);
    EXPECT_EQ(r.date, (TimeDate{2107, 0, 15}));
    EXPECT_EQ(r.time, (TimeOfDay{63, 31, 0, 62}));
    EXPECT_EQ(TIME_struct2string(0x20 | 0x40, r.date, r.time), "00 ??? 07");
}

}  // namespace
}  // namespace vorlund::lib
