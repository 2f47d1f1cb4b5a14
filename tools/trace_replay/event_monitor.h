#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode/channel_table.h"
#include "decode/dialer_lists.h"
#include "lib/text_source.h"
#include "monitor/monitor_core.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "settings/settings_switches.h"
#include "tools/trace_replay/event_hooks.h"
#include "tools/trace_replay/event_writer.h"
#include "tools/trace_replay/replay_clock.h"
#include "tools/trace_replay/replay_options.h"

namespace vorlund::tools {

// The monitor core as vorlund-trace runs it, offline and live: its outputs
// are events on standard output (sounds, the status line, alarms, and every
// channel line whose texts a full redraw changed), its clock the replay
// clock, its channel list a plain table.
class EventMonitor final : private monitor::ChannelObserver {
  public:
    // `real_clock`: read instead of the recorded times when given (never set).
    EventMonitor(const ReplayOptions& options, std::ostream& events,
                 const platform::Clock* real_clock = nullptr);
    EventMonitor(const EventMonitor&) = delete;
    EventMonitor& operator=(const EventMonitor&) = delete;

    // Takes the controllers and their B channels (index 0: controller 1) and
    // draws every controller's lines once; each line's first event follows.
    void show_controllers(int controller_count,
                          const std::array<int, decode::kMaxControllers>& b_channels);

    // One frame into the intake with its marks; its lines are redrawn when it
    // mattered, and the alarm is shown again.
    void decode(int controller, std::span<const std::uint8_t> frame, char trace_mark,
                bool frame_sent_locally);

    monitor::MonitorCore& core() { return core_; }
    decode::LineMonitor& monitor() { return core_.monitor(); }
    const decode::ChannelTable& channel_lines() const { return lines_; }
    ReplayClock& clock() { return clock_; }
    platform::Machine& machine() { return machine_; }
    const lib::TextSource& texts() const { return texts_; }

  private:
    // Reports every line of the controller whose texts changed.
    void channels_redrawn(int controller) override;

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
    decode::PlainDialerLists lists_;
    decode::ChannelTable lines_;
    monitor::MonitorCore core_;
    // The texts of every line as the last `line` events reported them.
    std::vector<std::vector<std::string>> shown_lines_;
};

}  // namespace vorlund::tools
