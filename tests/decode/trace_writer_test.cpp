/*
 * Tests TraceWriter, which appends trace lines to TRACE.TXT, or to TRACEn.TXT once the line has
 * more than one controller, in the directory given by a name callback. Frame lines carry a clock
 * stamp, the controller character, the pending mark and hex rows of sixteen bytes. Message,
 * element, dump and facility lines are indented, and control bytes are spelled out as names so
 * network text cannot start a line of its own. LineState supplies the controller count, the mark
 * consumed by the next written line and whether a file exists. Further tests cover the trace mask,
 * the file size limit, failed writes and files changed by others.
 */
#include "decode/trace_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "decode/line_state.h"
#include "decode/recorded_trace.h"
#include "settings/settings_switches.h"
#include "tests/decode/controller_numbers.h"
#include "tests/decode/file_size_limit.h"
#include "tests/support/private_machine.h"

namespace vorlund::decode {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// Runs of blanks for the indents of element lines and continuation rows in the expected texts.
std::string blanks(std::size_t n) {
    return std::string(n, ' ');
}

// The stamp of every frame line while the clock stands at 06.12.2026 20:04:40.12.
constexpr std::string_view kStamp = "06.12.26 20:04:40.12";

class TraceWriterTest : public ::testing::Test {
  protected:
    // With hundredths set to 12, every stamp ends in ".12" until a test advances the clock.
    TraceWriterTest() {
        machine_.clock.set({.year = 2026,
                            .month = 12,
                            .day = 6,
                            .hour = 20,
                            .minute = 4,
                            .second = 40,
                            .hundredths = 12,
                            .day_of_week = 0});
        switches_.trace = true;
    }

    fs::path at(std::string_view name) const { return dir_ / std::string(name); }
    std::string read(std::string_view name) const { return machine_.read(at(name)); }
    bool exists(std::string_view name) const { return fs::exists(at(name)); }

    testing::PrivateMachine machine_;
    fs::path dir_ = machine_.dir("program");
    settings::SettingsSwitches switches_;
    LineState line_;
    // The callback maps a bare file name into dir_. PathIsKeptUntilTheFilesAreReset shows the
    // writer asks it again only after reset_files() or a change of controller count.
    TraceWriter writer_{line_, switches_, machine_.clock,
                        [this](std::string_view name) { return at(name).string(); }};
};

// The broadcast SETUP of an incoming call and the lines its decoders write
// after the frame line.
TEST_F(TraceWriterTest, BroadcastSetupFrameThenMessageAndElementLines) {
    // 21 bytes: sixteen fill the frame line and the remaining five go on a continuation row.
    const Bytes setup = {0x02, 0xFF, 0x03, 0x08, 0x01, 0x01, 0x05, 0x04, 0x03, 0x80, 0x90,
                         0xA3, 0x18, 0x01, 0x89, 0x70, 0x04, 0xC1, 0x31, 0x32, 0x33};
    line_.trace_mark = '>';
    writer_.trace_frame(1, setup, "UI   ");
    writer_.trace_message(1, "SETUP             TEI=FF CallRef=01");
    writer_.text_line(1, "Bearer       ", "speech ");
    writer_.value_line(1, "B-Channel    ", 0x01);
    writer_.text_line(1, "Called Party ", "123");
    writer_.text_line(1, "", "Subscriber number");
    writer_.text_line(1, "", "ISDN/Telephony numbering plan");

    // The frame head is the 20-character stamp, a blank, the controller character (blank for a
    // single controller), the mark and the 5-character label, 28 characters in all. Each byte then
    // adds a blank and two hex digits, so a full row reaches 76. Element lines are 7 blanks, the
    // label, two blanks and the text.
    const std::string expected =
        "06.12.26 20:04:40.12  >UI    02 FF 03 08 01 01 05 04 03 80 90 A3 18 01 89 70\r\n" +
        blanks(28) + " 04 C1 31 32 33\r\n" +             //
        "    SETUP             TEI=FF CallRef=01\r\n" +  //
        blanks(7) + "Bearer         speech \r\n" +       //
        blanks(7) + "B-Channel      01\r\n" +            //
        blanks(7) + "Called Party   123\r\n" +           //
        blanks(7) + "  Subscriber number\r\n" +          //
        blanks(7) + "  ISDN/Telephony numbering plan\r\n";
    EXPECT_EQ(read("TRACE.TXT"), expected);
    EXPECT_TRUE(line_.trace_file_exists);
    // Writing the first line consumed the mark, so the lines after it show a blank in its place.
    EXPECT_EQ(line_.trace_mark, ' ');
}

TEST_F(TraceWriterTest, FrameLinesHoldSixteenBytesAndContinueBelowTheFirstByte) {
    Bytes frame(33);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    // 16 bytes fill one row exactly, 20 bytes leave 4 for a continuation row, and all 33 bytes
    // give rows of 16, 16 and 1.
    writer_.trace_frame(1, std::span(frame).first(16), "RR   ");
    writer_.trace_frame(1, std::span(frame).first(20), "I    ");
    writer_.trace_frame(1, frame, "I    ");

    const std::string sixteen = "A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF";
    const std::string next_sixteen = " B0 B1 B2 B3 B4 B5 B6 B7 B8 B9 BA BB BC BD BE BF";
    // For a single controller with no mark, the head is the stamp followed by three blanks.
    const std::string head = std::string(kStamp) + "   ";
    const std::string expected = head + "RR    " + sixteen + "\r\n" +  //
                                 head + "I     " + sixteen + "\r\n" +  //
                                 blanks(28) + " B0 B1 B2 B3\r\n" +     //
                                 head + "I     " + sixteen + "\r\n" +  //
                                 blanks(28) + next_sixteen + "\r\n" +  //
                                 blanks(28) + " C0\r\n";
    EXPECT_EQ(read("TRACE.TXT"), expected);
}

TEST_F(TraceWriterTest, EveryLineCarriesTheClockAtItsOwnTime) {
    const Bytes rr = {0x02, 0x01, 0x01, 0x05};
    writer_.trace_frame(1, rr, "RR   ");
    // 10 ms moves the hundredths from 12 to 13, and the 60000 ms after it move the minute from 04
    // to 05.
    machine_.clock.advance_ms(10);
    writer_.trace_frame(1, rr, "RR   ");
    machine_.clock.advance_ms(60000);
    writer_.trace_frame(1, rr, "RR   ");

    EXPECT_EQ(read("TRACE.TXT"),
              "06.12.26 20:04:40.12   RR    02 01 01 05\r\n"
              "06.12.26 20:04:40.13   RR    02 01 01 05\r\n"
              "06.12.26 20:05:40.13   RR    02 01 01 05\r\n");
}

TEST_F(TraceWriterTest, MaskLeavesOutControllerOneAndNamesTheFileOfControllerTwo) {
    line_.controller_count = 2;
    // Mask bit n-1 selects controller n, so 2 enables only controller 2. With two controllers, the
    // files are numbered and each line shows the controller digit.
    switches_.trace_mask = 2;
    const Bytes rr = {0x02, 0x01, 0x01, 0x05};

    line_.trace_mark = '<';
    writer_.trace_frame(1, rr, "RR   ");
    // A line that is not written leaves the mark alone.
    EXPECT_EQ(line_.trace_mark, '<');
    EXPECT_FALSE(line_.trace_file_exists);
    writer_.trace_frame(2, rr, "RR   ");

    EXPECT_FALSE(exists("TRACE1.TXT"));
    EXPECT_FALSE(exists("TRACE.TXT"));
    EXPECT_EQ(read("TRACE2.TXT"), std::string(kStamp) + " 2<RR    02 01 01 05\r\n");
}

TEST_F(TraceWriterTest, ControllerCharacterFollowsTheDigitsPastNine) {
    // The controller character is '0' plus the controller number, so 12 gives '<' at index 21, the
    // character twelve places after '0'.
    line_.controller_count = 12;
    writer_.trace_frame(12, Bytes{0x01}, "I    ");
    const std::string text = read("TRACE12.TXT");
    ASSERT_GT(text.size(), 21U);
    EXPECT_EQ(text[21], '<');
}

// Mask 0 shuts off controller 16, but controllers 17 to 22 have no bit and are still written.
TEST_F(TraceWriterTest, ControllersAboveSixteenHaveNoMaskBit) {
    line_.controller_count = 22;
    switches_.trace_mask = 0;
    for (int controller = 16; controller <= 22; ++controller) {
        writer_.trace_frame(controller, Bytes{0x01}, "I    ");
    }
    EXPECT_FALSE(exists("TRACE16.TXT"));
    for (const std::string_view name : {"TRACE17.TXT", "TRACE18.TXT", "TRACE19.TXT", "TRACE20.TXT",
                                        "TRACE21.TXT", "TRACE22.TXT"}) {
        EXPECT_TRUE(exists(name)) << name;
    }
}

TEST(TraceWriterEnabled, TraceSwitchAndMask) {
    struct Case {
        bool trace;
        std::uint32_t mask;
        int controller;
        bool expected;
    };
    // Bit 1 of mask 2 is controller 2 and bit 15 of 0x8000 is controller 16. Controllers 0, -1, 23
    // and INT_MAX are never enabled, and nothing is enabled while the trace switch is off.
    const Case cases[] = {
        {false, 65535, 1, false}, {false, 65535, 17, false}, {true, 2, 1, false},
        {true, 2, 2, true},       {true, 2, 16, false},      {true, 0x8000, 16, true},
        {true, 0, 17, true},      {true, 0, 22, true},       {true, 65535, 0, false},
        {true, 65535, -1, false}, {true, 65535, 23, false},  {true, 65535, INT_MAX, false},
    };
    for (const Case& c : cases) {
        LineState line;
        settings::SettingsSwitches switches;
        switches.trace = c.trace;
        switches.trace_mask = c.mask;
        platform::FakeClock clock;
        const TraceWriter writer(line, switches, clock, [](std::string_view) { return ""; });
        EXPECT_EQ(writer.enabled(c.controller), c.expected)
            << "trace " << c.trace << " mask " << c.mask << " controller " << c.controller;
    }
}

// Every writing method, given a controller outside the table, writes no file and leaves the mark
// alone. This holds for one, two and kMaxControllers controllers.
TEST_F(TraceWriterTest, ControllersOutsideTheTableWriteNothing) {
    const Bytes rr = {0x02, 0x01, 0x01, 0x05};
    for (const int count : {1, 2, kMaxControllers}) {
        line_.controller_count = count;
        for (const int controller : kControllersOutsideTheTable) {
            line_.trace_mark = '>';
            writer_.trace_write(controller, rr, true, 0, "RR   ");
            writer_.trace_write(controller, rr, false, 3, std::nullopt);
            writer_.trace_frame(controller, rr, "RR   ");
            writer_.trace_message(controller, "SETUP");
            writer_.text_line(controller, "Called Party ", "123");
            writer_.value_line(controller, "B-Channel    ", 1);
            writer_.dump_line(controller, "FACILITY INFO ", rr);
            writer_.facility_line(controller, "OK    ");
            EXPECT_EQ(line_.trace_mark, '>') << controller;
        }
    }
    EXPECT_TRUE(fs::is_empty(dir_));
    EXPECT_FALSE(line_.trace_file_exists);
}

TEST_F(TraceWriterTest, TextModeNamesControlCharacters) {
    const Bytes text = {0x00, 0x09, 0x0A, 0x0D, 0x1B, 0x1F, 'A', 0x7F, 0xFC};
    writer_.trace_write(1, text, false, 1, std::nullopt);
    // Bytes below 0x20 become their names between dashes, while 0x7F and 0xFC pass through
    // unchanged.
    EXPECT_EQ(read("TRACE.TXT"), " -NUL--HT--LF--CR--ESC--US-A\x7F\xFC\r\n");
}

TEST_F(TraceWriterTest, ControlNamesCountTheirFullLengthTowardTheWrap) {
    // Indent 3 puts 7 characters before the data; 66 letters and a name of
    // five characters fill the line to 71, so the next byte wraps (it would
    // not if the name counted as one character).
    Bytes text(66, 'a');
    text.push_back(0x01);
    text.push_back('b');
    writer_.trace_write(1, text, false, 3, std::nullopt);
    EXPECT_EQ(read("TRACE.TXT"), blanks(7) + std::string(66, 'a') + "-SOH-\r\n" +  //
                                     blanks(6) + "b\r\n");
}

TEST_F(TraceWriterTest, MarkStandsOnlyInTheFirstLine) {
    line_.trace_mark = '>';
    writer_.trace_frame(1, Bytes{0x02, 0x01, 0x01, 0x05}, "RR   ");
    writer_.trace_message(1, "STATUS");
    const std::string text = read("TRACE.TXT");
    // The message line keeps the mark's column, but it holds a blank there.
    EXPECT_EQ(text, std::string(kStamp) + "  >RR    02 01 01 05\r\n    STATUS\r\n");
}

TEST_F(TraceWriterTest, MessageIsCutAtNinetyNineCharacters) {
    writer_.trace_message(1, std::string(99, 'm') + std::string(20, 'z'));
    // Three blanks and the mark stand before the data: 72 characters fit.
    EXPECT_EQ(read("TRACE.TXT"), blanks(4) + std::string(72, 'm') + "\r\n" +  //
                                     blanks(3) + std::string(27, 'm') + "\r\n");
}

TEST_F(TraceWriterTest, ElementTextIsCutAtHundredNinetyNineCharactersAndAtAZeroByte) {
    writer_.text_line(1, "L", std::string(300, 'q'));
    // Text stops at the zero byte, so "def" never appears.
    writer_.text_line(1, "Display      ", std::string("abc\0def", 7));
    // The label also stops at its zero byte, and the shortened label "La" is not padded to the 13
    // characters of a full label.
    writer_.text_line(1, std::string("La\0bel", 6), "x");
    // "L  " and 196 letters make 199 characters, 69 on each line.
    EXPECT_EQ(read("TRACE.TXT"), blanks(7) + "L  " + std::string(66, 'q') + "\r\n" +  //
                                     blanks(6) + std::string(69, 'q') + "\r\n" +      //
                                     blanks(6) + std::string(61, 'q') + "\r\n" +      //
                                     blanks(7) + "Display        abc\r\n" +           //
                                     blanks(7) + "La  x\r\n");
}

TEST_F(TraceWriterTest, DumpAndFacilityLines) {
    // A dump line is the label followed by each byte as a blank and two hex digits.
    writer_.dump_line(1, "FACILITY INFO ", Bytes{0x91, 0xA1, 0x0B});
    line_.trace_mark = '<';
    writer_.facility_line(1, "OK     CallDeflection");
    writer_.value_line(1, "Signal       ", 0xAB);
    // The facility line has 24 blanks, then the mark '<' it consumes, then the text with one
    // trailing blank.
    EXPECT_EQ(read("TRACE.TXT"), blanks(7) + "FACILITY INFO  91 A1 0B\r\n" +       //
                                     blanks(24) + "<OK     CallDeflection \r\n" +  //
                                     blanks(7) + "Signal         AB\r\n");
}

TEST_F(TraceWriterTest, ControlCharactersInALabelAreNamedAsInText) {
    // A redirected number from the network stands in the facility line's
    // label: its line feed must not start a line that reads as a frame.
    const std::string forged = "0301\r\n06.12.26 20:04:40.12   UI    02 FF 03 08 01 01 05";
    writer_.facility_line(1, " Caller redirected: " + forged);
    // 0x1A and 0x09 are named in the label, and the zero byte ends the label, so "cut" is dropped.
    writer_.dump_line(1, std::string("IE\x1A\x09") + '\0' + "cut", Bytes{0x0D, 0x0A});
    EXPECT_EQ(read("TRACE.TXT"),
              blanks(25) +
                  " Caller redirected: 0301-CR--LF-06.12.26 20:04:40.12   UI    02 FF 03 08 01 "
                  "01 05 \r\n" +  //
                  blanks(7) +
                  "IE-SUB--HT- 0D 0A\r\n");
    // Nothing written here parses back as a frame line.
    EXPECT_TRUE(read_recorded_trace(read("TRACE.TXT")).empty());
}

TEST_F(TraceWriterTest, ALineThatFailsPartWayLeavesNothingBehind) {
    const Bytes rr = {0x02, 0x01, 0x01, 0x05};
    const Bytes ui = {0x02, 0xFF, 0x03, 0x08, 0x01, 0x01, 0x05};
    const std::string first = std::string(kStamp) + "   RR    02 01 01 05\r\n";
    const std::string third = std::string(kStamp) + "   UI    02 FF 03 08 01 01 05\r\n";
    // The size limit applies only to the steps passed to in_child, and the test requires in_child
    // to return true.
    ASSERT_TRUE(in_child([&] {
        writer_.trace_frame(1, rr, "RR   ");
        // Room for the head of the next line but not for all of it.
        limit_file_size(first.size() + 30);
        // 40 bytes make a frame line and two continuation rows, and none of them may survive in
        // part.
        writer_.trace_frame(1, Bytes(40, 0xAB), "I    ");
        lift_file_size_limit();
        writer_.trace_frame(1, ui, "UI   ");
    }));
    // The lost lines left no part behind; the file stays a trace of whole
    // frames, and the next line went on where the last whole one ended.
    EXPECT_EQ(read("TRACE.TXT"), first + third);
}

TEST_F(TraceWriterTest, FileLargerThanTheLimitIsDeletedBeforeTheNextLine) {
    const Bytes rr = {0x02, 0x01, 0x01, 0x05};
    const std::string line = std::string(kStamp) + "   RR    02 01 01 05\r\n";

    // A file of exactly 500000 bytes is still appended to. Only once it has grown past that is it
    // deleted before the next line.
    machine_.write(at("TRACE.TXT"), std::string(500000, 'x'));
    writer_.trace_frame(1, rr, "RR   ");
    EXPECT_EQ(read("TRACE.TXT"), std::string(500000, 'x') + line);

    // The writer's own file grown past the limit starts anew.
    writer_.trace_frame(1, rr, "RR   ");
    EXPECT_EQ(read("TRACE.TXT"), line);

    machine_.write(at("TRACE.TXT"), std::string(500001, 'x'));
    writer_.trace_frame(1, rr, "RR   ");
    EXPECT_EQ(read("TRACE.TXT"), line);
}

// The path is opened again for each line, so a deleted file is created anew, a file renamed into
// place is appended to, and an emptied one starts at offset 0.
TEST_F(TraceWriterTest, FileDeletedOrReplacedByOthersIsWrittenWhereThePathNowLeads) {
    const Bytes rr = {0x02, 0x01, 0x01, 0x05};
    const std::string line = std::string(kStamp) + "   RR    02 01 01 05\r\n";
    writer_.trace_frame(1, rr, "RR   ");

    fs::remove(at("TRACE.TXT"));
    writer_.trace_frame(1, rr, "RR   ");
    EXPECT_EQ(read("TRACE.TXT"), line);

    machine_.write(at("other.txt"), "before\r\n");
    fs::rename(at("other.txt"), at("TRACE.TXT"));
    writer_.trace_frame(1, rr, "RR   ");
    EXPECT_EQ(read("TRACE.TXT"), "before\r\n" + line);

    // Emptied in place: the next line stands at the start.
    machine_.write(at("TRACE.TXT"), "");
    writer_.trace_frame(1, rr, "RR   ");
    EXPECT_EQ(read("TRACE.TXT"), line);
}

TEST_F(TraceWriterTest, UnwritablePathLosesTheLineQuietly) {
    machine_.write(at("plain-file"), "x");
    // The names lead below a plain file, so no trace file can be created there.
    TraceWriter writer(line_, switches_, machine_.clock, [this](std::string_view name) {
        return (at("plain-file") / name).string();
    });
    line_.trace_mark = '>';
    writer.trace_frame(1, Bytes{0x02, 0x01, 0x01, 0x05}, "RR   ");
    // The failed writes raise nothing that ends the test, and the plain file keeps its single
    // byte.
    writer.trace_message(1, "SETUP");
    EXPECT_FALSE(line_.trace_file_exists);
    // The line stopped before its mark was written, so the mark still waits.
    EXPECT_EQ(line_.trace_mark, '>');
    EXPECT_EQ(read("plain-file"), "x");
}

TEST_F(TraceWriterTest, PathIsKeptUntilTheFilesAreReset) {
    fs::path where = dir_;
    TraceWriter writer(line_, switches_, machine_.clock,
                       [&where](std::string_view name) { return (where / name).string(); });
    const Bytes rr = {0x02, 0x01, 0x01, 0x05};
    writer.trace_frame(1, rr, "RR   ");
    where = machine_.dir("elsewhere");
    writer.trace_frame(1, rr, "RR   ");
    EXPECT_FALSE(fs::exists(where / "TRACE.TXT"));

    writer.reset_files();
    writer.trace_frame(1, rr, "RR   ");
    EXPECT_TRUE(fs::exists(where / "TRACE.TXT"));

    // A changed controller count names the file anew by itself.
    line_.controller_count = 2;
    // With two controllers, controller 1 writes TRACE1.TXT, and its lines show the digit 1 in the
    // controller column.
    writer.trace_frame(1, rr, "RR   ");
    EXPECT_EQ(machine_.read(where / "TRACE1.TXT"),
              std::string(kStamp) + " 1 RR    02 01 01 05\r\n");
}

}  // namespace
}  // namespace vorlund::decode
