// The least-cost-routing tables on any LCR.INI and feiertag.ini: every
// operation of the routing on numbers from the input, at a time from the
// input, keeping what each promises about the number it changes, the names
// and tables it gives and the weekend conversion it writes.
//
// Input: a flags byte (bit 0: routing switched on, bit 1: outside-line
// prefix in use, bit 2: a fixed provider), 4 bytes of seconds for the clock,
// a count byte and that many numbers (each a length byte and its bytes),
// feiertag.ini (2 bytes of length, then its bytes), then LCR.INI.

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/fuzz_machine.h"
#include "numbers/lcr_files.h"
#include "numbers/least_cost_routing.h"

namespace vorlund::fuzz {
namespace {

using numbers::LeastCostRouting;

// Clock readings from 2020 on, over some 136 years.
constexpr std::int64_t kFirstSeconds = 1577836800;

struct RecordingList final : numbers::ProviderList {
    void clear() override { names.clear(); }
    void add(std::string_view name) override { names.emplace_back(name); }
    void select(int index) override { selected = index; }
    std::vector<std::string> names;
    int selected = -1;
};

// What atoi makes of a text, held at the limits of int: the digits counted
// by from_chars this time.
int atoi_held(std::string_view text) {
    // Leading blanks and tabs are skipped first; on an all-blank text find_first_not_of gives
    // npos, and min clamps it to the size so remove_prefix empties the view rather than going past
    // its end.
    const std::size_t start = std::min(text.find_first_not_of(" \t"), text.size());
    text.remove_prefix(start);
    bool negative = false;
    // One sign is taken, as atoi takes it; a second sign, as in "+-5", leaves no digits and the
    // result is 0.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Only the unbroken run of decimal digits counts, so "12ab" reads as 12, while "", "-" or "x7"
    // read as 0.
    const std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
    if (digits == 0) {
        return 0;
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + digits, value);
    (void)end;
    // Digits beyond what long long holds make from_chars report out of range, and anything above
    // INT_MAX is held as well: "99999999999" gives INT_MAX and "-99999999999" gives INT_MIN.
    if (error == std::errc::result_out_of_range || value > INT_MAX) {
        return negative ? INT_MIN : INT_MAX;
    }
    // Within range the sign is applied after the conversion, so " -42x" gives -42.
    return static_cast<int>(negative ? -value : value);
}

// Runs on every number from the input and on the first 64 bytes of LCR.INI: leading_decimal must
// equal the held atoi exactly, and a time interval, whenever one is parsed at all, must keep both
// its ends within 0 to 9999.
void check_file_helpers(std::string_view text) {
    check(numbers::leading_decimal(text) == atoi_held(text), "leading_decimal is no held atoi");
    if (const auto interval = numbers::parse_time_interval(text)) {
        check(interval->start >= 0 && interval->start <= 9999 && interval->end >= 0 &&
                  interval->end <= 9999,
              "a time interval beyond HHMM");
    }
}

class Routing {
  public:
    Routing(FuzzMachine& fm, std::string dir, std::string switch_ini, bool use_prefix,
            std::string fixed)
        : routing_(fm.machine()),
          dir_(std::move(dir)),
          switch_ini_(std::move(switch_ini)),
          use_prefix_(use_prefix),
          fixed_(std::move(fixed)) {}

    void number(const std::string& number) {
        // Test and strip must agree: stripping may only cut a front part off, and it may change
        // the number only when the test reported a provider.
        const bool detected = routing_.LCR_TestProvider(number, dir_);
        std::string stripped = number;
        routing_.LCR_StripProvider(stripped, dir_);
        check(number.ends_with(stripped), "stripping a provider left no end of the number");
        check(detected || stripped == number, "a provider stripped that the test did not see");

        std::string table;
        // The return value and the name must agree, true exactly when the name is non-empty, and
        // the name is never longer than kMaxNameChars.
        const bool have_table = routing_.LCR_GetAktTabelle(table, dir_);
        check(have_table == !table.empty() && table.size() <= LeastCostRouting::kMaxNameChars,
              "a provider table name out of its rules");
        std::string provider;
        // The search result must be -1, 0 or 1, and only 1 may come with a provider number, which
        // stays within kMaxProviderChars.
        const int found = routing_.LCR_GetProvidernummerByCallnummer(
            provider, number, table, dir_, use_prefix_, kPrefix, switch_ini_);
        check(found >= -1 && found <= 1, "a provider search result of no known kind");
        check(found == 1 || provider.empty(), "a provider without a find");
        check(provider.size() <= LeastCostRouting::kMaxProviderChars, "a provider number too long");

        // Insertion works on a copy; whatever it puts in must go in front, so the result still
        // ends with the number, or, when the prefix is in use and the number starts with "0", with
        // what follows it, and keeps "0" at its front. Example: with the prefix on, "0301" must
        // give a text beginning with "0" and ending with "301".
        std::string inserted = number;
        routing_.LCR_InsertProvidernummer(inserted, dir_, fixed_, use_prefix_, kPrefix,
                                          switch_ini_);
        const bool behind_prefix = use_prefix_ && number.starts_with(kPrefix);
        const std::string_view rest =
            behind_prefix ? std::string_view(number).substr(kPrefix.size()) : number;
        check(inserted.ends_with(rest) && (!behind_prefix || inserted.starts_with(kPrefix)),
              "a provider inserted elsewhere than in front of the number");

        // Every number, whether a provider is known for it or not, must get a name that is
        // non-empty and within kMaxNameChars.
        const std::string name = routing_.LCR_GetProvidernameByProvidernummer(number, dir_);
        check(!name.empty() && name.size() <= LeastCostRouting::kMaxNameChars,
              "a provider name out of its rules");
        check_file_helpers(number);
    }

    // The list is filled with its bool argument set to true; it must end with kStandardName and
    // have index 0 selected, and selected starting at -1 makes a list that never selects anything
    // fail.
    void provider_names() {
        RecordingList list;
        routing_.LCR_FillProviderCombobox(list, dir_, true);
        check(!list.names.empty() && list.names.back() == LeastCostRouting::kStandardName &&
                  list.selected == 0,
              "the provider list does not end in <Standard> with the first selected");
        // The bound i + 1 < size leaves out the last entry, the standard name, which needs no
        // provider number; each earlier name must be short enough and map back to a number.
        for (std::size_t i = 0; i + 1 < list.names.size(); ++i) {
            check(list.names[i].size() <= LeastCostRouting::kMaxNameChars,
                  "a listed provider name too long");
            check(!routing_.LCR_GetProvidernummerByProvidername(list.names[i], dir_).empty(),
                  "a listed provider name has no provider number");
        }
    }

    // The weekend conversion: afterwards no [Wochenende], and each of its
    // keys in [Samstag] and [Sonntag].
    void weekend() {
        constexpr std::string_view kWeekend = "Wochenende";
        // LCR.INI is loaded before the conversion so the keys of [Wochenende] can be followed into
        // the days afterwards.
        const auto before = numbers::LcrIni::load(dir_, "LCR.INI");
        const auto keys = before.keys(kWeekend);
        // When the conversion reports false nothing is checked, not even that the section is gone.
        if (!routing_.LCR_ConvertTable(dir_)) {
            return;
        }
        const auto after = numbers::LcrIni::load(dir_, "LCR.INI");
        check(!after.has_section(kWeekend), "[Wochenende] left after its conversion");
        // Without a weekend section before, there are no keys to follow; the only rule left is
        // that none appears.
        if (!before.has_section(kWeekend)) {
            return;
        }
        for (const std::string& key : keys) {
            // Keys listed without a value are skipped; only a key holding a value must turn up in
            // both [Samstag] and [Sonntag].
            if (!before.value(kWeekend, key)) {
                continue;
            }
            check(after.value("Samstag", key) && after.value("Sonntag", key),
                  "a weekend key missing from Saturday or Sunday after the conversion");
        }
    }

  private:
    // The outside-line prefix given to every search and insertion; it only takes effect when
    // use_prefix_ is set.
    static constexpr std::string_view kPrefix = "0";

    LeastCostRouting routing_;
    std::string dir_;
    std::string switch_ini_;
    bool use_prefix_;
    std::string fixed_;
};

}  // namespace
}  // namespace vorlund::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlund;
    static fuzz::FuzzMachine fm;
    return fuzz::guarded([&] {
        fm.forget_recordings();
        fuzz::ByteReader in(data, size);
        const std::uint8_t flags = in.u8();
        // The four bytes are added to kFirstSeconds, so the clock can land anywhere from that
        // reading up to some 136 years later.
        fm.clock.set(platform::local_time_from_seconds(fuzz::kFirstSeconds + in.u32()));
        // The count byte is taken modulo 16, so an input routes at most 15 numbers.
        std::vector<std::string> numbers(in.u8() % 16);
        for (auto& number : numbers) {
            number = std::string(in.counted_text());
        }
        // feiertag.ini is counted so that LCR.INI can take every byte that remains.
        const std::string_view holidays = fuzz::ByteReader::text(in.bytes(in.u16()));
        const std::string_view lcr_ini = in.rest_text();

        const auto data_dir = fm.fresh_dir("data");
        fuzz::FuzzMachine::write(data_dir / "lcr.ini", lcr_ini);
        fuzz::FuzzMachine::write(data_dir / "FEIERTAG.INI", holidays);
        // Bit 0 decides only the LCR value written to switch.ini.
        fuzz::FuzzMachine::write(data_dir / "switch.ini", (flags & 0x01) ? "[Common]\r\nLCR=1\r\n"
                                                                         : "[Common]\r\nLCR=0\r\n");
        // substr keeps the whole of LCR.INI when it is shorter than 64 bytes.
        fuzz::check_file_helpers(lcr_ini.substr(0, 64));

        fuzz::Routing routing(fm, fuzz::FuzzMachine::with_separator(data_dir),
                              (data_dir / "switch.ini").string(), flags & 0x02,
                              (flags & 0x04) ? "01013" : "");
        // The names and the weekend conversion run before the numbers, so the numbers are routed
        // on LCR.INI as the conversion left it.
        routing.provider_names();
        routing.weekend();
        for (const std::string& number : numbers) {
            routing.number(number);
        }
    });
}
