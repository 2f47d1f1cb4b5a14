#include "decode/element_walk.h"

namespace vorlund::decode {

std::optional<std::uint8_t> cause_octet(std::span<const std::uint8_t>) { return std::nullopt; }

std::string number_text(std::uint8_t, std::span<const std::uint8_t>) { return {}; }

}  // namespace vorlund::decode
