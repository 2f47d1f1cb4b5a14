#include "decode/facility_text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "decode/element_tables.h"

namespace vorlund::decode {

namespace {

// Protocol profile (octet 3, low 5 bits) of the supplementary services'
// remote operations.
constexpr std::uint8_t kProfileMask = 0x1F;
constexpr std::uint8_t kSupplementaryServices = 0x11;

// Component kinds (component tag, low 5 bits).
constexpr std::uint8_t kComponentKindMask = 0x1F;
constexpr std::uint8_t kInvoke = 1;
constexpr std::uint8_t kReturnError = 3;

// ASN.1 tags the component is read by.
constexpr std::uint8_t kIntegerTag = 0x02;
constexpr std::uint8_t kEnumeratedTag = 0x0A;
constexpr std::uint8_t kFirstConstructedContextTag = 0xA0;
constexpr std::uint8_t kLastConstructedContextTag = 0xAF;

// Content offsets: the component's invoke-id length, and behind the invoke
// id (L bytes) the operation (or error) value and the argument.
constexpr std::size_t kProfileAt = 0;
constexpr std::size_t kComponentTagAt = 1;
constexpr std::size_t kInvokeIdLengthAt = 4;
constexpr std::size_t kOperationTagAfterId = 5;
constexpr std::size_t kOperationValueAfterId = 7;
constexpr std::size_t kArgumentLengthAfterId = 9;
constexpr std::size_t kArgumentAfterId = 10;

constexpr std::size_t kMinFacilityContent = 6;

struct ComponentKind {
    std::uint8_t code;
    std::string_view status;
    std::size_t min_content;
};

constexpr std::array kComponentKinds{
    ComponentKind{1, "", 9},        // invoke
    ComponentKind{2, "OK    ", 6},  // return result
    ComponentKind{3, "ERROR ", 9},  // return error
    ComponentKind{4, "REJECT", 6},  // reject
};
static_assert(sorted_and_unique(kComponentKinds));

// Operations (and errors) shown by name.
constexpr std::array kOperations{
    CodeText{4, "3PTY"},
    CodeText{6, "ECT "},
    CodeText{36, "AOCE"},
};
static_assert(sorted_and_unique(kOperations));

// Diversion notices that name the redirected caller.
constexpr std::uint8_t kDiversionInformation = 12;
constexpr std::uint8_t kDivertingLegInformation2 = 15;

constexpr std::string_view kCallerRedirected = "Caller redirected: ";
constexpr std::string_view kUnknownCaller = "?";
// A number longer than this is a national number without its leading zero.
constexpr std::size_t kShortNumber = 4;

constexpr bool constructed(std::uint8_t tag) {
    return tag >= kFirstConstructedContextTag && tag <= kLastConstructedContextTag;
}

// Fills the operation text and the redirect note of a diversion notice.
void read_redirection(std::span<const std::uint8_t> content, std::size_t id_length,
                      FacilityLine& line) {
    std::span<const std::uint8_t> argument;
    const std::size_t length_at = id_length + kArgumentLengthAfterId;
    const std::size_t argument_at = id_length + kArgumentAfterId;
    if (argument_at <= content.size()) {
        argument = content.subspan(argument_at);
        argument = argument.first(std::min<std::size_t>(content[length_at], argument.size()));
    }
    FixedText<101> note;
    if (const auto number = find_redirected_number(argument)) {
        std::string_view digits = as_text(*number);
        digits = digits.substr(0, digits.find('\0'));
        const std::string_view zero = digits.size() > kShortNumber ? "0" : "";
        note.assign(zero);
        note.append(digits);
        line.text.append(kCallerRedirected);
        line.text.append(zero);
        line.text.append(digits);
    } else {
        note.assign(kUnknownCaller);
        line.text.append(kCallerRedirected);
        line.text.append(kUnknownCaller);
    }
    line.redirect_note = note;
}

void append_hex_operation(FixedText<200>& text, std::uint8_t value) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X  ", value);
    text.append(hex);
}

}  // namespace

std::optional<FacilityLine> read_facility(std::span<const std::uint8_t> content) {
    if (content.size() < kMinFacilityContent) {
        return std::nullopt;
    }
    const std::uint8_t kind = content[kComponentTagAt] & kComponentKindMask;
    FacilityLine line;
    if ((content[kProfileAt] & kProfileMask) == kSupplementaryServices) {
        const ComponentKind* known = lib::find_code(kComponentKinds, kind);
        if (known != nullptr) {
            if (content.size() < known->min_content) {
                return std::nullopt;
            }
            line.text.assign(known->status);
        } else {
            char status[8];
            std::snprintf(status, sizeof status, "?%02X   ", kind);
            line.text.assign(status);
        }
    }
    line.text.append(" ");

    // The operation (an invoke's) or the error (a return error's) value, when
    // it is an integer that lies inside the element.
    const std::size_t id_length = content[kInvokeIdLengthAt];
    const std::size_t tag_at = id_length + kOperationTagAfterId;
    const std::size_t value_at = id_length + kOperationValueAfterId;
    if (value_at >= content.size() || content[tag_at] != kIntegerTag) {
        return line;
    }
    const std::uint8_t value = content[value_at];
    if (kind == kInvoke) {
        if (value == kDiversionInformation || value == kDivertingLegInformation2) {
            read_redirection(content, id_length, line);
        } else if (const auto name = text_of(kOperations, value)) {
            line.text.append(*name);
        } else {
            append_hex_operation(line.text, value);
        }
    } else if (kind == kReturnError) {
        if (const auto name = text_of(kOperations, value)) {
            line.text.append(*name);
        } else {
            append_hex_operation(line.text, value);
        }
    }
    return line;
}

std::optional<std::span<const std::uint8_t>> find_redirected_number(
    std::span<const std::uint8_t> argument) {
    std::size_t at = 0;
    // Every element takes at least its two header bytes, so the walk ends;
    // the nesting is at most half the argument deep.
    while (argument.size() - at >= 2) {
        const std::uint8_t tag = argument[at];
        const std::size_t length =
            std::min<std::size_t>(argument[at + 1], argument.size() - at - 2);
        const auto body = argument.subspan(at + 2, length);
        if (constructed(tag)) {
            if (const auto found = find_redirected_number(body)) {
                return found;
            }
        } else if (tag != kEnumeratedTag && length > 1) {
            return body;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace vorlund::decode
