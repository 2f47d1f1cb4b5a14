#pragma once

#include <cstdint>

namespace vorlund::platform {

// A local date and time as the clock reports it (the SYSTEMTIME fields the
// program uses). day_of_week: 0 = Sunday.
struct LocalTime {
    int year = 1970;
    int month = 1;  // 1-12
    int day = 1;    // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hundredths = 0;
    int day_of_week = 4;

    friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

// The local date and time counted in seconds since 1970 as if it were UTC:
// no time-zone correction, so only differences of two such values mean
// anything (durations, supervision times). Cut to 32 bits like the call
// table's fields.
std::uint32_t seconds_value(const LocalTime& t);

// The inverse of seconds_value (hundredths 0, weekday filled in).
LocalTime local_time_from_seconds(std::int64_t seconds);

// A local time counted in hundredths of a second since 1970 (like the seconds
// value, without time-zone correction, but not cut to 32 bits), and back.
std::int64_t hundredths_of(const LocalTime& t);
LocalTime local_time_of_hundredths(std::int64_t hundredths);

// The clock of the machine: local time, setting the local time, and a
// millisecond tick count that only ever moves forward (wraps at 2^32 like the
// Windows tick count; only differences are used).
class Clock {
  public:
    virtual ~Clock() = default;
    virtual LocalTime now() const = 0;
    virtual bool set_local_time(const LocalTime& t) = 0;
    virtual std::uint32_t tick_count() const = 0;
};

// The real clock: clock_gettime and localtime_r; set_local_time through
// clock_settime (needs the right to set the clock, else false); the tick count
// from CLOCK_BOOTTIME.
class SystemClock final : public Clock {
  public:
    LocalTime now() const override;
    bool set_local_time(const LocalTime& t) override;
    std::uint32_t tick_count() const override;
};

// A clock for tests and offline decoding: it reads what it was set to, and
// set_local_time changes only this clock (and counts the calls).
class FakeClock final : public Clock {
  public:
    explicit FakeClock(LocalTime start = {}) : time_(start) {}

    LocalTime now() const override { return time_; }
    bool set_local_time(const LocalTime& t) override;
    std::uint32_t tick_count() const override { return ticks_; }

    void set(const LocalTime& t) { time_ = t; }
    // Moves the local time and the tick count on by the given milliseconds.
    void advance_ms(std::uint32_t ms);
    void set_tick_count(std::uint32_t ticks) { ticks_ = ticks; }
    // Makes the next set_local_time calls fail, as without the right to set the clock.
    void refuse_setting(bool refuse) { refuse_ = refuse; }
    int set_calls() const { return set_calls_; }

  private:
    LocalTime time_;
    std::uint32_t ticks_ = 0;
    bool refuse_ = false;
    int set_calls_ = 0;
};

}  // namespace vorlund::platform
