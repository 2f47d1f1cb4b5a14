/*
 * Tests the element decoding behind ElementStore, first through the free functions cause_octet,
 * number_text and derive_service on single element contents. Then store_elements writes numbers,
 * channel, service and display into a CallSlot. Last comes the DATE/TIME handling, which compares
 * the network's minute with the PC clock and corrects it. The fixture wires the store to a private
 * machine's clock, the settings switches, and hooks whose status line records what is shown.
 */
#include "decode/element_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decode/element_walk.h"
#include "tests/support/private_machine.h"

namespace vorlund::decode {
namespace {

using Bytes = std::vector<std::uint8_t>;

class RecordingStatusLine final : public StatusLine {
  public:
    void show(std::string_view text) override { shown.emplace_back(text); }
    std::vector<std::string> shown;
};

TEST(CauseOctet, FollowsTheRecommendationOctetWhenPresent) {
    struct Case {
        Bytes content;
        std::optional<std::uint8_t> octet;
    };
    // When the first byte's top bit is clear a further octet follows it, so the cause is read one
    // byte later; content too short for the cause gives no value.
    const Case cases[] = {
        {{0x80, 0x90}, 0x90},
        {{0x82, 0x91, 0x00}, 0x91},
        {{0x02, 0x80, 0x9F}, 0x9F},
        // Octet 3a present, the cause itself missing.
        {{0x02, 0x80}, std::nullopt},
        {{0x82}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.content));
        EXPECT_EQ(cause_octet(c.content), c.octet);
    }
}

TEST(NumberText, PrefixByTypeAndDigitsAfterTheOctetsThatArePresent) {
    struct Case {
        std::uint8_t id;
        Bytes content;
        std::string text;
    };
    // The type octet chooses the prefix, as the expected texts show, and the digits start after
    // octets 3 and 3a.
    const Case cases[] = {
        {0x6C, {0x21, 0x83, '1', '2', '3', '4'}, "01234"},
        {0x6C, {0x11, 0x83, '4', '9'}, "0049"},
        {0x4C, {0x41, 0x80, '5', '6'}, "56"},
        {0x76, {0x01, 0x80, '7'}, "7"},
        // Octet 3a is always taken to be present: the byte after octet 3 is not a digit.
        {0x6C, {0xA1, '1', '2', '3'}, "023"},
        // A Redirecting number with octet 3b (octet 3a's extension bit clear).
        {0x74, {0x21, 0x03, 0x8F, '5', '6'}, "056"},
        {0x74, {0x21, 0x83, '5', '6'}, "056"},
        {0x74, {0x21, 0x03, 0x8F}, "0"},
        // A zero byte ends the number.
        {0x6C, {0x01, 0x80, '1', 0x00, '2'}, "1"},
        // Too short, or not a number with a type.
        {0x6C, {0x21, 0x83}, ""},
        {0x70, {0xC1, '1', '2', '3'}, ""},
        {0x28, {0x21, 0x83, '1'}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(number_text(c.id, c.content), c.text);
    }
}

TEST(DeriveService, BearerThenHighLayerElseUnchanged) {
    struct Case {
        std::uint8_t bearer;
        std::uint8_t hlc;
        std::uint8_t current;
        std::uint8_t service;
    };
    // A known bearer gives its service and a known high layer overrides it; with neither known,
    // the current service stays. For example, 0xFF with 0x04 gives 17, 0xFF with 0x00 keeps 7, and
    // 0x18 keeps 27 over an unknown high layer.
    const Case cases[] = {
        {0x00, 0x00, 0, 1},   {0x08, 0x00, 0, 2},  {0x10, 0x00, 0, 4},  {0x11, 0x00, 0, 5},
        {0x18, 0x00, 0, 27},  {0x00, 0x01, 0, 16}, {0x10, 0x04, 0, 17}, {0x08, 0x21, 0, 18},
        {0x08, 0x24, 0, 19},  {0xFF, 0x04, 3, 17}, {0xFF, 0x00, 7, 7},  {0x09, 0x02, 9, 9},
        {0x18, 0x03, 16, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.bearer) << "/" << int(c.hlc));
        EXPECT_EQ(derive_service(c.bearer, c.hlc, c.current), c.service);
    }
}

class ElementStoreTest : public ::testing::Test {
  protected:
    ElementStoreTest() {
        // The PC clock starts at 20:33:10.45, and hooks_ gets the recording status line before any
        // test stores.
        machine_.clock.set(at(20, 33, 10, 45));
        hooks_.status_line = &status_;
    }

    // All fixture times fall on 6.12.2006, day of week 3.
    static platform::LocalTime at(int hour, int minute, int second, int hundredths) {
        return {.year = 2006,
                .month = 12,
                .day = 6,
                .hour = hour,
                .minute = minute,
                .second = second,
                .hundredths = hundredths,
                .day_of_week = 3};
    }

    void store(const Bytes& elements) { store_.store_elements(slot_, elements); }

    // A DATE/TIME element of 6.12.06 20:mm.
    static Bytes date_time(std::uint8_t minute) {
        // Five content bytes, the one length the store accepts; the minute is the last byte.
        return {0x29, 0x05, 0x06, 0x0C, 0x06, 0x14, minute};
    }

    testing::PrivateMachine machine_;
    settings::SettingsSwitches switches_;
    LineState line_;
    RecordingStatusLine status_;
    DecoderHooks hooks_;
    // store_ is initialised from the members above it, so they must stay declared before it.
    ElementStore store_{line_, machine_.clock, switches_, hooks_};
    CallSlot slot_;
};

TEST_F(ElementStoreTest, NumbersOfTheCall) {
    store({0x6C, 0x06, 0x21, 0x83, '1', '2', '3', '4', 0x70, 0x04, 0xC1, '1', '2', '3'});
    EXPECT_EQ(slot_.calling_number, "01234");
    EXPECT_EQ(slot_.called_number, "123");

    // The connected number replaces the called one.
    store({0x4C, 0x05, 0x11, 0x80, '4', '9', '8'});
    EXPECT_EQ(slot_.called_number, "00498");

    // Too short to hold a digit: the numbers stay.
    store({0x6C, 0x02, 0x21, 0x83, 0x70, 0x01, 0xC1, 0x4C, 0x02, 0x21, 0x83});
    EXPECT_EQ(slot_.calling_number, "01234");
    EXPECT_EQ(slot_.called_number, "00498");

    // A Called party number of octet 3 alone empties the called number.
    store({0x70, 0x02, 0xC1, 0x00});
    EXPECT_EQ(slot_.called_number, "");
}

TEST_F(ElementStoreTest, RedirectNumberOnlyWhenItHasText) {
    // With octet 3b present the digits still start after it, giving 056.
    store({0x74, 0x05, 0x21, 0x03, 0x8F, '5', '6'});
    EXPECT_EQ(slot_.redirect_number, "056");
    store({0x76, 0x04, 0x41, 0x80, '7', '8'});
    EXPECT_EQ(slot_.redirect_number, "78");
    // Unknown type and no digits give no text: the number stays.
    store({0x74, 0x03, 0x01, 0x03, 0x8F, 0x76, 0x03, 0x41, 0x80, 0x00});
    EXPECT_EQ(slot_.redirect_number, "78");
    // A national prefix alone is a text.
    store({0x74, 0x03, 0x21, 0x03, 0x8F});
    EXPECT_EQ(slot_.redirect_number, "0");
}

TEST_F(ElementStoreTest, BearerChannelAndHighLayerGiveTheService) {
    // A bearer followed by a channel element; the bearer alone already yields service 1.
    store({0x04, 0x03, 0x80, 0x90, 0xA3, 0x18, 0x01, 0x89});
    EXPECT_EQ(slot_.bearer, 0x00);
    EXPECT_EQ(slot_.b_channel, 1);
    EXPECT_EQ(slot_.service, 1);

    store({0x7D, 0x02, 0x91, 0x81});
    EXPECT_EQ(slot_.hlc, 0x01);
    EXPECT_EQ(slot_.service, 16);

    // A later bearer and high layer change the service together to 17, since the known high layer
    // overrides the bearer.
    store({0x04, 0x02, 0x88, 0x90, 0x18, 0x01, 0x83, 0x7D, 0x02, 0x91, 0x84});
    EXPECT_EQ(slot_.bearer, 0x08);
    EXPECT_EQ(slot_.b_channel, 3);
    EXPECT_EQ(slot_.hlc, 0x04);
    EXPECT_EQ(slot_.service, 17);

    // An HLC of one byte is skipped.
    store({0x7D, 0x01, 0x91, 0x04, 0x01, 0x90});
    EXPECT_EQ(slot_.hlc, 0x04);
    EXPECT_EQ(slot_.bearer, 0x10);
    EXPECT_EQ(slot_.service, 17);
}

TEST_F(ElementStoreTest, NoBearerKeepsTheService) {
    slot_.service = 5;
    // With only a channel element the bearer becomes kNoBearer, yet the service set earlier
    // survives.
    store({0x18, 0x01, 0x8A});
    EXPECT_EQ(slot_.bearer, kNoBearer);
    EXPECT_EQ(slot_.b_channel, 2);
    EXPECT_EQ(slot_.service, 5);
}

TEST_F(ElementStoreTest, DisplayIsReplacedWhole) {
    store({0x28, 0x0A, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'});
    EXPECT_EQ(slot_.display, "ABCDEFGHIJ");
    store({0x28, 0x03, 'x', 'y', 'z'});
    EXPECT_EQ(slot_.display, "xyz");
    // A zero byte ends the copy; one character is too short to count.
    store({0x28, 0x04, 'u', 0x00, 'v', 'w'});
    EXPECT_EQ(slot_.display, "u");
    store({0x28, 0x01, 'q', 0x18, 0x01, 0x81});
    EXPECT_EQ(slot_.display, "u");
}

TEST_F(ElementStoreTest, OverlongContentsAreCutToTheField) {
    // A 255-byte display is cut to the 99 characters the field holds.
    Bytes display = {0x28, 0xFF};
    display.insert(display.end(), 255, 'd');
    store(display);
    EXPECT_EQ(slot_.display, std::string(99, 'd'));

    Bytes calling = {0x6C, 0x30, 0x11, 0x83};
    calling.insert(calling.end(), 46, '7');
    Bytes called = {0x70, 0x2F, 0x81};
    called.insert(called.end(), 46, '8');
    Bytes redirecting = {0x74, 0x30, 0x11, 0x83};
    redirecting.insert(redirecting.end(), 46, '9');
    for (const Bytes* e : {&calling, &called, &redirecting}) {
        store(*e);
    }
    // Number fields hold 29 characters including the 00 prefix, so 27 digits remain after it.
    EXPECT_EQ(slot_.calling_number, "00" + std::string(27, '7'));
    EXPECT_EQ(slot_.called_number, std::string(29, '8'));
    EXPECT_EQ(slot_.redirect_number, "00" + std::string(27, '9'));
}

TEST_F(ElementStoreTest, ElementCutAtTheEndOfTheMessage) {
    // The length claims 10 bytes; 4 follow.
    store({0x6C, 0x0A, 0x21, 0x83, '3', '1'});
    EXPECT_EQ(slot_.calling_number, "031");
}

TEST_F(ElementStoreTest, DateTimeSetsAClockThatIsAheadBack) {
    store(date_time(30));
    // PC 20:33:10 against network minute 30: the clock goes back to the end of that minute,
    // 20:30:59.00, and the message marks it with (-).
    EXPECT_EQ(machine_.clock.now(), at(20, 30, 59, 0));
    EXPECT_EQ(line_.status_text, "(-) 20:30");
    EXPECT_EQ(status_.shown, std::vector<std::string>{"(-) 20:30"});
}

TEST_F(ElementStoreTest, DateTimeSetsAClockThatIsBehindForward) {
    machine_.clock.set(at(9, 25, 40, 50));
    line_.clock_agreement = 4;
    store(date_time(30));
    // PC 9:25 is behind network minute 30, so the clock moves forward to the start of that minute,
    // 9:30:00, keeping the PC's hour; the agreement count restarts at 0.
    EXPECT_EQ(machine_.clock.now(), at(9, 30, 0, 0));
    EXPECT_EQ(line_.status_text, "(+) 09:30");
    EXPECT_EQ(line_.clock_agreement, 0);
}

TEST_F(ElementStoreTest, DateTimeThatChangesNothing) {
    struct Case {
        const char* name;
        Bytes elements;
        int pc_minute;
        bool set_time;
    };
    // These cases leave the clock, the status text and the agreement count untouched: minutes 25
    // or more apart, content of six or four bytes, and the SetTime switch off.
    const Case cases[] = {
        {"network minute 58", date_time(58), 33, true},
        {"network minute 5", date_time(5), 33, true},
        {"PC minute 55", date_time(30), 55, true},
        {"PC minute 3", date_time(30), 3, true},
        {"six content bytes", {0x29, 0x06, 0x06, 0x0C, 0x06, 0x14, 0x1E, 0x00}, 33, true},
        {"four content bytes", {0x29, 0x04, 0x06, 0x0C, 0x06, 0x14}, 33, true},
        {"SetTime off", date_time(30), 33, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::LocalTime before = at(20, c.pc_minute, 10, 45);
        machine_.clock.set(before);
        switches_.set_time = c.set_time;
        store(c.elements);
        EXPECT_EQ(machine_.clock.now(), before);
        // set_calls shows that no attempt was made at all, not merely that one failed.
        EXPECT_EQ(machine_.clock.set_calls(), 0);
        EXPECT_TRUE(line_.status_text.empty());
        EXPECT_TRUE(status_.shown.empty());
        EXPECT_EQ(line_.clock_agreement, 0);
    }
}

TEST_F(ElementStoreTest, AgreeingMinutesAreCountedUntilACorrection) {
    machine_.clock.set(at(20, 30, 10, 0));
    store(date_time(30));
    store(date_time(30));
    // Each DATE/TIME that agrees with the PC's minute adds one.
    EXPECT_EQ(line_.clock_agreement, 2);
    EXPECT_EQ(machine_.clock.set_calls(), 0);
    EXPECT_TRUE(status_.shown.empty());

    store(date_time(29));
    EXPECT_EQ(line_.clock_agreement, 0);
    // A minute behind the PC sets the clock back to 20:29:59 and resets the count, and the next
    // agreeing minute counts from 1.
    EXPECT_EQ(machine_.clock.now(), at(20, 29, 59, 0));
    store(date_time(29));
    EXPECT_EQ(line_.clock_agreement, 1);
}

TEST_F(ElementStoreTest, ClockMessageWhileTheAlarmHoldsTheStatusLine) {
    line_.alarm_active = true;
    store(date_time(30));
    EXPECT_EQ(machine_.clock.now(), at(20, 30, 59, 0));
    // The message is kept in status_text but not shown while the alarm owns the status line.
    EXPECT_EQ(line_.status_text, "(-) 20:30");
    EXPECT_TRUE(status_.shown.empty());
}

TEST_F(ElementStoreTest, ClockThatCannotBeSetStillShowsTheMessage) {
    machine_.clock.refuse_setting(true);
    store(date_time(30));
    // One attempt is made and refused, and the clock stays put, yet the message still appears.
    EXPECT_EQ(machine_.clock.set_calls(), 1);
    EXPECT_EQ(machine_.clock.now(), at(20, 33, 10, 45));
    EXPECT_EQ(status_.shown, std::vector<std::string>{"(-) 20:30"});
}

TEST_F(ElementStoreTest, WithoutAStatusLineTheClockIsStillCorrected) {
    hooks_.status_line = nullptr;
    // adjust_clock takes the minute directly. With no status line the clock still moves to
    // 20:40:00 and status_text is still written.
    store_.adjust_clock(40);
    EXPECT_EQ(machine_.clock.now(), at(20, 40, 0, 0));
    EXPECT_EQ(line_.status_text, "(+) 20:40");
}

}  // namespace
}  // namespace vorlund::decode
