/*
 * Tests CRYPT, which scrambles a string in place with a key and is its own inverse. It also tests
 * the step functions: CRYPT1_Init and CRYPT2_Init build a CryptState, and the NextChar and Buffer
 * calls continue one keystream across pieces. Only bytes 0x20 to 0x7F change, each within its
 * block of 32, and only those bytes advance the stream. The case of the key does not matter, and
 * an empty key changes nothing.
 */
#include "lib/crypt.h"

#include <gtest/gtest.h>

#include "tests/support/bytes.h"

#include <string>
#include <string_view>

namespace vorlund::lib {
namespace {

using testing::all_bytes;

// Scrambles a copy and fails the test if CRYPT reports false.
std::string scrambled(std::string text, std::string_view key) {
    EXPECT_TRUE(CRYPT(text, key));
    return text;
}

constexpr std::string_view kKeys[] = {"Max Mustermann", "x", "M\xFCller GmbH", "K\xE4se, 0900"};

TEST(Crypt, KnownOutput) {
    EXPECT_EQ(scrambled("0190,0900,", "Vorlund"), "!)?4013:%*");
    EXPECT_EQ(scrambled("Hallo Welt\r\n\xE4!", "M\xFCller"),
              "C\x7f"
              "dm{)Wnkd\r\n\xE4"
              "8");
}

TEST(Crypt, IsItsOwnInverse) {
    const std::string text = all_bytes() + "0190,0900,01805,Hallo Welt" + all_bytes();
    for (const std::string_view key : kKeys) {
        SCOPED_TRACE(key);
        const std::string once = scrambled(text, key);
        EXPECT_NE(once, text);
        EXPECT_EQ(scrambled(once, key), text);
    }
}

TEST(Crypt, ChangesOnlyPrintableAsciiAndKeepsItInItsBlock) {
    const std::string text = all_bytes() + all_bytes();
    for (const std::string_view key : kKeys) {
        SCOPED_TRACE(key);
        const std::string once = scrambled(text, key);
        ASSERT_EQ(once.size(), text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto before = static_cast<unsigned char>(text[i]);
            const auto after = static_cast<unsigned char>(once[i]);
            // Control bytes and bytes from 0x80 up stay as they are. The others keep their top
            // three bits, so 0x41 stays within 0x40 to 0x5F.
            if (before < 0x20 || before >= 0x80) {
                EXPECT_EQ(after, before) << "byte " << i;
            } else {
                EXPECT_EQ(after & 0xE0, before & 0xE0) << "byte " << i;
            }
        }
    }
}

TEST(Crypt, KeyLetterCaseDoesNotMatter) {
    const std::string text = "0190,0900,0137,";
    // Case folding covers the 8-bit key letter as well, while a different letter in its place
    // changes the output.
    EXPECT_EQ(scrambled(text, "max m\xFCller"), scrambled(text, "MAX M\xDCLLER"));
    EXPECT_EQ(scrambled(text, "max m\xFCller"), scrambled(text, "Max M\xFCller"));
    EXPECT_NE(scrambled(text, "max m\xFCller"), scrambled(text, "max muller"));
}

TEST(Crypt, SkippedBytesDoNotAdvanceTheKeystream) {
    // The printable characters get the same values with or without control
    // and 8-bit bytes between them.
    const std::string plain = scrambled("0190,0900,0137", "Vorlund");
    const std::string mixed = scrambled(
        "01\r\n90,\xE4\xFF"
        "0900,\t0137",
        "Vorlund");
    std::string printable_of_mixed;
    for (const char c : mixed) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x80) {
            printable_of_mixed.push_back(c);
        }
    }
    EXPECT_EQ(printable_of_mixed, plain);
}

TEST(Crypt, StepFunctionsContinueOneStream) {
    const std::string text = "Eine Liste: 0190,0900,01805,0137,";
    const std::string whole = scrambled(text, "Vorlund");

    CryptState by_char = CRYPT1_Init("Vorlund");
    std::string one_by_one;
    for (const char c : text) {
        one_by_one.push_back(CRYPT1_NextChar(by_char, c));
    }
    EXPECT_EQ(one_by_one, whole);

    // The lower-case key gives the same stream, and splitting the buffer after 7 bytes continues
    // it without a restart.
    CryptState by_piece = CRYPT1_Init("vorlund");
    std::string pieces = text;
    CRYPT_Buffer(by_piece, std::span<char>(pieces).first(7));
    CRYPT_Buffer(by_piece, std::span<char>(pieces).subspan(7));
    EXPECT_EQ(pieces, whole);
}

TEST(Crypt, SecondInstanceRunsIndependently) {
    const std::string first_text = "0190,0900,";
    const std::string second_text = "Hallo Welt, hallo Vorlund";
    CryptState first = CRYPT1_Init("Vorlund");
    CryptState second = CRYPT2_Init("Anderer Schl\xFCssel");
    std::string first_out;
    std::string second_out;
    // Interleaved use of the two streams.
    for (std::size_t i = 0; i < second_text.size(); ++i) {
        if (i < first_text.size()) {
            first_out.push_back(CRYPT1_NextChar(first, first_text[i]));
        }
        second_out.push_back(CRYPT2_NextChar(second, second_text[i]));
    }
    EXPECT_EQ(first_out, scrambled(first_text, "Vorlund"));
    EXPECT_EQ(second_out, scrambled(second_text, "Anderer Schl\xFCssel"));

    CryptState again = CRYPT2_Init("Anderer Schl\xFCssel");
    // A fresh CRYPT2 state with the same key unscrambles the output in place.
    CRYPT2_Buffer(again, second_out);
    EXPECT_EQ(second_out, second_text);
}

TEST(Crypt, EmptyKeyLeavesTheTextAsItIs) {
    const std::string text = all_bytes();
    EXPECT_EQ(scrambled(text, ""), text);
}

}  // namespace
}  // namespace vorlund::lib
