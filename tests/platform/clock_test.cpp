/*
 * Tests conversion between LocalTime and an unsigned 32-bit count of seconds since 1970-01-01
 * 00:00, and the weekday that comes back with the inverse. Tests FakeClock's millisecond
 * advancing, its carries through the calendar, its wrapping tick count, and setting that is
 * counted and can be refused. SystemClock is only read: its time is bracketed between two
 * std::time calls, and its tick count must move forward. The at helper fills the date fields and
 * leaves hundredths and the weekday at their defaults.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>

#include "tests/support/private_machine.h"

namespace vorlund::platform {
namespace {

LocalTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

// day_of_week counts from Sunday as 0, so 1970-01-01, a Thursday, is 4.
struct KnownDate {
    LocalTime time;
    std::uint32_t seconds;
    int day_of_week;
};

TEST(SecondsValue, KnownDatesAndTheirInverse) {
    // Values are taken as unsigned: 2038-01-19 03:14:08 is 2^31, one past the signed range, and
    // 2106-02-07 06:28:15 is 2^32 - 1.
    const KnownDate known[] = {
        {at(1970, 1, 1), 0, 4},
        {at(2000, 1, 1), 946'684'800, 6},
        {at(2024, 2, 29, 12), 1'709'208'000, 4},
        {at(2026, 12, 6, 20, 4, 40), 1'796'587'480, 0},
        {at(2038, 1, 19, 3, 14, 8), 2'147'483'648u, 2},  // past the signed 32-bit range
        {at(2106, 2, 7, 6, 28, 15), 4'294'967'295u, 0},  // the last value that fits
    };
    for (const KnownDate& k : known) {
        EXPECT_EQ(seconds_value(k.time), k.seconds) << k.time.year;
        LocalTime back = local_time_from_seconds(k.seconds);
        EXPECT_EQ(back.day_of_week, k.day_of_week) << k.time.year;
        // The inverse fills in the weekday but at() does not, so the expected weekday is copied
        // over before the whole times are compared.
        back.day_of_week = k.time.day_of_week;
        EXPECT_EQ(back, k.time) << k.time.year;
    }
}

TEST(SecondsValue, IgnoresHundredthsAndWeekday) {
    LocalTime t = at(2026, 6, 15, 8, 30, 0);
    const std::uint32_t plain = seconds_value(t);
    t.hundredths = 99;
    t.day_of_week = 3;
    EXPECT_EQ(seconds_value(t), plain);
}

// Leap rules traced: 2024 is divisible by 4, so 28 Feb 23:59:59 to 1 Mar is one day plus a second;
// 2100 is divisible by 100 but not 400, so it has no 29 Feb; 2000 is divisible by 400 and does
// have one.
TEST(SecondsValue, DifferencesAcrossBoundaries) {
    struct Span {
        const char* what;
        LocalTime from;
        LocalTime to;
        std::uint32_t seconds;
    };
    const Span spans[] = {
        {"midnight", at(2026, 12, 6, 23, 59, 50), at(2026, 12, 7, 0, 0, 10), 20},
        {"month end", at(2026, 4, 30, 23, 0, 0), at(2026, 5, 1, 1, 0, 0), 7200},
        {"year end", at(2026, 12, 31, 23, 59, 59), at(2027, 1, 1, 0, 0, 0), 1},
        {"leap day", at(2024, 2, 28, 23, 59, 59), at(2024, 3, 1, 0, 0, 0), 86'401},
        {"no leap day in 2100", at(2100, 2, 28, 23, 59, 59), at(2100, 3, 1, 0, 0, 0), 1},
        {"leap day in 2000", at(2000, 2, 28, 12), at(2000, 3, 1, 12), 2 * 86'400},
        {"whole year 2024", at(2024, 1, 1), at(2025, 1, 1), 366 * 86'400},
        // Local time without zone: the night of a daylight-saving change is
        // as long as any other.
        {"clock change night", at(2026, 3, 29, 1, 0, 0), at(2026, 3, 29, 4, 0, 0), 3 * 3600},
    };
    for (const Span& s : spans) {
        EXPECT_EQ(seconds_value(s.to) - seconds_value(s.from), s.seconds) << s.what;
    }
}

TEST(FakeClock, AdvanceCarriesIntoDayMonthAndYear) {
    FakeClock clock(at(2026, 12, 31, 23, 59, 59));
    LocalTime start = clock.now();
    start.hundredths = 95;
    clock.set(start);
    // The tick count starts 16 below 2^32, so the next advance wraps it.
    clock.set_tick_count(0xFFFF'FFF0u);

    // 23:59:59.95 plus 100 ms is 00:00:00.05 the next day, which carries into 2027. The tick count
    // 0xFFFFFFF0 + 100 is 2^32 + 84, so it wraps to 84, or 0x54.
    clock.advance_ms(100);
    LocalTime expected = at(2027, 1, 1, 0, 0, 0);
    expected.hundredths = 5;
    expected.day_of_week = 5;  // a Friday
    EXPECT_EQ(clock.now(), expected);
    EXPECT_EQ(clock.tick_count(), 0x54u);  // wraps like the Windows tick count

    // Thirty-one days later is 1 February; 31 mod 7 is 3, and Friday (5) + 3 wraps to Monday (1).
    clock.advance_ms(31u * 24 * 3600 * 1000);
    expected.month = 2;
    expected.day_of_week = 1;
    EXPECT_EQ(clock.now(), expected);
}

TEST(FakeClock, SmallStepsAddUp) {
    FakeClock clock(at(2026, 1, 1));
    // Two hundred steps of 5 ms make exactly one second, with no hundredths left over.
    for (int i = 0; i < 200; ++i) {
        clock.advance_ms(5);
    }
    EXPECT_EQ(clock.tick_count(), 1000u);
    EXPECT_EQ(clock.now().second, 1);
    EXPECT_EQ(clock.now().hundredths, 0);

    // 7 + 7 = 14 ms shows one hundredth and keeps 4 ms; adding 6 makes 20 ms and two hundredths,
    // so parts of a hundredth carry between calls.
    clock.advance_ms(7);
    clock.advance_ms(7);
    EXPECT_EQ(clock.now().hundredths, 1);
    clock.advance_ms(6);
    EXPECT_EQ(clock.now().hundredths, 2);
}

TEST(FakeClock, AdvanceWorksBefore1970) {
    // Times before 1970 have no unsigned seconds value, yet 23:59:58 + 1.5 s still reaches
    // 23:59:59.50 on a Wednesday (3), and a further 0.5 s crosses into 1970.
    FakeClock clock(at(1969, 12, 31, 23, 59, 58));
    clock.advance_ms(1500);
    LocalTime expected = at(1969, 12, 31, 23, 59, 59);
    expected.hundredths = 50;
    expected.day_of_week = 3;
    EXPECT_EQ(clock.now(), expected);
    clock.advance_ms(500);
    EXPECT_EQ(clock.now(), at(1970, 1, 1));
}

TEST(FakeClock, SettingIsCountedAndCanBeRefused) {
    testing::PrivateMachine machine;
    FakeClock& clock = machine.clock;
    EXPECT_TRUE(clock.set_local_time(at(2026, 5, 1, 12)));
    EXPECT_EQ(clock.now(), at(2026, 5, 1, 12));
    clock.refuse_setting(true);
    EXPECT_FALSE(clock.set_local_time(at(2030, 1, 1)));
    EXPECT_EQ(clock.now(), at(2026, 5, 1, 12));
    // Both the accepted and the refused set_local_time are counted, and the refused one leaves the
    // time unchanged.
    EXPECT_EQ(clock.set_calls(), 2);
}

// Only reads the real clock: setting it is never tried from a test.
TEST(SystemClock, ReadsAPlausibleLocalTime) {
    const SystemClock clock;
    const std::time_t before = std::time(nullptr);
    const LocalTime now = clock.now();
    const std::time_t after = std::time(nullptr);

    EXPECT_GE(now.year, 2024);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.day, 1);
    EXPECT_LE(now.day, 31);
    EXPECT_LE(now.hour, 23);
    EXPECT_LE(now.minute, 59);
    // A second of 60 is allowed for a leap second.
    EXPECT_LE(now.second, 60);
    EXPECT_GE(now.hundredths, 0);
    EXPECT_LE(now.hundredths, 99);

    std::tm lower{};
    std::tm upper{};
    localtime_r(&before, &lower);
    localtime_r(&after, &upper);
    const auto value = [](const std::tm& tm) {
        // std::tm counts years from 1900 and months from 0; hundredths are 0 because both bounds
        // are whole seconds.
        return seconds_value(LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                                       tm.tm_min, tm.tm_sec, 0, tm.tm_wday});
    };
    EXPECT_GE(seconds_value(now), value(lower));
    EXPECT_LE(seconds_value(now), value(upper));
    // If midnight passes between the two std::time calls, the weekday comes from whichever bound
    // has the same day as now.
    EXPECT_EQ(now.day_of_week, (now.day == lower.tm_mday ? lower : upper).tm_wday);
}

TEST(SystemClock, TickCountMovesForward) {
    const SystemClock clock;
    const std::uint32_t first = clock.tick_count();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::uint32_t second = clock.tick_count();
    // The subtraction is done in uint32_t, so a wrap of the tick count between the reads still
    // gives the elapsed ticks.
    EXPECT_GE(static_cast<std::uint32_t>(second - first), 20u);
}

}  // namespace
}  // namespace vorlund::platform
