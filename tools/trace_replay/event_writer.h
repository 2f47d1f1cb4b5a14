#pragma once

#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace vorlund::tools {

// A text as an event field: backslash, TAB, CR and LF become \\, \t, \r and
// \n, the other bytes below 0x20 \xHH (upper-case hex); every other byte, also
// the 8-bit ones of code page 1252, stays as it is.
std::string escape_event_text(std::string_view text);

// "DD.MM.YY HH:MM:SS.hh", the time stamp of the trace lines and the events.
std::string event_time(const platform::LocalTime& t);

// "HH:MM:SS.hh", the field of the clock event.
std::string time_of_day(const platform::LocalTime& t);

// Writes the events of a replay, one a line: the time, a TAB, the event's
// name, and each field after a TAB, then LF.
class EventWriter {
  public:
    explicit EventWriter(std::ostream& out) : out_(out) {}

    void write(const platform::LocalTime& when, std::string_view event,
               std::initializer_list<std::string_view> fields);
    void write(const platform::LocalTime& when, std::string_view event,
               std::span<const std::string> fields);

  private:
    std::ostream& out_;
    std::string line_;
};

}  // namespace vorlund::tools
