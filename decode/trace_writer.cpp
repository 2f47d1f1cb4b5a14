#include "decode/trace_writer.h"

namespace vorlund::decode {

struct TraceWriter::OpenFile {};

TraceWriter::TraceWriter(LineState& line, const settings::SettingsSwitches& switches,
                         const platform::Clock& clock, PathOf path_of)
    : line_(line), switches_(switches), clock_(clock), path_of_(std::move(path_of)) {}
TraceWriter::~TraceWriter() = default;

bool TraceWriter::enabled(int) const { return false; }
void TraceWriter::trace_write(int, std::span<const std::uint8_t>, bool, int,
                              std::optional<std::string_view>) {}
void TraceWriter::trace_frame(int, std::span<const std::uint8_t>, std::string_view) {}
void TraceWriter::trace_message(int, std::string_view) {}
void TraceWriter::text_line(int, std::string_view, std::string_view) {}
void TraceWriter::value_line(int, std::string_view, std::uint8_t) {}
void TraceWriter::dump_line(int, std::string_view, std::span<const std::uint8_t>) {}
void TraceWriter::facility_line(int, std::string_view) {}
void TraceWriter::reset_files() {}

}  // namespace vorlund::decode
