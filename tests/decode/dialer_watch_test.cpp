/*
 * Tests DialerWatch through a full CallTracking fixture, where frames are decoded by the monitor.
 * The watch checks outgoing SETUPs against the black and white lists and raises an alarm that then
 * owns the status line. For each new call it posts a notice with both numbers and a name.
 * outgoing_setup() writes the hex text of an outgoing SETUP so the cases can vary the numbers.
 */
#include "decode/dialer_watch.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/decode/call_tracking_fixture.h"

namespace vorlund::decode {
namespace {

using testing::CallTracking;
using testing::FakeNames;

// An outgoing SETUP from a terminal: calling party `own` (unknown type) and
// called party `dialled` (no prefix by type).
std::string outgoing_setup(std::string_view own, std::string_view dialled, int reference = 1) {
    std::string frame = "00 8B 00 00 08 01 ";
    char byte[4];
    // The call reference goes in as two hex digits.
    std::snprintf(byte, sizeof byte, "%02X", reference);
    frame += byte;
    frame += " 05 04 03 80 90 A3";
    auto number = [&](const char* id, std::string_view octets, std::string_view digits) {
        // The length byte counts the fixed octets, three characters per " XX" in the string, plus
        // one byte per digit: own 1234 after " 01 80" gives 6 / 3 + 4 = 6.
        std::snprintf(byte, sizeof byte, "%02X",
                      static_cast<int>(octets.size() / 3 + digits.size()));
        frame += std::string(" ") + id + " " + byte + std::string(octets);
        for (char d : digits) {
            // Digits are sent as their character codes in hex.
            std::snprintf(byte, sizeof byte, " %02X", static_cast<unsigned char>(d));
            frame += byte;
        }
    };
    // An empty own number leaves the calling party element out altogether.
    if (!own.empty()) {
        number("6C", " 01 80", own);
    }
    number("70", " 80", dialled);
    return frame;
}

struct ListCase {
    std::string_view own;
    std::string_view dialled;
    std::string_view black;
    std::string_view white;
    bool alarm;
};

TEST(DialerWatchTest, ListCheckDecidesTheAlarm) {
    const ListCase cases[] = {
        {"1234", "09001234567", "", "", true},
        {"1234", "09001234567", "", "09001,", false},
        {"1234", "09001234567", "", "09002,", true},
        {"21", "00900123456", "", "", true},            // extension: the exchange's 0 dropped
        {"1234567", "00900123456", "", "", false},      // compared as dialled
        {"1234", "09002222", "0190,09001,", "", true},  // 0900 is there even so
        {"1234", "0190123", "0190,,", ",,", true},      // empty entries match nothing
        {"1234", "0190", "0190,", "", true},            // the entry itself
        {"1234", "019", "0190,", "", false},
        {"1234", "9", "9,", "", false},  // one digit is never compared
        {"1234", "0301234", "", "", false},
        {"", "09001", "", "", true},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(std::string(c.dialled) + " black " + std::string(c.black) + " white " +
                     std::string(c.white));
        // Each case gets a fresh fixture, so an alarm raised in one case cannot carry into the
        // next.
        CallTracking t;
        t.lists.value = {std::string(c.black), std::string(c.white)};
        t.feed(outgoing_setup(c.own, c.dialled));
        EXPECT_EQ(t.monitor.line().alarm_active, c.alarm);
        EXPECT_EQ(t.alarms.raised.size(), c.alarm ? 1u : 0u);
    }
}

TEST(DialerWatchTest, AlarmHoldsTheNumbersAndItsTextOwnsTheStatusLine) {
    CallTracking t;
    t.feed(outgoing_setup("1234", "09001234567"));
    ASSERT_TRUE(t.monitor.line().alarm_active);
    EXPECT_EQ(t.monitor.line().alarm_called, "09001234567");
    EXPECT_EQ(t.monitor.line().alarm_calling, "1234");
    EXPECT_EQ(t.alarms.raised, std::vector<std::string>{"1234>09001234567"});
    // The time in the text is the fixture's start time, because the clock has not moved.
    EXPECT_EQ(alarm_text(t.monitor.line(), t.texts, t.machine.clock),
              "0900-Anruf entdeckt! 1234>09001234567 (06.12.26 20:04:40)");

    // While the alarm is active no notice replaces it on the status line.
    t.status.shown.clear();
    t.feed("02 FF 03 08 01 02 05 18 01 89 6C 04 21 83 35 35");
    t.feed("00 8B 00 02 08 01 81 07");
    EXPECT_TRUE(t.status.shown.empty());
    // show_alarm writes the alarm text itself, so the status line can be given back to the alarm.
    show_alarm(t.monitor.line(), t.texts, t.machine.clock, t.monitor.hooks());
    EXPECT_EQ(t.status.shown, std::vector<std::string>{
                                  "0900-Anruf entdeckt! 1234>09001234567 (06.12.26 20:04:40)"});
}

TEST(DialerWatchTest, OnlyTheOutgoingSetupIsChecked) {
    CallTracking t;
    // A caller from a 0900 number.
    t.feed(
        "02 FF 03 08 01 01 05 18 01 89 6C 0C 21 83 30 39 30 30 31 32 33 34 35 36 70 03 C1 31 32");
    EXPECT_FALSE(t.monitor.line().alarm_active);
    // A CONNECT of a call the monitor did not see set up.
    t.feed("02 8B 00 02 08 01 85 07 4C 0A 01 80 30 39 30 30 31 32 33 34");
    // The connected number still fills slot 1's called number, but it is not checked.
    EXPECT_EQ(t.monitor.calls().slot(1).called_number, "09001234");
    EXPECT_FALSE(t.monitor.line().alarm_active);
}

TEST(DialerWatchTest, CallNoticeShowsBothNumbersAndTheName) {
    FakeNames names;
    names.names = {{"05678", "Meier"}, {"0301234", "Amt Berlin"}};
    CallTracking t(&names);

    t.feed("02 FF 03 08 01 01 05 18 01 89 6C 06 21 83 35 36 37 38 70 05 C1 31 32 33 34");
    // Incoming notices read own<other (name), and the name is looked up by the caller's number.
    EXPECT_EQ(t.status.shown.back(), "1234<05678 (Meier)");
    EXPECT_EQ(names.asked.back(), "in:05678/1234");

    t.feed(outgoing_setup("1234", "0301234", 2));
    // Outgoing notices turn the arrow and look up the dialled number.
    EXPECT_EQ(t.status.shown.back(), "1234>0301234 (Amt Berlin)");
    EXPECT_EQ(names.asked.back(), "out:0301234/1234");
}

TEST(DialerWatchTest, DisplayStandsInForAMissingNameOfACallerOnly) {
    FakeNames names;
    names.present = false;
    CallTracking t(&names);
    t.feed("02 FF 03 08 01 01 05 18 01 89 28 05 48 61 6E 73 20");  // display "Hans "
    // With an unavailable phone book, missing numbers show as ?, and the caller's display text,
    // trailing space included, takes the name's place.
    EXPECT_EQ(t.status.shown.back(), "?<? (Hans )");
    EXPECT_TRUE(names.asked.empty());

    t.feed(outgoing_setup("", "0301234", 2) + " 28 03 41 42 43");
    // The display appended to an outgoing SETUP is not used, so no bracketed part follows.
    EXPECT_EQ(t.status.shown.back(), "?>0301234");
}

}  // namespace
}  // namespace vorlund::decode
