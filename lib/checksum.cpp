/*
 * Computes CRC-16 most significant bit first and reflected CRC-32 least significant bit first,
 * each through a 256-entry table built at compile time from its polynomial. crc16 feeds every byte
 * through crc16_upd, which callers can also use to extend a CRC byte by byte; the string overloads
 * view the same bytes.
 */
#include "lib/checksum.h"

#include <array>

namespace vorlund::lib {
namespace {

constexpr std::uint16_t kCrc16Polynomial = 0x1021;
constexpr std::uint32_t kCrc32Polynomial = 0xEDB88320;  // 0x04C11DB7 reflected
constexpr std::uint32_t kCrc32Initial = 0xFFFFFFFF;

// Entry i: the CRC-16 register after shifting the byte i through it from the top.
constexpr std::array<std::uint16_t, 256> make_crc16_table() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < table.size(); ++i) {
        // The byte sits in the top eight bits so the eight shifts consume exactly its bits; entry
        // i thus equals crc16_upd(i, 0).
        auto reg = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            // The cast drops the bit shifted out past bit 15, since the shift is done in int.
            reg = static_cast<std::uint16_t>((reg & 0x8000) ? (reg << 1) ^ kCrc16Polynomial
                                                            : (reg << 1));
        }
        table[i] = reg;
    }
    return table;
}

// Entry i: the reflected CRC-32 register after shifting the byte i through it
// from the bottom.
constexpr std::array<std::uint32_t, 256> make_crc32_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        std::uint32_t reg = i;
        for (int bit = 0; bit < 8; ++bit) {
            reg = (reg & 1) ? (reg >> 1) ^ kCrc32Polynomial : (reg >> 1);
        }
        table[i] = reg;
    }
    return table;
}

constexpr auto kCrc16Table = make_crc16_table();
constexpr auto kCrc32Table = make_crc32_table();
// These checks make any change to the table generators fail the build.
static_assert(kCrc16Table[1] == 0x1021 && kCrc16Table[255] == 0x1EF0);
static_assert(kCrc32Table[1] == 0x77073096 && kCrc32Table[255] == 0x2D02EF8D);

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::uint16_t crc16_upd(std::uint8_t byte, std::uint16_t crc) {
    // The top byte of crc mixed with the new byte picks the entry, and the cast drops what crc <<
    // 8 pushes past 16 bits; crc 0 with byte 0x01 gives the entry at index 1.
    return static_cast<std::uint16_t>((crc << 8) ^ kCrc16Table[((crc >> 8) ^ byte) & 0xFF]);
}

std::uint16_t crc16(std::span<const std::uint8_t> data) {
    std::uint16_t crc = 0;
    for (const std::uint8_t byte : data) {
        crc = crc16_upd(byte, crc);
    }
    return crc;
}

std::uint16_t crc16(std::string_view data) {
    return crc16(bytes_of(data));
}

std::uint32_t crc32(std::span<const std::uint8_t> data) {
    std::uint32_t crc = kCrc32Initial;
    for (const std::uint8_t byte : data) {
        crc = (crc >> 8) ^ kCrc32Table[(crc ^ byte) & 0xFF];
    }
    return crc;
}

std::uint32_t crc32(std::string_view data) {
    return crc32(bytes_of(data));
}

}  // namespace vorlund::lib
