#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "decode/line_state.h"
#include "settings/settings_switches.h"

namespace vorlund::decode {

// Where the decoders reach the window side and the later stages of a call.
// Each one is optional: a missing hook means that part of the program is not
// there (no status line, no sounds, no call log, ...).

// Plays an event sound by its bare file name ("klingeln.wav"), asynchronously;
// a missing file plays nothing.
class SoundPlayer {
  public:
    virtual ~SoundPlayer() = default;
    virtual void play(std::string_view file_name) = 0;
};

// The status line of the main window.
class StatusLine {
  public:
    virtual ~StatusLine() = default;
    virtual void show(std::string_view text) = 0;
};

// The dialer watch: builds the call notice of a slot into the status text and,
// with `check`, runs the black- and white-list check.
class CallWatch {
  public:
    virtual ~CallWatch() = default;
    virtual void check_call(int slot, bool check) = 0;
};

// The end of a call: the call-log line and the disconnect text.
class CallCompletion {
  public:
    virtual ~CallCompletion() = default;
    // Writes the call's log line when one is due. True when the call needs no
    // further logging (written, logging off, nothing pending); false when the
    // log could not be opened, so that a later clearing message tries again.
    virtual bool log_call(int slot) = 0;
    // Rebuilds the call notice with the reason the call ended.
    virtual void show_disconnect(int slot, std::span<const std::uint8_t> elements) = 0;
};

// Reports a caller redirected to us (found in a Facility element).
class RedirectionLog {
  public:
    virtual ~RedirectionLog() = default;
    virtual void log_redirection(int controller, std::string_view note,
                                 std::string_view called) = 0;
};

struct DecoderHooks {
    SoundPlayer* sounds = nullptr;
    StatusLine* status_line = nullptr;
    CallWatch* watch = nullptr;
    CallCompletion* completion = nullptr;
    RedirectionLog* redirection = nullptr;
};

// Puts the status text on the status line, when there is one and no alarm
// holds it.
inline void show_status(const LineState& line, const DecoderHooks& hooks) {
    if (hooks.status_line != nullptr && !line.alarm_active) {
        hooks.status_line->show(line.status_text.view());
    }
}

// Plays an event sound when the Sound switch is on.
inline void play_sound(const settings::SettingsSwitches& switches, const DecoderHooks& hooks,
                       std::string_view file_name) {
    if (switches.sound && hooks.sounds != nullptr) {
        hooks.sounds->play(file_name);
    }
}

}  // namespace vorlund::decode
