/*
 * Turns the monitor's sound, status-line and alarm callbacks into replay events, each stamped with
 * the shared clock's current time and written through the one event writer.
 */
#include "tools/trace_replay/event_hooks.h"

namespace vorlund::tools {

void EventSoundPlayer::play(std::string_view file_name) {
    events_.write(clock_.now(), "sound", {file_name});
}

void EventStatusLine::show(std::string_view text) {
    // A repeated text writes nothing, so a status event appears only when the line actually
    // changes.
    if (text == text_) {
        return;
    }
    text_ = text;
    events_.write(clock_.now(), "status", {text});
}

void EventAlarms::alarm_raised(std::string_view calling, std::string_view called) {
    events_.write(clock_.now(), "alarm", {calling, called});
}

}  // namespace vorlund::tools
