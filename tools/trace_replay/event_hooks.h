#pragma once

#include <string>
#include <string_view>

#include "decode/decoder_hooks.h"
#include "decode/dialer_watch.h"
#include "platform/clock.h"
#include "tools/trace_replay/event_writer.h"

namespace vorlund::tools {

// The sounds of a replay: a `sound` event with the file name for every sound
// the monitor would play.
class EventSoundPlayer final : public decode::SoundPlayer {
  public:
    EventSoundPlayer(EventWriter& events, const platform::Clock& clock)
        : events_(events), clock_(clock) {}

    void play(std::string_view file_name) override;

  private:
    EventWriter& events_;
    const platform::Clock& clock_;
};

// The status line of a replay: a `status` event whenever its text changes.
class EventStatusLine final : public decode::StatusLine {
  public:
    EventStatusLine(EventWriter& events, const platform::Clock& clock)
        : events_(events), clock_(clock) {}

    void show(std::string_view text) override;

    const std::string& text() const { return text_; }

  private:
    EventWriter& events_;
    const platform::Clock& clock_;
    // The status line starts empty.
    std::string text_;
};

// The dialer watch's alarm: an `alarm` event with the calling and the called
// number.
class EventAlarms final : public decode::AlarmListener {
  public:
    EventAlarms(EventWriter& events, const platform::Clock& clock)
        : events_(events), clock_(clock) {}

    void alarm_raised(std::string_view calling, std::string_view called) override;

  private:
    EventWriter& events_;
    const platform::Clock& clock_;
};

}  // namespace vorlund::tools
