/*
 * Builds the monitor's parts and sends each controller event on to the channel display. The
 * constructor initialises the number services, the line monitor, the dialer watch, the call log
 * and the display in member order, then points the monitor's hooks at the watch and the call log.
 * show_controllers, decode and sweep all end in refresh_channels. A full redraw there also reaches
 * the tray and the channel observer when those are set. show_status gives way to an active alarm.
 */
#include "monitor/monitor_core.h"

#include <filesystem>

namespace vorlund::monitor {
namespace {

// A directory as the number services take it: ending in its separator.
std::string with_separator(std::string dir) {
    // For example, "/opt/v" becomes "/opt/v/", and a name that already ends in '/' is returned
    // unchanged.
    if (!dir.ends_with('/')) {
        dir += '/';
    }
    return dir;
}

// With no data directory configured, the names service gets an empty string and false, and
// data_dir_ stays empty, so the phone book is never read.
std::optional<std::string> data_directory(const MonitorPlaces& places) {
    if (!places.data_dir) {
        return std::nullopt;
    }
    return with_separator(*places.data_dir);
}

decode::TraceWriter::PathOf trace_path_in(const std::string& dir) {
    // The lambda holds its own copy of the directory, so it does not depend on `places` after the
    // constructor returns. For example, "/opt/v" and "T.TXT" give "/opt/v/T.TXT".
    return [dir](std::string_view file_name) {
        return (std::filesystem::path(dir) / std::string(file_name)).string();
    };
}

}  // namespace

MonitorCore::MonitorCore(platform::Machine& machine, const settings::SettingsSwitches& switches,
                         const lib::TextSource& texts, const decode::DialerListSource& lists,
                         const MonitorPlaces& places, const MonitorOutputs& outputs)
    : machine_(machine),
      texts_(texts),
      outputs_(outputs),
      routing_(machine_),
      line_settings_(machine_),
      phone_book_(machine_, routing_),
      names_(phone_book_, line_settings_, data_directory(places).value_or(""),
             places.data_dir.has_value()),
      monitor_(
          machine_.clock, switches, texts_, trace_path_in(places.program_dir),
          decode::DecoderHooks{.sounds = &outputs_.sounds, .status_line = &outputs_.status_line}),
      watch_(monitor_.line(), &names_, lists, &routing_, with_separator(places.program_dir),
             outputs_.alarms),
      call_log_(monitor_.line(), switches, machine_.clock, texts_, watch_, &names_,
                (std::filesystem::path(places.program_dir) / "VORLUND.TXT").string(),
                monitor_.hooks()),
      display_(outputs_.channel_list, monitor_.line(), texts_, machine_.clock, &names_),
      data_dir_(data_directory(places)) {
    // These hooks are set only here because watch_ and call_log_ are constructed after monitor_,
    // so they do not exist yet while monitor_ is being initialised.
    monitor_.hooks().watch = &watch_;
    monitor_.hooks().completion = &call_log_;
}

void MonitorCore::show_controllers(int controller_count,
                                   const std::array<int, decode::kMaxControllers>& b_channels) {
    decode::LineState& line = monitor_.line();
    line.controller_count = controller_count;
    line.b_channels = b_channels;
    // Without a data directory, the channel lines are built with no phone book read.
    if (data_dir_) {
        phone_book_.SEARCH_Read(*data_dir_);
    }
    display_.build_lines();
    // Controllers count from 1, while b_channels index 0 belongs to controller 1. A count of 0
    // draws nothing.
    for (int controller = 1; controller <= controller_count; ++controller) {
        refresh_channels(controller);
    }
}

bool MonitorCore::decode(int controller, std::span<const std::uint8_t> frame) {
    // A redraw happens only for a frame the monitor reports as relevant. Any other frame returns
    // false and leaves the display untouched.
    const bool relevant = monitor_.decode_frame(controller, frame);
    if (relevant) {
        refresh_channels(controller);
    }
    return relevant;
}

void MonitorCore::sweep() {
    // Each sweep frees one slot, so it returns 0 after at most one call per
    // slot; the bound only guards against a sweep that never would.
    for (int round = 0; round <= decode::kSlotCount; ++round) {
        // The value is the controller whose call was ended, or 0 when no call is left to end.
        const int controller = monitor_.sweep();
        if (controller == 0) {
            break;
        }
        refresh_channels(controller);
    }
}

bool MonitorCore::calls_in_use() const {
    const decode::CallTable& calls = monitor_.calls();
    for (int slot = 0; slot < decode::kSlotCount; ++slot) {
        // Returns true at the first slot that is not free. It returns false only after all
        // kSlotCount slots were checked.
        if (calls.slot(slot).state != decode::kStateFree) {
            return true;
        }
    }
    return false;
}

void MonitorCore::refresh_channels(int controller, bool status_only) {
    // The status-only path skips the tray and the observer, so they hear only of full redraws.
    if (status_only) {
        display_.refresh_status(controller);
        return;
    }
    const decode::ChannelRefresh shown = display_.refresh_controller(controller);
    if (outputs_.tray != nullptr) {
        // The tray counts controllers from 0, which is why it gets controller - 1.
        outputs_.tray->update_tray(controller - 1, shown.first_slot, shown.second_slot);
    }
    if (outputs_.channels != nullptr) {
        outputs_.channels->channels_redrawn(controller);
    }
}

void MonitorCore::show_alarm() {
    decode::show_alarm(monitor_.line(), texts_, machine_.clock, monitor_.hooks());
}

void MonitorCore::show_status(std::string_view text) {
    // While the alarm is active, the text is dropped rather than queued.
    if (!monitor_.line().alarm_active) {
        outputs_.status_line.show(text);
    }
}

}  // namespace vorlund::monitor
