#pragma once

#include <cstdint>
#include <functional>

#include "platform/clock.h"

namespace vorlund::tools {

// The clock every part of the decoding sees during a replay. By default it
// reads the recorded time of the frame being decoded (or of the slow tick
// being run); with the real clock it reads the machine's local time. Setting
// the time never touches the machine's clock: it is reported, and on the
// recorded clock it holds until the next frame or tick takes over (the
// recorded times already carry the corrections the live monitor made).
class ReplayClock final : public platform::Clock {
  public:
    // Told of every set_local_time: the reading before, and the time asked for.
    using Corrected =
        std::function<void(const platform::LocalTime& at, const platform::LocalTime& corrected)>;

    // `real` is read instead of the recorded times when given; it is never set.
    ReplayClock(const platform::Clock* real, Corrected corrected);

    // The recorded time from now on (ignored with the real clock).
    void take_over(const platform::LocalTime& recorded);

    platform::LocalTime now() const override;
    bool set_local_time(const platform::LocalTime& t) override;
    // Milliseconds of the recorded time (they only have to move forward with
    // it), or the real clock's tick count.
    std::uint32_t tick_count() const override;

  private:
    const platform::Clock* real_;
    Corrected corrected_;
    platform::LocalTime time_;
};

}  // namespace vorlund::tools
