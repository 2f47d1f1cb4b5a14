#include "decode/element_walk.h"

#include "decode/element_tables.h"

namespace vorlund::decode {

std::optional<std::uint8_t> cause_octet(std::span<const std::uint8_t> content) {
    if (content.empty()) {
        return std::nullopt;
    }
    // Octet 3a (the recommendation) follows octet 3 when its extension bit is clear.
    const std::size_t at = (content[0] & kExtensionBit) != 0 ? 1 : 2;
    if (content.size() <= at) {
        return std::nullopt;
    }
    return content[at];
}

std::string number_text(std::uint8_t id, std::span<const std::uint8_t> content) {
    const auto parts = number_parts(id, content);
    if (!parts) {
        return {};
    }
    std::string text(parts->prefix);
    const std::string_view digits = as_text(parts->digits);
    // The text ends at a zero byte, as the zero-terminated number it stands for.
    text.append(digits.substr(0, digits.find('\0')));
    return text;
}

}  // namespace vorlund::decode
