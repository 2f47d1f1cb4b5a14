/*
 * Tests the code page conversions STR_c2w, STR_w2c and STR_c2c. Their results carry the text and
 * an error string naming the failed conversion call, its reason and the code page, and ok() is
 * checked before the text. The cases cover round trips, invalid input, the '?' default character
 * and the optional output size, which must leave room for a terminator. They also cover unknown
 * code pages, STR_c2c's fallback copy and conversion_error_name.
 */
#include "lib/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vorlund::lib {
namespace {

// "Grüße € äöüÄÖÜß" in the three forms.
constexpr std::string_view kGreeting1252 =
    "Gr\xFC\xDF"
    "e \x80 \xE4\xF6\xFC\xC4\xD6\xDC\xDF";
constexpr std::u16string_view kGreetingWide =
    u"Gr\u00FC\u00DFe \u20AC \u00E4\u00F6\u00FC\u00C4\u00D6\u00DC\u00DF";
constexpr std::string_view kGreetingUtf8 =
    "Gr\xC3\xBC\xC3\x9F"
    "e \xE2\x82\xAC \xC3\xA4\xC3\xB6\xC3\xBC\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F";

TEST(CodePage, Cp1252UmlautsTravelThroughUtf16AndUtf8) {
    const WideConversion wide = STR_c2w(kGreeting1252, 1252);
    ASSERT_TRUE(wide.ok()) << wide.error;
    EXPECT_EQ(wide.text, kGreetingWide);

    const TextConversion utf8 = STR_w2c(wide.text, 65001);
    ASSERT_TRUE(utf8.ok()) << utf8.error;
    EXPECT_EQ(utf8.text, kGreetingUtf8);

    const TextConversion back = STR_c2c(kGreetingUtf8, 65001, 1252);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.text, kGreeting1252);
    EXPECT_EQ(STR_c2c(kGreeting1252, 1252, 65001).text, kGreetingUtf8);
}

TEST(CodePage, EveryCp1252ByteSurvivesTheRoundTrip) {
    // Including the five bytes 1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90,
    // 0x9D), which stand for the control characters of the same value.
    std::string all;
    // Holds byte values 1 to 255, so position i - 1 holds byte i, as the index 0x81 - 1 shows.
    for (int i = 1; i < 256; ++i) {
        all.push_back(static_cast<char>(i));
    }
    const WideConversion wide = STR_c2w(all, 1252);
    ASSERT_TRUE(wide.ok()) << wide.error;
    ASSERT_EQ(wide.text.size(), all.size());
    EXPECT_EQ(wide.text[0x81 - 1], u'\u0081');
    EXPECT_EQ(wide.text[0x80 - 1], u'\u20AC');
    const TextConversion back = STR_w2c(wide.text, 1252);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.text, all);
}

TEST(CodePage, OtherCodePages) {
    // Each case must hold in both directions: the bytes give the wide text, and the wide text
    // gives back the same bytes.
    const struct {
        int code_page;
        std::string_view text;
        std::u16string_view wide;
    } cases[] = {
        {0, "\x80\xE4", u"\u20AC\u00E4"},  // the ANSI code page is 1252
        {437, "\x84\x94\x81\xE1", u"\u00E4\u00F6\u00FC\u00DF"},
        {850, "\x8E\x99\x9A", u"\u00C4\u00D6\u00DC"},
        {1, "\x84", u"\u00E4"},  // the OEM code page is 850
        {28591, "\xE4\x80", u"\u00E4\u0080"},
        {28605, "\xA4", u"\u20AC"},
        {1251, "\xC0\xFF", u"\u0410\u044F"},
        {1250, "\x8A\xB9", u"\u0160\u0105"},
        {20866, "\xE1\xC1", u"\u0410\u0430"},
        {65001, "\xE2\x82\xAC", u"\u20AC"},
        {50220, "\x1B$BF|K\\\x1B(B", u"\u65E5\u672C"},  // shift states, flushed at the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code_page);
        const WideConversion wide = STR_c2w(c.text, c.code_page);
        EXPECT_TRUE(wide.ok()) << wide.error;
        EXPECT_EQ(wide.text, c.wide);
        const TextConversion text = STR_w2c(c.wide, c.code_page);
        EXPECT_TRUE(text.ok()) << text.error;
        EXPECT_EQ(text.text, c.text);
    }
}

TEST(CodePage, BrokenInputIsNoUnicodeTranslation) {
    // Each of these byte strings is invalid UTF-8. The wide text stays empty and the error names
    // code page 65001.
    for (const std::string_view broken : {"\xC3"
                                          "A",
                                          "ab\xC3", "\xFF\xFE", "K\xE4se"}) {
        const WideConversion wide = STR_c2w(broken, 65001);
        EXPECT_TRUE(wide.text.empty());
        EXPECT_EQ(wide.error,
                  "MultiByteToWideChar error ERROR_NO_UNICODE_TRANSLATION codepage 65001")
            << broken;
    }
    // Unpaired surrogates fail for both the single-byte target and the UTF-8 target, instead of
    // becoming the default character.
    for (const std::u16string_view lone : {u"a\xD800"
                                           u"b",
                                           u"a\xDC00", u"\xD83D"}) {
        for (const int code_page : {1252, 65001}) {
            const TextConversion text = STR_w2c(lone, code_page);
            EXPECT_TRUE(text.text.empty());
            EXPECT_EQ(text.error,
                      "WideCharToMultiByte error ERROR_NO_UNICODE_TRANSLATION codepage " +
                          std::to_string(code_page));
        }
    }
}

TEST(CodePage, MissingCharactersBecomeTheDefaultCharacter) {
    // Characters the target lacks become '?'. The surrogate pair that forms one character yields a
    // single '?', so seven UTF-16 units give the six bytes "a?b?c" plus the euro byte.
    const TextConversion text = STR_w2c(
        u"a\u4E2D"
        u"b\U0001F600c\u20AC",
        1252);
    ASSERT_TRUE(text.ok()) << text.error;
    EXPECT_EQ(text.text, "a?b?c\x80");
    EXPECT_EQ(STR_w2c(u"\u00E4\u20AC", 437).text, "\x84?");
}

// The optional third argument is the output size including the terminator. "Hallo" needs 6, so 5
// fails, and even empty input needs 1.
TEST(CodePage, ResultMustFitWithItsTerminator) {
    EXPECT_EQ(STR_c2w("Hallo", 1252, 6).text, u"Hallo");
    const WideConversion wide = STR_c2w("Hallo", 1252, 5);
    EXPECT_TRUE(wide.text.empty());
    EXPECT_EQ(wide.error, "MultiByteToWideChar error ERROR_INSUFFICIENT_BUFFER codepage 1252");
    EXPECT_FALSE(STR_c2w("", 1252, 0).ok());
    EXPECT_TRUE(STR_c2w("", 1252, 1).ok());

    // UTF-8 counts bytes: "ä€" takes five of them.
    EXPECT_EQ(STR_w2c(u"\u00E4\u20AC", 65001, 6).text, "\xC3\xA4\xE2\x82\xAC");
    const TextConversion text = STR_w2c(u"\u00E4\u20AC", 65001, 5);
    EXPECT_TRUE(text.text.empty());
    EXPECT_EQ(text.error, "WideCharToMultiByte error ERROR_INSUFFICIENT_BUFFER codepage 65001");
}

TEST(CodePage, UnknownCodePageIsMissing) {
    // All three code pages, 1200 and the negative value included, are reported as missing by both
    // directions.
    for (const int code_page : {12345, -1, 1200}) {
        EXPECT_EQ(STR_c2w("x", code_page).error,
                  "MultiByteToWideChar error missing codepage " + std::to_string(code_page));
        EXPECT_EQ(STR_w2c(u"x", code_page).error,
                  "WideCharToMultiByte error missing codepage " + std::to_string(code_page));
    }
}

TEST(CodePage, C2cFailureCopiesTheTextCutToSize) {
    // On failure STR_c2c returns the source copied and cut to size - 1, so size 3 keeps two bytes.
    // In the second case the converted text needs more than the four bytes given. The unknown
    // target fails in the wide-to-bytes step, after the first step has succeeded, and size 0
    // leaves nothing.
    const TextConversion broken = STR_c2c(
        "\xC3"
        "Abc",
        65001, 1252, 3);
    EXPECT_EQ(broken.text,
              "\xC3"
              "A");
    EXPECT_EQ(broken.error,
              "MultiByteToWideChar error ERROR_NO_UNICODE_TRANSLATION codepage 65001");

    const TextConversion too_long = STR_c2c("\xE4\xE4", 1252, 65001, 4);
    EXPECT_EQ(too_long.text, "\xE4\xE4");
    EXPECT_EQ(too_long.error, "WideCharToMultiByte error ERROR_INSUFFICIENT_BUFFER codepage 65001");

    const TextConversion unknown = STR_c2c("Hallo", 1252, 4711, 260);
    EXPECT_EQ(unknown.text, "Hallo");
    EXPECT_EQ(unknown.error, "WideCharToMultiByte error missing codepage 4711");

    EXPECT_EQ(STR_c2c("Hallo", 1252, 4711, 0).text, "");
}

TEST(CodePage, C2cWithEqualCodePagesCopies) {
    // Equal code pages skip the conversion, so even invalid UTF-8 is copied with ok() true, still
    // cut to size - 1.
    const TextConversion copy = STR_c2c(
        "\xC3"
        "Abc",
        65001, 65001, 3);
    EXPECT_TRUE(copy.ok());
    EXPECT_EQ(copy.text,
              "\xC3"
              "A");
    EXPECT_EQ(STR_c2c(kGreeting1252, 1252, 1252).text, kGreeting1252);
}

// conversion_error_name spells out three codes and maps 87 to "missing", the word the errors use
// for unknown code pages; any other code is printed as its number.
TEST(CodePage, ErrorNames) {
    const struct {
        unsigned code;
        std::string_view name;
    } cases[] = {
        {122, "ERROR_INSUFFICIENT_BUFFER"},
        {1004, "ERROR_INVALID_FLAGS"},
        {1113, "ERROR_NO_UNICODE_TRANSLATION"},
        {87, "missing"},
        {5, "5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(conversion_error_name(c.code), c.name);
    }
}

}  // namespace
}  // namespace vorlund::lib
