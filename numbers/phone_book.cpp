/*
 * Loads the fixed-size records of telbook.dat into memory and answers number look-ups against
 * them. SEARCH_Read parses every whole record, then build_index fills two hash maps of string
 * views into entries_ and notes the longest number, which find uses for the whole, second-number
 * and prefix cases. SEARCH_Check compares the file's current stamp with the one stored at the last
 * read and reloads only on a difference. SEARCH_withNumber cleans a copy of the number before
 * calling find. The maps must be rebuilt whenever entries_ changes, since they point into its
 * strings.
 */
#include "numbers/phone_book.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <optional>

#include "lib/file.h"
#include "lib/lib_registry.h"
#include "lib/time_format.h"
#include "numbers/number_filter.h"
#include "platform/file_lookup.h"

namespace vorlund::numbers {

namespace {

constexpr std::string_view kFileName = "telbook.dat";
constexpr unsigned long kCountryCodeSize = 10;  // buffer size, terminator included

std::optional<std::string> existing_book(std::string_view data_directory) {
    const auto found = platform::find_file_nocase(data_file_path(data_directory, kFileName));
    if (!found) {
        return std::nullopt;
    }
    return found->string();
}

PhoneBookStamp stamp_of(const struct stat& status) {
    PhoneBookStamp stamp;
    // Nanoseconds since the epoch, e.g. 5 s and 7 ns give 5'000'000'007; this tells apart two
    // writes within one FAT two-second step.
    stamp.modified_ns =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    std::tm local{};
    const std::time_t seconds = status.st_mtim.tv_sec;
    // When the local time cannot be worked out, date and time stay 0 and only modified_ns tells
    // stamps apart.
    if (localtime_r(&seconds, &local) != nullptr) {
        const lib::TimeDate date{local.tm_year + 1900, static_cast<std::uint8_t>(local.tm_mday),
                                 static_cast<std::uint8_t>(local.tm_mon + 1)};
        const lib::TimeOfDay time{static_cast<std::uint8_t>(local.tm_min),
                                  static_cast<std::uint8_t>(local.tm_hour), 0,
                                  static_cast<std::uint8_t>(local.tm_sec)};
        const lib::FatDateTime fat = lib::TIME_struct2ffblk(date, time);
        stamp.date = fat.date;
        stamp.time = fat.time;
    }
    return stamp;
}

std::optional<PhoneBookStamp> stamp_of_file(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return stamp_of(status);
}

}  // namespace

PhoneBook::PhoneBook(const platform::Machine& machine, LeastCostRouting& routing)
    : machine_(machine), routing_(routing) {
    // Room for a 51-character number plus the "00" that to_country_form may insert before it cuts
    // back, so look-ups need no reallocation.
    search_copy_.reserve(kMaxSearchLength + 2);
}

bool PhoneBook::SEARCH_Read(std::string_view data_directory) {
    const auto path = existing_book(data_directory);
    lib::FileStream file = path ? lib::FILE_fopen(*path, "rb", false) : lib::FileStream{};
    if (!file) {
        stamp_ = {};
        return false;
    }

    // The old entries are dropped only once the file is open, so a failed open leaves the book
    // usable.
    SEARCH_Free();
    std::array<unsigned char, telbook::kRecordSize> record{};
    // A shorter remainder at the end is no record.
    while (std::fread(record.data(), 1, record.size(), file.get()) == record.size()) {
        // Records without a number are skipped, so entry indices are positions among kept records,
        // not in the file.
        if (auto entry = parse_phone_book_record(record)) {
            entries_.push_back(std::move(*entry));
        }
    }
    // The index holds views into the strings of entries_, so it is built only after the last
    // push_back, which could otherwise reallocate under it.
    build_index();

    struct stat status {};
    // A failed fstat leaves the stamp 0, so the next SEARCH_Check reloads.
    stamp_ = ::fstat(fileno(file.get()), &status) == 0 ? stamp_of(status) : PhoneBookStamp{};
    lib::FILE_fclose(file);
    return true;
}

bool PhoneBook::SEARCH_Check(std::string_view data_directory) {
    const auto path = existing_book(data_directory);
    if (!path) {
        return false;
    }
    const auto current = stamp_of_file(*path);
    // A failed stat counts as no change, like an equal stamp, so a steady file is never reread.
    if (!current || *current == stamp_) {
        return false;
    }
    return SEARCH_Read(data_directory);
}

void PhoneBook::SEARCH_Free() {
    first_by_number_.clear();
    last_by_second_number_.clear();
    entries_.clear();
    longest_number_ = 0;
}

void PhoneBook::build_index() {
    first_by_number_.clear();
    last_by_second_number_.clear();
    first_by_number_.reserve(entries_.size());
    longest_number_ = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const PhoneBookEntry& entry = entries_[i];
        if (!entry.number.empty()) {
            // try_emplace keeps the first index for a repeated number, as the file-order walk,
            // where the first whole match wins, would.
            first_by_number_.try_emplace(entry.number, i);
            longest_number_ = std::max(longest_number_, entry.number.size());
        }
        if (!entry.second_number.empty()) {
            // insert_or_assign overwrites, so the last entry with a given second number remains.
            last_by_second_number_.insert_or_assign(entry.second_number, i);
        }
    }
}

// The result the walk through the book in file order gives: the first whole
// match ends the walk; otherwise a second number equal to the number outranks
// every prefix (it is as long as the number, a prefix is shorter), and the last
// such entry is the one that stays; otherwise the first entry with the longest
// proper prefix wins.
PhoneBook::Match PhoneBook::find(std::string_view number) const {
    if (number.empty()) {
        return {};
    }
    if (const auto whole = first_by_number_.find(number); whole != first_by_number_.end()) {
        return {&entries_[whole->second], number.size(), true};
    }
    if (const auto second = last_by_second_number_.find(number);
        second != last_by_second_number_.end()) {
        return {&entries_[second->second], number.size(), false};
    }
    // Lengths run from the longest possible down: at most one shorter than the number and never
    // longer than any book number. For "0301234" with a longest book number of 4, lengths 4, 3, 2
    // and 1 are probed.
    for (std::size_t length = std::min(number.size() - 1, longest_number_); length > 0; --length) {
        const auto prefix = first_by_number_.find(number.substr(0, length));
        if (prefix != first_by_number_.end()) {
            return {&entries_[prefix->second], length, false};
        }
    }
    return {};
}

bool PhoneBook::SEARCH_Exact(std::string_view number, std::string& name) const {
    name.clear();
    const Match match = find(number);
    // A second-number or prefix match does not count here, and the number is used as given,
    // without cleaning.
    if (!match.whole) {
        return false;
    }
    name = match.entry->name;
    return true;
}

void PhoneBook::to_country_form(std::string& number) const {
    if (!number.empty() && number.front() == '+') {
        number.erase(0, 1);
    }
    std::string code;
    // The code comes from the machine's registry, with "49" when none is set.
    lib::LIB_GetRegistryString(machine_, "Brennick", "CountryCode", "49", code, kCountryCodeSize,
                               true);
    // With code 49, "4930123" becomes "030123" and "4412345" becomes "004412345".
    if (!code.empty() && number.starts_with(code)) {
        number.replace(0, code.size(), "0");
    } else {
        number.insert(0, "00");
    }
    // Inserting "00" can push the number two past the limit, hence the cut.
    number.resize(std::min(number.size(), kMaxSearchLength));
}

int PhoneBook::SEARCH_withNumber(std::string_view data_directory, std::string_view number,
                                 std::string& name, SearchFlags flags) {
    name.clear();
    if (entries_.empty()) {
        return kSearchNotFound;
    }

    // The cut comes before blanks are removed, so blanks count against the 51 characters.
    search_copy_.assign(number.substr(0, kMaxSearchLength));
    std::erase(search_copy_, ' ');
    if (flags.provider) {
        routing_.LCR_StripProvider(search_copy_, data_directory);
    }
    if (flags.country) {
        to_country_form(search_copy_);
    }

    const Match match = find(search_copy_);
    if (match.whole) {
        name = match.entry->name;
        return kSearchFoundWhole;
    }
    // With flags.prefix off, second-number and prefix matches are both dropped.
    if (match.entry == nullptr || !flags.prefix) {
        return kSearchNotFound;
    }
    name = match.entry->name;
    // match.length counts characters of the cleaned copy, number.size() those passed in: "030
    // 1234" (8) cleaned to "0301234" gives a 7-character second-number match, hence
    // kSearchFoundByPrefix.
    return match.length == number.size() ? kSearchFoundWhole : kSearchFoundByPrefix;
}

}  // namespace vorlund::numbers
