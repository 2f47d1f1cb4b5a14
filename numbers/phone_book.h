#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "numbers/least_cost_routing.h"
#include "numbers/phone_book_record.h"
#include "platform/machine.h"

namespace vorlund::numbers {

// What a look-up found.
enum SearchResult : int {
    kSearchNotFound = 0,
    kSearchFoundByPrefix = 1,
    kSearchFoundWhole = 2,
};

// How a number is looked up. The monitor always uses the defaults.
struct SearchFlags {
    // Accept the name of the longest book number that begins the number.
    bool prefix = true;
    // Turn an international number of the own country into national form
    // (country code from the machine's registry) and other numbers into "00" form.
    bool country = false;
    // Remove a call-by-call provider prefix first.
    bool provider = true;
};

// The stamp of telbook.dat as last read: its directory entry's FAT date and
// time words, and its exact modification time, so that a rewrite within the
// two seconds a FAT time cannot tell apart still reloads. All 0 when the file
// could not be read.
struct PhoneBookStamp {
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    std::int64_t modified_ns = 0;

    friend bool operator==(const PhoneBookStamp&, const PhoneBookStamp&) = default;
};

// The product family's phone book (telbook.dat in a data directory): the
// entries in file order, indexed at load so that a look-up costs a handful of
// hash probes whatever the size of the book.
class PhoneBook {
  public:
    // Numbers searched for are cut to this many characters.
    static constexpr std::size_t kMaxSearchLength = 51;

    PhoneBook(const platform::Machine& machine, LeastCostRouting& routing);
    PhoneBook(const PhoneBook&) = delete;
    PhoneBook& operator=(const PhoneBook&) = delete;

    // Reads telbook.dat (found without regard to case) from the directory.
    // When the file opens, it replaces the book; when it does not, the book
    // stays as it was and the stamp becomes 0, so the next check reloads as
    // soon as the file is there. True when the file was read.
    bool SEARCH_Read(std::string_view data_directory);

    // Reloads when the file exists and its stamp differs from the one last
    // read; a missing file keeps the book. True when it reloaded.
    bool SEARCH_Check(std::string_view data_directory);

    // Empties the book (the stamp stays).
    void SEARCH_Free();

    // Looks a number up: blanks removed, a provider prefix stripped, then the
    // first entry whose number equals it (kSearchFoundWhole), else the entry
    // whose second number equals it (the last of several), else the first
    // entry with the longest number that begins it; such a match counts as
    // whole only when its length equals that of the number as given. `name`
    // receives the name found or the empty text.
    int SEARCH_withNumber(std::string_view data_directory, std::string_view number,
                          std::string& name, SearchFlags flags = {});

    // True when an entry's number equals the number exactly; `name` receives
    // the first such entry's name (else the empty text).
    bool SEARCH_Exact(std::string_view number, std::string& name) const;

    const std::vector<PhoneBookEntry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    const PhoneBookStamp& stamp() const { return stamp_; }

  private:
    // The best entry for a cleaned number: whole is set for a whole match.
    struct Match {
        const PhoneBookEntry* entry = nullptr;
        std::size_t length = 0;
        bool whole = false;
    };
    Match find(std::string_view number) const;
    void build_index();
    void to_country_form(std::string& number) const;

    const platform::Machine& machine_;
    LeastCostRouting& routing_;
    std::vector<PhoneBookEntry> entries_;
    // Views into entries_ (built once the entries are final): the first entry
    // for each number and the last entry for each second number.
    std::unordered_map<std::string_view, std::size_t> first_by_number_;
    std::unordered_map<std::string_view, std::size_t> last_by_second_number_;
    std::size_t longest_number_ = 0;
    PhoneBookStamp stamp_;
    // The cleaned copy of the number being looked up, kept to spare an
    // allocation per look-up.
    std::string search_copy_;
};

}  // namespace vorlund::numbers
