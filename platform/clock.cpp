#include "platform/clock.h"

#include <ctime>

namespace vorlund::platform {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

LocalTime from_tm(const std::tm& tm, int hundredths) {
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.hundredths = hundredths;
    t.day_of_week = tm.tm_wday;
    return t;
}

// The full count, before it is cut to 32 bits: negative before 1970, beyond
// 2^32 after February 2106.
std::int64_t full_seconds(const LocalTime& t) {
    const std::int64_t days =
        days_from_civil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace

std::uint32_t seconds_value(const LocalTime& t) {
    return static_cast<std::uint32_t>(full_seconds(t));
}

LocalTime local_time_from_seconds(std::int64_t seconds) {
    const std::time_t value = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&value, &tm);
    return from_tm(tm, 0);
}

std::int64_t hundredths_of(const LocalTime& t) {
    // Counted in full (not cut to 32 bits), so that a time before 1970 or
    // after 2106 does not jump.
    return full_seconds(t) * 100 + t.hundredths;
}

LocalTime local_time_of_hundredths(std::int64_t hundredths) {
    const std::int64_t of_second = ((hundredths % 100) + 100) % 100;
    LocalTime t = local_time_from_seconds((hundredths - of_second) / 100);
    t.hundredths = static_cast<int>(of_second);
    return t;
}

LocalTime SystemClock::now() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    return from_tm(tm, static_cast<int>(ts.tv_nsec / 10'000'000));
}

bool SystemClock::set_local_time(const LocalTime& t) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    const std::time_t value = mktime(&tm);
    if (value == static_cast<std::time_t>(-1)) {
        return false;
    }
    timespec ts{};
    ts.tv_sec = value;
    ts.tv_nsec = static_cast<long>(t.hundredths) * 10'000'000L;
    return clock_settime(CLOCK_REALTIME, &ts) == 0;
}

std::uint32_t SystemClock::tick_count() const {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000u;
    return static_cast<std::uint32_t>(ms);
}

bool FakeClock::set_local_time(const LocalTime& t) {
    ++set_calls_;
    if (refuse_) {
        return false;
    }
    time_ = t;
    return true;
}

void FakeClock::advance_ms(std::uint32_t ms) {
    // The local time moves in whole hundredths each time the tick count
    // passes a multiple of 10 ms, so steps shorter than a hundredth add up
    // instead of getting lost.
    const std::int64_t hundredths_passed = (ticks_ % 10 + static_cast<std::int64_t>(ms)) / 10;
    ticks_ += ms;
    time_ = local_time_of_hundredths(hundredths_of(time_) + hundredths_passed);
}

}  // namespace vorlund::platform
