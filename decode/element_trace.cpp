#include "decode/element_trace.h"

namespace vorlund::decode {

ElementTracer::ElementTracer(LineState& line, TraceWriter& trace, const lib::TextSource& texts)
    : line_(line), trace_(trace), texts_(texts) {}

void ElementTracer::trace_elements(int, std::span<const std::uint8_t>) {}

}  // namespace vorlund::decode
