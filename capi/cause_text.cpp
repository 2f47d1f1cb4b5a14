/*
 * Turns a CAPI info or reason code into its display text. A network cause, 0x3400 plus the cause
 * octet, goes to lib::network_cause; any other code is looked up in kCauseTexts with
 * lib::find_code. Rows that carry a string number are resolved through the TextSource in the cause
 * text group, with the row's German text handed along; kFixedText rows return their table text as
 * is. A code with no row gets the shared unknown-cause string, and the fax flag matters only for
 * 0x3303.
 */
#include "capi/cause_text.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "lib/code_table.h"
#include "lib/network_cause.h"

namespace vorlund::capi {
namespace {

// A code whose text is fixed: no language string stands for it.
constexpr int kFixedText = 0;

// One row of the table; `code` is the key the table is ordered by, and several codes may share one
// string number (0x1108 reuses 12, 0x3305 reuses 52).
struct CauseText {
    std::uint32_t code;
    int number;  // language string number in the cause text group, or kFixedText
    std::string_view text;
};

// A network cause comes as 0x3400 plus the cause octet; its text is the
// network's (lib/network_cause.h).
constexpr std::uint32_t kNetworkCauseClass = 0x3400;
// Only the low byte is the cause octet, so a code belongs to the network class exactly when its
// bits above that byte equal 0x3400.
constexpr std::uint32_t kCauseOctetMask = 0xFF;

// The only code whose text depends on the fax flag: a fax call that failed in
// layer 3 most likely met no fax machine at all.
constexpr std::uint32_t kLayer3Error = 0x3303;
// Replaces only the German text of 0x3303; the row keeps its string number 51.
constexpr std::string_view kNoFaxText = "kein Faxger\xE4t erkannt";

// CAPI info and reason codes, sorted by code.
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

// Checked at compile time, so a new row must be placed in code order, with a code no other row
// already uses.
static_assert(lib::sorted_and_unique(kCauseTexts));

}  // namespace

// Without a fax flag, the 0x3303 row is used just like any other row.
std::string format_cause(const lib::TextSource& texts, std::uint32_t code, bool fax) {
    // Example: 0x3490 & ~0xFF is 0x3400, so this branch is taken with octet 0x90; 0x3410 takes it
    // too, with octet 0x10, so the cause arrives with or without its extension bit. 0x3490 never
    // reaches the table lookup.
    if ((code & ~kCauseOctetMask) == kNetworkCauseClass) {
        return lib::network_cause(texts, static_cast<std::uint8_t>(code & kCauseOctetMask));
    }
    // Codes that fall between rows, such as 0x3310 or 0x3601, come back as null.
    const CauseText* entry = lib::find_code(kCauseTexts, code);
    if (entry == nullptr) {
        // Every code without a row, in any class, gets the same unknown-cause text, so an unlisted
        // code shows no number.
        return texts.text(lib::kCauseTextGroup, lib::kUnknownCauseNumber, lib::kUnknownCauseText);
    }
    // These rows bypass the TextSource entirely, so their text is never translated and does not
    // depend on the text group.
    if (entry->number == kFixedText) {
        return std::string(entry->text);
    }
    // Example: format_cause(texts, 0x3303, true) asks for string 51 with kNoFaxText, while
    // format_cause(texts, 0x3303) asks for string 51 with the layer 3 error text.
    const std::string_view german = (code == kLayer3Error && fax) ? kNoFaxText : entry->text;
    return texts.text(lib::kCauseTextGroup, entry->number, german);
}

}  // namespace vorlund::capi
