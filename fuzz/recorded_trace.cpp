// The recorded-trace reader on any text: every block it returns has its
// fields in range, and writing the blocks out again in the trace format gives
// a text that reads back as the same blocks.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "decode/recorded_trace.h"
#include "fuzz/support/fuzz_check.h"

namespace vorlund::fuzz {
namespace {

using decode::RecordedFrame;

std::string time_text(const platform::LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%02d %02d:%02d:%02d.%02d", t.day, t.month,
                  t.year - 2000, t.hour, t.minute, t.second, t.hundredths);
    return text;
}

std::string hex_text(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X ", byte);
        text += digits;
    }
    return text;
}

void check_time(const platform::LocalTime& t) {
    check(t.year >= 2000 && t.year <= 2099, "recorded year outside 2000-2099");
    check(t.month >= 1 && t.month <= 12, "recorded month out of range");
    check(t.day >= 1 && t.day <= 31, "recorded day out of range");
    check(t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
              t.second <= 59 && t.hundredths >= 0 && t.hundredths <= 99,
          "recorded time of day out of range");
    check(t.day_of_week >= 0 && t.day_of_week <= 6, "recorded weekday out of range");
    // The date is a real one: counting it in seconds and back gives it again.
    platform::LocalTime counted = platform::local_time_from_seconds(platform::seconds_value(t));
    counted.hundredths = t.hundredths;
    check(counted == t, "recorded date is no calendar date or has the wrong weekday");
    const auto again = decode::parse_recorded_time(time_text(t));
    check(again && *again == t, "a recorded time written out reads back differently");
}

void check_frame(const RecordedFrame& frame) {
    check(frame.controller >= 1 && frame.controller <= 22, "block's controller outside 1-22");
    check(!frame.blank_controller || frame.controller == 1, "blank controller is not controller 1");
    check(frame.mark == '>' || frame.mark == '<' || frame.mark == ' ',
          "trace mark not > < or blank");
    check(frame.comment.size() <= decode::kMaxRecordedComment, "comment longer than kept");
    check(frame.comment.empty() || frame.comment.front() != ' ', "comment keeps leading blanks");
    check(frame.comment.find('\n') == std::string::npos, "comment holds a line end");
    if (frame.time) {
        check_time(*frame.time);
    }
    check(decode::parse_recorded_hex(hex_text(frame.bytes)) == frame.bytes,
          "frame bytes written as hex read back differently");
}

// The blocks in the format the trace files are written in: a header line
// (an unreadable time where there was none), the hex bytes on it, and the
// comment as an indented decoder line.
std::string written_again(const std::vector<RecordedFrame>& frames) {
    std::string text;
    for (const RecordedFrame& frame : frames) {
        text += frame.time ? time_text(*frame.time) : std::string("--.--.-- --:--:--.--");
        text += ' ';
        text += frame.blank_controller ? ' ' : static_cast<char>('0' + frame.controller);
        text += frame.mark;
        text += "I     ";
        text += hex_text(frame.bytes);
        text += "\r\n";
        if (!frame.comment.empty()) {
            text += "   " + frame.comment + "\r\n";
        }
    }
    return text;
}

bool same_block(const RecordedFrame& a, const RecordedFrame& b) {
    return a.controller == b.controller && a.blank_controller == b.blank_controller &&
           a.mark == b.mark && a.time == b.time && a.bytes == b.bytes && a.comment == b.comment;
}

}  // namespace
}  // namespace vorlund::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlund;
    return fuzz::guarded([&] {
        const std::string_view text(reinterpret_cast<const char*>(data), size);

        std::istringstream in{std::string(text)};
        decode::RecordedTraceReader reader(in);
        std::vector<decode::RecordedFrame> frames;
        while (auto frame = reader.next()) {
            frames.push_back(std::move(*frame));
        }
        fuzz::check(reader.at_end(), "reader not at the end after its last block");
        fuzz::check(reader.bad_headers() <= size, "more bad headers than bytes");

        for (const auto& frame : frames) {
            fuzz::check_frame(frame);
        }
        // Hex never yields more bytes than every third character can start.
        fuzz::check(decode::parse_recorded_hex(text).size() <= size / 3 + 1,
                    "more hex bytes than the text can hold");

        const auto again = decode::read_recorded_trace(fuzz::written_again(frames));
        fuzz::check(again.size() == frames.size(), "blocks written out read back as another count");
        for (std::size_t i = 0; i < frames.size(); ++i) {
            fuzz::check(fuzz::same_block(frames[i], again[i]),
                        "a block written out reads back differently");
        }
    });
}
