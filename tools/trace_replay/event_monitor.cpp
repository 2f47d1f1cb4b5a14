/*
 * Runs the monitor core with event-writing outputs and forwards controllers and frames to it. The
 * initializer list follows member order: switches, writer and replay clock exist before the sound,
 * status and alarm objects that hold references to them, and all of these exist before the core.
 * The core reports each redraw back through channels_redrawn, which writes a `line` event only for
 * lines whose texts differ from those last reported. show_controllers clears that record, so the
 * redraw it triggers reports every non-empty line again.
 */
#include "tools/trace_replay/event_monitor.h"

namespace vorlund::tools {
namespace {

settings::SettingsSwitches switches_of(const ReplayOptions& options) {
    // The switches start as they would before any settings load (sound on,
    // set time on, popups off); stored settings are not read.
    settings::SettingsSwitches switches;
    // Only these four switches come from the command line; every other switch keeps its default.
    switches.trace = options.trace;
    switches.layer2 = options.layer2;
    switches.trace_mask = options.trace_mask;
    switches.log_calls = options.log_calls;
    return switches;
}

}  // namespace

EventMonitor::EventMonitor(const ReplayOptions& options, std::ostream& events,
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
      lists_(decode::DialerLists{options.black_list, options.white_list}),
      core_(machine_, switches_, texts_, lists_,
            monitor::MonitorPlaces{.program_dir = options.out_dir, .data_dir = options.data_dir},
            monitor::MonitorOutputs{.sounds = sounds_,
                                    .status_line = status_,
                                    .channel_list = lines_,
                                    .alarms = &alarms_,
                                    .tray = nullptr,
                                    .channels = this}) {}

void EventMonitor::show_controllers(int controller_count,
                                    const std::array<int, decode::kMaxControllers>& b_channels) {
    // With the record cleared, every line that has any text differs from its empty entry and is
    // reported again.
    shown_lines_.clear();
    core_.show_controllers(controller_count, b_channels);
}

void EventMonitor::decode(int controller, std::span<const std::uint8_t> frame, char trace_mark,
                          bool frame_sent_locally) {
    decode::LineState& line = core_.monitor().line();
    // The marks are stored in the line state before decoding, so the decoder reads them for this
    // frame.
    line.trace_mark = trace_mark;
    line.frame_sent_locally = frame_sent_locally;
    core_.decode(controller, frame);
    // The alarm is shown after every frame, whether or not the frame changed any line.
    core_.show_alarm();
}

void EventMonitor::channels_redrawn(int controller) {
    const decode::ChannelDisplay& display = core_.display();
    // The record is matched to the table's current line count; new entries start empty, so a
    // line's first non-empty texts are always reported.
    shown_lines_.resize(static_cast<std::size_t>(lines_.line_count()));
    // Only the redrawn controller's lines: the others are not drawn yet
    // before their own first refresh.
    for (int channel = 1, line = display.line_number(controller, 1); line >= 0;
         line = display.line_number(controller, ++channel)) {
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

}  // namespace vorlund::tools
