#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlund::testing {

// Every byte value once, 0x00 to 0xFF in order.
inline std::string all_bytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<char>(i));
    }
    return bytes;
}

// The bytes of a hex text such as "02 FF 03 08"; blanks are ignored.
inline std::vector<std::uint8_t> hex_bytes(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits.push_back(c);
            if (digits.size() == 2) {
                bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits, nullptr, 16)));
                digits.clear();
            }
        }
    }
    return bytes;
}

}  // namespace vorlund::testing
