/*
 * Formats replay events as tab-separated lines: a time stamp, the event name, then each field
 * escaped. No field can contain a TAB, CR or LF, so each event stays on exactly one line. Both
 * write overloads share one template and reuse a member buffer. Each event is built in full and
 * then handed to the stream in a single write.
 */
#include "tools/trace_replay/event_writer.h"

#include <cstdio>

#include "lib/time_format.h"

namespace vorlund::tools {

std::string escape_event_text(std::string_view text) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    // The input size is a lower bound, since escaping only ever lengthens the text.
    escaped.reserve(text.size());
    for (const char c : text) {
        // The unsigned copy matters: with a signed char, bytes from 0x80 up would be negative,
        // pass the `< 0x20` test and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '\n':
                escaped += "\\n";
                break;
            default:
                if (byte < 0x20) {
                    escaped += "\\x";
                    // The high nibble, then the low one. For example, byte 0x1B gives kHex[1] and
                    // kHex[11], so the output is "\x1B".
                    escaped += kHex[byte >> 4];
                    escaped += kHex[byte & 0x0F];
                } else {
                    escaped += c;
                }
        }
    }
    return escaped;
}

std::string event_time(const platform::LocalTime& t) {
    const lib::DateTimeRecords records = lib::time_records(t);
    return lib::TIME_struct2string(lib::kTimeWithSeconds | lib::kTimeHundredths, records.date,
                                   records.time);
}

std::string time_of_day(const platform::LocalTime& t) {
    char text[32];
    // Each part is padded to two digits. The 32-byte buffer leaves room even if a value has more
    // digits than that.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", t.hour, t.minute, t.second,
                  t.hundredths);
    return text;
}

namespace {

template <typename Fields>
void write_event(std::string& line, std::ostream& out, const platform::LocalTime& when,
                 std::string_view event, const Fields& fields) {
    // Assigning, rather than appending, drops the previous event's text but keeps the buffer's
    // capacity.
    line = event_time(when);
    line += '\t';
    line += event;
    for (const std::string_view field : fields) {
        line += '\t';
        line += escape_event_text(field);
    }
    line += '\n';
    // The whole line goes out in one write.
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

}  // namespace

void EventWriter::write(const platform::LocalTime& when, std::string_view event,
                        std::initializer_list<std::string_view> fields) {
    write_event(line_, out_, when, event, fields);
}

void EventWriter::write(const platform::LocalTime& when, std::string_view event,
                        std::span<const std::string> fields) {
    write_event(line_, out_, when, event, fields);
}

}  // namespace vorlund::tools
