#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The two standard checksums of the support library.
namespace vorlund::lib {

// CRC-16/XMODEM: polynomial 0x1021, most significant bit first, initial value
// 0, no final XOR. 0 for no data; "123456789" gives 0x31C3.
std::uint16_t crc16(std::span<const std::uint8_t> data);
std::uint16_t crc16(std::string_view data);
// The CRC-16 above after one more byte.
std::uint16_t crc16_upd(std::uint8_t byte, std::uint16_t crc);

// The reflected CRC-32 of IEEE 802.3 (polynomial 0xEDB88320, initial value
// 0xFFFFFFFF) WITHOUT the final inversion: the result is the bitwise
// complement of the usual CRC-32 ("abc" gives 0xCADBBE3D, not 0x352441C2),
// and 0xFFFFFFFF for no data.
std::uint32_t crc32(std::span<const std::uint8_t> data);
std::uint32_t crc32(std::string_view data);

}  // namespace vorlund::lib
