#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vorlund::decode {

// One variable-length information element: its identifier and its content
// (content byte 0 is octet 3 of the element).
struct Element {
    std::uint8_t id = 0;
    std::span<const std::uint8_t> content;
};

// Walks the information elements of a message: while more than two bytes
// remain, a byte with the high bit set is a single-octet element (a codeset
// shift, for instance) and is passed over; any other byte is an identifier,
// followed by the content length, which is cut to the bytes that remain.
template <typename Visit>
void walk_elements(std::span<const std::uint8_t> elements, Visit&& visit) {
    std::size_t at = 0;
    while (elements.size() - at > 2) {
        const std::uint8_t id = elements[at];
        if (id & 0x80) {
            ++at;
            continue;
        }
        const std::size_t remaining = elements.size() - at - 2;
        const std::size_t length = std::min<std::size_t>(elements[at + 1], remaining);
        visit(Element{id, elements.subspan(at + 2, length)});
        at += 2 + length;
    }
}

// The cause octet of a Cause element's content: content byte 1 when octet 3
// has its extension bit set, else content byte 2 (octet 3a present). None when
// the content is too short to hold it.
std::optional<std::uint8_t> cause_octet(std::span<const std::uint8_t> content);

// The number text of a Connected (0x4C), Calling party (0x6C), Redirecting
// (0x74) or Redirection (0x76) number: "00" for an international, "0" for a
// national number, then the digits. Empty for content shorter than 3 bytes or
// another element.
std::string number_text(std::uint8_t id, std::span<const std::uint8_t> content);

}  // namespace vorlund::decode
