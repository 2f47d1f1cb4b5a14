#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "decode/call_log.h"
#include "decode/channel_display.h"
#include "decode/channel_table.h"
#include "decode/dialer_lists.h"
#include "decode/dialer_watch.h"
#include "decode/line_monitor.h"
#include "decode/phone_book_names.h"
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

namespace vorlund::tools {

// The monitor without a window, as both modes of vorlund-trace run it: the
// line's decoders with the dialer watch, the call log and the channel lines,
// and whatever the monitor would show or play written out as events.
class MonitorWiring {
  public:
    // `real_clock`: read instead of the recorded times when given (never set).
    MonitorWiring(const ReplayOptions& options, std::ostream& events,
                  const platform::Clock* real_clock = nullptr);
    MonitorWiring(const MonitorWiring&) = delete;
    MonitorWiring& operator=(const MonitorWiring&) = delete;

    // Takes the controllers and their B channels (index 0: controller 1),
    // reads the phone book, builds the channel lines and draws every
    // controller's lines once.
    void show_controllers(int controller_count,
                          const std::array<int, decode::kMaxControllers>& b_channels);

    // One frame into the intake with its marks; its lines are redrawn when it
    // mattered, and the alarm is shown again.
    void decode(int controller, std::span<const std::uint8_t> frame, char trace_mark,
                bool frame_sent_locally);
    // Ends the calls nobody cleared, redrawing each controller concerned.
    void sweep();
    bool calls_in_use() const;

    // Redraws a controller's channel lines (a full refresh) and reports
    // every line whose texts changed as a `line` event.
    void refresh_channels(int controller);
    // Puts the alarm text on the status line while the alarm is active, as
    // the live monitor does after every trace indication.
    void show_alarm();
    // A text for the status line, unless the alarm holds it.
    void show_status(std::string_view text);

    decode::LineMonitor& monitor() { return monitor_; }
    const decode::ChannelTable& channel_lines() const { return lines_; }
    ReplayClock& clock() { return clock_; }
    platform::Machine& machine() { return machine_; }
    const lib::TextSource& texts() const { return texts_; }

  private:
    settings::SettingsSwitches switches_;
    lib::GermanTexts texts_;
    EventWriter events_;
    ReplayClock clock_;
    EventSoundPlayer sounds_;
    EventStatusLine status_;
    EventAlarms alarms_;
    // Only the number services and the receive thread's priority read
    // through the machine; nothing is written through it.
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
};

}  // namespace vorlund::tools
