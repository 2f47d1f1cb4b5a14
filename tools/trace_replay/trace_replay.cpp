#include "tools/trace_replay/trace_replay.h"

namespace vorlund::tools {

TraceReplay::TraceReplay(const ReplayOptions& options, int controller_count, std::ostream& events,
                         const platform::Clock* real_clock)
    : monitor_(options, events, real_clock), controller_count_(controller_count) {}

void TraceReplay::run(const std::vector<decode::RecordedFrame>& frames) {
    std::optional<platform::LocalTime> recorded;
    for (const decode::RecordedFrame& frame : frames) {
        if (frame.time) {
            recorded = frame.time;
            break;
        }
    }
    if (recorded) {
        monitor_.clock().take_over(*recorded);
        slow_ticks_.emplace(platform::hundredths_of(*recorded));
    }
    start();
    for (const decode::RecordedFrame& frame : frames) {
        if (frame.time) {
            recorded = frame.time;
        }
        if (recorded) {
            run_slow_ticks(platform::hundredths_of(*recorded));
            monitor_.clock().take_over(*recorded);
        }
        // Frames of a controller above the count are decoded as recorded:
        // the recording says the line carried them.
        monitor_.decode(frame.controller, frame.bytes, frame.mark, false);
    }
}

void TraceReplay::start() {
    decode::LineMonitor& monitor = monitor_.monitor();
    monitor.reset_all();
    monitor.line().last_link_activity = platform::seconds_value(monitor_.clock().now());
    std::array<int, decode::kMaxControllers> b_channels{};
    b_channels.fill(2);
    monitor_.show_controllers(controller_count_, b_channels);
}

void TraceReplay::run_slow_ticks(std::int64_t t) {
    if (!slow_ticks_) {
        return;
    }
    while (slow_ticks_->next() <= t) {
        // With no call in use the sweep has nothing to end, at this point or
        // any later one before the next frame.
        if (!monitor_.core().calls_in_use()) {
            slow_ticks_->pass(t);
            return;
        }
        monitor_.clock().take_over(platform::local_time_of_hundredths(slow_ticks_->next()));
        slow_ticks_->advance();
        monitor_.core().sweep();
    }
}

}  // namespace vorlund::tools
