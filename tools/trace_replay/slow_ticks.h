#pragma once

#include <cstdint>

namespace vorlund::tools {

// The points of replay time at which the monitor's slow tick would run:
// every 1.4 s after the first frame's time t0, at t0 + k * 1.4 s for k >= 1.
// Times are counted in hundredths of a second.
class SlowTicks {
  public:
    static constexpr std::int64_t kInterval = 140;

    explicit SlowTicks(std::int64_t first_frame) : first_(first_frame), next_(1) {}

    // The earliest point not yet handled.
    std::int64_t next() const { return first_ + next_ * kInterval; }
    // The point returned by next() is handled.
    void advance() { ++next_; }
    // Every point up to and including `t` is handled (at once, when there is
    // nothing for them to do).
    void pass(std::int64_t t);

  private:
    std::int64_t first_;
    std::int64_t next_;
};

}  // namespace vorlund::tools
