#include "tools/trace_replay/trace_replay.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace vorlund::tools {
namespace {

settings::SettingsSwitches switches_of(const ReplayOptions& options) {
    // The switches start as they would before any settings load (sound on,
    // set time on, popups off); stored settings are not read.
    settings::SettingsSwitches switches;
    switches.trace = options.trace;
    switches.layer2 = options.layer2;
    switches.trace_mask = options.trace_mask;
    // The call log is on by default; it takes effect once the call log is
    // built (until then there is no hook to write it).
    switches.log_calls = true;
    return switches;
}

decode::TraceWriter::PathOf trace_path_in(const std::string& dir) {
    return [dir](std::string_view file_name) {
        return (std::filesystem::path(dir) / std::string(file_name)).string();
    };
}

}  // namespace

TraceReplay::TraceReplay(const ReplayOptions& options, int controller_count, std::ostream& events,
                         const platform::Clock* real_clock)
    : switches_(switches_of(options)),
      events_(events),
      clock_(real_clock,
             [this](const platform::LocalTime& at, const platform::LocalTime& corrected) {
                 events_.write(at, "clock", {time_of_day(corrected)});
             }),
      sounds_(events_, clock_),
      status_(events_, clock_),
      monitor_(clock_, switches_, texts_, trace_path_in(options.out_dir),
               decode::DecoderHooks{.sounds = &sounds_, .status_line = &status_}),
      controller_count_(controller_count) {}

void TraceReplay::run(const std::vector<decode::RecordedFrame>& frames) {
    std::optional<platform::LocalTime> recorded;
    for (const decode::RecordedFrame& frame : frames) {
        if (frame.time) {
            recorded = frame.time;
            break;
        }
    }
    if (recorded) {
        clock_.take_over(*recorded);
        slow_ticks_.emplace(hundredths_of(*recorded));
    }
    start();
    for (const decode::RecordedFrame& frame : frames) {
        if (frame.time) {
            recorded = frame.time;
        }
        if (recorded) {
            run_slow_ticks(hundredths_of(*recorded));
            clock_.take_over(*recorded);
        }
        decode(frame);
    }
}

void TraceReplay::start() {
    decode::LineState& line = monitor_.line();
    monitor_.reset_all();
    line.controller_count = controller_count_;
    line.b_channels.fill(2);
    line.last_link_activity = platform::seconds_value(clock_.now());
    for (int controller = 1; controller <= controller_count_; ++controller) {
        refresh_channels(controller);
    }
}

void TraceReplay::decode(const decode::RecordedFrame& frame) {
    // Frames of a controller above the count are decoded as recorded: the
    // recording says the line carried them.
    decode::LineState& line = monitor_.line();
    line.trace_mark = frame.mark;
    line.frame_sent_locally = false;
    if (monitor_.decode_frame(frame.controller, frame.bytes)) {
        refresh_channels(frame.controller);
    }
    show_alarm();
}

void TraceReplay::run_slow_ticks(std::int64_t t) {
    if (!slow_ticks_) {
        return;
    }
    while (slow_ticks_->next() <= t) {
        // With no call in use the sweep has nothing to end, at this point or
        // any later one before the next frame.
        if (!calls_in_use()) {
            slow_ticks_->pass(t);
            return;
        }
        clock_.take_over(local_time_of_hundredths(slow_ticks_->next()));
        slow_ticks_->advance();
        // Each sweep frees one slot, so it returns 0 after at most one call
        // per slot; the bound only guards against a sweep that never would.
        for (int round = 0; round <= decode::kSlotCount; ++round) {
            const int controller = monitor_.sweep();
            if (controller == 0) {
                break;
            }
            refresh_channels(controller);
        }
    }
}

bool TraceReplay::calls_in_use() const {
    const decode::CallTable& calls = monitor_.calls();
    for (int slot = 0; slot < decode::kSlotCount; ++slot) {
        if (calls.slot(slot).state != decode::kStateFree) {
            return true;
        }
    }
    return false;
}

void TraceReplay::refresh_channels(int) {}

void TraceReplay::show_alarm() {}

}  // namespace vorlund::tools
