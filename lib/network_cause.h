#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/text_source.h"

namespace vorlund::lib {

// The language group of the cause texts: the network's causes and CAPI's
// info and reason codes share it.
inline constexpr int kCauseTextGroup = 15;

// The text of a code that no cause table knows.
inline constexpr int kUnknownCauseNumber = 122;
inline constexpr std::string_view kUnknownCauseText = "Code unbekannt";

// The German text (or its translation, language group 15) of a network
// cause: the cause octet of a Cause element, with or without its extension
// bit. A cause the table does not know reads "Code unbekannt".
std::string network_cause(const TextSource& texts, std::uint8_t cause_octet);

// A network cause as the trace and the status line show it: CAPI's code for
// it, 0x3400 + the cause octet, in four hex digits, a blank and its text
// ("3490 aufgelegt").
std::string network_cause_text(const TextSource& texts, std::uint8_t cause_octet);

}  // namespace vorlund::lib
