/*
 * Checks the event lines that the trace replay tool writes: how field text is escaped, how a line
 * is built from a time stamp, an event name and tab-separated fields, and that the status line
 * reports only changes while every sound play is reported.
 */
#include "tools/trace_replay/event_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tools/trace_replay/event_hooks.h"

namespace vorlund::tools {
namespace {

using platform::LocalTime;

TEST(EventWriterTest, EscapesOnlyBackslashAndControlBytes) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    // Only the backslash and bytes below 0x20 change: tab, CR and LF get letter escapes, and other
    // control bytes become \x followed by two upper-case hex digits. A literal backslash-x in the
    // text is doubled, so it cannot be read as an escape.
    const std::vector<Case> cases = {
        {"klingeln.wav", "klingeln.wav"},
        {"a\\b", "a\\\\b"},
        {"a\tb", "a\\tb"},
        {"a\rb\nc", "a\\rb\\nc"},
        {std::string("\x00\x01\x1A\x1F", 4), "\\x00\\x01\\x1A\\x1F"},
        // Blank, DEL and the 8-bit bytes of code page 1252 stay as they are.
        {" \x7F", " \x7F"},
        {"M\xE4rz \x80\xFF", "M\xE4rz \x80\xFF"},
        {"\\x41", "\\\\x41"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escape_event_text(c.text), c.escaped);
    }
}

TEST(EventWriterTest, OneLinePerEventWithTabs) {
    std::ostringstream out;
    EventWriter events(out);
    // The two-digit fraction after the seconds comes from the seventh field, so 3 prints as .03;
    // the year is written with two digits.
    const LocalTime t{2026, 3, 14, 9, 5, 7, 3, 6};
    events.write(t, "sound", {"hangup.wav"});
    events.write(t, "line", {"1", "", "a\tb"});
    events.write(t, "tick", {});
    // An empty field still gets its own tab, which gives two tabs in a row, and an event with no
    // fields ends right after its name; field text is escaped as above.
    EXPECT_EQ(out.str(),
              "14.03.26 09:05:07.03\tsound\thangup.wav\n"
              "14.03.26 09:05:07.03\tline\t1\t\ta\\tb\n"
              "14.03.26 09:05:07.03\ttick\n");
    EXPECT_EQ(time_of_day(t), "09:05:07.03");
}

TEST(EventWriterTest, StatusEventsOnlyWhenTheTextChanges) {
    std::ostringstream out;
    EventWriter events(out);
    platform::FakeClock clock(LocalTime{2026, 3, 14, 10, 9, 0, 0, 6});
    EventStatusLine status(events, clock);
    EventSoundPlayer sounds(events, clock);
    // An empty text matches the starting state and writes nothing; the repeated status text is
    // dropped, the repeated sound is not.
    status.show("");  // the status line starts empty
    status.show("(+) 10:09");
    status.show("(+) 10:09");
    sounds.play("connect.wav");
    sounds.play("connect.wav");
    // Advancing 1500 ms moves the stamp from 10:09:00.00 to 10:09:01.50.
    clock.advance_ms(1500);
    status.show("0301234<089");
    status.show("(+) 10:09");
    EXPECT_EQ(out.str(),
              "14.03.26 10:09:00.00\tstatus\t(+) 10:09\n"
              "14.03.26 10:09:00.00\tsound\tconnect.wav\n"
              "14.03.26 10:09:00.00\tsound\tconnect.wav\n"
              "14.03.26 10:09:01.50\tstatus\t0301234<089\n"
              "14.03.26 10:09:01.50\tstatus\t(+) 10:09\n");
}

}  // namespace
}  // namespace vorlund::tools
