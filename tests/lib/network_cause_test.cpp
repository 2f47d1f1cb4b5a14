#include "lib/network_cause.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "lib/text_source.h"

namespace vorlund::lib {
namespace {

// A language file that translates every number of every group: the text
// shows which number was looked up and with which German default.
class EveryNumberTranslated final : public TextSource {
  public:
    std::string text(int group, int number, std::string_view german) const override {
        return std::to_string(group) + "/" + std::to_string(number) + ":" + std::string(german);
    }
    bool active() const override { return true; }
};

struct Case {
    std::uint8_t octet;
    std::string_view german;
    std::string_view translated;  // what the lookup yields with a language file
};

const Case kCases[] = {
    // A cause with or without its extension bit.
    {0x10, "aufgelegt", "15/71:aufgelegt"},
    {0x90, "aufgelegt", "15/71:aufgelegt"},
    {0x00, "Normaler Verbindungsabbau", "15/63:Normaler Verbindungsabbau"},
    {0x7F, "Interworking-unspecified", "15/118:Interworking-unspecified"},
    // Causes outside the table, also where a neighbour is in it.
    {0x84, "Code unbekannt", "15/122:Code unbekannt"},
    {0x04, "Code unbekannt", "15/122:Code unbekannt"},
    // Shared numbers: one translation stands for every cause of the number.
    {0x0A, "Kein Kanal frei", "15/70:Kein Kanal frei"},
    {0xA2, "Kein Kanal frei", "15/70:Kein Kanal frei"},
    {0x96, "Nummer hat sich ge\xE4ndert", "15/76:Nummer hat sich ge\xE4ndert"},
    {0x18, "keine Antwort", "15/76:keine Antwort"},
};

TEST(NetworkCause, GermanTextsAndTheirLanguageNumbers) {
    const GermanTexts german;
    const EveryNumberTranslated translated;
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "octet 0x" << int{c.octet});
        EXPECT_EQ(network_cause(german, c.octet), c.german);
        EXPECT_EQ(network_cause(translated, c.octet), c.translated);
    }
}

// Representative rows of the table: the cause looks its text up under the
// documented number (the translation shows the number).
TEST(NetworkCause, CausesMapToTheirLanguageNumbers) {
    struct Row {
        std::uint8_t octet;
        int number;
    };
    const Row rows[] = {
        {0x81, 64}, {0x88, 69},  {0x91, 72},  {0x9A, 77},  {0x9F, 82},  {0xA6, 84},  {0xB1, 90},
        {0xC6, 99}, {0xCF, 100}, {0xD1, 101}, {0xDF, 109}, {0xE6, 116}, {0xEF, 117},
    };
    const EveryNumberTranslated translated;
    for (const Row& row : rows) {
        const std::string text = network_cause(translated, row.octet);
        EXPECT_EQ(text.substr(0, text.find(':')), "15/" + std::to_string(row.number))
            << std::hex << "octet 0x" << int{row.octet};
    }
}

// The trace and the status line show the code as it came, the extension bit
// included or not, in four upper-case hex digits.
TEST(NetworkCause, TextLeadsWithTheCodeAsItCame) {
    const GermanTexts german;
    EXPECT_EQ(network_cause_text(german, 0x90), "3490 aufgelegt");
    EXPECT_EQ(network_cause_text(german, 0x10), "3410 aufgelegt");
    EXPECT_EQ(network_cause_text(german, 0x9F), "349F Verbindungsabbau-unspezifiziert");
    EXPECT_EQ(network_cause_text(german, 0x84), "3484 Code unbekannt");
    EXPECT_EQ(network_cause_text(EveryNumberTranslated(), 0x91), "3491 15/72:Gegenstelle besetzt");
}

}  // namespace
}  // namespace vorlund::lib
