#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "decode/channel_table.h"
#include "decode/line_monitor.h"
#include "decode/recorded_trace.h"
#include "platform/clock.h"
#include "tools/trace_replay/event_monitor.h"
#include "tools/trace_replay/replay_options.h"
#include "tools/trace_replay/slow_ticks.h"

namespace vorlund::tools {

// Feeds recorded frames through the monitor's own decoders as the live
// monitor would have met them: the clock reads each frame's recorded time,
// the slow tick's sweep runs at its points between the frames, and what the
// monitor would show or play comes out as events.
class TraceReplay {
  public:
    // `real_clock`: read instead of the recorded times when given (never set).
    TraceReplay(const ReplayOptions& options, int controller_count, std::ostream& events,
                const platform::Clock* real_clock = nullptr);
    TraceReplay(const TraceReplay&) = delete;
    TraceReplay& operator=(const TraceReplay&) = delete;

    // Decodes the frames in order. Frames without a readable time are taken
    // to come at the time of the frame before them (the first ones at the
    // first readable time). Nothing runs after the last frame.
    void run(const std::vector<decode::RecordedFrame>& frames);

    decode::LineMonitor& monitor() { return monitor_.monitor(); }
    const decode::ChannelTable& channel_lines() const { return monitor_.channel_lines(); }

  private:
    // The monitor as it starts: no calls on any controller, the link seen
    // active when the replay starts (the clock reads the first frame's
    // time), two B channels per controller.
    void start();
    // Runs every slow tick due up to time `t` (hundredths).
    void run_slow_ticks(std::int64_t t);

    EventMonitor monitor_;
    int controller_count_;
    std::optional<SlowTicks> slow_ticks_;
};

}  // namespace vorlund::tools
