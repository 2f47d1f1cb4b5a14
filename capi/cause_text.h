#pragma once

#include <cstdint>
#include <string>

#include "lib/text_source.h"

namespace vorlund::capi {

// The German text (or its translation, language group 15) of a CAPI info or
// reason code, or of a network cause passed as 0x3400 + the cause octet (with
// or without its extension bit). The fax flag changes only 0x3303.
std::string format_cause(const lib::TextSource& texts, std::uint32_t code, bool fax = false);

// A network cause as the trace and the status line show it: the code 0x3400 +
// the cause octet in four hex digits, a blank and its text ("3490 aufgelegt").
std::string network_cause_text(const lib::TextSource& texts, std::uint8_t cause_octet);

}  // namespace vorlund::capi
