/*
 * Checks the reader that turns a saved trace back into frames. Each header line starts a block,
 * continuation lines add hex bytes, and the first non-blank decoder line becomes the frame's
 * comment. read_recorded_trace handles whole texts, while RecordedTraceReader reads a stream one
 * block at a time and counts rejected headers, whose blocks it drops, in bad_headers.
 * parse_recorded_hex and parse_recorded_time are tested alone and then inside blocks.
 */
#include "decode/recorded_trace.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vorlund::decode {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A frame header line as the trace writer writes it: date and time, a blank,
// the controller character, the mark, the five-character label, a blank, hex.
std::string header(char controller, char mark, std::string_view hex,
                   std::string_view time = "06.12.26 20:04:40.12") {
    // The 20-character time puts the controller at offset 21, the mark at 22, the label at 23 and
    // hex at 29, so a header without hex is 29 characters long.
    return std::string(time) + ' ' + controller + mark + "UI    " + std::string(hex);
}

// A continuation line: 29 blanks, then hex.
std::string continuation(std::string_view hex) {
    // 29 blanks put the hex in the header's hex column.
    return std::string(29, ' ') + std::string(hex);
}

// Each line gets `end` after it: CR LF by default, LF where the stream form is tested.
std::string lines(std::initializer_list<std::string> list, std::string_view end = "\r\n") {
    std::string text;
    for (const std::string& line : list) {
        text += line;
        text += end;
    }
    return text;
}

// The first block spans a header and a continuation, 16 + 5 bytes, and only its first decoder line
// becomes the comment; a blank controller column reads as controller 1 and sets blank_controller.
TEST(RecordedTraceTest, TwoBlocksWithTheirDecoderLines) {
    const std::string text =
        lines({header(' ', '<', "02 FF 03 08 01 01 05 04 03 80 90 A3 18 01 89 70"),
               continuation("04 C1 31 32 33"), "    SETUP             TEI=FF CallRef=01",
               "       Bearer         speech ", "       B-Channel      01",
               header(' ', '>', "02 8B 00 02 08 01 81 07", "06.12.26 20:04:45.03"),
               "    CONNECT           TEI=8B CallRef=01"});
    const std::vector<RecordedFrame> frames = read_recorded_trace(text);
    ASSERT_EQ(frames.size(), 2u);

    EXPECT_EQ(frames[0].controller, 1);
    EXPECT_TRUE(frames[0].blank_controller);
    EXPECT_EQ(frames[0].mark, '<');
    EXPECT_EQ(frames[0].bytes,
              (Bytes{0x02, 0xFF, 0x03, 0x08, 0x01, 0x01, 0x05, 0x04, 0x03, 0x80, 0x90,
                     0xA3, 0x18, 0x01, 0x89, 0x70, 0x04, 0xC1, 0x31, 0x32, 0x33}));
    EXPECT_EQ(frames[0].comment, "SETUP             TEI=FF CallRef=01");
    ASSERT_TRUE(frames[0].time);
    EXPECT_EQ(*frames[0].time, (platform::LocalTime{2026, 12, 6, 20, 4, 40, 12, 0}));

    EXPECT_EQ(frames[1].mark, '>');
    EXPECT_EQ(frames[1].bytes, (Bytes{0x02, 0x8B, 0x00, 0x02, 0x08, 0x01, 0x81, 0x07}));
    EXPECT_EQ(frames[1].comment, "CONNECT           TEI=8B CallRef=01");
    ASSERT_TRUE(frames[1].time);
    EXPECT_EQ(frames[1].time->second, 45);
    EXPECT_EQ(frames[1].time->hundredths, 3);
}

// at_end turns true only once the last block is taken, and next keeps returning empty after that.
TEST(RecordedTraceTest, TheStreamIsReadOneBlockAtATime) {
    std::istringstream in(lines({header(' ', ' ', "00 01 01 03"), "      first",
                                 header(' ', ' ', "00 01 01 05"), "      second"},
                                "\n"));
    RecordedTraceReader reader(in);
    EXPECT_FALSE(reader.at_end());
    std::optional<RecordedFrame> first = reader.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->comment, "first");
    EXPECT_FALSE(reader.at_end());
    std::optional<RecordedFrame> second = reader.next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->bytes, (Bytes{0x00, 0x01, 0x01, 0x05}));
    EXPECT_EQ(second->comment, "second");
    EXPECT_TRUE(reader.at_end());
    EXPECT_FALSE(reader.next());
    EXPECT_FALSE(reader.next());
}

// A blank gives 1, and '1' to 'F' count up from '0', so ':' is 10, '@' 16 and 'F' 22; '0' and
// anything outside that range, lower case included, makes a bad header.
TEST(RecordedTraceTest, ControllerCharacterOfColumn21) {
    struct Case {
        char column;
        int controller;  // 0: a bad header line
    };
    const Case cases[] = {{' ', 1},  {'1', 1}, {'2', 2}, {'9', 9}, {':', 10}, {'@', 16},
                          {'F', 22}, {'0', 0}, {'G', 0}, {'f', 0}, {'\t', 0}, {'/', 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("column 21: '") + c.column + "'");
        std::istringstream in(lines({header(c.column, ' ', "00 01 01")}));
        RecordedTraceReader read(in);
        const std::optional<RecordedFrame> frame = read.next();
        if (c.controller == 0) {
            EXPECT_FALSE(frame);
            EXPECT_EQ(read.bad_headers(), 1u);
        } else {
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->controller, c.controller);
            EXPECT_EQ(frame->blank_controller, c.column == ' ');
        }
    }
}

// The 'G' header's continuation and decoder lines are dropped with it, the cut-off time line
// counts as a second bad header with its continuation, and the unknown mark 'x' comes back as a
// blank.
TEST(RecordedTraceTest, ABadHeaderIsSkippedWithItsBlock) {
    const std::string text = lines({header('G', '>', "00 01 01 03"), continuation("AA BB"),
                                    "    bad block", "06.12.26 20:0", continuation("CC"),
                                    header('3', 'x', "02 01 01 01"), "      good block"});
    std::istringstream in(text);
    RecordedTraceReader reader(in);
    const std::optional<RecordedFrame> frame = reader.next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->controller, 3);
    EXPECT_EQ(frame->mark, ' ');
    EXPECT_EQ(frame->bytes, (Bytes{0x02, 0x01, 0x01, 0x01}));
    EXPECT_EQ(frame->comment, "good block");
    EXPECT_FALSE(reader.next());
    EXPECT_EQ(reader.bad_headers(), 2u);
}

// Lines before the first header are skipped and empty lines ignored, so the continuation still
// adds two bytes, 18 in all; CR LF, LF or no end on the last line give the same frame.
TEST(RecordedTraceTest, LineEndsEmptyLinesAndLeadingLinesDoNotMatter) {
    const std::vector<std::string> body = {
        "      a decoder line before any header",
        "",
        header(' ', '<', "02 FF 03 08 01 01 05 04 03 80 90 A3 18 01 89 70"),
        "",
        continuation("04 C1"),
        "",
        "",
        "    SETUP"};
    std::string crlf;
    std::string lf;
    for (const std::string& line : body) {
        crlf += line + "\r\n";
        lf += line + "\n";
    }
    // The last line without a line end.
    lf.pop_back();
    const std::vector<RecordedFrame> with_crlf = read_recorded_trace(crlf);
    const std::vector<RecordedFrame> with_lf = read_recorded_trace(lf);
    ASSERT_EQ(with_crlf.size(), 1u);
    ASSERT_EQ(with_lf.size(), 1u);
    EXPECT_EQ(with_crlf[0].bytes.size(), 18u);
    EXPECT_EQ(with_crlf[0].bytes, with_lf[0].bytes);
    EXPECT_EQ(with_crlf[0].comment, "SETUP");
    EXPECT_EQ(with_lf[0].comment, "SETUP");
}

// The blank first decoder line is passed over and the next has its leading blanks dropped, then is
// cut to 199 characters: 150 'a' and 49 'b'.
TEST(RecordedTraceTest, CommentIsTheFirstDecoderLineCutTo199Characters) {
    const std::string long_line = "   " + std::string(150, 'a') + std::string(150, 'b');
    const std::vector<RecordedFrame> frames =
        read_recorded_trace(lines({header(' ', ' ', "00 01 01"), "      ", long_line, "  later"}));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].comment, std::string(150, 'a') + std::string(49, 'b'));
}

// Pairs are read at every third character and the character between them is not checked; the first
// pair that is not two hex digits ends the bytes.
TEST(RecordedTraceTest, HexEndsAtTheFirstPositionWithoutTwoHexDigits) {
    struct Case {
        std::string hex;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"02 ff 0A", {0x02, 0xFF, 0x0A}},  // either case
        {"02x01x03", {0x02, 0x01, 0x03}},  // the separator is not looked at
        {"02 G1 03", {0x02}},              // a bad pair ends the frame
        {"02 01 0", {0x02, 0x01}},         // half a byte is no byte
        {"02  01", {0x02}},                // out of step
        {"", {}},                          // no hex at all: nothing to decode
        {"zz 01", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("hex: '" + c.hex + "'");
        EXPECT_EQ(parse_recorded_hex(c.hex), c.bytes);
    }

    // A header without hex still makes a block, but a block without bytes.
    const std::vector<RecordedFrame> frames =
        read_recorded_trace(lines({header(' ', ' ', ""), "    comment"}));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].bytes.empty());
    EXPECT_EQ(frames[0].comment, "comment");
}

TEST(RecordedTraceTest, ContinuationsAfterDecoderLinesAreDecoderOutput) {
    // A wrapped text line that happens to begin with 27 blanks must not add
    // bytes to the frame.
    const std::vector<RecordedFrame> frames =
        read_recorded_trace(lines({header(' ', ' ', "00 01 01"), continuation("04"),
                                   "       DISPLAY  ", continuation("05 06")}));
    ASSERT_EQ(frames.size(), 1u);
    // Only the continuation before the decoder line counted: 3 + 1 bytes.
    EXPECT_EQ(frames[0].bytes, (Bytes{0x00, 0x01, 0x01, 0x04}));
    EXPECT_EQ(frames[0].comment, "DISPLAY  ");
}

TEST(RecordedTraceTest, AHeaderMustReachColumn28) {
    // 28 characters: too short to be a header; 29: a header without hex.
    const std::string short_header = header(' ', ' ', "").substr(0, 28);
    const std::string just_long_enough = header(' ', ' ', "");
    ASSERT_EQ(just_long_enough.size(), 29u);
    std::istringstream in(lines({short_header, "    skipped", just_long_enough, "    kept"}));
    RecordedTraceReader reader(in);
    const std::optional<RecordedFrame> frame = reader.next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->comment, "kept");
    EXPECT_EQ(reader.bad_headers(), 1u);
}

// Only the exact form DD.MM.YY hh:mm:ss.cc with a real calendar date is accepted, the year read as
// 20YY; the last LocalTime field is not in the text and is filled in from the date.
TEST(RecordedTraceTest, RecordedTime) {
    struct Case {
        std::string text;
        std::optional<platform::LocalTime> time;
    };
    const std::vector<Case> cases = {
        {"06.12.26 20:04:40.12", platform::LocalTime{2026, 12, 6, 20, 4, 40, 12, 0}},
        {"29.02.24 23:59:59.99", platform::LocalTime{2024, 2, 29, 23, 59, 59, 99, 4}},
        {"01.01.00 00:00:00.00", platform::LocalTime{2000, 1, 1, 0, 0, 0, 0, 6}},
        {"29.02.25 10:00:00.00", std::nullopt},  // no leap year
        {"31.04.26 10:00:00.00", std::nullopt},
        {"00.01.26 10:00:00.00", std::nullopt},
        {"01.13.26 10:00:00.00", std::nullopt},
        {"01.01.26 24:00:00.00", std::nullopt},
        {"01.01.26 10:60:00.00", std::nullopt},
        {"01.01.26 10:00:60.00", std::nullopt},
        {"01.01.26 10:00:00,00", std::nullopt},
        {"1.01.26 10:00:00.00 ", std::nullopt},
        {"01.01.26 10:00:00.0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_recorded_time(c.text), c.time);
    }

    // A header whose time cannot be read is still a frame, without a time.
    const std::vector<RecordedFrame> frames =
        read_recorded_trace(lines({header(' ', ' ', "00 01 01", "yesterday at noon   ")}));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FALSE(frames[0].time);
    EXPECT_EQ(frames[0].bytes.size(), 3u);
}

// The hex text of `count` bytes 5A, as one line would hold them.
std::string hex_of(std::size_t count) {
    std::string hex;
    for (std::size_t i = 0; i < count; ++i) {
        hex += i == 0 ? "5A" : " 5A";
    }
    return hex;
}

// A block of more than kMaxRecordedFrame bytes, on the header alone or through continuations, is
// dropped with its decoder line and counted as one bad header, and the next block still reads; hex
// after the pair that ends the bytes is not counted.
TEST(RecordedTraceTest, AFrameLongerThanAnyDChannelFrameIsABadBlock) {
    struct Case {
        std::string name;
        std::vector<std::string> block;  // without its decoder line
        bool kept;
    };
    std::vector<std::string> many_continuations = {header(' ', ' ', "00")};
    many_continuations.resize(1 + kMaxRecordedFrame / 16, continuation(hex_of(16)));
    const std::vector<Case> cases = {
        {"the longest frame", {header(' ', ' ', hex_of(kMaxRecordedFrame))}, true},
        {"one byte more", {header(' ', ' ', hex_of(kMaxRecordedFrame + 1))}, false},
        {"one byte more on a continuation line",
         {header(' ', ' ', hex_of(kMaxRecordedFrame)), continuation("01")},
         false},
        {"many continuation lines", many_continuations, false},
        {"a line of a million bytes", {header('2', '<', hex_of(1000000))}, false},
        {"hex past the end of the frame does not count",
         {header(' ', ' ', hex_of(10) + " zz " + hex_of(kMaxRecordedFrame))},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (const std::string& line : c.block) {
            text += line + "\r\n";
        }
        text += lines({"    long block", header('3', '>', "02 01 01 01"), "      next block"});
        std::istringstream in(text);
        RecordedTraceReader reader(in);
        if (c.kept) {
            const std::optional<RecordedFrame> kept = reader.next();
            ASSERT_TRUE(kept);
            EXPECT_LE(kept->bytes.size(), kMaxRecordedFrame);
            EXPECT_EQ(kept->comment, "long block");
        }
        const std::optional<RecordedFrame> next = reader.next();
        ASSERT_TRUE(next);
        EXPECT_EQ(next->controller, 3);
        EXPECT_EQ(next->bytes, (Bytes{0x02, 0x01, 0x01, 0x01}));
        EXPECT_EQ(next->comment, "next block");
        EXPECT_FALSE(reader.next());
        EXPECT_EQ(reader.bad_headers(), c.kept ? 0u : 1u);
    }
}

// A header line of 400 pairs, about 1200 characters, is read whole, and its continuation makes 401
// bytes.
TEST(RecordedTraceTest, LinesOfAnyLength) {
    std::string hex = "02";
    for (int i = 1; i < 400; ++i) {
        hex += " 5A";
    }
    const std::vector<RecordedFrame> frames =
        read_recorded_trace(lines({header(' ', ' ', hex), continuation("01")}, "\n"));
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].bytes.size(), 401u);
    EXPECT_EQ(frames[0].bytes.back(), 0x01);
}

}  // namespace
}  // namespace vorlund::decode
