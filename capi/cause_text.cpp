#include "capi/cause_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "lib/code_table.h"

namespace vorlund::capi {
namespace {

// The language group of the info and cause texts.
constexpr int kCauseGroup = 15;

// A code whose text is fixed: no language string stands for it.
constexpr int kFixedText = 0;

struct CauseText {
    std::uint32_t code;
    int number;  // language string number in group 15, or kFixedText
    std::string_view text;
};

// A network cause comes as 0x3400 plus the cause octet, with or without its
// extension bit; the table holds it with the bit set.
constexpr std::uint32_t kNetworkCauseMask = 0xFF00;
constexpr std::uint32_t kNetworkCauseClass = 0x3400;
constexpr std::uint32_t kExtensionBit = 0x80;

// The only code whose text depends on the fax flag: a fax call that failed in
// layer 3 most likely met no fax machine at all.
constexpr std::uint32_t kLayer3Error = 0x3303;
constexpr std::string_view kNoFaxText = "kein Faxger\xE4t erkannt";

constexpr int kUnknownNumber = 122;
constexpr std::string_view kUnknownText = "Code unbekannt";

// CAPI info and reason codes, then the network causes; sorted by code.
constexpr std::array kCauseTexts = std::to_array<CauseText>({
    {0x0000, 1, "Abbruch/Timeout"},
    {0x0001, 2, "NCPI vom aktuellen Protokoll nicht unterst\xFCtzt-ignoriert"},
    {0x0002, 3, "Flags vom aktuellen Protokoll nicht unterst\xFCtzt-ignoriert"},
    {0x0003, 4, "Alarm schon von anderer Applikation erzeugt"},
    {0x1001, 5, "Zu viele Applikationen"},
    {0x1002, 6, "Puffer zu klein(Minimum 128 Byte)"},
    {0x1003, 7, "Puffer zu gro\xDF(max. 64 KByte)"},
    {0x1004, 8, "Message-Puffer zu klein(min. 1024 Byte)"},
    {0x1005, 9, "Zu hohe Anzahl logischer Verbindungen"},
    {0x1006, 10, "Reserviert"},
    {0x1007, 11, "Message wurde nicht akzeptiert"},
    {0x1008, 12, "Resourcen-Problem (evtl. zu wenig Speicher)"},
    {0x1009, 13, "CAPI nicht installiert"},
    {0x100A, 14, "Controller unterst\xFCtzt kein externes Ger\xE4t"},
    {0x100B, 15, "Controller unterst\xFCtzt nur externe Ger\xE4te"},
    {0x1101, 16, "Falsche Applikationsnummer"},
    {0x1102, 17, "Fehlerhafter Messageblock"},
    {0x1103, 18, "Message-Schlange f\xFCr diese Verbindung voll"},
    {0x1104, 19, "Message-Schlange leer"},
    {0x1105, 20, "ung\xFCltige CAPI-Anmeldung"},
    {0x1106, 21, "Unbekannter Benachrichtigungs-Parameter"},
    {0x1107, 22,
     "Message nicht akzeptiert-Controller ist besch\xE4"
     "ftigt"},
    {0x1108, 12, "Resourcen-Problem (evtl. zu wenig Speicher)"},
    {0x1109, 24, "CAPI nicht installiert"},
    {0x110A, 14, "Controller unterst\xFCtzt kein externes Ger\xE4t"},
    {0x110B, 15, "Controller unterst\xFCtzt nur externe Ger\xE4te"},
    {0x2001, 27, "Message im jetzigen Zustand nicht m\xF6glich"},
    {0x2002, 28, "Controller/PLCI/NCCI falsch"},
    {0x2003, 29, "Kein freier PLCI"},
    {0x2004, 30, "Kein freier NCCI"},
    {0x2005, 31, "Kein LISTEN frei"},
    {0x2006, 32, "Fax-T.30: Keine freien Resourcen"},
    {0x2007, 33, "Falsche Message-Parameter-Codierung"},
    {0x2008, 34, "Keine Interconnection-Resourcen"},
    {0x3001, 35, "B1-Protokoll nicht unterst\xFCtzt"},
    {0x3002, 36, "B2-Protokoll nicht unterst\xFCtzt"},
    {0x3003, 37, "B3-Protokoll nicht unterst\xFCtzt"},
    {0x3004, 38, "B1-Protokollparameter nicht unterst\xFCtzt"},
    {0x3005, 39, "B2-Protokollparameter nicht unterst\xFCtzt"},
    {0x3006, 40, "B3-Protokollparameter nicht unterst\xFCtzt"},
    {0x3007, 41, "B-Protokoll-Kombination nicht unterst\xFCtzt"},
    {0x3008, 42, "NCPI nicht unterst\xFCtzt"},
    {0x3009, 43, "CIP-Wert unbekannt"},
    {0x300A, 44, "Flags-Wert nicht unterst\xFCtzt (reserv. Bits)"},
    {0x300B, 45, "Facility-Wert nicht unterst\xFCtzt"},
    {0x300C, 46, "Datenl\xE4nge vom aktuellen Protokoll nicht unterst\xFCtzt"},
    {0x300D, 47, "Reset-Prozedur vom jetzigen Protokoll nicht unterst\xFCtzt"},
    {0x3011, 48, "Facility-spezifische Funktion nicht unterst\xFCtzt"},
    {0x3301, 49, "Protokollfehler Schicht 1  (Leitungsfehler etc)"},
    {0x3302, 50, "Protokollfehler Schicht 2"},
    {kLayer3Error, 51, "Protokollfehler Schicht 3"},
    {0x3304, 52,
     "Eine andere Applikation \xFC"
     "bernahm diesen Ruf"},
    {0x3305, 52, "abort (CapiGuard?)"},
    {0x3311, 53, "Fax-Aushandlung erfolglos"},
    {0x3312, 54, "Training (Geschwindigkeits-Abgleich) erfolglos"},
    {0x3313, 55, "Gegenstelle unterst\xFCtzt Verbindungsparameter nicht (Aufl\xF6sung)"},
    {0x3314, 56,
     "Abbruch durch Gegenstelle w\xE4hrend \xDC"
     "bertragung"},
    {0x3315, 57, "Abbruch durch Prozedurfehler (erfolglose Wiederholung)"},
    {0x3316, 58, "Abbruch durch sendeseitigen Datenmangel (tx data underflow)"},
    {0x3317, 59,
     "Abbruch durch Empfangs-Daten\xFC"
     "berlauf (rx data overflow)"},
    {0x3318, 60, "Abbruch lokal"},
    {0x3319, 61, "Ung\xFCltige Daten"},
    {0x3320, kFixedText, "Seitenformat nicht unterst\xFCtzt"},
    {0x3480, 63, "Normaler Verbindungsabbau"},
    {0x3481, 64, "Nummer ist falsch/unbekannt"},
    {0x3482, 65, "kein Routing zum Zielnetz"},
    {0x3483, 66, "kein Routing zum Ziel"},
    {0x3486, 67, "Kanal nicht benutzbar"},
    {0x3487, 68, "Ruf im aktiven Kanal erkannt"},
    {0x3488, 69, "Verbindungskennzeichen bereits verwendet"},
    {0x348A, 70, "Kein Kanal frei"},
    {0x3490, 71, "aufgelegt"},
    {0x3491, 72, "Gegenstelle besetzt"},
    {0x3492, 73, "kein Endger\xE4t antwortet"},
    {0x3493, 74, "kein Endger\xE4t nimmt Ruf an"},
    {0x3495, 75, "Annahme abgelehnt"},
    {0x3496, 76, "Nummer hat sich ge\xE4ndert"},
    {0x3498, 76, "keine Antwort"},
    {0x349A, 77,
     "\xFC"
     "bernommen"},
    {0x349B, 78, "Gegenstelle nicht bereit"},
    {0x349C, 79, "Ung\xFCltige Nummer oder eigene MSN falsch"},
    {0x349D, 80, "Facility-Parameter ung\xFCltig"},
    {0x349E, 81, "Antwort auf Statusabfrage"},
    {0x349F, 82, "Verbindungsabbau-unspezifiziert"},
    {0x34A2, 70, "Kein Kanal frei"},
    {0x34A6, 84, "Netz nicht betriebsbereit"},
    {0x34A9, 85, "Netzwerkproblem (VoIP-Registrierung)"},
    {0x34AA, 86, "Fehler in der Vermittlung"},
    {0x34AB, 87, "Zugangsinformation ignoriert"},
    {0x34AC, 88, "gew\xFCnschter Kanal nicht verf\xFCgbar"},
    {0x34AF, 89, "Resourcen nicht verf\xFCgbar"},
    {0x34B1, 90, "Leitungsqualit\xE4t ungen\xFCgend"},
    {0x34B2, 91, "Dienstmerkmal nicht beantragt"},
    {0x34B8, 92, "Rufnummer hat sich ge\xE4ndert"},
    {0x34B9, 93, "Dienstmerkmal gesperrt"},
    {0x34BA, 94, "Dienstmerkmal derzeit nicht verf\xFCgbar"},
    {0x34BF, 95, "Dienst oder Option nicht verf\xFCgbar"},
    {0x34C1, 96, "Dienstmerkmal nicht implementiert"},
    {0x34C2, 97, "Kanaltyp nicht implementiert"},
    {0x34C5, 98, "Gew\xFCnschtes Merkmal nicht implementiert"},
    {0x34C6, 99, "Nur eingeschr\xE4nkter Datendienst verf\xFCgbar"},
    {0x34CF, 100, "Service oder Option nicht implementiert"},
    {0x34D1, 101, "Ung\xFCltiger Anruf-Referenzwert"},
    {0x34D2, 102, "Angegebener Kanal existiert nicht"},
    {0x34D3, 103, "Gehaltene Verbindung existiert-aber nicht diese ID"},
    {0x34D4, 104, "Verbindungs-ID ist in Benutzung"},
    {0x34D5, 105, "Keine gehaltene Verbindung vorhanden"},
    {0x34D6, 106, "Die Verbindung mit dieser ID wurde beendet"},
    {0x34D8, 107, "Gegenstelle nicht kompatibel"},
    {0x34DB, 108, "Ung\xFCltiges Transit-Netzwerk"},
    {0x34DF, 109, "Ung\xFCltige Message"},
    {0x34E0, 110, "Ein vorgeschriebenes Informationselement fehlt"},
    {0x34E1, 111, "Message-Typ existiert nicht oder ist nicht implementiert"},
    {0x34E2, 112, "Message-Typ pa\xDFt nicht zum Verbindungszustand"},
    {0x34E3, 113, "Informationselement existiert nicht oder nicht implementiert"},
    {0x34E4, 114, "Ung\xFCltiger Inhalt eines Informationselements"},
    {0x34E5, 115, "Message pa\xDFt nicht zum Verbindungszustand"},
    {0x34E6, 116,
     "Zeit\xFC"
     "berschreitung aufgetreten"},
    {0x34EF, 117, "Protokollfehler-unbekannt"},
    {0x34FF, 118, "Interworking-unspecified"},
    {0x3600, kFixedText, "Dienst nicht gebucht"},
    {0x3603, kFixedText, "Dienst nicht verf\xFCgbar"},
    {0x3604, kFixedText, "Dienst nicht implementiert"},
    {0x3606, kFixedText, "ung\xFCltige MSN f\xFCr Dienst"},
    {0x3607, kFixedText, "ung\xFCltiger Status"},
    {0x3608, kFixedText, "Basisdienst nicht verf\xFCgbar"},
    {0x3609, kFixedText,
     "kein eingehendes Gespr\xE4"
     "ch"},
    {0x360A, kFixedText, "Kombination nicht erlaubt"},
    {0x360B, kFixedText, "unzureichende Resourcen"},
    {0x360C, kFixedText, "Basisdienst nicht unterst\xFCtzt"},
    {0x360D, kFixedText, "unzureichende Resourcen"},
    {0x360E, kFixedText, "release in progress"},
    {0x362E, kFixedText, "Dienst nicht aktiv"},
    {0x3800, 119, "PLCI hat keinen B-Kanal"},
    {0x3801, 120, "Inkompatible Verbindungen"},
    {0x3802, 121, "PLCI ist nicht in einer Interconnection"},
    {0x4201, kFixedText, "Weiterleitung nicht programmiert"},
});

static_assert(lib::sorted_and_unique(kCauseTexts));

}  // namespace

std::string format_cause(const lib::TextSource& texts, std::uint32_t code, bool fax) {
    if ((code & kNetworkCauseMask) == kNetworkCauseClass) {
        code |= kExtensionBit;
    }
    const CauseText* entry = lib::find_code(kCauseTexts, code);
    if (entry == nullptr) {
        return texts.text(kCauseGroup, kUnknownNumber, kUnknownText);
    }
    if (entry->number == kFixedText) {
        return std::string(entry->text);
    }
    const std::string_view german = (code == kLayer3Error && fax) ? kNoFaxText : entry->text;
    return texts.text(kCauseGroup, entry->number, german);
}

std::string network_cause_text(const lib::TextSource& texts, std::uint8_t cause_octet) {
    constexpr std::uint32_t kNetworkCauseBase = 0x3400;
    const std::uint32_t code = kNetworkCauseBase + cause_octet;
    char number[8];
    std::snprintf(number, sizeof number, "%04X ", static_cast<unsigned>(code));
    return number + format_cause(texts, code);
}

}  // namespace vorlund::capi
