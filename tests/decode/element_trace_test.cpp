/*
 * Tests that ElementTracer turns a message's information elements into trace lines, and that it
 * fills the line state's redirect fields whether or not a trace is written. The fixture fixes the
 * clock and turns the trace on. Its TraceWriter gets a callback that puts file names under the
 * machine's program directory. The trace helper deletes the trace file, traces one element list
 * with first argument 1, and reads the file back, so each expected string is exactly the lines
 * that one list adds. The last test runs truncated and random lists through both ElementStore and
 * ElementTracer, then checks that the file is still made of whole CR LF lines.
 */
#include "decode/element_trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "decode/element_store.h"
#include "lib/text_source.h"
#include "tests/support/private_machine.h"

namespace vorlund::decode {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// An element line as it stands in the file: six blanks and the (blank) trace
// mark before it, CR LF after it.
std::string el(std::string_view text) {
    // Seven blanks in all, so the long-line test can take substr(0, 7 + 69) to get the first
    // wrapped line.
    return "       " + std::string(text) + "\r\n";
}

// A facility line: 24 blanks and the trace mark, the text and the blank
// after a label.
std::string fl(std::string_view text) {
    // For example, fl("OK     ") is 25 blanks, then OK, five blanks, one more blank and CR LF.
    return std::string(25, ' ') + std::string(text) + " \r\n";
}

// Members are built in declaration order: dir_ is made from machine_, writer_ from line_,
// switches_, the clock and dir_, and tracer_ from writer_, so this order must be kept.
class ElementTraceTest : public ::testing::Test {
  protected:
    ElementTraceTest() {
        // A fixed clock keeps every run on the same time instead of the real one.
        machine_.clock.set({.year = 2006,
                            .month = 12,
                            .day = 6,
                            .hour = 20,
                            .minute = 33,
                            .second = 10,
                            .hundredths = 0,
                            .day_of_week = 3});
        // On by default; the trace-off test and the random test change it later.
        switches_.trace = true;
    }

    fs::path trace_file() const { return dir_ / "TRACE.TXT"; }

    // The lines that the message's elements add to the trace.
    std::string trace(const Bytes& elements) {
        // Deleting first means the read holds only this call's lines, not those of earlier cases
        // in the same test; cases that expect an empty string write no line.
        fs::remove(trace_file());
        tracer_.trace_elements(1, elements);
        return machine_.read(trace_file());
    }

    testing::PrivateMachine machine_;
    fs::path dir_ = machine_.dir("program");
    settings::SettingsSwitches switches_;
    LineState line_;
    lib::GermanTexts texts_;
    // The callback reads dir_ through this each time it is called, so every file the writer names
    // lands in the program directory.
    TraceWriter writer_{line_, switches_, machine_.clock, [this](std::string_view name) {
                            return (dir_ / std::string(name)).string();
                        }};
    ElementTracer tracer_{line_, writer_, texts_};
};

// name labels the case through SCOPED_TRACE, elements are raw bytes (id, length, contents), and
// lines is the exact text the trace gains.
struct TraceCase {
    const char* name;
    Bytes elements;
    std::string lines;
};

TEST_F(ElementTraceTest, LinesOfEveryElement) {
    const TraceCase cases[] = {
        // Bearer capability: a label line by the transfer capability, else a dump.
        {"bearer speech", {0x04, 0x03, 0x80, 0x90, 0xA3}, el("Bearer         speech ")},
        {"bearer data", {0x04, 0x02, 0x88, 0x90}, el("Bearer         data ")},
        {"bearer restricted", {0x04, 0x02, 0x89, 0x90}, el("Bearer         restricted data ")},
        {"bearer 3.1kHz", {0x04, 0x03, 0x90, 0x90, 0xA3}, el("Bearer         3,1kHz audio ")},
        {"bearer 7kHz", {0x04, 0x02, 0x91, 0x90}, el("Bearer         7kHz audio ")},
        {"bearer video", {0x04, 0x02, 0x98, 0x90}, el("Bearer         video ")},
        {"bearer other", {0x04, 0x02, 0x8A, 0x90}, el("Bearer         8A 90")},
        {"bearer too short", {0x04, 0x01, 0x80}, ""},
        // Cause: code and text, then the location.
        {"cause", {0x08, 0x02, 0x80, 0x90}, el("CAUSE          3490 aufgelegt") + el("  by user")},
        {"cause with recommendation",
         {0x08, 0x03, 0x02, 0x80, 0x91},
         el("CAUSE          3491 Gegenstelle besetzt") +
             el("  by public network serving the local user")},
        {"cause beyond interworking",
         {0x08, 0x02, 0x8A, 0x9F},
         el("CAUSE          349F Verbindungsabbau-unspezifiziert") +
             el("  by network beyond interworking point ")},
        {"cause location unknown", {0x08, 0x02, 0x86, 0x90}, el("CAUSE          3490 aufgelegt")},
        {"cause without its octet", {0x08, 0x02, 0x02, 0x80}, ""},
        {"cause too short", {0x08, 0x01, 0x80, 0x18, 0x01, 0x81}, el("B-Channel      01")},
        // Elements that are dumped.
        {"call identity", {0x10, 0x02, 0x01, 0x02}, el("CALLIDENTITY   01 02")},
        {"call state", {0x14, 0x01, 0x0A}, el("CALLSTATE      0A")},
        {"network facilities", {0x20, 0x02, 0x00, 0x31}, el("NETFACILITY    00 31")},
        {"keypad", {0x2C, 0x02, 0x31, 0x32}, el("KEYPAD         31 32")},
        {"signal", {0x34, 0x01, 0x40}, el("SIGNAL         40")},
        {"low layer", {0x7C, 0x03, 0x88, 0x90, 0xA1}, el("LLC            88 90 A1")},
        {"unknown", {0x3A, 0x01, 0x05}, el("IE-Code 0x3A   05")},
        {"empty unknown",
         {0x3A, 0x00, 0x18, 0x01, 0x82},
         el("IE-Code 0x3A   ") + el("B-Channel      02")},
        // Channel identification.
        {"channel", {0x18, 0x01, 0x89}, el("B-Channel      01")},
        {"any channel", {0x18, 0x03, 0xA3, 0x83, 0x81}, el("B-Channel      03")},
        // Progress indicator.
        {"progress",
         {0x1E, 0x02, 0x82, 0x88},
         el("PROGRESS       in-band info ") + el("  by public network serving the local user")},
        {"progress not end-to-end",
         {0x1E, 0x02, 0x80, 0x81},
         el("PROGRESS       not end-to-end ISDN ") + el("  by user")},
        {"progress destination",
         {0x1E, 0x02, 0x84, 0x82},
         el("PROGRESS       destination non-ISDN ") +
             el("  by public network serving the remote user")},
        {"progress origination",
         {0x1E, 0x02, 0x83, 0x83},
         el("PROGRESS       origination non-ISDN ") + el("  by transit network")},
        {"progress returned",
         {0x1E, 0x02, 0x87, 0x84},
         el("PROGRESS       returned to ISDN ") + el("  by international network")},
        {"progress unknown",
         {0x1E, 0x02, 0x81, 0x85},
         el(" ") + el("  by private network serving the local user")},
        // Notification indicator.
        {"redirection activated", {0x27, 0x01, 0xE8}, el("NOTIFICATION    Redirection activated")},
        {"call is redirecting", {0x27, 0x01, 0xFB}, el("NOTIFICATION    Call is redirecting")},
        {"other notification", {0x27, 0x01, 0xE9}, el("NOTIFICATION   E9")},
        {"long notification", {0x27, 0x02, 0xE8, 0x00}, el("NOTIFICATION   E8 00")},
        // Display and date.
        {"display", {0x28, 0x05, 'H', 'a', 'l', 'l', 'o'}, el("DISPLAY        Hallo")},
        {"display up to a zero byte", {0x28, 0x04, 'A', 0x00, 'B', 'C'}, el("DISPLAY        A")},
        {"display with CR", {0x28, 0x03, 'A', 0x0D, 'B'}, el("DISPLAY        A-CR-B")},
        {"date", {0x29, 0x05, 0x06, 0x0C, 0x06, 0x14, 0x1E}, el("DATE/TIME      06.12.06 20:30")},
        {"date too short", {0x29, 0x04, 0x06, 0x0C, 0x06, 0x14}, ""},
        // Numbers with their details.
        {"calling party",
         {0x6C, 0x06, 0x21, 0x83, '1', '2', '3', '4'},
         el("Calling Party  01234") + el("  national number") +
             el("  ISDN/Telephony numbering plan") + el("  network provided") +
             el("  presentation allowed")},
        {"calling party restricted",
         {0x6C, 0x04, 0x11, 0xA0, '4', '9'},
         el("Calling Party  0049") + el("  international number") +
             el("  ISDN/Telephony numbering plan") + el("  user provided, not screened") +
             el("  presentation restricted")},
        {"calling party, octet 3 last",
         {0x6C, 0x04, 0xE9, 0x81, '7', '7'},
         el("Calling Party  77") + el("  abbreviated number") + el("  private numbering plan")},
        {"connected",
         {0x4C, 0x05, 0x32, 0xC1, '3', '4', '5'},
         el("Called Party   345") + el("  network specific number") +
             el("  user provided, verified and passed") +
             el("  number not available due to interworking")},
        {"called party",
         {0x70, 0x04, 0xC1, '1', '2', '3'},
         el("Called Party   123") + el("  Subscriber number") +
             el("  ISDN/Telephony numbering plan")},
        {"called party, plans",
         {0x70, 0x02, 0x83, '1', 0x70, 0x02, 0x84, '2', 0x70, 0x02, 0x88, '3'},
         el("Called Party   1") + el("  unknown type") + el("  data numbering plan") +
             el("Called Party   2") + el("  unknown type") + el("  telex numbering plan") +
             el("Called Party   3") + el("  unknown type") +
             el("  national standard numbering plan")},
        {"called party too short", {0x70, 0x01, 0xC1}, ""},
        {"redirecting with reason",
         {0x74, 0x05, 0x21, 0x03, 0x8F, '5', '6'},
         el("Redirected by   056") + el("  national number") +
             el("  ISDN/Telephony numbering plan") + el("  network provided") +
             el("  presentation allowed") + el("  call forwarding unconditional")},
        {"redirecting, reasons",
         {0x74, 0x04, 0x81, 0x00, 0x80, '1', 0x74, 0x04, 0x81, 0x00, 0x81, '2',
          0x74, 0x04, 0x81, 0x00, 0x82, '3', 0x74, 0x04, 0x81, 0x00, 0x8A, '4'},
         el("Redirected by   1") + el("  unknown type") + el("  ISDN/Telephony numbering plan") +
             el("  redirection reason unknown") + el("Redirected by   2") + el("  unknown type") +
             el("  ISDN/Telephony numbering plan") + el("  call forwarding on busy") +
             el("Redirected by   3") + el("  unknown type") +
             el("  ISDN/Telephony numbering plan") + el("  call forwarding on no reply") +
             el("Redirected by   4") + el("  unknown type") +
             el("  ISDN/Telephony numbering plan") + el("  call deflection")},
        {"redirecting without reason",
         {0x74, 0x04, 0x11, 0x82, '5', '6'},
         el("Redirected by   0056") + el("  international number") +
             el("  ISDN/Telephony numbering plan") + el("  user provided, verified and failed") +
             el("  presentation allowed")},
        {"redirecting, reason with spare bits",
         {0x74, 0x04, 0x21, 0x03, 0x9A, '5'},
         el("Redirected by   05") + el("  national number") +
             el("  ISDN/Telephony numbering plan") + el("  network provided") +
             el("  presentation allowed")},
        {"redirection",
         {0x76, 0x04, 0x41, 0xE3, '7', '8'},
         el("Redirecting    78") + el("  Subscriber number") +
             el("  ISDN/Telephony numbering plan") + el("  network provided") + el("  reserved")},
        {"number too short", {0x6C, 0x02, 0x21, 0x83, 0x76, 0x02, 0x41, 0x80}, ""},
        // Calling party subaddress: octet 3 and the next byte read as a number's.
        {"subaddress",
         {0x6D, 0x04, 0xA0, 0x50, '1', '2'},
         el("Subaddress     P12") + el("  national number") + el("  unknown numbering plan")},
        {"subaddress, octet 3a",
         {0x6D, 0x02, 0x00, 0x23},
         el("Subaddress     #") + el("  unknown type") + el("  unknown numbering plan") +
             el("  network provided") + el("  presentation restricted")},
        // High layer compatibility.
        {"telephony", {0x7D, 0x02, 0x91, 0x81}, el("HLC            Telephony ")},
        {"fax 3", {0x7D, 0x02, 0x91, 0x84}, el("HLC            Fax Group3 ")},
        {"fax 4/I", {0x7D, 0x02, 0x91, 0xA1}, el("HLC            Fax Group4/I ")},
        {"fax 4/II", {0x7D, 0x03, 0x91, 0x24, 0x81}, el("HLC            Fax Group4/II ")},
        {"other hlc", {0x7D, 0x02, 0x91, 0xE0}, el("HLC            91 E0")},
        // User-user.
        {"uus ia5", {0x7E, 0x03, 0x04, 'H', 'i'}, el("UUS1 IA5        Hi")},
        {"uus userspec", {0x7E, 0x03, 0x00, 0x01, 0x02}, el("UUS1 userspec  01 02")},
        {"uus osi", {0x7E, 0x02, 0x01, 0xAB}, el("UUS1 OSI HLP   AB")},
        {"uus x.244", {0x7E, 0x02, 0x02, 0xAB}, el("UUS1 X.244     AB")},
        {"uus v110", {0x7E, 0x02, 0x07, 0xAB}, el("UUS1 V110      AB")},
        {"uus unknown", {0x7E, 0x03, 0x05, 0xAB, 0xCD}, el("UUS1 unknown   AB CD")},
        {"uus too short", {0x7E, 0x01, 0x04}, ""},
        // Single octets (codeset shifts among them) are passed over.
        {"shifts", {0x96, 0xA1, 0x18, 0x01, 0x81, 0x90}, el("B-Channel      01")},
    };
    // One loop for the table; SCOPED_TRACE names the case in any failure message.
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trace(c.elements), c.lines);
    }
}

TEST_F(ElementTraceTest, BroadcastSetupElementsInOrder) {
    // Each element gives its own lines, in message order, with nothing between them.
    EXPECT_EQ(
        trace({0x04, 0x03, 0x80, 0x90, 0xA3, 0x18, 0x01, 0x89, 0x70, 0x04, 0xC1, 0x31, 0x32, 0x33}),
        el("Bearer         speech ") + el("B-Channel      01") + el("Called Party   123") +
            el("  Subscriber number") + el("  ISDN/Telephony numbering plan"));
    // The called number is also kept in the line state, apart from the trace text.
    EXPECT_EQ(line_.redirect_called, "123");
}

TEST_F(ElementTraceTest, ElementCutAtTheEndOfTheMessage) {
    // The length byte claims 10 bytes but only 4 follow; the element is read up to the message end
    // and still gives its full set of detail lines.
    EXPECT_EQ(trace({0x6C, 0x0A, 0x21, 0x83, '3', '1'}),
              el("Calling Party  031") + el("  national number") +
                  el("  ISDN/Telephony numbering plan") + el("  network provided") +
                  el("  presentation allowed"));
    // Two bytes left are no element.
    EXPECT_EQ(trace({0x18, 0x01, 0x81, 0x18, 0x01}), el("B-Channel      01"));
}

// The 15-character label plus 255 characters is cut to 199, which leaves 184 x. They wrap as 54 on
// the first line after the label, then 69 and 61 on lines that start with six blanks: 54 + 69 + 61
// = 184.
TEST_F(ElementTraceTest, LongTextLineIsCutTo199Characters) {
    Bytes display = {0x28, 0xFF};
    display.insert(display.end(), 255, 'x');
    // "DISPLAY        " and 184 characters, wrapped after 69 data characters.
    const std::string expected = el("DISPLAY        " + std::string(54, 'x')).substr(0, 7 + 69) +
                                 "\r\n      " + std::string(69, 'x') + "\r\n      " +
                                 std::string(61, 'x') + "\r\n";
    EXPECT_EQ(trace(display), expected);
}

// Octets 3 and 3a leave 253 digits. The first line holds 69 characters like the display's: the
// 15-character label, the leading 0 and 53 digits. Only that line and a later detail line are
// checked, so the detail lines survive the cut.
TEST_F(ElementTraceTest, LongNumberLineIsCutButItsDetailsFollow) {
    Bytes calling = {0x6C, 0xFF, 0x21, 0x83};
    calling.insert(calling.end(), 253, '5');
    const std::string text = trace(calling);
    const std::string head = "       Calling Party  0" + std::string(53, '5') + "\r\n";
    ASSERT_GE(text.size(), head.size());
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find(el("  presentation allowed")), std::string::npos);
}

TEST_F(ElementTraceTest, CalledNumberAndRedirectedCallerWithTheTraceOff) {
    // With the trace off, the element decoding still runs: both redirect fields are set and no
    // file is created.
    switches_.trace = false;
    const Bytes elements = {0x70, 0x04, 0xC1, '1', '2', '3',
                            // DiversionInformation invoke naming caller 30123456.
                            0x1C, 0x27, 0x91, 0xA1, 0x24, 0x02, 0x01, 0x05, 0x02, 0x01, 0x0C, 0x30,
                            0x1C, 0x0A, 0x01, 0x01, 0x0A, 0x01, 0x00, 0xA0, 0x14, 0xA0, 0x12, 0xA1,
                            0x0D, 0x0A, 0x01, 0x02, 0x12, 0x08, '3', '0', '1', '2', '3', '4', '5',
                            '6', 0x0A, 0x01, 0x03};
    tracer_.trace_elements(1, elements);
    EXPECT_EQ(line_.redirect_called, "123");
    EXPECT_EQ(line_.redirect_note, "030123456");
    EXPECT_FALSE(fs::exists(trace_file()));

    // The same for a controller whose trace is masked off.
    switches_.trace = true;
    // With the trace on but mask 0xFFFE, a call with first argument 1 still writes no file while
    // filling both fields.
    switches_.trace_mask = 0xFFFE;
    // Clearing first proves that the second call sets the fields again, rather than leaving values
    // from the first call.
    line_.redirect_called.clear();
    line_.redirect_note.clear();
    tracer_.trace_elements(1, elements);
    EXPECT_EQ(line_.redirect_called, "123");
    EXPECT_EQ(line_.redirect_note, "030123456");
    EXPECT_FALSE(fs::exists(trace_file()));
}

TEST_F(ElementTraceTest, FacilityDumpThenFacilityLine) {
    // The facility contents are dumped from the first byte after the length. In the first case 19
    // bytes fit on the first line, and later dump lines start with 21 blanks and a blank before
    // each byte. After the dump, a facility line holds the text read_facility gives. When that
    // text is absent, as in the two too-short cases, only the dump is written.
    const TraceCase cases[] = {
        {"diversion information",
         {0x1C, 0x27, 0x91, 0xA1, 0x24, 0x02, 0x01, 0x05, 0x02, 0x01, 0x0C, 0x30, 0x1C, 0x0A,
          0x01, 0x01, 0x0A, 0x01, 0x00, 0xA0, 0x14, 0xA0, 0x12, 0xA1, 0x0D, 0x0A, 0x01, 0x02,
          0x12, 0x08, '3',  '0',  '1',  '2',  '3',  '4',  '5',  '6',  0x0A, 0x01, 0x03},
         el("FACILITY INFO  91 A1 24 02 01 05 02 01 0C 30 1C 0A 01 01 0A 01 00 A0 14") +
             std::string(21, ' ') + " A0 12 A1 0D 0A 01 02 12 08 33 30 31 32 33 34 35 36 0A\r\n" +
             std::string(21, ' ') + " 01 03\r\n" + fl(" Caller redirected: 030123456")},
        {"return result",
         {0x1C, 0x06, 0x91, 0xA2, 0x03, 0x02, 0x01, 0x05},
         el("FACILITY INFO  91 A2 03 02 01 05") + fl("OK     ")},
        {"return error",
         {0x1C, 0x09, 0x91, 0xA3, 0x06, 0x02, 0x01, 0x05, 0x02, 0x01, 0x06},
         el("FACILITY INFO  91 A3 06 02 01 05 02 01 06") + fl("ERROR  ECT ")},
        {"reject",
         {0x1C, 0x08, 0x91, 0xA4, 0x05, 0x02, 0x01, 0x05, 0x80, 0x01},
         el("FACILITY INFO  91 A4 05 02 01 05 80 01") + fl("REJECT ")},
        {"invoke too short",
         {0x1C, 0x08, 0x91, 0xA1, 0x06, 0x02, 0x01, 0x05, 0x02, 0x01},
         el("FACILITY INFO  91 A1 06 02 01 05 02 01")},
        {"facility too short", {0x1C, 0x02, 0x91, 0xA1}, el("FACILITY INFO  91 A1")},
    };
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trace(c.elements), c.lines);
    }
    // Only the first case names a caller; the later cases leave the note as it set it.
    EXPECT_EQ(line_.redirect_note, "030123456");
}

// Random and truncated element lists: nothing may be read or written past a
// buffer (the sanitizer build checks that), nothing may hang, and the texts
// keep their limits.
TEST_F(ElementTraceTest, RandomAndTruncatedElementsAreHarmless) {
    // A well-formed message holding a bearer, a channel, a facility invoke, numbers, a cause, a
    // date, a redirecting number and a display. Each of its prefixes is a message cut at one
    // point.
    const Bytes message = {0x04, 0x03, 0x80, 0x90, 0xA3, 0x18, 0x01, 0x89, 0x1C, 0x15, 0x91, 0xA1,
                           0x12, 0x02, 0x01, 0x05, 0x02, 0x01, 0x0F, 0x30, 0x0A, 0xA1, 0x08, 0xA0,
                           0x06, 0x80, 0x04, '1',  '2',  '3',  '4',  0x6C, 0x06, 0x21, 0x83, '1',
                           '2',  '3',  '4',  0x70, 0x04, 0xC1, '1',  '2',  '3',  0x08, 0x03, 0x02,
                           0x80, 0x90, 0x29, 0x05, 0x06, 0x0C, 0x06, 0x14, 0x1E, 0x74, 0x05, 0x21,
                           0x03, 0x8F, '5',  '6',  0x28, 0x02, 'a',  'b'};
    // The store gets the same bytes as the tracer, so both decoders meet every cut and every
    // random list.
    const DecoderHooks no_hooks;
    ElementStore store(line_, machine_.clock, switches_, no_hooks);
    CallSlot slot;
    auto run = [&](const Bytes& elements) {
        store.store_elements(slot, elements);
        tracer_.trace_elements(1, elements);
    };
    // Every length from 0 to the full message, so every element is also seen cut at every byte.
    for (std::size_t length = 0; length <= message.size(); ++length) {
        run(Bytes(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(length)));
    }
    // The last run is the whole message, whose facility names 1234 under tag 0x80. As in the
    // facility tests, that unknown-type number gets no leading zero.
    EXPECT_EQ(line_.redirect_note, "1234");

    // These are every id that the case table covers, plus 0x3A as an unknown id and 0x96 as a
    // single octet, so random rounds reach each decoding branch.
    const std::uint8_t ids[] = {0x04, 0x08, 0x10, 0x14, 0x18, 0x1C, 0x1E, 0x20,
                                0x27, 0x28, 0x29, 0x2C, 0x34, 0x4C, 0x6C, 0x6D,
                                0x70, 0x74, 0x76, 0x7C, 0x7D, 0x7E, 0x3A, 0x96};
    // A fixed seed makes each run produce the same byte sequence, so a failure can be repeated.
    std::mt19937 random(20061206);
    auto byte = [&] { return static_cast<std::uint8_t>(random() & 0xFF); };
    for (int round = 0; round < 3000; ++round) {
        // The trace file is written for a part of the rounds only, to keep the test quick.
        switches_.trace = round % 10 == 0;
        Bytes elements;
        const int count = static_cast<int>(random() % 6);
        for (int i = 0; i < count; ++i) {
            const std::uint8_t id = ids[random() % std::size(ids)];
            // One length in four is any byte up to 255; the others stay below 24. The loop below
            // writes exactly that many bytes, so only the cut further on makes lengths overrun.
            const std::size_t length = random() % 4 == 0 ? byte() : random() % 24;
            elements.push_back(id);
            elements.push_back(static_cast<std::uint8_t>(length));
            // Facility contents often start like a real component.
            const bool component = id == 0x1C && random() % 2 == 0;
            for (std::size_t k = 0; k < length; ++k) {
                std::uint8_t b = byte();
                // The first 11 bytes follow a component start, three times in four, to get past
                // the early length checks. Later bytes are often turned into context tags 0xA0 to
                // 0xAF, which drive nested constructed elements.
                if (component && k < 11) {
                    const std::uint8_t start[] = {0x91, 0xA1, 0x30, 0x02, 0x01, 0x05,
                                                  0x02, 0x01, 0x0C, 0x30, 0x40};
                    b = random() % 4 == 0 ? b : start[k];
                } else if (component && random() % 3 == 0) {
                    b = static_cast<std::uint8_t>(0xA0 | (b & 0x0F));
                }
                elements.push_back(b);
            }
        }
        // Sometimes the message ends inside the last element.
        if (!elements.empty() && random() % 3 == 0) {
            // The new size is below the old one and may be 0.
            elements.resize(random() % elements.size());
        }
        run(elements);
        // Pure noise of up to 63 bytes, with no id or length structure at all.
        Bytes noise(random() % 64);
        for (std::uint8_t& b : noise) {
            b = byte();
        }
        run(noise);
    }
    // Whatever the elements held, the trace is whole lines: each ends in
    // CR LF, and no CR or LF from the network stands inside one.
    const std::string written = machine_.read(trace_file());
    // At least the traced rounds must have written something, or the line check below would pass
    // on nothing.
    ASSERT_FALSE(written.empty());
    std::size_t begin = 0;
    while (begin < written.size()) {
        const std::size_t end = written.find("\r\n", begin);
        // A missing CR LF after the last bytes means a line was left unfinished.
        ASSERT_NE(end, std::string::npos) << "the trace ends inside a line";
        const std::string_view line(written.data() + begin, end - begin);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string_view::npos) << line;
        // Skips the CR LF so the next search starts at the following line.
        begin = end + 2;
    }
}

}  // namespace
}  // namespace vorlund::decode
