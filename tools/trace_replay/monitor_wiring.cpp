/*
 * Builds the decoding pipeline of a replay and drives it. Options become switches and directories;
 * the replay clock and the event hooks feed the line monitor; and the dialer watch, call log and
 * channel display work on the monitor's line state. show_controllers sets the controllers in that
 * state and builds the display lines. decode and sweep then refresh only the controllers a frame
 * or a freed slot changed. Each refresh writes a `line` event for every line of that controller
 * whose texts differ from those last reported.
 */
#include "tools/trace_replay/monitor_wiring.h"

#include <filesystem>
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
std::string with_separator(std::string dir) {
    // For example, "out" becomes "out/", and "out/" stays as it is.
    if (!dir.ends_with('/')) {
        dir += '/';
    }
    return dir;
}

std::optional<std::string> data_directory(const ReplayOptions& options) {
    // Without a data directory, the names object gets an empty string and `false`, and the phone
    // book is never read.
    if (!options.data_dir) {
        return std::nullopt;
    }
    return with_separator(*options.data_dir);
}

decode::TraceWriter::PathOf trace_path_in(const std::string& dir) {
    // The directory is captured by value, so the path function does not depend on `options`
    // outliving the wiring.
    return [dir](std::string_view file_name) {
        return (std::filesystem::path(dir) / std::string(file_name)).string();
    };
}

}  // namespace

MonitorWiring::MonitorWiring(const ReplayOptions& options, std::ostream& events,
                             const platform::Clock* real_clock)
    : switches_(switches_of(options)),
      events_(events),
      clock_(real_clock,
             [this](const platform::LocalTime& at, const platform::LocalTime& corrected) {
                 // The event is stamped with the time `at`, and its one field is the corrected
                 // time of day.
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
      watch_(monitor_.line(), &names_, lists_, &routing_, with_separator(options.out_dir),
             &alarms_),
      call_log_(monitor_.line(), switches_, clock_, texts_, watch_, &names_,
                (std::filesystem::path(options.out_dir) / "VORLUND.TXT").string(),
                monitor_.hooks()),
      display_(lines_, monitor_.line(), texts_, clock_, &names_),
      data_dir_(data_directory(options)) {
    // watch_ and call_log_ are constructed after monitor_, so they can be linked into its hooks
    // only here, once every member exists.
    monitor_.hooks().watch = &watch_;
    monitor_.hooks().completion = &call_log_;
}

void MonitorWiring::show_controllers(int controller_count,
                                     const std::array<int, decode::kMaxControllers>& b_channels) {
    decode::LineState& line = monitor_.line();
    line.controller_count = controller_count;
    line.b_channels = b_channels;
    if (data_dir_) {
        // The phone book is read each time the controllers are shown, and only when a data
        // directory was given.
        phone_book_.SEARCH_Read(*data_dir_);
    }
    display_.build_lines();
    // Cleared after the display lines are rebuilt, so the refreshes below report every line that
    // has text.
    shown_lines_.clear();
    for (int controller = 1; controller <= controller_count; ++controller) {
        refresh_channels(controller);
    }
}

void MonitorWiring::decode(int controller, std::span<const std::uint8_t> frame, char trace_mark,
                           bool frame_sent_locally) {
    decode::LineState& line = monitor_.line();
    line.trace_mark = trace_mark;
    line.frame_sent_locally = frame_sent_locally;
    // Only a frame that decode_frame reports as relevant refreshes that controller's lines.
    if (monitor_.decode_frame(controller, frame)) {
        refresh_channels(controller);
    }
    // The alarm is shown after every frame, whether or not the lines were refreshed.
    show_alarm();
}

void MonitorWiring::sweep() {
    // Each sweep frees one slot, so it returns 0 after at most one call per
    // slot; the bound only guards against a sweep that never would.
    for (int round = 0; round <= decode::kSlotCount; ++round) {
        const int controller = monitor_.sweep();
        if (controller == 0) {
            break;
        }
        // Each freed slot refreshes its controller at once, so a controller with two freed slots
        // is refreshed twice.
        refresh_channels(controller);
    }
}

bool MonitorWiring::calls_in_use() const {
    const decode::CallTable& calls = monitor_.calls();
    for (int slot = 0; slot < decode::kSlotCount; ++slot) {
        // Returns at the first slot that is not free; the answer is false only when every slot is
        // free.
        if (calls.slot(slot).state != decode::kStateFree) {
            return true;
        }
    }
    return false;
}

void MonitorWiring::refresh_channels(int controller) {
    display_.refresh_controller(controller);
    // The record is matched to the table's line count; new entries start empty, so a line's first
    // non-empty texts are always reported.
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

void MonitorWiring::show_alarm() {
    decode::show_alarm(monitor_.line(), texts_, clock_, monitor_.hooks());
}

void MonitorWiring::show_status(std::string_view text) {
    // While an alarm is active, the status text is dropped, not stored. The status line's
    // remembered text stays as it was, so a later identical text is not suppressed.
    if (!monitor_.line().alarm_active) {
        status_.show(text);
    }
}

}  // namespace vorlund::tools
