#include "tools/trace_replay/replay_clock.h"

#include <utility>

namespace vorlund::tools {

std::int64_t hundredths_of(const platform::LocalTime& t) {
    return static_cast<std::int64_t>(platform::seconds_value(t)) * 100 + t.hundredths;
}

platform::LocalTime local_time_of_hundredths(std::int64_t hundredths) {
    platform::LocalTime t = platform::local_time_from_seconds(hundredths / 100);
    t.hundredths = static_cast<int>(hundredths % 100);
    return t;
}

ReplayClock::ReplayClock(const platform::Clock* real, Corrected corrected)
    : real_(real), corrected_(std::move(corrected)) {}

void ReplayClock::take_over(const platform::LocalTime& recorded) {
    time_ = recorded;
}

platform::LocalTime ReplayClock::now() const {
    return real_ ? real_->now() : time_;
}

bool ReplayClock::set_local_time(const platform::LocalTime& t) {
    const platform::LocalTime before = now();
    if (!real_) {
        time_ = t;
    }
    if (corrected_) {
        corrected_(before, t);
    }
    return true;
}

std::uint32_t ReplayClock::tick_count() const {
    if (real_) {
        return real_->tick_count();
    }
    return static_cast<std::uint32_t>(hundredths_of(time_) * 10);
}

}  // namespace vorlund::tools
