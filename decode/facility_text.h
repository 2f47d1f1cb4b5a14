#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "decode/fixed_text.h"

namespace vorlund::decode {

// What the first component of a Facility element tells the trace: the text of
// its facility line (the component's status, a blank and the operation) and,
// for a diversion notice, the caller whom the network redirected to us.
struct FacilityLine {
    // "%s %s" of the status ("", "OK    ", "ERROR ", "REJECT", "?%02X   ")
    // and the operation text; cut to 199 characters like the trace buffer.
    FixedText<200> text;
    // Set for a diversion notice (operation 12 or 15): "0" before a number
    // longer than four digits, then the number; "?" when the argument holds
    // no number.
    std::optional<FixedText<101>> redirect_note;
};

// The facility line of a Facility element's content; none when the content is
// too short for the component it starts (six bytes at least; nine for an
// invoke or a return error of the supplementary services). Every offset the
// component's own lengths point to is checked against the content.
std::optional<FacilityLine> read_facility(std::span<const std::uint8_t> content);

// The number in a diversion notice's argument: the first primitive element of
// more than one byte, found depth first through the constructed (context
// 0xA0..0xAF) elements and passing over enumerations (tag 0x0A). Lengths that
// run past their enclosing element are cut to it. None when there is none.
std::optional<std::span<const std::uint8_t>> find_redirected_number(
    std::span<const std::uint8_t> argument);

}  // namespace vorlund::decode
