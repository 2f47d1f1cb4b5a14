/*
 * Converts between the 128-byte records of telbook.dat and PhoneBookEntry values. Parsing reads
 * each text up to its first NUL within its field, cuts the number at its padding, cleans both
 * numbers with NummernFilter and blanks control characters in the name. Packing writes the same
 * fields into a NUL-filled record.
 */
#include "numbers/phone_book_record.h"

#include <algorithm>
#include <string_view>

#include "numbers/number_filter.h"

namespace vorlund::numbers {

namespace {

std::string field_text(std::span<const unsigned char, telbook::kRecordSize> record,
                       std::size_t offset) {
    const auto field = record.subspan(offset, telbook::kFieldSize);
    // With no NUL, the text fills all 30 bytes; nothing past the field is read.
    const auto end = std::find(field.begin(), field.end(), 0);
    return std::string(field.begin(), end);
}

bool is_control(unsigned char c) {
    // Only bytes 0x00-0x1F and 0x7F; bytes from 0x80 stay.
    return c < 0x20 || c == 0x7F;
}

void put_field(std::string& record, std::size_t offset, std::string_view text) {
    const std::string_view cut = text.substr(0, telbook::kFieldSize);
    // Longer text is cut to 30 bytes with no terminator; shorter text leaves NULs after it.
    std::copy(cut.begin(), cut.end(), record.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

std::optional<PhoneBookEntry> parse_phone_book_record(
    std::span<const unsigned char, telbook::kRecordSize> record) {
    PhoneBookEntry entry;
    entry.number = field_text(record, telbook::kNumberOffset);
    // For "030123FFFF" find gives 6 and the number becomes "030123"; with no F, npos makes min
    // keep the whole size.
    entry.number.resize(std::min(entry.number.find(telbook::kNumberPadding), entry.number.size()));
    // Emptiness is judged before NummernFilter runs.
    if (entry.number.empty()) {
        return std::nullopt;
    }
    NummernFilter(entry.number);

    entry.name = field_text(record, telbook::kNameOffset);
    std::replace_if(
        entry.name.begin(), entry.name.end(),
        [](char c) { return is_control(static_cast<unsigned char>(c)); }, ' ');

    // Kinds above 2 leave second_number empty even when the field holds text.
    if (record[telbook::kSecondKindOffset] <= telbook::kLastSecondKind) {
        entry.second_number = field_text(record, telbook::kSecondNumberOffset);
        NummernFilter(entry.second_number);
    }
    return entry;
}

std::string pack_phone_book_record(std::string_view name, std::string_view number,
                                   std::string_view second_number, unsigned char second_kind) {
    std::string record(telbook::kRecordSize, '\0');
    put_field(record, telbook::kNameOffset, name);
    put_field(record, telbook::kNumberOffset, number);
    // The default kind 0xFF is above kLastSecondKind, so a packed record has no second number
    // unless a kind from 0 to 2 is given.
    record[telbook::kSecondKindOffset] = static_cast<char>(second_kind);
    put_field(record, telbook::kSecondNumberOffset, second_number);
    return record;
}

}  // namespace vorlund::numbers
