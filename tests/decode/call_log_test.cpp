/*
 * Checks the lines CallLog writes to VORLUND.TXT: date, connect time, duration, service,
 * direction, called number, calling number and an optional name or display text. Some tests put an
 * answered call straight into a slot of the CallTracking fixture and call log_call or log_line.
 * Others feed D-channel frames and move the fixture's clock with wait_seconds, so that clearing,
 * supervision and the hangup sound follow the real path. The cases show a call logged once
 * whatever clearing follows, a line never split by control characters, never written in part, and
 * retried when the file cannot be opened. Slot indexes outside the table are ignored.
 */
#include "decode/call_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>

#include "tests/decode/call_tracking_fixture.h"
#include "tests/decode/file_size_limit.h"

namespace vorlund::decode {
namespace {

using testing::CallTracking;
using testing::FakeNames;

constexpr platform::LocalTime kConnected{2026, 12, 6, 20, 4, 43, 0, 0};

// An answered call put straight into slot `index`, connected at 20:04:43 and
// now 64 seconds old.
CallSlot& answered_call(CallTracking& t, int index, bool incoming) {
    // The slot is filled directly, bypassing any frames, so each field's effect on the line can be
    // set on its own.
    CallSlot& slot = t.monitor.calls().slot(index);
    slot.state = kStateConnected;
    slot.active = true;
    slot.incoming = incoming;
    slot.called_number.assign(incoming ? "1234" : "05678");
    slot.calling_number.assign(incoming ? "05678" : "1234");
    slot.service = 16;
    slot.start_time = kConnected;
    slot.connect_time = platform::seconds_value(kConnected);
    slot.log_pending = true;
    t.machine.clock.set(kConnected);
    // 64 seconds of waiting appear as 01:05 in the line.
    t.wait_seconds(64);
    return slot;
}

TEST(CallLogTest, AnsweredCallLinesForOneAndTwoControllers) {
    CallTracking t;
    answered_call(t, 0, true);
    EXPECT_TRUE(t.log.log_call(0));
    EXPECT_EQ(t.call_log(), "06.12.2026,20:04:43,01:05,16,<,1234,05678\r\n");
    EXPECT_TRUE(t.monitor.line().call_log_exists);
    // After logging, connect_time is cleared to 0.
    EXPECT_EQ(t.monitor.calls().slot(0).connect_time, 0u);

    CallTracking two;
    two.monitor.line().controller_count = 2;
    // kSlotsPerController + 3 is a slot of the second controller. With two controllers the called
    // number is prefixed 2-.
    answered_call(two, kSlotsPerController + 3, true);
    EXPECT_TRUE(two.log.log_call(kSlotsPerController + 3));
    EXPECT_EQ(two.call_log(), "06.12.2026,20:04:43,01:05,16,<,2-1234,05678\r\n");
}

TEST(CallLogTest, AClockPutBackNeverMakesTheDurationNegative) {
    CallTracking t;
    answered_call(t, 0, true);
    // The clock is set 30 seconds before the connect time. The duration is shown as 00:00 instead
    // of a negative value.
    t.machine.clock.set(platform::LocalTime{2026, 12, 6, 20, 4, 13, 0, 0});
    EXPECT_EQ(t.log.log_line(0), "06.12.2026,20:04:43,00:00,16,<,1234,05678");
}

TEST(CallLogTest, RedirectionNameAndDisplayFields) {
    FakeNames names;
    names.names = {{"05678", "Meier"}};
    CallTracking t(&names);

    CallSlot& in = answered_call(t, 0, true);
    in.redirect_number.assign("999");
    EXPECT_EQ(t.log.log_line(0), "06.12.2026,20:04:43,01:05,16,<,1234<999,05678,Meier");
    // The name lookup is asked with the direction, the calling number and the called number.
    EXPECT_EQ(names.asked.back(), "in:05678/1234");

    CallSlot& out = answered_call(t, 1, false);
    out.redirect_number.assign("777");
    out.display.assign("Anzeige");
    // For an outgoing call the redirection is appended to the calling number with '>'. The found
    // name wins over the display text.
    EXPECT_EQ(t.log.log_line(1), "06.12.2026,20:04:43,01:05,16,>,1234,05678>777,Meier");

    names.names.clear();
    in.display.assign("Hans");
    EXPECT_EQ(t.log.log_line(0), "06.12.2026,20:04:43,01:05,16,<,1234<999,05678,Hans");
    // With no name found, the incoming call falls back to its display text. The outgoing call gets
    // no name field, so its display text is not used.
    EXPECT_EQ(t.log.log_line(1), "06.12.2026,20:04:43,01:05,16,>,1234,05678>777");
}

TEST(CallLogTest, ControlCharactersNeverSplitALine) {
    FakeNames names;
    names.names = {{"05678", "Evil\r\n01.01.2026,00:00:00"}};
    CallTracking t(&names);
    answered_call(t, 0, true);
    t.monitor.calls().slot(0).calling_number.assign("05678");
    EXPECT_TRUE(t.log.log_call(0));
    EXPECT_EQ(t.call_log(),
              "06.12.2026,20:04:43,01:05,16,<,1234,05678,Evil  01.01.2026,00:00:00\r\n");

    names.names.clear();
    answered_call(t, 1, true).display.assign("A\nB\tC");
    t.log.log_call(1);
    // LF and TAB are also replaced by spaces.
    EXPECT_NE(t.call_log().find(",A B C\r\n"), std::string::npos);
}

TEST(CallLogTest, UnansweredOutgoingCallEndedBySupervision) {
    CallTracking t;
    t.feed("00 8B 00 00 08 01 07 05 04 03 80 90 A3 6C 04 01 80 32 31 70 05 81 30 31 37 30");
    t.feed("02 8B 00 02 08 01 87 0D 18 01 89");
    t.wait_seconds(20);
    t.feed("02 01 01 1B");
    t.wait_seconds(10);
    // sweep returns 1 after the 30 seconds waited: the unanswered call it ended is logged with
    // duration 00:00 and plays the hangup sound.
    EXPECT_EQ(t.monitor.sweep(), 1);
    EXPECT_EQ(t.call_log(), "06.12.2026,20:04:40,00:00,1,>,21,0170\r\n");
    EXPECT_EQ(t.sounds.played.back(), "hangup.wav");
}

TEST(CallLogTest, ACallIsLoggedOnceWhateverClearingFollows) {
    CallTracking t;
    t.feed(
        "02 FF 03 08 01 01 05 04 03 80 90 A3 18 01 89 6C 06 21 83 35 36 37 38 70 05 C1 31 32 "
        "33 34");
    t.wait_seconds(3);
    t.feed("00 8B 00 02 08 01 81 07");
    t.wait_seconds(64);
    t.feed("00 8B 02 02 08 01 81 45 08 02 80 90");
    t.feed("02 8B 04 04 08 01 01 4D");
    t.feed("00 8B 06 06 08 01 81 5A");
    // Three more clearing frames follow the first, and still one line and one hangup sound result.
    EXPECT_EQ(t.call_log(), "06.12.2026,20:04:43,01:05,1,<,1234,05678\r\n");
    EXPECT_EQ(std::count(t.sounds.played.begin(), t.sounds.played.end(), "hangup.wav"), 1);
}

TEST(CallLogTest, LoggingOffStillPlaysTheHangupSound) {
    CallTracking t;
    t.switches.log_calls = false;
    t.feed("02 FF 03 08 01 01 05 18 01 89");
    t.feed("00 8B 00 02 08 01 81 07");
    t.feed("00 8B 02 02 08 01 81 45 08 02 80 90");
    t.feed("02 8B 04 04 08 01 01 4D");
    EXPECT_FALSE(std::filesystem::exists(t.program / "VORLUND.TXT"));
    // Logging being off only suppresses the file, not the sound.
    EXPECT_EQ(std::count(t.sounds.played.begin(), t.sounds.played.end(), "hangup.wav"), 1);
}

TEST(CallLogTest, ALogThatCannotBeOpenedIsTriedAgainLater) {
    CallTracking t;
    std::filesystem::remove_all(t.program);
    t.feed("02 FF 03 08 01 01 05 18 01 89");
    t.feed("00 8B 00 02 08 01 81 07");
    t.feed("00 8B 02 02 08 01 81 45 08 02 80 90");
    // The failed write leaves the slot unlogged, so a later clearing frame tries again.
    EXPECT_FALSE(t.monitor.calls().slot(0).logged);
    EXPECT_FALSE(t.monitor.line().call_log_exists);

    std::filesystem::create_directories(t.program);
    t.feed("02 8B 04 04 08 01 01 4D");
    // The retried line keeps the original start time, and this call carries no numbers, so both
    // number fields are empty.
    EXPECT_EQ(t.call_log(), "06.12.2026,20:04:40,00:01,0,<,,\r\n");
    EXPECT_EQ(std::count(t.sounds.played.begin(), t.sounds.played.end(), "hangup.wav"), 1);
}

TEST(CallLogTest, ALineThatDidNotFitIsWrittenWholeAtTheNextTry) {
    CallTracking t;
    const std::string earlier = "05.12.2026,10:00:00,00:10,1,>,21,0170\r\n";
    t.machine.write(t.program / "VORLUND.TXT", earlier);
    // Runs in a child process, since limit_file_size changes the limit for the whole process.
    ASSERT_TRUE(in_child([&] {
        t.feed("02 FF 03 08 01 01 05 18 01 89 6C 06 21 83 35 36 37 38 70 05 C1 31 32 33 34");
        t.feed("00 8B 00 02 08 01 81 07");
        // The disk fills up: only a part of the line would fit.
        limit_file_size(earlier.size() + 20);
        t.feed("00 8B 02 02 08 01 81 45 08 02 80 90");
        lift_file_size_limit();
        t.feed("02 8B 04 04 08 01 01 4D");
    }));
    // The earlier line is kept, and the new line appears whole, with no fragment from the failed
    // attempt.
    EXPECT_EQ(t.call_log(), earlier + "06.12.2026,20:04:40,00:01,0,<,1234,05678\r\n");
}

TEST(CallLogTest, SlotsOutsideTheTableAreNoCalls) {
    CallTracking t;
    // The indexes -1, kSlotCount, INT_MAX and INT_MIN lie on or past both ends of the table.
    // log_call reports true and nothing else happens.
    for (const int index : {-1, kSlotCount, INT_MAX, INT_MIN}) {
        EXPECT_TRUE(t.log.log_call(index));
        EXPECT_EQ(t.log.log_line(index), "");
        t.log.show_disconnect(index, vorlund::testing::hex_bytes("08 02 80 90"));
    }
    EXPECT_FALSE(std::filesystem::exists(t.program / "VORLUND.TXT"));
    EXPECT_TRUE(t.status.shown.empty());
}

TEST(CallLogTest, DisconnectTextNamesTheCauseOrALocalClear) {
    CallTracking t;
    t.feed("02 FF 03 08 01 01 05 18 01 89 6C 06 21 83 35 36 37 38 70 05 C1 31 32 33 34");
    t.feed("00 8B 00 02 08 01 81 07");
    t.feed("00 8B 02 02 08 01 81 45 08 02 80 90");
    // The status text is called<calling, then the cause code and its text.
    EXPECT_EQ(t.status.shown.back(), "1234<05678: 3490 aufgelegt");

    // A Cause without its cause octet adds nothing; two causes add two texts.
    t.feed("02 8B 04 04 08 01 01 4D 08 02 00 82 08 02 80 91");
    // The cause without its cause octet is skipped, so the second cause supplies the text.
    EXPECT_EQ(t.status.shown.back(), "1234<05678: 3491 Gegenstelle besetzt");

    CallTracking local;
    local.feed("02 FF 03 08 01 01 05 18 01 89 70 05 C1 31 32 33 34");
    local.feed("00 8B 00 02 08 01 81 07");
    local.monitor.line().frame_sent_locally = true;
    local.feed("00 8B 02 02 08 01 81 45 08 02 80 90");
    // The frame marked as sent locally makes the text report a local clear, and ? stands for the
    // missing calling number.
    EXPECT_EQ(local.status.shown.back(), "1234<?: lokal getrennt");
}

}  // namespace
}  // namespace vorlund::decode
