#pragma once

#include <string>

namespace vorlund::testing {

// Every byte value once, 0x00 to 0xFF in order.
inline std::string all_bytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<char>(i));
    }
    return bytes;
}

}  // namespace vorlund::testing
