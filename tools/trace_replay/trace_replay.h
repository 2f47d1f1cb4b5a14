#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "decode/call_log.h"
#include "decode/channel_display.h"
#include "decode/channel_table.h"
#include "decode/dialer_lists.h"
#include "decode/dialer_watch.h"
#include "decode/line_monitor.h"
#include "decode/phone_book_names.h"
#include "decode/recorded_trace.h"
#include "lib/text_source.h"
#include "numbers/least_cost_routing.h"
#include "numbers/line_settings.h"
#include "numbers/phone_book.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "shell/settings/settings_switches.h"
#include "tools/trace_replay/event_hooks.h"
#include "tools/trace_replay/event_writer.h"
#include "tools/trace_replay/replay_clock.h"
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

    decode::LineMonitor& monitor() { return monitor_; }
    const decode::ChannelTable& channel_lines() const { return lines_; }

  private:
    // The monitor as it starts: no calls on any controller, the link seen
    // active when the replay starts (the clock reads the first frame's
    // time), two B channels per controller.
    void start();
    void decode(const decode::RecordedFrame& frame);
    // Runs every slow tick due up to time `t` (hundredths).
    void run_slow_ticks(std::int64_t t);
    bool calls_in_use() const;

    // Redraws a controller's channel lines (a full refresh) and reports
    // every line whose texts changed as a `line` event.
    void refresh_channels(int controller);
    // Puts the alarm text on the status line while the alarm is active, as
    // the live monitor does after every trace indication.
    void show_alarm();

    settings::SettingsSwitches switches_;
    lib::GermanTexts texts_;
    EventWriter events_;
    ReplayClock clock_;
    EventSoundPlayer sounds_;
    EventStatusLine status_;
    EventAlarms alarms_;
    // Only the number services read through the machine: the data
    // directory's files, never the stored settings.
    platform::RecordingNotifier notifier_;
    platform::RecordingLauncher launcher_;
    platform::Machine machine_;
    numbers::LeastCostRouting routing_;
    numbers::LineSettings line_settings_;
    numbers::PhoneBook phone_book_;
    decode::PhoneBookNames names_;
    decode::PlainDialerLists lists_;
    decode::LineMonitor monitor_;
    decode::DialerWatch watch_;
    decode::CallLog call_log_;
    decode::ChannelTable lines_;
    decode::ChannelDisplay display_;
    // The texts of every line as the last `line` events reported them.
    std::vector<std::vector<std::string>> shown_lines_;
    std::optional<std::string> data_dir_;
    int controller_count_;
    std::optional<SlowTicks> slow_ticks_;
};

}  // namespace vorlund::tools
