/*
 * Tests read_facility and find_redirected_number. read_facility turns a facility element's
 * contents into a status-and-operation text and, for the diversion operations, an optional
 * redirect note. find_redirected_number searches an operation argument for the caller's number.
 * The helpers build the bytes: tagged makes tag, one length byte and body, and invoke wraps invoke
 * id 5, an operation and its argument in the 0x91 and 0xA1 frame. Each case gives the expected
 * text, or nullopt when read_facility returns nothing, and the expected note.
 */
#include "decode/facility_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlund::decode {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        for (const std::uint8_t b : part) {
            all.push_back(b);
        }
    }
    return all;
}

Bytes tagged(std::uint8_t tag, const Bytes& body) {
    // The length is a single byte, so each body must stay under 256 bytes.
    return concat({Bytes{tag, static_cast<std::uint8_t>(body.size())}, body});
}

// A supplementary-services invoke with invoke id 5, the operation value and
// its argument (a SEQUENCE holding `argument`).
Bytes invoke(std::uint8_t operation, const Bytes& argument) {
    // For example, invoke(4, {}) is 91 A1 08 02 01 05 02 01 04 30 00: eleven bytes, the count the
    // long-number test relies on.
    const Bytes component =
        concat({Bytes{0x02, 0x01, 0x05, 0x02, 0x01, operation}, tagged(0x30, argument)});
    return concat({Bytes{0x91}, tagged(0xA1, component)});
}

Bytes digits(const std::string& number) {
    return Bytes(number.begin(), number.end());
}

struct FacilityCase {
    const char* name;
    Bytes content;
    std::optional<std::string> line;
    std::optional<std::string> note;
};

TEST(ReadFacility, StatusAndOperationOfTheComponent) {
    const Bytes public_number =
        tagged(0xA1, concat({{0x0A, 0x01, 0x02}, tagged(0x12, digits("30123456"))}));
    // Diversion operations 12 and 15 give a note and the " Caller redirected: " text, with ? when
    // no number is found. A return result shows OK whatever follows. A return error shows its code
    // with the operation labels, so 0x24 gives AOCE just as invoke 36 does. Too-short invokes and
    // errors give nothing, and an operation field that is not an integer, or lies beyond the
    // element, leaves a single blank.
    const FacilityCase cases[] = {
        // DiversionInformation: reason, basic service, then the calling
        // address [0], presentation allowed [0], public number [1].
        {"diversion information",
         invoke(12,
                concat({{0x0A, 0x01, 0x01, 0x0A, 0x01, 0x00},
                        tagged(0xA0, tagged(0xA0, concat({public_number, {0x0A, 0x01, 0x03}})))})),
         " Caller redirected: 030123456", "030123456"},
        // DivertingLegInformation2: the diversion counter (an integer of one
        // byte) and the reason are passed over; an unknown-type number of four
        // digits gets no leading zero.
        {"diverting leg information 2",
         invoke(15, concat({{0x02, 0x01, 0x01, 0x0A, 0x01, 0x01},
                            tagged(0xA1, tagged(0xA0, tagged(0x80, digits("1234"))))})),
         " Caller redirected: 1234", "1234"},
        {"diversion without a number",
         invoke(12, {0x0A, 0x01, 0x01, 0x0A, 0x01, 0x00, 0xA1, 0x02, 0x81, 0x00}),
         " Caller redirected: ?", "?"},
        {"diversion without an argument",
         {0x91, 0xA1, 0x06, 0x02, 0x01, 0x05, 0x02, 0x01, 0x0C},
         " Caller redirected: ?",
         "?"},
        {"three-party", invoke(4, {}), " 3PTY", std::nullopt},
        {"transfer", invoke(6, {}), " ECT ", std::nullopt},
        {"charge at the end", invoke(36, {0x0A, 0x01, 0x00}), " AOCE", std::nullopt},
        {"other operation", invoke(0x0D, {}), " 0D  ", std::nullopt},
        {"operation not an integer",
         {0x91, 0xA1, 0x06, 0x02, 0x01, 0x05, 0x06, 0x01, 0x0C},
         " ",
         std::nullopt},
        {"operation beyond the element",
         {0x91, 0xA1, 0x07, 0x02, 0x03, 0x05, 0x05, 0x05, 0x02},
         " ",
         std::nullopt},
        {"return result", {0x91, 0xA2, 0x03, 0x02, 0x01, 0x05}, "OK     ", std::nullopt},
        {"return result with an operation",
         {0x91, 0xA2, 0x06, 0x02, 0x01, 0x05, 0x02, 0x01, 0x0C},
         "OK     ",
         std::nullopt},
        {"return error",
         {0x91, 0xA3, 0x06, 0x02, 0x01, 0x05, 0x02, 0x01, 0x24},
         "ERROR  AOCE",
         std::nullopt},
        {"return error, other",
         {0x91, 0xA3, 0x06, 0x02, 0x01, 0x05, 0x02, 0x01, 0x0C},
         "ERROR  0C  ",
         std::nullopt},
        {"return error too short",
         {0x91, 0xA3, 0x06, 0x02, 0x01, 0x05, 0x02, 0x01},
         std::nullopt,
         std::nullopt},
        {"reject", {0x91, 0xA4, 0x05, 0x02, 0x01, 0x05, 0x80, 0x01, 0x00}, "REJECT ", std::nullopt},
        {"unknown kind", {0x91, 0xA5, 0x03, 0x02, 0x01, 0x05}, "?05    ", std::nullopt},
        {"invoke too short",
         {0x91, 0xA1, 0x06, 0x02, 0x01, 0x05, 0x02, 0x01},
         std::nullopt,
         std::nullopt},
        // Another profile: no status, six bytes suffice.
        {"other profile", {0x9F, 0xA1, 0x03, 0x02, 0x01, 0x05}, " ", std::nullopt},
        {"other profile, operation",
         {0x9F, 0xA1, 0x06, 0x02, 0x01, 0x05, 0x02, 0x01, 0x04},
         " 3PTY",
         std::nullopt},
        {"five bytes", {0x91, 0xA2, 0x03, 0x02, 0x01}, std::nullopt, std::nullopt},
    };
    for (const FacilityCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto facility = read_facility(c.content);
        // Presence must match first, since the cases with nullopt have nothing further to compare.
        ASSERT_EQ(facility.has_value(), c.line.has_value());
        if (!facility) {
            continue;
        }
        EXPECT_EQ(facility->text.view(), *c.line);
        ASSERT_EQ(facility->redirect_note.has_value(), c.note.has_value());
        if (c.note) {
            EXPECT_EQ(facility->redirect_note->view(), *c.note);
        }
    }
}

TEST(ReadFacility, LongNumberIsCutToTheNoteAndTheLine) {
    // Eleven bytes up to the argument's length and two of the number's header
    // leave 242 digits in an element of 255 bytes.
    const Bytes number(242, '9');
    const Bytes content = invoke(12, tagged(0x80, number));
    // The tag 0x80 and length byte take two bytes, so 11 + 2 + 242 = 255 fills one element.
    ASSERT_EQ(content.size(), 255u);
    const auto facility = read_facility(content);
    ASSERT_TRUE(facility && facility->redirect_note);
    // The note keeps 100 characters: the leading 0 and 99 digits.
    EXPECT_EQ(facility->redirect_note->view(), "0" + std::string(99, '9'));
    // The text keeps 199 characters: the 20-character label, the 0 and 178 digits.
    EXPECT_EQ(facility->text.view(), " Caller redirected: 0" + std::string(178, '9'));
}

TEST(FindRedirectedNumber, DepthFirstThroughConstructedElements) {
    struct Case {
        const char* name;
        Bytes argument;
        std::optional<std::string> number;
    };
    // The search is depth first: tag 0x0A and universal integers are passed over, and the first
    // match inside a constructed element wins over later siblings. An empty constructed element is
    // passed over. Where a length is cut to its enclosing element, the inner case leaves one digit
    // and finds nothing, while the outer case leaves two digits, 45, which are returned.
    const Case cases[] = {
        {"first primitive of two bytes", {0x0A, 0x01, 0x01, 0x80, 0x02, '1', '2'}, "12"},
        {"enumerations are passed over", {0x0A, 0x02, '3', '4', 0x81, 0x02, '5', '6'}, "56"},
        {"inner before later siblings",
         {0xA0, 0x06, 0xA1, 0x04, 0x80, 0x02, '1', '2', 0x80, 0x02, '3', '4'},
         "12"},
        {"empty constructed, then a number",
         {0xA0, 0x00, 0xAF, 0x02, 0x02, 0x01, 0x12, 0x02, '7', '8'},
         "78"},
        // 0x30 is not a context tag: a SEQUENCE inside counts as a value.
        {"universal constructed", {0x30, 0x03, 0x0A, 0x01, 0x01}, std::string("\x0A\x01\x01")},
        {"none", {0x0A, 0x01, 0x01, 0x02, 0x01, 0x07, 0xA0, 0x02, 0x80, 0x01}, std::nullopt},
        // Lengths that run past their enclosing element are cut to it.
        {"inner length too long", {0xA0, 0x03, 0x80, 0x7F, '1', '2', '3'}, std::nullopt},
        {"outer length too long", {0xA0, 0xFF, 0xA1, 0xFF, 0x80, 0xFF, '4', '5'}, "45"},
        {"header without body", {0xA0}, std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = find_redirected_number(c.argument);
        ASSERT_EQ(found.has_value(), c.number.has_value());
        if (found) {
            EXPECT_EQ(std::string(found->begin(), found->end()), *c.number);
        }
    }
}

TEST(FindRedirectedNumber, DeepNestingEnds) {
    // 100 constructed headers, each claiming more than follows it.
    Bytes argument;
    // Each 0xFF length is cut to the bytes that are actually left, so the hundred levels nest
    // inside one another instead of running past the buffer.
    for (int i = 0; i < 100; ++i) {
        argument.push_back(0xA0);
        argument.push_back(0xFF);
    }
    argument.push_back(0x80);
    // A header with no length or body at the bottom yields nothing.
    EXPECT_FALSE(find_redirected_number(argument));
    argument.insert(argument.end(), {0x02, '4', '2'});
    // With a body of two digits added, the number is found even a hundred levels down.
    const auto found = find_redirected_number(argument);
    ASSERT_TRUE(found);
    EXPECT_EQ(std::string(found->begin(), found->end()), "42");
}

}  // namespace
}  // namespace vorlund::decode
