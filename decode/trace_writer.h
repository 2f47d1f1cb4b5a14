#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode/line_state.h"
#include "platform/clock.h"
#include "settings/settings_switches.h"

namespace vorlund::decode {

// Writes the readable trace: one plain-text file per controller (TRACE.TXT
// with a single controller, else TRACE<n>.TXT), every line appended and on
// disk when the call returns, with CR LF line ends, so other programs can read
// or replay the file while the monitor runs. A file grown past 500000 bytes is
// deleted before the next line, which starts it anew. A file that cannot be
// written loses the line, silently and whole: a write that fails part-way is
// cut back to where the line began. Only controllers 1..22 are traced.
class TraceWriter {
  public:
    // The full path of a trace file from its bare name ("TRACE2.TXT").
    using PathOf = std::function<std::string(std::string_view file_name)>;

    static constexpr std::uintmax_t kMaxFileSize = 500000;
    // Data characters plus the characters before them that fit on a line
    // before the data wraps.
    static constexpr int kWrapWidth = 75;

    // Reads the Trace switch and TraceMask from `switches` at every line, and
    // the controller count, the trace mark and the trace-file-exists flag
    // from `line`.
    TraceWriter(LineState& line, const settings::SettingsSwitches& switches,
                const platform::Clock& clock, PathOf path_of);
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // True when a line for this controller would be written (tracing on, the
    // controller one of 1..22, and its mask bit set; controllers above 16
    // have no bit).
    bool enabled(int controller) const;

    // One line: the head (indent 0: date and time, a blank, the controller
    // character; indent k: 3 * (k - 1) blanks), the trace mark (then reset to
    // a blank), the label and a blank when given, then the data: hex bytes
    // "%02X" joined by blanks, or text, wrapped when the line grows past
    // kWrapWidth. In text and in the label bytes below 32 are written by
    // their names ("-CR-"); the label ends at a zero byte.
    void trace_write(int controller, std::span<const std::uint8_t> data, bool hex, int indent,
                     std::optional<std::string_view> label);

    // A frame line: hex, indent 0, the five-character frame label.
    void trace_frame(int controller, std::span<const std::uint8_t> frame, std::string_view label);
    // A message line: text, indent 2, no label; cut to 99 characters.
    void trace_message(int controller, std::string_view text);
    // Element lines, indent 3, no label: "%s  %s" and "%s  %02X", cut to 199
    // characters. The text ends at a zero byte, as a C string would.
    void text_line(int controller, std::string_view label, std::string_view text);
    void value_line(int controller, std::string_view label, std::uint8_t value);
    // An element dump: hex, indent 3, the label.
    void dump_line(int controller, std::string_view label, std::span<const std::uint8_t> content);
    // A facility line: indent 9, the text as label, no data.
    void facility_line(int controller, std::string_view text);

    // Forgets the file paths and open files (after the settings or the
    // controller count changed, or before the trace files are deleted).
    void reset_files();

  private:
    struct OpenFile;
    // The file entry of a controller, its path made when first asked.
    OpenFile& file_for(int controller);
    // Deletes an oversized file, notices a file deleted or replaced since the
    // last line, and opens it for appending; false when it cannot be opened.
    bool ready_to_append(OpenFile& file);
    // The date and time of a frame line, formatted again only when the clock
    // reads differently from the last line.
    const std::string& time_stamp();

    LineState& line_;
    const settings::SettingsSwitches& switches_;
    const platform::Clock& clock_;
    PathOf path_of_;
    std::vector<OpenFile> files_;
    // The line being built, kept so its memory serves every line.
    std::string buffer_;
    platform::LocalTime stamp_time_;
    std::string stamp_;
    bool stamp_valid_ = false;
};

}  // namespace vorlund::decode
