#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "decode/call_log.h"
#include "decode/channel_display.h"
#include "decode/dialer_lists.h"
#include "decode/dialer_watch.h"
#include "decode/line_monitor.h"
#include "decode/phone_book_names.h"
#include "lib/text_source.h"
#include "monitor/monitor_outputs.h"
#include "numbers/least_cost_routing.h"
#include "numbers/line_settings.h"
#include "numbers/phone_book.h"
#include "platform/machine.h"
#include "settings/settings_switches.h"

namespace vorlund::monitor {

// Where the monitor keeps and finds its files.
struct MonitorPlaces {
    // The program directory: trace files, the call log, STEP.TXT.
    std::string program_dir;
    // The product family's data directory (phone book, line settings,
    // LCR.INI); none: no phone book.
    std::optional<std::string> data_dir;
};

// The monitor's core, the same for the window program and vorlund-trace: the
// line's decoders with the dialer watch, the call log, the number services
// and the channel lines, wired to the outputs the program provides. The
// machine, the switches, the texts and the dialer lists belong to the caller
// and must outlive the core; the clock every part reads is the machine's.
// Main thread only.
class MonitorCore {
  public:
    MonitorCore(platform::Machine& machine, const settings::SettingsSwitches& switches,
                const lib::TextSource& texts, const decode::DialerListSource& lists,
                const MonitorPlaces& places, const MonitorOutputs& outputs);
    MonitorCore(const MonitorCore&) = delete;
    MonitorCore& operator=(const MonitorCore&) = delete;

    // Takes the controllers and their B channels (index 0: controller 1),
    // reads the phone book, builds the channel lines and draws every
    // controller's lines once.
    void show_controllers(int controller_count,
                          const std::array<int, decode::kMaxControllers>& b_channels);

    // One frame into the intake; the controller's lines are redrawn when it
    // mattered. True when it did.
    bool decode(int controller, std::span<const std::uint8_t> frame);
    // Ends the calls nobody cleared, redrawing each controller concerned.
    void sweep();
    bool calls_in_use() const;

    // Redraws a controller's channel lines: in full (then the tray and the
    // channel observer are told), or only their status columns (the timer).
    void refresh_channels(int controller, bool status_only = false);
    // Puts the alarm text on the status line while the alarm is active, as
    // after every trace indication.
    void show_alarm();
    // A text for the status line, unless the alarm holds it.
    void show_status(std::string_view text);

    decode::LineMonitor& monitor() { return monitor_; }
    const decode::LineMonitor& monitor() const { return monitor_; }
    const decode::ChannelDisplay& display() const { return display_; }
    const lib::TextSource& texts() const { return texts_; }

  private:
    platform::Machine& machine_;
    const lib::TextSource& texts_;
    MonitorOutputs outputs_;
    numbers::LeastCostRouting routing_;
    numbers::LineSettings line_settings_;
    numbers::PhoneBook phone_book_;
    decode::PhoneBookNames names_;
    decode::LineMonitor monitor_;
    decode::DialerWatch watch_;
    decode::CallLog call_log_;
    decode::ChannelDisplay display_;
    std::optional<std::string> data_dir_;
};

}  // namespace vorlund::monitor
