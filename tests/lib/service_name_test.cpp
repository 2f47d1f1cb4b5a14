/*
 * Checks how GetServiceName turns a service code into a name, once with the built-in German texts
 * and once with a language file, and how bearer_service_name names a bearer value. The tables fix
 * which codes share one name, which names come from group 15 of the language file and which stay
 * fixed, and that a value with no name comes back as its own decimal digits.
 */
#include "lib/service_name.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vorlund::lib {
namespace {

// A language file that names every text by its group and number.
class NumberedTexts final : public TextSource {
  public:
    // Ignores the German default, so the result shows only the group and number asked for; group
    // 15, number 127 gives "T15/127".
    std::string text(int group, int number, std::string_view) const override {
        return "T" + std::to_string(group) + "/" + std::to_string(number);
    }
    bool active() const override { return true; }
};

TEST(ServiceName, GermanTexts) {
    const GermanTexts german;
    const struct {
        int code;
        std::string_view name;
    } cases[] = {
        {0, "unbekannt"},  {1, "Sprache"}, {4, "Sprache"}, {16, "Sprache"},  {26, "Sprache"},
        {2, "Daten"},      {9, "Daten"},   {6, "Video"},   {7, "X.31"},      {8, "56 kBit/s"},
        {17, "Fax G2/3"},  {18, "Fax G4"}, {19, "Fax G4"}, {21, "Telex"},    {23, "Telex"},
        {22, "Videotex"},  {24, "X.400"},  {25, "X.200"},  {27, "Videotel"}, {28, "Videotel"},
        {64, "Umleitung"}, {99, "99"},     {10, "10"},     {29, "29"},       {-1, "-1"},
    };
    for (const auto& c : cases) {
        // Streams the code into the failure message, so a failing row names its code.
        EXPECT_EQ(GetServiceName(c.code, german), c.name) << c.code;
    }
}

// Only the language-dependent names are looked up. Code 0, the voice codes and the data codes use
// numbers 126, 127 and 128 of group 15, while names such as "Video" and "Fax G2/3" stay as they
// are. Code 64 changes from "Umleitung" to "Redirection" without going through the language file.
TEST(ServiceName, LanguageFileReplacesOnlyTheLanguageStrings) {
    const NumberedTexts texts;
    const struct {
        int code;
        std::string_view name;
    } cases[] = {
        {0, "T15/126"}, {1, "T15/127"}, {5, "T15/127"},   {26, "T15/127"},     {3, "T15/128"},
        {9, "T15/128"}, {6, "Video"},   {17, "Fax G2/3"}, {64, "Redirection"}, {99, "99"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetServiceName(c.code, texts), c.name) << c.code;
    }
}

// bearer_service_name takes no text source, so its names are fixed and mix German and English.
// Values 6 and 43 have no name and come back as their digits.
TEST(ServiceName, BearerServiceNames) {
    const struct {
        int value;
        std::string_view name;
    } cases[] = {
        {0, "alle Dienste"},
        {3, "Audio 3,1kHz"},
        {4, "unrestricted digital information with tones and announcements"},
        {32, "Telefon 3k1Hz"},
        {39, "Eurofiletransfer (EFT)"},
        {42, "audio graphic conference"},
        {6, "6"},
        {43, "43"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bearer_service_name(c.value), c.name) << c.value;
    }
}

}  // namespace
}  // namespace vorlund::lib
