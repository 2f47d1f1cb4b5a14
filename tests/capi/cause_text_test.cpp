#include "capi/cause_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "lib/text_source.h"

namespace vorlund::capi {
namespace {

// A language file that translates every number of every group: the text
// shows which number was looked up and with which German default.
class EveryNumberTranslated final : public lib::TextSource {
  public:
    std::string text(int group, int number, std::string_view german) const override {
        return std::to_string(group) + "/" + std::to_string(number) + ":" + std::string(german);
    }
    bool active() const override { return true; }
};

struct Case {
    std::uint32_t code;
    bool fax;
    std::string_view german;
    std::string_view translated;  // what the lookup yields with a language file
};

const Case kCases[] = {
    // A network cause with or without its extension bit has the network's
    // text (its table has tests of its own).
    {0x3410, false, "aufgelegt", "15/71:aufgelegt"},
    {0x3490, false, "aufgelegt", "15/71:aufgelegt"},
    {0x3400, false, "Normaler Verbindungsabbau", "15/63:Normaler Verbindungsabbau"},
    {0x347F, false, "Interworking-unspecified", "15/118:Interworking-unspecified"},
    // Layer 3 with and without the fax flag, both under one number; the flag
    // changes no other code.
    {0x3303, false, "Protokollfehler Schicht 3", "15/51:Protokollfehler Schicht 3"},
    {0x3303, true, "kein Faxger\xE4t erkannt", "15/51:kein Faxger\xE4t erkannt"},
    {0x3302, true, "Protokollfehler Schicht 2", "15/50:Protokollfehler Schicht 2"},
    // Fixed texts are never translated.
    {0x3320, false, "Seitenformat nicht unterst\xFCtzt", "Seitenformat nicht unterst\xFCtzt"},
    {0x360E, false, "release in progress", "release in progress"},
    {0x4201, false, "Weiterleitung nicht programmiert", "Weiterleitung nicht programmiert"},
    // Codes outside the tables, also where a neighbour is in them, and a
    // value above 16 bits that would alias a cause if only its low bits counted.
    {0x3484, false, "Code unbekannt", "15/122:Code unbekannt"},
    {0x3104, false, "Code unbekannt", "15/122:Code unbekannt"},
    {0x13490, false, "Code unbekannt", "15/122:Code unbekannt"},
    {0xFFFFFFFF, false, "Code unbekannt", "15/122:Code unbekannt"},
    // Shared numbers: one translation stands for every code of the number.
    {0x1008, false, "Resourcen-Problem (evtl. zu wenig Speicher)",
     "15/12:Resourcen-Problem (evtl. zu wenig Speicher)"},
    {0x1108, false, "Resourcen-Problem (evtl. zu wenig Speicher)",
     "15/12:Resourcen-Problem (evtl. zu wenig Speicher)"},
    // A sample of CAPI info codes.
    {0x0000, false, "Abbruch/Timeout", "15/1:Abbruch/Timeout"},
    {0x1003, false, "Puffer zu gro\xDF(max. 64 KByte)", "15/7:Puffer zu gro\xDF(max. 64 KByte)"},
    {0x1107, false,
     "Message nicht akzeptiert-Controller ist besch\xE4"
     "ftigt",
     "15/22:Message nicht akzeptiert-Controller ist besch\xE4"
     "ftigt"},
    {0x1109, false, "CAPI nicht installiert", "15/24:CAPI nicht installiert"},
    {0x2001, false, "Message im jetzigen Zustand nicht m\xF6glich",
     "15/27:Message im jetzigen Zustand nicht m\xF6glich"},
    {0x3301, false, "Protokollfehler Schicht 1  (Leitungsfehler etc)",
     "15/49:Protokollfehler Schicht 1  (Leitungsfehler etc)"},
    {0x3305, false, "abort (CapiGuard?)", "15/52:abort (CapiGuard?)"},
    {0x3319, false, "Ung\xFCltige Daten", "15/61:Ung\xFCltige Daten"},
    {0x3802, false, "PLCI ist nicht in einer Interconnection",
     "15/121:PLCI ist nicht in einer Interconnection"},
};

TEST(FormatCause, GermanTextsAndTheirLanguageNumbers) {
    const lib::GermanTexts german;
    const EveryNumberTranslated translated;
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "code 0x" << c.code << " fax " << c.fax);
        EXPECT_EQ(format_cause(german, c.code, c.fax), c.german);
        EXPECT_EQ(format_cause(translated, c.code, c.fax), c.translated);
    }
}

// Representative rows of the table: the code looks its text up under the
// documented number (the translation shows the number).
TEST(FormatCause, CodesMapToTheirLanguageNumbers) {
    struct Row {
        std::uint32_t code;
        int number;
    };
    const Row rows[] = {
        {0x0003, 4},  {0x1001, 5},  {0x100B, 15}, {0x110B, 15}, {0x1101, 16}, {0x2008, 34},
        {0x3001, 35}, {0x3011, 48}, {0x3304, 52}, {0x3311, 53}, {0x3318, 60}, {0x3800, 119},
    };
    const EveryNumberTranslated translated;
    for (const Row& row : rows) {
        const std::string text = format_cause(translated, row.code, false);
        EXPECT_EQ(text.substr(0, text.find(':')), "15/" + std::to_string(row.number))
            << std::hex << "code 0x" << row.code;
    }
}

}  // namespace
}  // namespace vorlund::capi
