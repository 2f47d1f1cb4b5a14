/*
 * Implements the replay clock: now() and tick_count() read the real clock when one was given, else
 * the time last passed to take_over; set_local_time changes only that stored time, then reports
 * the change.
 */
#include "tools/trace_replay/replay_clock.h"

#include <utility>

namespace vorlund::tools {

ReplayClock::ReplayClock(const platform::Clock* real, Corrected corrected)
    : real_(real), corrected_(std::move(corrected)) {}

void ReplayClock::take_over(const platform::LocalTime& recorded) {
    time_ = recorded;
}

platform::LocalTime ReplayClock::now() const {
    return real_ ? real_->now() : time_;
}

bool ReplayClock::set_local_time(const platform::LocalTime& t) {
    // Read before the change, so the callback gets the old reading.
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
    // Hundredths times ten gives milliseconds, growing with the recorded time.
    return static_cast<std::uint32_t>(platform::hundredths_of(time_) * 10);
}

}  // namespace vorlund::tools
