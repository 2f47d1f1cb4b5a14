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
    switches.log_calls = options.log_calls;
    return switches;
}

// A directory as the number services take it: ending in its separator.
std::optional<std::string> data_directory(const ReplayOptions& options) {
    if (!options.data_dir) {
        return std::nullopt;
    }
    std::string dir = *options.data_dir;
    if (!dir.ends_with('/')) {
        dir += '/';
    }
    return dir;
}

std::string program_directory(const ReplayOptions& options) {
    std::string dir = options.out_dir;
    if (!dir.ends_with('/')) {
        dir += '/';
    }
    return dir;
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
      alarms_(events_, clock_),
      machine_(platform::Locations::from_environment(), clock_, notifier_, launcher_),
      routing_(machine_),
      line_settings_(machine_),
      phone_book_(machine_, routing_),
      names_(phone_book_, line_settings_, data_directory(options).value_or(""),
             options.data_dir.has_value()),
      lists_(decode::DialerLists{options.black_list, options.white_list}),
      monitor_(clock_, switches_, texts_, trace_path_in(options.out_dir),
               decode::DecoderHooks{.sounds = &sounds_, .status_line = &status_}),
      watch_(monitor_.line(), &names_, lists_, &routing_, program_directory(options), &alarms_),
      call_log_(monitor_.line(), switches_, clock_, texts_, watch_, &names_,
                (std::filesystem::path(options.out_dir) / "VORLUND.TXT").string(),
                monitor_.hooks()),
      display_(lines_, monitor_.line(), texts_, clock_, &names_),
      data_dir_(data_directory(options)),
      controller_count_(controller_count) {
    monitor_.hooks().watch = &watch_;
    monitor_.hooks().completion = &call_log_;
}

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
    if (data_dir_) {
        phone_book_.SEARCH_Read(*data_dir_);
    }
    display_.build_lines();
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

void TraceReplay::refresh_channels(int controller) {
    display_.refresh_controller(controller);
    shown_lines_.resize(static_cast<std::size_t>(lines_.line_count()));
    // Only the refreshed controller's lines: the others are not drawn yet
    // before their own first refresh.
    for (int channel = 1, line = display_.line_number(controller, 1); line >= 0;
         line = display_.line_number(controller, ++channel)) {
        std::vector<std::string> texts = lines_.texts(line);
        std::vector<std::string>& shown = shown_lines_[static_cast<std::size_t>(line)];
        if (texts == shown) {
            continue;
        }
        shown = texts;
        texts.insert(texts.begin(), std::to_string(line));
        events_.write(clock_.now(), "line", std::span<const std::string>(texts));
    }
}

void TraceReplay::show_alarm() {
    decode::show_alarm(monitor_.line(), texts_, clock_, monitor_.hooks());
}

}  // namespace vorlund::tools
