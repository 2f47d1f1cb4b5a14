#include "decode/recorded_trace.h"

#include <sstream>
#include <streambuf>
#include <string>
#include <utility>

#include "lib/controllers.h"

namespace vorlund::decode {
namespace {

// Columns of a frame header line.
constexpr std::size_t kControllerColumn = 21;
constexpr std::size_t kMarkColumn = 22;
constexpr std::size_t kHexColumn = 29;
// A continuation line begins with at least this many blanks.
constexpr std::size_t kContinuationIndent = 27;
// The date and time "DD.MM.YY HH:MM:SS.hh".
constexpr std::size_t kTimeLength = 20;

// Column 21 holds '0' + controller: '1' is controller 1, 'F' controller 22.
constexpr char kFirstControllerChar = '1';
constexpr char kLastControllerChar = '0' + lib::kMaxControllers;

// The hex text of one byte more than a frame may hold: enough to tell a frame
// that is too long, whatever follows.
constexpr std::size_t kMaxHexText = 3 * (kMaxRecordedFrame + 1);
// Of a longer line nothing more is needed: a comment is shorter still.
constexpr std::size_t kMaxLineKept = kHexColumn + kMaxHexText;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// A number of two decimal digits at `at`, or -1.
int two_digits(std::string_view text, std::size_t at) {
    const char high = text[at];
    const char low = text[at + 1];
    if (high < '0' || high > '9' || low < '0' || low > '9') {
        return -1;
    }
    return (high - '0') * 10 + (low - '0');
}

bool leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap_year(year) ? 29 : kDays[month - 1];
}

// Reads up to the next line feed as std::getline does, but keeps only the
// first kMaxLineKept characters of the line and passes over the rest. False,
// with the stream failed, at the end of input.
bool read_kept_line(std::istream& in, std::string& line) {
    line.clear();
    const std::istream::sentry good(in, true);
    if (!good) {
        return false;
    }
    std::streambuf& buffer = *in.rdbuf();
    bool any = false;
    for (;;) {
        const int c = buffer.sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(any ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
            return any;
        }
        any = true;
        if (c == '\n') {
            return true;
        }
        if (line.size() < kMaxLineKept) {
            line.push_back(static_cast<char>(c));
        }
    }
}

// Appends to the hex text up to the length that tells a frame too long.
void append_hex(std::string& hex, std::string_view text) {
    if (hex.size() < kMaxHexText) {
        hex.append(text.substr(0, kMaxHexText - hex.size()));
    }
}

bool is_continuation(std::string_view line) {
    return line.size() >= kContinuationIndent && line.find_first_not_of(' ') >= kContinuationIndent;
}

// From `column` to the end of the line; empty when the line is shorter.
std::string_view from_column(std::string_view line, std::size_t column) {
    return line.size() > column ? line.substr(column) : std::string_view{};
}

// The controller, mark, time and hex text of a header line; none for a line
// that cannot be a header.
std::optional<RecordedFrame> read_header(std::string_view line, std::string& hex) {
    if (line.size() < kHexColumn) {
        return std::nullopt;
    }
    RecordedFrame frame;
    const char controller = line[kControllerColumn];
    if (controller == ' ') {
        frame.controller = 1;
        frame.blank_controller = true;
    } else if (controller >= kFirstControllerChar && controller <= kLastControllerChar) {
        frame.controller = controller - '0';
        frame.blank_controller = false;
    } else {
        return std::nullopt;
    }
    const char mark = line[kMarkColumn];
    frame.mark = mark == '>' || mark == '<' ? mark : ' ';
    frame.time = parse_recorded_time(line);
    hex.clear();
    append_hex(hex, from_column(line, kHexColumn));
    return frame;
}

}  // namespace

std::optional<platform::LocalTime> parse_recorded_time(std::string_view text) {
    if (text.size() < kTimeLength) {
        return std::nullopt;
    }
    constexpr std::pair<std::size_t, char> kSeparators[] = {{2, '.'},  {5, '.'},  {8, ' '},
                                                            {11, ':'}, {14, ':'}, {17, '.'}};
    for (const auto& [at, separator] : kSeparators) {
        if (text[at] != separator) {
            return std::nullopt;
        }
    }
    platform::LocalTime t;
    const int day = two_digits(text, 0);
    const int month = two_digits(text, 3);
    const int year = two_digits(text, 6);
    t.hour = two_digits(text, 9);
    t.minute = two_digits(text, 12);
    t.second = two_digits(text, 15);
    t.hundredths = two_digits(text, 18);
    if (year < 0 || month < 1 || month > 12 || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
        t.minute > 59 || t.second < 0 || t.second > 59 || t.hundredths < 0) {
        return std::nullopt;
    }
    t.year = 2000 + year;
    t.month = month;
    if (day < 1 || day > days_in_month(t.year, month)) {
        return std::nullopt;
    }
    t.day = day;
    t.day_of_week = platform::local_time_from_seconds(platform::seconds_value(t)).day_of_week;
    return t;
}

std::vector<std::uint8_t> parse_recorded_hex(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 3 + 1);
    for (std::size_t at = 0; at + 1 < text.size(); at += 3) {
        const int high = hex_digit(text[at]);
        const int low = hex_digit(text[at + 1]);
        if (high < 0 || low < 0) {
            break;
        }
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

std::optional<std::string> RecordedTraceReader::read_line() {
    if (pending_header_) {
        return std::exchange(pending_header_, std::nullopt);
    }
    std::string line;
    if (!read_kept_line(in_, line)) {
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

std::optional<RecordedFrame> RecordedTraceReader::next() {
    for (;;) {
        std::optional<RecordedFrame> frame = next_block();
        if (!frame || frame->bytes.size() <= kMaxRecordedFrame) {
            return frame;
        }
        // Longer than any D-channel frame: not a frame, whatever it holds.
        ++bad_headers_;
    }
}

std::optional<RecordedFrame> RecordedTraceReader::next_block() {
    std::string hex;
    std::optional<RecordedFrame> frame;
    // Find a good header; indented lines outside a block and bad headers
    // with their blocks are passed over.
    while (!frame) {
        std::optional<std::string> line = read_line();
        if (!line) {
            return std::nullopt;
        }
        if (line->empty() || line->front() == ' ') {
            continue;
        }
        frame = read_header(*line, hex);
        if (!frame) {
            ++bad_headers_;
        }
    }
    bool decoder_output_seen = false;
    while (std::optional<std::string> line = read_line()) {
        if (line->empty()) {
            continue;
        }
        if (line->front() != ' ') {
            pending_header_ = std::move(line);
            break;
        }
        if (!decoder_output_seen && is_continuation(*line)) {
            append_hex(hex, " ");
            append_hex(hex, from_column(*line, kHexColumn));
            continue;
        }
        decoder_output_seen = true;
        if (frame->comment.empty()) {
            const std::size_t start = line->find_first_not_of(' ');
            if (start != std::string::npos) {
                frame->comment = line->substr(start, kMaxRecordedComment);
            }
        }
    }
    frame->bytes = parse_recorded_hex(hex);
    return frame;
}

std::vector<RecordedFrame> read_recorded_trace(std::string_view text) {
    std::istringstream in{std::string(text)};
    RecordedTraceReader reader(in);
    std::vector<RecordedFrame> frames;
    while (std::optional<RecordedFrame> frame = reader.next()) {
        frames.push_back(std::move(*frame));
    }
    return frames;
}

}  // namespace vorlund::decode
