/*
 * Turns numeric service codes into display names using two constant tables that are checked at
 * compile time with sorted_and_unique. GetServiceName answers the redirection code before any
 * lookup. Other codes take either a language string from group 15 or, when marked kFixedText,
 * their literal text. bearer_service_name uses a second table that holds only literal texts and
 * never consults a TextSource. Codes that neither table knows come back as decimal text.
 */
#include "lib/service_name.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "lib/code_table.h"

namespace vorlund::lib {
namespace {

constexpr int kServiceTextGroup = 15;
constexpr int kFixedText = 0;  // no language string: the text is used as it is

struct ServiceName {
    int code;
    int text_number;  // number in kServiceTextGroup, or kFixedText
    std::string_view text;
};

// Codes 10 to 15 and every code above 28 are absent, so they print as numbers. Several codes share
// a name and, for translated names, the same string number.
constexpr std::array kServiceNames = {
    ServiceName{0, 126, "unbekannt"},
    ServiceName{1, 127, "Sprache"},
    ServiceName{2, 128, "Daten"},
    ServiceName{3, 128, "Daten"},
    ServiceName{4, 127, "Sprache"},
    ServiceName{5, 127, "Sprache"},
    ServiceName{6, kFixedText, "Video"},
    ServiceName{7, kFixedText, "X.31"},
    ServiceName{8, kFixedText, "56 kBit/s"},
    ServiceName{9, 128, "Daten"},
    ServiceName{16, 127, "Sprache"},
    ServiceName{17, kFixedText, "Fax G2/3"},
    ServiceName{18, kFixedText, "Fax G4"},
    ServiceName{19, kFixedText, "Fax G4"},
    ServiceName{20, kFixedText, "Telex"},
    ServiceName{21, kFixedText, "Telex"},
    ServiceName{22, kFixedText, "Videotex"},
    ServiceName{23, kFixedText, "Telex"},
    ServiceName{24, kFixedText, "X.400"},
    ServiceName{25, kFixedText, "X.200"},
    ServiceName{26, 127, "Sprache"},
    ServiceName{27, kFixedText, "Videotel"},
    ServiceName{28, kFixedText, "Videotel"},
};

// Code 64 is not in the table. It is decided by TextSource::active alone, not by a language string
// number.
constexpr int kRedirectionCode = 64;

struct BearerServiceName {
    int code;
    std::string_view text;
};

// Values 6 to 31 are absent, so value 10 comes back as "10".
constexpr std::array kBearerServiceNames = {
    BearerServiceName{0, "alle Dienste"},
    BearerServiceName{1, "Sprache"},
    BearerServiceName{2, "unrestricted digital information"},
    BearerServiceName{3, "Audio 3,1kHz"},
    BearerServiceName{4, "unrestricted digital information with tones and announcements"},
    BearerServiceName{5, "Multirate"},
    BearerServiceName{32, "Telefon 3k1Hz"},
    BearerServiceName{33, "Telex"},
    BearerServiceName{34, "Fax-4"},
    BearerServiceName{35, "videotex syntax based"},
    BearerServiceName{36, "Videotelefon"},
    BearerServiceName{37, "Fax-2/3"},
    BearerServiceName{38, "Telefon 7kHz"},
    BearerServiceName{39, "Eurofiletransfer (EFT)"},
    BearerServiceName{40, "File transfer and access management"},
    BearerServiceName{41, "Video-Konferenz"},
    BearerServiceName{42, "audio graphic conference"},
};

static_assert(sorted_and_unique(kServiceNames));
static_assert(sorted_and_unique(kBearerServiceNames));

}  // namespace

std::string GetServiceName(int code, const TextSource& texts) {
    if (code == kRedirectionCode) {
        return texts.active() ? "Redirection" : "Umleitung";
    }
    const ServiceName* entry = find_code(kServiceNames, code);
    if (entry == nullptr) {
        // Code 12, for example, is missing from the table and yields "12".
        return std::to_string(code);
    }
    // Fixed texts bypass the TextSource, so they read the same in every language.
    if (entry->text_number == kFixedText) {
        return std::string(entry->text);
    }
    return texts.text(kServiceTextGroup, entry->text_number, entry->text);
}

std::string bearer_service_name(int value) {
    const BearerServiceName* entry = find_code(kBearerServiceNames, value);
    return entry != nullptr ? std::string(entry->text) : std::to_string(value);
}

}  // namespace vorlund::lib
