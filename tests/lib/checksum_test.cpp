/*
 * Checks crc16 and crc32 against fixed values for both string and byte-vector input. Also checks
 * that crc16_upd, fed one byte at a time from zero, reaches the same value as crc16 over the whole
 * input.
 */
#include "lib/checksum.h"

#include <gtest/gtest.h>

#include "tests/support/bytes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlund::lib {
namespace {

using testing::all_bytes;

struct ChecksumCase {
    std::string data;
    std::uint16_t crc16;
    std::uint32_t crc32;
};

// The empty input gives 0 for crc16 and all ones for crc32, the complement of a zero CRC-32.
TEST(Checksum, KnownValues) {
    // crc32 is the complement of the usual CRC-32 ("abc": ~0x352441C2).
    const ChecksumCase cases[] = {
        {"", 0x0000, 0xFFFFFFFF},
        {"abc", 0x9DD6, 0xCADBBE3D},
        {"123456789", 0x31C3, 0x340BC6D9},
        {"\xFF", 0x1EF0, 0x00FFFFFF},
        {"\x80\xE4\xF6\xFC", 0x363D, 0x6BE416A8},
        {all_bytes(), 0x7E55, 0xD6FA738C},
    };
    for (const ChecksumCase& c : cases) {
        SCOPED_TRACE(c.data.substr(0, 10));
        EXPECT_EQ(crc16(c.data), c.crc16);
        EXPECT_EQ(crc32(c.data), c.crc32);
        const std::vector<std::uint8_t> bytes(c.data.begin(), c.data.end());
        EXPECT_EQ(crc16(bytes), c.crc16);
        EXPECT_EQ(crc32(bytes), c.crc32);
    }
}

TEST(Checksum, Crc16UpdateContinuesTheRunningValue) {
    const std::string data = all_bytes();
    std::uint16_t running = 0;
    for (const char c : data) {
        // crc16_upd takes the byte first and the running value second; starting at 0 matches crc16
        // of empty input.
        running = crc16_upd(static_cast<std::uint8_t>(c), running);
    }
    EXPECT_EQ(running, crc16(data));
    EXPECT_EQ(crc16_upd('c', crc16("ab")), crc16("abc"));
}

}  // namespace
}  // namespace vorlund::lib
