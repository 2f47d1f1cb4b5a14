// The line settings on any sms.ini (or gateway.ini), smsc.ini and settings
// file: every reading stays inside its rules, agrees with itself when asked
// again after its cache ran out, and the own numbers are counted in order.
//
// Input: a flags byte (bit 0: gateway.ini instead of sms.ini), a line index
// byte, a destination number (a length byte and its bytes), smsc.ini and the
// file with [CAPI] and [common] (each 2 bytes of length, then its bytes),
// then sms.ini.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/fuzz_machine.h"
#include "numbers/line_settings.h"

namespace vorlund::fuzz {
namespace {

// Longer than any cache of the line settings keeps its value.
constexpr std::uint32_t kPastEveryCacheMs = 61'000;
// How many occurrences of an own number each reading asks for, and so the size of Readings::own.
constexpr int kOwnNumbersTried = 8;

// Every value one reading gets; the defaulted == lets run compare whole readings, own numbers
// included.
struct Readings {
    char amt_in = 0;
    char amt_out = 0;
    int intern_length = 0;
    bool call_limit = false;
    std::uint16_t voice_call_wait = 0;
    int route = 0;
    std::string service;
    char sms_digit = 0;
    std::string own[kOwnNumbersTried];

    friend bool operator==(const Readings&, const Readings&) = default;
};

class Settings {
  public:
    Settings(FuzzMachine& fm, std::string dir, std::string settings_ini, bool gateway, int line,
             std::string destination)
        : fm_(fm),
          settings_(fm.machine()),
          dir_(std::move(dir)),
          settings_ini_(std::move(settings_ini)),
          gateway_(gateway),
          line_(line),
          destination_(std::move(destination)) {}

    // Reads every setting afresh through settings_, checking the rules of each value on the way;
    // run calls it three times and compares the results.
    Readings read() {
        Readings r;
        r.amt_in = settings_.SERVICE_GetAmtIn(dir_, gateway_);
        r.amt_out = settings_.SERVICE_GetAmtOut(dir_, gateway_);
        r.intern_length = settings_.SERVICE_GetInternMaxlength(dir_, gateway_);
        // An int read from at most nine characters lies strictly between -100000000 and
        // 1000000000, as "999999999" or "-99999999" do.
        check(r.intern_length > -100'000'000 && r.intern_length < 1'000'000'000,
              "intern_len read past its nine characters");

        std::string number = destination_;
        settings_.SERVICE_InsertAmtsholung(number, dir_, gateway_);
        // char + std::string puts the digit in front: with amt_out '0' and destination "123" the
        // number must become "0123", and with no digit it must stay as given.
        check(number == (r.amt_out != '\0' ? r.amt_out + destination_ : destination_),
              "the outside-line digit inserted is not the one read");

        bool fitting = true;
        // Occurrences 0 to 7 are asked in order; each found number must be non-empty, hold no
        // blank and be at most 259 characters, and a missing one must be empty.
        for (int occurrence = 0; occurrence < kOwnNumbersTried; ++occurrence) {
            std::string& own = r.own[occurrence];
            const bool found =
                settings_.SERVICE_GetOwnMSN(own, line_, occurrence, settings_ini_, {});
            check(found != own.empty(), "an own number found empty, or none found and not empty");
            check(own.find(' ') == std::string::npos && own.size() <= 259,
                  "an own number with a blank or longer than its setting");
            // fitting holds whether the previous occurrence was found, so once one is missing no
            // later one may be found: own numbers form an unbroken run from occurrence 0.
            check(fitting || !found, "an own number found after one that was not");
            fitting = found;
        }

        r.call_limit = settings_.SERVICE_GetCallLimit(settings_ini_);
        r.voice_call_wait = settings_.SERVICE_VoiceCallWait(settings_ini_);
        // The gateway flag is passed only when gateway.ini is in use; the route must be a known
        // kind, and the outside-line digit it hands back must equal SERVICE_GetAmtOut's.
        r.route = settings_.SERVICE_GetSMSService(gateway_ ? numbers::kSmsGatewayFlag : 0,
                                                  destination_, r.service, r.sms_digit, dir_);
        check(r.route >= numbers::kSmsRouteNone && r.route <= numbers::kSmsRouteOther,
              "a text-message route of no known kind");
        check(r.sms_digit == r.amt_out, "the text-message outside-line digit differs");
        check(r.service.size() <= 259, "a service name longer than its setting");
        return r;
    }

    void run() {
        const Readings first = read();
        // The second reading follows the first at once, inside any cache; then the tick count
        // moves 61000 ms on, past every cache, and a third reading of the unchanged files must
        // still equal the first.
        check(read() == first, "the settings read differently from their cache");
        fm_.clock.set_tick_count(fm_.clock.tick_count() + kPastEveryCacheMs);
        check(read() == first, "unchanged files read differently after the cache ran out");
    }

  private:
    FuzzMachine& fm_;
    numbers::LineSettings settings_;
    std::string dir_;
    std::string settings_ini_;
    bool gateway_;
    int line_;
    std::string destination_;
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
        // Any byte value, 0 to 255, is taken as the line index.
        const int line = in.u8();
        const std::string destination(in.counted_text());
        const std::string_view services = fuzz::ByteReader::text(in.bytes(in.u16()));
        const std::string_view own_settings = fuzz::ByteReader::text(in.bytes(in.u16()));
        const std::string_view sms = in.rest_text();

        const bool gateway = flags & 0x01;
        const auto data_dir = fm.fresh_dir("data");
        // Bit 0 only picks the file name the sms text is written under; gateway_ carries the same
        // choice into every call.
        fuzz::FuzzMachine::write(data_dir / (gateway ? "GATEWAY.INI" : "sms.ini"), sms);
        fuzz::FuzzMachine::write(data_dir / "smsc.ini", services);
        fuzz::FuzzMachine::write(data_dir / "brennick.ini", own_settings);
        // The tick count starts at 0xFFFF0000, 65536 ms below 2^32, so the later step of 61000 ms
        // takes it to 4536 ms short of 2^32.
        fm.clock.set_tick_count(0xFFFF0000U);

        fuzz::Settings settings(fm, fuzz::FuzzMachine::with_separator(data_dir),
                                (data_dir / "brennick.ini").string(), gateway, line, destination);
        settings.run();
    });
}
