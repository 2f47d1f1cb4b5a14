/*
 * Tests the small helpers that take the file name from a path, scramble bytes in place and join a
 * directory and a name.
 */
#include "lib/lib_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlund::lib {
namespace {

TEST(LibFilename, ReturnsThePartBehindTheLastSeparator) {
    EXPECT_EQ(LIB_Filename("C:\\a\\b.txt", '\\'), "b.txt");
    EXPECT_EQ(LIB_Filename("/opt/vorlund/TRACE.TXT", '/'), "TRACE.TXT");
    EXPECT_EQ(LIB_Filename("b.txt", '\\'), "b.txt");
    // A path that ends in the separator has an empty file name.
    EXPECT_EQ(LIB_Filename("C:\\a\\", '\\'), "");
    EXPECT_EQ(LIB_Filename("", '/'), "");
}

TEST(LibXor, IsItsOwnInverseAndKeepsControlCharacters) {
    const std::string original =
        "Telbook M\xFC"
        "ller 0301234\r\n\t";
    std::string buffer = original;
    LIB_xor(buffer);
    EXPECT_NE(buffer, original);
    EXPECT_EQ(buffer[0], static_cast<char>('T' ^ 0x1A));
    EXPECT_EQ(buffer.substr(buffer.size() - 3), "\r\n\t");
    LIB_xor(buffer);
    EXPECT_EQ(buffer, original);

    std::string controls;
    for (int c = 0; c < 32; ++c) {
        controls += static_cast<char>(c);
    }
    std::string scrambled = controls;
    LIB_xor(scrambled);
    // No byte below 32 is changed, so line breaks and tabs survive scrambling.
    EXPECT_EQ(scrambled, controls);
}

TEST(JoinPath, OneSeparatorAndNeverTheWindowsDirectory) {
    EXPECT_EQ(join_path("/opt/vorlund", "TRACE.TXT"), "/opt/vorlund/TRACE.TXT");
    EXPECT_EQ(join_path("/opt/vorlund/", "TRACE.TXT"), "/opt/vorlund/TRACE.TXT");
    // An empty directory becomes the current directory, "./".
    EXPECT_EQ(join_path("", "BRENNICK.INI"), "./BRENNICK.INI");
}

}  // namespace
}  // namespace vorlund::lib
