/*
 * Checks the string helpers for code page 1252 text: upper-casing, case-blind search and
 * comparison, bounded copy, two wildcard matchers, removal of spaces around commas, and the UTF-8
 * test. Case folding underlies most of them, so bytes such as 0xE4 and 0xC4 count as the same
 * letter in search, compare and match. Each table row is checked on its own, and its inputs go
 * into the failure message.
 */
#include "lib/str.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace vorlund::lib {
namespace {

// Reduces a comparison result to -1, 0 or 1 by subtracting two bools, because STR_cmp is checked
// only for its sign; 5 gives 1 - 0 = 1.
int sign(int value) {
    return (value > 0) - (value < 0);
}

// The cases fix the 1252 rules. 0xE0, 0xE4, 0xF6, 0xFC and 0xFE drop by 0x20. 0xF7 and the sharp s
// 0xDF are kept. 0x9A, 0x9C and 0x9E go to 0x8A, 0x8C and 0x8E, and 0xFF goes to 0x9F, so the fold
// is not ASCII arithmetic alone.
TEST(Str, Upper1252FoldsLettersAndUmlauts) {
    const struct {
        char in;
        char out;
    } cases[] = {
        {'a', 'A'},       {'z', 'Z'},       {'A', 'A'},       {'{', '{'},       {'1', '1'},
        {'\xE4', '\xC4'}, {'\xF6', '\xD6'}, {'\xFC', '\xDC'}, {'\xE0', '\xC0'}, {'\xFE', '\xDE'},
        {'\xF7', '\xF7'}, {'\xDF', '\xDF'}, {'\xC4', '\xC4'}, {'\x9A', '\x8A'}, {'\x9C', '\x8C'},
        {'\x9E', '\x8E'}, {'\xFF', '\x9F'}, {'\x80', '\x80'},
    };
    for (const auto& c : cases) {
        // Masks the char to 0..255, so a byte above 0x7F prints as two hex digits and not as a
        // negative value.
        EXPECT_EQ(upper_1252(c.in), c.out) << std::hex << (c.in & 0xFF);
    }
    // The string overload folds each byte the same way. The literal is split so that the escape
    // \xDF does not take the following 'e' as one more hex digit.
    EXPECT_EQ(upper_1252(std::string_view("Gr\xFC\xDF"
                                          "e aus K\xF6ln")),
              "GR\xDC\xDF"
              "E AUS K\xD6LN");
}

// STR_str yields the offset of the first case-blind occurrence, or nullopt if there is none. An
// empty part is found at 0. In "aaab" the match for "AAB" starts at 1, after the try at 0 fails on
// its third letter.
TEST(Str, StrFindsThePartWithoutRegardToCase) {
    const struct {
        std::string_view text;
        std::string_view part;
        std::optional<std::size_t> position;
    } cases[] = {
        {"Anruf entdeckt", "ENTDECKT", 6},
        {"M\xE4rz und M\xC4RZ", "\xC4RZ", 1},
        {"aaab", "AAB", 1},
        {"abc", "", 0},
        {"abc", "abcd", std::nullopt},
        {"", "a", std::nullopt},
        {"Anruf", "x", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(STR_str(c.text, c.part), c.position) << c.text << " / " << c.part;
    }
}

// Each pair is also checked in reverse, so the expected sign must flip; a text that is a prefix of
// the other sorts first.
TEST(Str, CmpOrdersUpperCaseFormsAsUnsignedBytes) {
    const struct {
        std::string_view a;
        std::string_view b;
        int order;
    } cases[] = {
        {"abc", "ABC", 0},
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"", "", 0},
        {"M\xE4rz", "M\xC4RZ", 0},
        // 8-bit characters sort after ASCII ('Z' 0x5A < '\xC4').
        {"Z", "\xE4", -1},
        {"\x80", "z", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(STR_cmp(c.a, c.b)), c.order) << c.a << " / " << c.b;
        EXPECT_EQ(sign(STR_cmp(c.b, c.a)), -c.order) << c.b << " / " << c.a;
    }
}

// The count limits the compare. At 3 the differing fourth bytes are never seen, and a count of 0
// gives equality. A count beyond both lengths still stops at the shorter text, which sorts first.
TEST(Str, NcmpLooksAtTheFirstNCharacters) {
    EXPECT_EQ(STR_ncmp("abcX", "ABCy", 3), 0);
    EXPECT_LT(STR_ncmp("abcX", "ABCy", 4), 0);
    EXPECT_EQ(STR_ncmp("abc", "xyz", 0), 0);
    EXPECT_LT(STR_ncmp("ab", "abc", 5), 0);
    // The literal is split so that the escape \xC4 does not take the 'D' as one more hex digit.
    // Only three characters are compared, so the extra D is never reached.
    EXPECT_EQ(STR_ncmp("ab\xE4",
                       "AB\xC4"
                       "D",
                       3),
              0);
}

// The count is only an upper bound: 259 on a two-letter text copies both letters and adds nothing.
TEST(Str, NcpyCopiesAtMostNCharacters) {
    EXPECT_EQ(STR_ncpy("Hallo", 0), "");
    EXPECT_EQ(STR_ncpy("Hallo", 3), "Hal");
    EXPECT_EQ(STR_ncpy("Hallo", 5), "Hallo");
    EXPECT_EQ(STR_ncpy("Hi", 259), "Hi");
}

// STR_wildcmp returns 0 or -1. Each '?' stands for exactly one character, the lengths must agree,
// and a '*' does not match "abc". It is case-sensitive, as the lower-case row shows.
TEST(Str, WildcmpIsSameLengthWithQuestionMarksAndCase) {
    const struct {
        std::string_view text;
        std::string_view pattern;
        int result;
    } cases[] = {
        {"TRACE1.TXT", "TRACE?.TXT", 0},
        {"TRACE1.TXT", "TRACE1.TXT", 0},
        {"trace1.txt", "TRACE?.TXT", -1},
        {"TRACE12.TXT", "TRACE?.TXT", -1},
        {"TRACE.TXT", "TRACE?.TXT", -1},
        {"", "", 0},
        {"abc", "*", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(STR_wildcmp(c.text, c.pattern), c.result) << c.text << " / " << c.pattern;
    }
}

// STR_WildcardMatch must consume the whole text. A '*' takes any run, the empty run included, a
// '?' takes exactly one character, and letters match without regard to case.
TEST(Str, WildcardMatchCoversTheWholeText) {
    const std::string many_a(40, 'a');
    // The same run with a 'b' at the end must match, so a quick false cannot pass both long rows.
    const std::string many_a_then_b = many_a + "b";
    const struct {
        std::string_view text;
        std::string_view pattern;
        bool match;
    } cases[] = {
        {"TRACE12.TXT", "trace*.txt", true},
        {"TRACE12.TXT", "trace?.txt", false},
        {"TRACE1.TXT", "trace?.txt", true},
        {"TRACE.TXT", "trace*.txt", true},
        {"TRACE.TXT.BAK", "trace*.txt", false},
        {"", "", true},
        {"", "*", true},
        {"", "?", false},
        {"a", "", false},
        {"abcbc", "a*bc", true},
        {"abcbd", "a*bc", false},
        {"abc", "a**c", true},
        {"abc", "*?*?*?*", true},
        {"ab", "*?*?*?*", false},
        {"M\xC4RZ.TXT", "m\xE4rz.*", true},
        {"telbook.dat", "TELBOOK.DAT", true},
        // Many stars over a long run that never matches: a backtracking
        // search over every split would not come back.
        {many_a, "*a*a*a*a*a*a*a*a*a*a*a*a*b", false},
        {many_a_then_b, "*a*a*a*a*a*a*a*a*a*a*a*a*b", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(STR_WildcardMatch(c.text, c.pattern), c.match) << c.text << " / " << c.pattern;
    }
}

// In list mode only the spaces next to commas and at both ends are removed, so the space inside
// "01 90" stays. Outside list mode every space goes. A text of spaces only becomes empty in both
// modes.
TEST(Str, RemoveSpaces) {
    const struct {
        std::string_view text;
        bool list_mode;
        std::string_view result;
    } cases[] = {
        {" 0190 , 0900 ", true, "0190,0900"},
        {"   0190  ,   0900,  0137   ", true, "0190,0900,0137"},
        {"01 90, 0900", true, "01 90,0900"},
        {"0190,0900,", true, "0190,0900,"},
        {" , ", true, ","},
        {"    ", true, ""},
        {"", true, ""},
        {" 01 90 , 09 ", false, "0190,09"},
        {"    ", false, ""},
    };
    for (const auto& c : cases) {
        std::string text(c.text);
        // Works on a string copy, because STR_RemoveSpaces changes its argument and the case holds
        // a string_view.
        STR_RemoveSpaces(text, c.list_mode);
        EXPECT_EQ(text, c.result) << '"' << c.text << "\" list mode " << c.list_mode;
    }
}

// STR_isUTF8 needs at least one complete multibyte sequence, and no lead byte may be followed by a
// byte that is not a continuation byte. Plain ASCII and the empty text count as not UTF-8. A
// sequence cut off by the end of the text is not counted as broken.
TEST(Str, IsUtf8NeedsACompleteSequenceAndNoBrokenOne) {
    const struct {
        std::string_view text;
        bool utf8;
    } cases[] = {
        {"Hallo Welt 0190", false},
        {"M\xC3\xA4rz", true},
        {"\xC3"
         "A",
         false},
        {"\xE2\x82\xAC 5", true},
        {"\xF0\x9F\x98\x80", true},
        {"K\xE4se", false},               // code page 1252, not UTF-8
        {"\xC3\xA4 und K\xE4se", false},  // a 1252 umlaut breaks the text
        {"\xA4\x80 \xC3\xA4", true},      // stray continuation bytes are ignored
        {"\xC3", false},
        {"\xC3\xA4\xE2\x82", true},  // cut off at the end after a complete one
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(STR_isUTF8(c.text), c.utf8) << c.text;
    }
}

}  // namespace
}  // namespace vorlund::lib
