#include "decode/trace_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "decode/fixed_text.h"
#include "decode/line_append.h"
#include "lib/time_format.h"
#include "platform/file_descriptor.h"

namespace vorlund::decode {
namespace {

// Names that stand for the control characters in text lines and labels, so
// that a trace line never holds a raw line feed or carriage return: network
// bytes must not start a line that a replay would read as a frame.
constexpr std::array<std::string_view, 32> kControlNames = {
    "-NUL-", "-SOH-", "-STX-", "-ETX-", "-EOT-", "-ENQ-", "-ACK-", "-BEL-",
    "-BS-",  "-HT-",  "-LF-",  "-VT-",  "-FF-",  "-CR-",  "-SO-",  "-SI-",
    "-DLE-", "-DC1-", "-DC2-", "-DC3-", "-DC4-", "-NAK-", "-SYN-", "-ETB-",
    "-CAN-", "-EM-",  "-SUB-", "-ESC-", "-FS-",  "-GS-",  "-RS-",  "-US-"};

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// Trace files are Windows text files.
constexpr std::string_view kLineEnd = "\r\n";

// The time stamp of a frame line: date and time with seconds and hundredths.
constexpr unsigned kStampFlags = lib::kTimeWithSeconds | lib::kTimeHundredths;

// Controllers 1 to 16 have a bit in the trace mask; the others are always traced.
constexpr int kFirstMaskedController = 1;
constexpr int kLastMaskedController = 16;

// The indent levels and the limits of the texts the forms build.
constexpr int kFrameIndent = 0;
constexpr int kMessageIndent = 2;
constexpr int kElementIndent = 3;
constexpr int kFacilityIndent = 9;
constexpr std::size_t kMessageCapacity = 100;  // 99 characters
constexpr std::size_t kElementCapacity = 200;  // 199 characters
constexpr std::string_view kElementSeparator = "  ";

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A label is a C string in the trace: it ends at a zero byte.
std::string_view up_to_zero(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

// One byte of text: a control character by its name, any other as it is.
// The number of characters written.
std::size_t append_text_byte(std::string& out, std::uint8_t byte) {
    if (byte < kControlNames.size()) {
        out += kControlNames[byte];
        return kControlNames[byte].size();
    }
    out += static_cast<char>(byte);
    return 1;
}

}  // namespace

// The trace file of one controller: its path, computed once, and the
// descriptor kept open between lines together with the identity of the file
// it was opened on, so a file deleted or replaced by someone else is noticed.
struct TraceWriter::OpenFile {
    int controller = -1;
    bool known = false;
    bool single = false;  // the path is that of a single-controller line
    std::string path;
    platform::FileDescriptor fd;
    dev_t device = 0;
    ino_t inode = 0;
};

TraceWriter::TraceWriter(LineState& line, const settings::SettingsSwitches& switches,
                         const platform::Clock& clock, PathOf path_of)
    : line_(line),
      switches_(switches),
      clock_(clock),
      path_of_(std::move(path_of)),
      files_(static_cast<std::size_t>(kMaxControllers)) {}

TraceWriter::~TraceWriter() = default;

bool TraceWriter::enabled(int controller) const {
    if (!switches_.trace || !valid_controller(controller)) {
        return false;
    }
    if (controller < kFirstMaskedController || controller > kLastMaskedController) {
        return true;
    }
    return (switches_.trace_mask >> (controller - 1)) & 1U;
}

TraceWriter::OpenFile& TraceWriter::file_for(int controller) {
    // Only enabled controllers (1..22) come here.
    OpenFile& file = files_[static_cast<std::size_t>(controller - 1)];
    const bool single = line_.controller_count == 1;
    if (!file.known || file.controller != controller || file.single != single) {
        file = OpenFile{};
        file.controller = controller;
        file.single = single;
        const std::string name =
            single ? std::string("TRACE.TXT") : "TRACE" + std::to_string(controller) + ".TXT";
        // Without a path rule there is nowhere to write: every line is lost.
        file.path = path_of_ ? path_of_(name) : std::string();
        file.known = true;
    }
    return file;
}

bool TraceWriter::ready_to_append(OpenFile& file) {
    struct stat now {};
    bool present = ::stat(file.path.c_str(), &now) == 0;
    if (present && static_cast<std::uintmax_t>(now.st_size) > kMaxFileSize) {
        // The line starts the file anew. A file that cannot be deleted
        // simply grows on.
        if (::unlink(file.path.c_str()) == 0) {
            present = false;
        }
    }
    if (file.fd && !(present && now.st_dev == file.device && now.st_ino == file.inode)) {
        file.fd.reset();
    }
    if (!file.fd) {
        platform::FileDescriptor fd(
            ::open(file.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
        struct stat opened {};
        if (!fd || ::fstat(fd.get(), &opened) != 0) {
            return false;
        }
        file.fd = std::move(fd);
        file.device = opened.st_dev;
        file.inode = opened.st_ino;
    }
    return true;
}

const std::string& TraceWriter::time_stamp() {
    const platform::LocalTime now = clock_.now();
    if (!stamp_valid_ || now != stamp_time_) {
        stamp_ = lib::TIME_GetAktDateString(kStampFlags, clock_);
        stamp_time_ = now;
        stamp_valid_ = true;
    }
    return stamp_;
}

void TraceWriter::trace_write(int controller, std::span<const std::uint8_t> data, bool hex,
                              int indent, std::optional<std::string_view> label) {
    if (!enabled(controller)) {
        return;
    }
    OpenFile& file = file_for(controller);
    if (!ready_to_append(file)) {
        return;
    }
    line_.trace_file_exists = true;

    std::string& out = buffer_;
    out.clear();
    if (indent <= kFrameIndent) {
        out += time_stamp();
        out += ' ';
        out += line_.controller_count == 1 ? ' ' : static_cast<char>('0' + controller);
    } else {
        out.append(static_cast<std::size_t>(3 * (indent - 1)), ' ');
    }
    out += line_.trace_mark;
    line_.trace_mark = ' ';
    if (label) {
        for (const char c : up_to_zero(*label)) {
            append_text_byte(out, static_cast<std::uint8_t>(c));
        }
        out += ' ';
    }

    // Before each byte: when the data so far and what stands before it
    // exceed the width, the data goes on below, in the columns of the first
    // line's data (hex bytes bring their own blank).
    const std::size_t before_data = out.size();
    std::size_t on_this_line = 0;
    bool first = true;
    for (const std::uint8_t byte : data) {
        if (on_this_line + before_data > static_cast<std::size_t>(kWrapWidth)) {
            out += kLineEnd;
            out.append(before_data - 1, ' ');
            on_this_line = 0;
        }
        if (hex) {
            if (!first) {
                out += ' ';
                ++on_this_line;
            }
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0x0F];
            on_this_line += 2;
        } else {
            on_this_line += append_text_byte(out, byte);
        }
        first = false;
    }
    out += kLineEnd;

    if (!append_whole_line(file.fd.get(), out)) {
        // Lost, without a trace of it in the file; the next line opens the
        // file again.
        file.fd.reset();
    }
}

void TraceWriter::trace_frame(int controller, std::span<const std::uint8_t> frame,
                              std::string_view label) {
    trace_write(controller, frame, true, kFrameIndent, label);
}

void TraceWriter::trace_message(int controller, std::string_view text) {
    if (!enabled(controller)) {
        return;
    }
    const FixedText<kMessageCapacity> message(text);
    trace_write(controller, bytes_of(message.view()), false, kMessageIndent, std::nullopt);
}

void TraceWriter::text_line(int controller, std::string_view label, std::string_view text) {
    if (!enabled(controller)) {
        return;
    }
    FixedText<kElementCapacity> line(label);
    line.append(kElementSeparator);
    line.append(text);
    trace_write(controller, bytes_of(line.view()), false, kElementIndent, std::nullopt);
}

void TraceWriter::value_line(int controller, std::string_view label, std::uint8_t value) {
    if (!enabled(controller)) {
        return;
    }
    const std::array<char, 2> digits = {kHexDigits[value >> 4], kHexDigits[value & 0x0F]};
    FixedText<kElementCapacity> line(label);
    line.append(kElementSeparator);
    line.append({digits.data(), digits.size()});
    trace_write(controller, bytes_of(line.view()), false, kElementIndent, std::nullopt);
}

void TraceWriter::dump_line(int controller, std::string_view label,
                            std::span<const std::uint8_t> content) {
    trace_write(controller, content, true, kElementIndent, label);
}

void TraceWriter::facility_line(int controller, std::string_view text) {
    trace_write(controller, {}, true, kFacilityIndent, text);
}

void TraceWriter::reset_files() {
    for (OpenFile& file : files_) {
        file = OpenFile{};
    }
}

}  // namespace vorlund::decode
