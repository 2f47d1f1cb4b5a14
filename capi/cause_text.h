#pragma once

#include <cstdint>
#include <string>

#include "lib/text_source.h"

namespace vorlund::capi {

// The German text (or its translation, language group 15) of a CAPI info or
// reason code, or of a network cause passed as 0x3400 + the cause octet (with
// or without its extension bit; the network's text, lib/network_cause.h). The
// fax flag changes only 0x3303.
std::string format_cause(const lib::TextSource& texts, std::uint32_t code, bool fax = false);

}  // namespace vorlund::capi
