// The phone book on any telbook.dat: every entry is read within its record
// and cleaned, packs and parses back to itself, and every look-up agrees with
// the plain walk through the book in file order that the product family
// describes.
//
// Input: a count byte, that many numbers to look up (each a length byte and
// its bytes), then the bytes of telbook.dat.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/fuzz_machine.h"
#include "numbers/least_cost_routing.h"
#include "numbers/number_filter.h"
#include "numbers/phone_book.h"
#include "numbers/phone_book_record.h"

namespace vorlund::fuzz {
namespace {

using numbers::PhoneBook;
using numbers::PhoneBookEntry;
namespace telbook = numbers::telbook;

// Look-ups made from the book's own entries at most.
constexpr std::size_t kEntriesLookedUp = 64;

// The look-up as a walk through the book in file order: the first entry
// whose number is the number ends it; otherwise the last entry whose second
// number is the number, else the first with the longest number that begins
// it. Whole when the match is as long as the number as given.
int walk_lookup(const std::vector<PhoneBookEntry>& entries, std::string_view number,
                std::string& name) {
    name.clear();
    std::string copy(number.substr(0, PhoneBook::kMaxSearchLength));
    std::erase(copy, ' ');
    std::size_t best = 0;
    std::string best_name;
    for (const PhoneBookEntry& e : entries) {
        if (!e.number.empty() && !copy.empty()) {
            if (e.number == copy) {
                name = e.name;
                return numbers::kSearchFoundWhole;
            }
            if (e.number.size() < copy.size() && copy.starts_with(e.number) &&
                e.number.size() > best) {
                best = e.number.size();
                best_name = e.name;
            }
        }
        if (!e.second_number.empty() && e.second_number == copy) {
            best = e.second_number.size();
            best_name = e.name;
        }
    }
    if (best == 0) {
        return numbers::kSearchNotFound;
    }
    name = best_name;
    return best == number.size() ? numbers::kSearchFoundWhole : numbers::kSearchFoundByPrefix;
}

void check_entry(const PhoneBookEntry& entry) {
    check(entry.name.size() <= telbook::kFieldSize && entry.number.size() <= telbook::kFieldSize &&
              entry.second_number.size() <= telbook::kFieldSize,
          "an entry's text longer than its field");
    check(std::none_of(entry.name.begin(), entry.name.end(),
                       [](char c) {
                           const auto u = static_cast<unsigned char>(c);
                           return u < 0x20 || u == 0x7F;
                       }),
          "a name keeps a control character");
    std::string number = entry.number;
    std::string second = entry.second_number;
    check(numbers::NummernFilter(number) == entry.number &&
              numbers::NummernFilter(second) == entry.second_number,
          "an entry's number is not cleaned");

    const std::string packed = numbers::pack_phone_book_record(
        entry.name, entry.number, entry.second_number, entry.second_number.empty() ? 0xFF : 0);
    check(packed.size() == telbook::kRecordSize, "a packed record of the wrong size");
    std::array<unsigned char, telbook::kRecordSize> record{};
    std::copy(packed.begin(), packed.end(), record.begin());
    const auto parsed = numbers::parse_phone_book_record(record);
    check(entry.number.empty() ? !parsed || parsed->number.empty() : parsed && *parsed == entry,
          "an entry packed and parsed again differs");
}

void check_lookup(PhoneBook& book, std::string_view dir, std::string_view number) {
    std::string expected_name;
    const int expected = walk_lookup(book.entries(), number, expected_name);
    std::string name;
    const int found =
        book.SEARCH_withNumber(dir, number, name, numbers::SearchFlags{.provider = false});
    check(found == expected && name == expected_name, "a look-up disagrees with the plain walk");

    // The monitor's own look-up (provider prefixes stripped) and the
    // country form give a result of the three kinds and a name only with a find.
    for (const auto flags : {numbers::SearchFlags{}, numbers::SearchFlags{.country = true}}) {
        const int result = book.SEARCH_withNumber(dir, number, name, flags);
        check(result >= numbers::kSearchNotFound && result <= numbers::kSearchFoundWhole,
              "a look-up result of no known kind");
        check(result != numbers::kSearchNotFound || name.empty(), "a name without a find");
    }
}

}  // namespace
}  // namespace vorlund::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlund;
    static fuzz::FuzzMachine fm;
    return fuzz::guarded([&] {
        fm.forget_recordings();
        fuzz::ByteReader in(data, size);
        std::vector<std::string_view> wanted(in.u8() % 16);
        for (auto& number : wanted) {
            number = in.counted_text();
        }
        const std::string_view book_bytes = in.rest_text();
        const auto data_dir = fm.fresh_dir("data");
        fuzz::FuzzMachine::write(data_dir / "TELBOOK.DAT", book_bytes);
        const std::string dir = fuzz::FuzzMachine::with_separator(data_dir);

        numbers::LeastCostRouting routing(fm.machine());
        numbers::PhoneBook book(fm.machine(), routing);
        fuzz::check(book.SEARCH_Read(dir), "telbook.dat in any letter case was not read");
        fuzz::check(book.entries().size() <= book_bytes.size() / numbers::telbook::kRecordSize,
                    "more entries than records");
        fuzz::check(!book.SEARCH_Check(dir), "an unchanged book reloads");

        const auto& entries = book.entries();
        for (const numbers::PhoneBookEntry& entry : entries) {
            fuzz::check_entry(entry);
        }
        for (const std::string_view number : wanted) {
            fuzz::check_lookup(book, dir, number);
        }
        for (std::size_t i = 0; i < std::min(entries.size(), fuzz::kEntriesLookedUp); ++i) {
            const numbers::PhoneBookEntry& entry = entries[i];
            if (!entry.number.empty()) {
                std::string name;
                fuzz::check(book.SEARCH_Exact(entry.number, name), "an entry's number not found");
                const auto first = std::find_if(entries.begin(), entries.end(), [&](const auto& e) {
                    return e.number == entry.number;
                });
                fuzz::check(name == first->name, "an exact look-up not of the first such entry");
            }
            for (const std::string& number : {entry.number, entry.number + "1", entry.second_number,
                                              entry.number.substr(0, entry.number.size() / 2)}) {
                fuzz::check_lookup(book, dir, number);
            }
        }
    });
}
