/*
 * Caches settings read from the product family's INI files so they can be asked for often. Each
 * public method builds its file path and passes its own CacheStamp to still_valid. When that
 * reports a miss, the method reads through machine_.profiles, stores the result in its member and
 * returns the member. SERVICE_GetSMSService caches the [Dienste] keys of smsc.ini as digit
 * prefixes and picks the longest prefix of the destination. The first letter of the chosen service
 * gives the route. SERVICE_InsertAmtsholung and SERVICE_GetSMSService both go through
 * SERVICE_GetAmtOut, so they share its cached digits.
 */
#include "numbers/line_settings.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "lib/lib_registry.h"
#include "numbers/number_filter.h"

namespace vorlund::numbers {

namespace {

// The longest values the settings keep; longer ones are cut.
constexpr std::size_t kShortValueLength = 9;
constexpr std::size_t kSmsDefaultLength = 19;
constexpr std::size_t kLongValueLength = 259;
// Byte budget for the service key list: each key counts its characters plus one terminator, as
// tallied in SERVICE_GetSMSService.
constexpr std::size_t kServiceKeyListLength = 1998;

// How long a member trusts what it read, in milliseconds.
constexpr std::uint32_t kOutsideLineLifetime = 30'000;
constexpr std::uint32_t kOwnMsnLifetime = 30'000;
// Also used for voicecallwait, which has its own stamp.
constexpr std::uint32_t kCallLimitLifetime = 60'000;
constexpr std::uint32_t kSmsLifetime = 1'000;

constexpr int kDefaultVoiceCallWait = 40;

constexpr std::string_view kTelefon = "Telefon";

// Keeps at most `length` characters; a shorter text comes back unchanged.
std::string cut(std::string text, std::size_t length) {
    text.resize(std::min(text.size(), length));
    return text;
}

std::string settings_file(std::string_view directory, bool gateway) {
    return data_file_path(directory, gateway ? "gateway.ini" : "sms.ini");
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The leading decimal number of a text (an optional sign first), 0 when there
// is none. The text is short enough that no int overflows.
int leading_int(std::string_view text) {
    // Stops at the first non-digit and skips no blanks: "-12ab" gives -12, " 5" and "+" give 0.
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    int value = 0;
    for (; at < text.size() && is_digit(text[at]); ++at) {
        value = value * 10 + (text[at] - '0');
    }
    return negative ? -value : value;
}

// A number in international form without the leading "00": "+49 171" and
// "0049171" and (country code 49) "0171" all become "49171".
std::string international_form(std::string_view number, std::string_view country_code) {
    // A '+' turns into "00" only before any digit; a later '+' is dropped like any other
    // non-digit. "(030) 123" with country code 49 gives "030123" and then "4930123". A text
    // without digits gives "".
    std::string digits;
    for (const char c : number) {
        if (c == '+' && digits.empty()) {
            digits += "00";
        } else if (is_digit(c)) {
            digits += c;
        }
    }
    if (digits.starts_with("00")) {
        digits.erase(0, 2);
    } else if (digits.starts_with('0')) {
        digits.replace(0, 1, country_code);
    }
    return digits;
}

// Only the first character counts, in either case: "gsm" and "Gsm" both give kSmsRouteGsm; an
// empty or unknown service gives kSmsRouteNone.
int route_of(std::string_view service) {
    if (service.empty()) {
        return kSmsRouteNone;
    }
    switch (std::toupper(static_cast<unsigned char>(service.front()))) {
        case 'T':
            return kSmsRouteT;
        case 'U':
            return kSmsRouteU;
        case 'G':
            return kSmsRouteGsm;
        case 'H':
            return kSmsRouteHttp;
        case 'O':
            return kSmsRouteOther;
        default:
            return kSmsRouteNone;
    }
}

}  // namespace

LineSettings::LineSettings(const platform::Machine& machine) : machine_(machine) {}

// A hit needs an earlier read of the same source within the lifetime. With a 30000 ms lifetime, a
// read at tick 100 and a check at tick 30100, kAtLeast reads again and kMoreThan keeps the value.
// Across the wrap, a read at 0xFFFFFF00 and a check at 0x100 give 512 ms elapsed.
bool LineSettings::still_valid(CacheStamp& stamp, std::string_view source,
                               std::uint32_t lifetime_ms, Expiry expiry) const {
    const std::uint32_t now = machine_.clock.tick_count();
    if (stamp.read_tick && stamp.source == source) {
        // Unsigned difference: right across the tick count's wrap too.
        const std::uint32_t elapsed = now - *stamp.read_tick;
        const bool over =
            expiry == Expiry::kAtLeast ? elapsed >= lifetime_ms : elapsed > lifetime_ms;
        if (!over) {
            return true;
        }
    }
    // On a miss the stamp is renewed before the caller reads, so whatever that read yields, even
    // an empty value, is kept for the whole lifetime. A stamp without read_tick always misses, so
    // the first call always reads.
    stamp.read_tick = now;
    stamp.source.assign(source);
    return false;
}

char LineSettings::outside_line_digit(std::string_view directory, bool gateway,
                                      std::string_view key, CacheStamp& stamp, std::string& value) {
    const std::string file = settings_file(directory, gateway);
    if (!still_valid(stamp, file, kOutsideLineLifetime, Expiry::kAtLeast)) {
        // "Amt" is read first only to serve as the default when the specific key is absent.
        const std::string common =
            cut(machine_.profiles.get_string(file, kTelefon, "Amt", ""), kShortValueLength);
        value = cut(machine_.profiles.get_string(file, kTelefon, key, common), kShortValueLength);
    }
    // Only the first character is returned; '\0' tells callers there is no outside-line digit.
    return value.empty() ? '\0' : value.front();
}

char LineSettings::SERVICE_GetAmtIn(std::string_view directory, bool gateway) {
    return outside_line_digit(directory, gateway, "Amt_in", amt_in_stamp_, amt_in_);
}

char LineSettings::SERVICE_GetAmtOut(std::string_view directory, bool gateway) {
    return outside_line_digit(directory, gateway, "Amt_out", amt_out_stamp_, amt_out_);
}

int LineSettings::SERVICE_GetInternMaxlength(std::string_view directory, bool gateway) {
    const std::string file = settings_file(directory, gateway);
    if (!still_valid(intern_stamp_, file, kOutsideLineLifetime, Expiry::kAtLeast)) {
        // A missing key falls back to "0"; "12x" gives 12 and a non-numeric value gives 0.
        intern_maxlength_ = leading_int(cut(
            machine_.profiles.get_string(file, kTelefon, "intern_len", "0"), kShortValueLength));
    }
    return intern_maxlength_;
}

bool LineSettings::SERVICE_InsertAmtsholung(std::string& number, std::string_view directory,
                                            bool gateway) {
    // With Amt_out "0", the number "0301234" becomes "00301234"; without a digit it stays as it
    // is.
    const char digit = SERVICE_GetAmtOut(directory, gateway);
    if (digit != '\0') {
        number.insert(number.begin(), digit);
    }
    return true;
}

bool LineSettings::SERVICE_GetOwnMSN(std::string& number, int line_index, int occurrence,
                                     std::string_view ini_file, std::string_view directory) {
    number.clear();
    const std::string file =
        directory.empty() ? std::string(ini_file) : data_file_path(directory, ini_file);
    if (!still_valid(own_msn_stamp_, file, kOwnMsnLifetime, Expiry::kMoreThan)) {
        own_msn_ =
            cut(machine_.profiles.get_string(file, "CAPI", "EigeneMSN", ""), kLongValueLength);
    }

    const std::string line_mark = std::to_string(line_index) + ":";
    int fitting = 0;
    std::string_view rest = own_msn_;
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(start);
        // find returns npos for the last entry; the min turns that into the end of the rest.
        const std::size_t end = std::min(rest.find(' '), rest.size());
        std::string_view entry = rest.substr(0, end);
        rest.remove_prefix(end);

        const std::size_t colon = entry.find(':');
        if (colon != std::string_view::npos) {
            if (!entry.starts_with(line_mark)) {
                continue;
            }
            entry.remove_prefix(line_mark.size());
        }
        // An entry such as "2:" is empty after its mark and is not counted.
        if (entry.empty()) {
            continue;
        }
        // The count is compared before it is incremented, so occurrence 0 takes the first fitting
        // entry; a negative occurrence never matches.
        if (fitting++ == occurrence) {
            number.assign(entry);
            return true;
        }
    }
    return false;
}

bool LineSettings::SERVICE_GetCallLimit(std::string_view ini_file) {
    if (!still_valid(call_limit_stamp_, ini_file, kCallLimitLifetime, Expiry::kAtLeast)) {
        const std::string value = cut(
            machine_.profiles.get_string(ini_file, "Capi", "CallLimit", "0"), kShortValueLength);
        // Any value not starting with '0', including "1", "no" or an empty value, counts as on.
        call_limit_ = !value.starts_with('0');
    }
    return call_limit_;
}

std::uint16_t LineSettings::SERVICE_VoiceCallWait(std::string_view ini_file) {
    if (!still_valid(voice_call_wait_stamp_, ini_file, kCallLimitLifetime, Expiry::kAtLeast)) {
        const int value =
            machine_.profiles.get_int(ini_file, "common", "voicecallwait", kDefaultVoiceCallWait);
        // A negative or oversized value is held at the nearest end rather than
        // wrapped into some other waiting time.
        voice_call_wait_ = static_cast<std::uint16_t>(
            std::clamp(value, 0, static_cast<int>(std::numeric_limits<std::uint16_t>::max())));
    }
    return voice_call_wait_;
}

int LineSettings::SERVICE_GetSMSService(unsigned flags, std::string_view destination,
                                        std::string& service_name, char& outside_line_digit,
                                        std::string_view directory) {
    const bool gateway = (flags & kSmsGatewayFlag) != 0;
    outside_line_digit = SERVICE_GetAmtOut(directory, gateway);
    service_name.clear();

    const std::string file = settings_file(directory, gateway);
    const std::string services_file = data_file_path(directory, "smsc.ini");
    // Both paths are joined into one stamp source, so a change of either file name forces a new
    // read.
    if (!still_valid(sms_stamp_, file + '\n' + services_file, kSmsLifetime, Expiry::kMoreThan)) {
        const auto& profiles = machine_.profiles;
        // The settings are reset before they are refilled, so no service from an earlier file
        // survives.
        sms_ = {};
        sms_.country_code = lib::LIB_GetCountryCode(machine_);
        sms_.default_service =
            cut(profiles.get_string(file, kTelefon, "SMSDefault", ""), kSmsDefaultLength);
        sms_.gsm_port = cut(profiles.get_string(file, "GSM", "Port", ""), kLongValueLength);
        sms_.http_user = cut(profiles.get_string(file, "HTTP", "USER", ""), kLongValueLength);
        // The key list is read into a buffer of limited size: keys beyond it are
        // not seen.
        std::size_t list_length = 0;
        // Keys are counted in file order. With 9-character keys, 199 fit (1990 bytes) and the
        // 200th (2000 bytes) stops the loop.
        for (const std::string& key : profiles.key_names(services_file, "Dienste")) {
            list_length += key.size() + 1;
            if (list_length > kServiceKeyListLength) {
                break;
            }
            std::string prefix = international_form(key, sms_.country_code);
            // A key without digits would become an empty prefix, and an empty prefix begins every
            // number, so it is skipped.
            if (prefix.empty()) {
                continue;
            }
            sms_.services.emplace_back(
                std::move(prefix),
                cut(profiles.get_string(services_file, "Dienste", key, ""), kLongValueLength));
        }
    }

    // The destination is converted with the same country code as the keys, so "0171…" and
    // "+49171…" match the same prefix.
    const std::string number = international_form(destination, sms_.country_code);
    const std::pair<std::string, std::string>* best = nullptr;
    // The longest prefix wins: with "49" and "49171", the number "49171555" picks "49171".
    // Prefixes of equal length keep the earlier one, because the test is strictly greater.
    for (const auto& service : sms_.services) {
        if (number.starts_with(service.first) &&
            (best == nullptr || service.first.size() > best->first.size())) {
            best = &service;
        }
    }
    service_name = best != nullptr ? best->second : sms_.default_service;

    const int route = route_of(service_name);
    // The service name is still passed out even when the route is refused for a missing port or
    // user.
    if ((route == kSmsRouteGsm && sms_.gsm_port.empty()) ||
        (route == kSmsRouteHttp && sms_.http_user.empty())) {
        return kSmsRouteNone;
    }
    return route;
}

}  // namespace vorlund::numbers
