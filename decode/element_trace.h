#pragma once

#include <cstdint>
#include <span>

#include "decode/line_state.h"
#include "decode/trace_writer.h"
#include "lib/text_source.h"

namespace vorlund::decode {

// Writes the readable lines of a message's information elements to the trace
// and, whether the trace is on or not, notes a caller redirected to us (from a
// Facility element) and the frame's called party number in the line state's
// redirect buffers.
class ElementTracer {
  public:
    ElementTracer(LineState& line, TraceWriter& trace, const lib::TextSource& texts);

    void trace_elements(int controller, std::span<const std::uint8_t> elements);

  private:
    LineState& line_;
    TraceWriter& trace_;
    const lib::TextSource& texts_;
};

}  // namespace vorlund::decode
