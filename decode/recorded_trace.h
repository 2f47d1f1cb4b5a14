#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace vorlund::decode {

// One block of a recorded trace (the format the trace files are written in):
// a frame header line, its continuation lines and the decoder lines after it.
struct RecordedFrame {
    // 1..22; 1 also when column 21 held a blank (blank_controller).
    int controller = 1;
    bool blank_controller = true;
    // The trace mark of column 22: '>' or '<', else a blank.
    char mark = ' ';
    // The date and time of columns 0-19, when they can be read.
    std::optional<platform::LocalTime> time;
    // The frame from its first address octet on. Empty when the block holds
    // no hex bytes: then there is nothing to decode (a replay step over it
    // does nothing).
    std::vector<std::uint8_t> bytes;
    // The first decoder line of the block, its leading blanks removed.
    std::string comment;
};

// A D-channel frame is far shorter than this; a block that holds more bytes is
// not a recorded frame.
constexpr std::size_t kMaxRecordedFrame = 4096;

// Reads a recorded trace block by block, lines of any length, with CR LF or
// LF line ends:
// - a line that does not begin with a blank is a frame header: date and time
//   "DD.MM.YY HH:MM:SS.hh" in columns 0-19, the controller character in
//   column 21 (a blank, or '0' + controller for 1..22), the trace mark in
//   column 22, hex bytes from column 29. A header too short to reach column 28
//   or with any other controller character is skipped with its whole block;
// - a line whose first 27 characters are blanks continues the header's hex
//   bytes from column 29 (only before the block's first decoder line: the
//   trace writes a frame's continuations right after its header);
// - empty lines are skipped;
// - any other line is decoder output: the first one becomes the comment.
// Lines before the first header belong to no frame and are passed over. A
// block whose frame holds more than kMaxRecordedFrame bytes is skipped whole,
// like one with a bad header. Of a line only as much is kept as can tell that
// (the hex of one byte more than a frame may hold), so no line, however long,
// fills the memory.
//
// The hex text is the header's text from column 29, then for every
// continuation a blank and its text from column 29. Every third character
// starts a byte of two hex digits (either case); the character after them is
// not looked at. The frame ends at the first position that does not hold two
// hex digits: what follows it cannot be trusted to be the frame.
class RecordedTraceReader {
  public:
    explicit RecordedTraceReader(std::istream& in) : in_(in) {}

    // The next block with a good header line, or none at the end of input.
    std::optional<RecordedFrame> next();

    // True once the whole input is read: the block next() returned last was
    // the final one (the step command then says the replay is finished).
    bool at_end() const { return !pending_header_ && !in_.good(); }

    // Blocks skipped so far because their header line could not be read or
    // their frame was too long.
    std::size_t bad_headers() const { return bad_headers_; }

  private:
    // The next block with a good header, its frame of any length.
    std::optional<RecordedFrame> next_block();
    // The next line without its line end, or none at the end of input.
    std::optional<std::string> read_line();

    std::istream& in_;
    // A header line read while finishing the block before it.
    std::optional<std::string> pending_header_;
    std::size_t bad_headers_ = 0;
};

// Every block of a whole recorded trace, in order (blocks without bytes
// included).
std::vector<RecordedFrame> read_recorded_trace(std::string_view text);

// The longest comment a block keeps.
constexpr std::size_t kMaxRecordedComment = 199;

// The date and time "DD.MM.YY HH:MM:SS.hh" at the start of a header line
// (years 00-99 are 2000-2099), with the day of the week; none when a field is
// missing or out of range.
std::optional<platform::LocalTime> parse_recorded_time(std::string_view text);

// The frame bytes of a hex text: two hex digits at every third position,
// ending at the first position without two hex digits.
std::vector<std::uint8_t> parse_recorded_hex(std::string_view text);

}  // namespace vorlund::decode
