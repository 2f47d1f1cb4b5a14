#pragma once

#include <cstdint>
#include <string_view>

namespace vorlund::capi {

// The two manufacturer trace dialects: "AVM!" (full-form MANUFACTURER
// messages) and " SCB" (short form, for adapters whose CAPI names Berkom).
enum class TraceFormat : std::uint8_t { avm, scb };

// ManuIDs: the four wire bytes read as text, as a little-endian dword.
constexpr std::uint32_t kManuIdAvm = 0x214D5641;  // "AVM!"
constexpr std::uint32_t kManuIdScb = 0x42435320;  // " SCB"

constexpr std::string_view trace_format_name(TraceFormat format) {
    return format == TraceFormat::scb ? " SCB" : "AVM!";
}

}  // namespace vorlund::capi
