/*
 * Turns a network cause octet into display text. network_cause sets the extension bit, looks the
 * octet up in a constant table through find_code, and asks the TextSource for the entry's string
 * number in the shared cause group, passing the entry's German text as the default.
 * network_cause_text puts a four-digit hex code in front of that text. The static_assert runs
 * sorted_and_unique on the table at compile time.
 */
#include "lib/network_cause.h"

#include <array>
#include <cstdio>

#include "lib/code_table.h"

namespace vorlund::lib {
namespace {

// One table row: the key matched against the normalized octet, the language string number, and the
// German text used when there is no translation.
struct CauseText {
    std::uint8_t code;  // the cause octet with its extension bit set
    int number;         // language string number in kCauseTextGroup
    std::string_view text;
};

// A cause octet is looked up with its extension bit set, whether it came
// with it or not.
constexpr std::uint8_t kExtensionBit = 0x80;

// The network causes, sorted by cause octet.
constexpr std::array kCauseTexts = std::to_array<CauseText>({
    {0x80, 63, "Normaler Verbindungsabbau"},
    {0x81, 64, "Nummer ist falsch/unbekannt"},
    {0x82, 65, "kein Routing zum Zielnetz"},
    {0x83, 66, "kein Routing zum Ziel"},
    {0x86, 67, "Kanal nicht benutzbar"},
    {0x87, 68, "Ruf im aktiven Kanal erkannt"},
    {0x88, 69, "Verbindungskennzeichen bereits verwendet"},
    {0x8A, 70, "Kein Kanal frei"},
    {0x90, 71, "aufgelegt"},
    {0x91, 72, "Gegenstelle besetzt"},
    {0x92, 73, "kein Endger\xE4t antwortet"},
    {0x93, 74, "kein Endger\xE4t nimmt Ruf an"},
    {0x95, 75, "Annahme abgelehnt"},
    {0x96, 76, "Nummer hat sich ge\xE4ndert"},
    {0x98, 76, "keine Antwort"},
    {0x9A, 77,
     "\xFC"
     "bernommen"},
    {0x9B, 78, "Gegenstelle nicht bereit"},
    {0x9C, 79, "Ung\xFCltige Nummer oder eigene MSN falsch"},
    {0x9D, 80, "Facility-Parameter ung\xFCltig"},
    {0x9E, 81, "Antwort auf Statusabfrage"},
    {0x9F, 82, "Verbindungsabbau-unspezifiziert"},
    {0xA2, 70, "Kein Kanal frei"},
    {0xA6, 84, "Netz nicht betriebsbereit"},
    {0xA9, 85, "Netzwerkproblem (VoIP-Registrierung)"},
    {0xAA, 86, "Fehler in der Vermittlung"},
    {0xAB, 87, "Zugangsinformation ignoriert"},
    {0xAC, 88, "gew\xFCnschter Kanal nicht verf\xFCgbar"},
    {0xAF, 89, "Resourcen nicht verf\xFCgbar"},
    {0xB1, 90, "Leitungsqualit\xE4t ungen\xFCgend"},
    {0xB2, 91, "Dienstmerkmal nicht beantragt"},
    {0xB8, 92, "Rufnummer hat sich ge\xE4ndert"},
    {0xB9, 93, "Dienstmerkmal gesperrt"},
    {0xBA, 94, "Dienstmerkmal derzeit nicht verf\xFCgbar"},
    {0xBF, 95, "Dienst oder Option nicht verf\xFCgbar"},
    {0xC1, 96, "Dienstmerkmal nicht implementiert"},
    {0xC2, 97, "Kanaltyp nicht implementiert"},
    {0xC5, 98, "Gew\xFCnschtes Merkmal nicht implementiert"},
    {0xC6, 99, "Nur eingeschr\xE4nkter Datendienst verf\xFCgbar"},
    {0xCF, 100, "Service oder Option nicht implementiert"},
    {0xD1, 101, "Ung\xFCltiger Anruf-Referenzwert"},
    {0xD2, 102, "Angegebener Kanal existiert nicht"},
    {0xD3, 103, "Gehaltene Verbindung existiert-aber nicht diese ID"},
    {0xD4, 104, "Verbindungs-ID ist in Benutzung"},
    {0xD5, 105, "Keine gehaltene Verbindung vorhanden"},
    {0xD6, 106, "Die Verbindung mit dieser ID wurde beendet"},
    {0xD8, 107, "Gegenstelle nicht kompatibel"},
    {0xDB, 108, "Ung\xFCltiges Transit-Netzwerk"},
    {0xDF, 109, "Ung\xFCltige Message"},
    {0xE0, 110, "Ein vorgeschriebenes Informationselement fehlt"},
    {0xE1, 111, "Message-Typ existiert nicht oder ist nicht implementiert"},
    {0xE2, 112, "Message-Typ pa\xDFt nicht zum Verbindungszustand"},
    {0xE3, 113, "Informationselement existiert nicht oder nicht implementiert"},
    {0xE4, 114, "Ung\xFCltiger Inhalt eines Informationselements"},
    {0xE5, 115, "Message pa\xDFt nicht zum Verbindungszustand"},
    {0xE6, 116,
     "Zeit\xFC"
     "berschreitung aufgetreten"},
    {0xEF, 117, "Protokollfehler-unbekannt"},
    {0xFF, 118, "Interworking-unspecified"},
});

static_assert(sorted_and_unique(kCauseTexts));

}  // namespace

std::string network_cause(const TextSource& texts, std::uint8_t cause_octet) {
    // Setting the bit gives 0x10 and 0x90 the same key, 0x90, so an octet finds the same row with
    // or without its extension bit.
    const CauseText* entry =
        find_code(kCauseTexts, static_cast<std::uint8_t>(cause_octet | kExtensionBit));
    // Octets missing from the table get the shared unknown-cause string, which is also looked up
    // through the TextSource.
    if (entry == nullptr) {
        return texts.text(kCauseTextGroup, kUnknownCauseNumber, kUnknownCauseText);
    }
    return texts.text(kCauseTextGroup, entry->number, entry->text);
}

std::string network_cause_text(const TextSource& texts, std::uint8_t cause_octet) {
    // The sum uses the octet as passed, without the extension bit set, so 0x10 prints 3410 and
    // 0x90 prints 3490, although both show the same text.
    constexpr unsigned kNetworkCauseBase = 0x3400;
    // Room for four hex digits, the blank and the terminator; the largest value, 0x3400 + 0xFF =
    // 0x34FF, still has only four digits.
    char number[8];
    std::snprintf(number, sizeof number, "%04X ", kNetworkCauseBase + cause_octet);
    return number + network_cause(texts, cause_octet);
}

}  // namespace vorlund::lib
