#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace vorlund::numbers {

// Route codes of SERVICE_GetSMSService.
enum SmsRoute : int {
    kSmsRouteNone = 0,
    kSmsRouteT = 1,
    kSmsRouteU = 2,
    kSmsRouteGsm = 3,
    kSmsRouteHttp = 4,
    kSmsRouteOther = 5,
};

// Flag bits of SERVICE_GetSMSService.
inline constexpr unsigned kSmsGatewayFlag = 0x01;  // read gateway.ini, not sms.ini

// The telephone-line settings the product family keeps in its INI files in
// the data directory (sms.ini or gateway.ini, smsc.ini): outside-line digits,
// the length of internal numbers, own numbers, text-message routes. Each
// member keeps what it read for a while (driven by the clock's tick count),
// so it can be asked for every frame; it reads again once that time is over,
// or at once when asked about another file.
class LineSettings {
  public:
    explicit LineSettings(const platform::Machine& machine);

    // The first character of the outside-line digits for incoming calls
    // ("Amt_in", falling back to "Amt"), 0 when there are none.
    char SERVICE_GetAmtIn(std::string_view directory, bool gateway);
    // The same for outgoing calls ("Amt_out", falling back to "Amt").
    char SERVICE_GetAmtOut(std::string_view directory, bool gateway);
    // "intern_len" as a decimal number; 0 when it holds none.
    int SERVICE_GetInternMaxlength(std::string_view directory, bool gateway);
    // Puts the outgoing outside-line digit in front of the number (nothing
    // when there is none). Always true.
    bool SERVICE_InsertAmtsholung(std::string& number, std::string_view directory, bool gateway);
    // The own number for line `line_index` from "EigeneMSN" of section
    // [CAPI] in directory + ini_file: blank-separated entries, "<line>:<number>"
    // for one line or a bare number for every line. `occurrence` counts the
    // fitting entries from 0. False (and an empty number) when none fits.
    bool SERVICE_GetOwnMSN(std::string& number, int line_index, int occurrence,
                           std::string_view ini_file, std::string_view directory);
    // False only when [Capi] CallLimit of the file begins with "0" (its default).
    bool SERVICE_GetCallLimit(std::string_view ini_file);
    // [common] voicecallwait of the file, default 40, held within 0-65535.
    std::uint16_t SERVICE_VoiceCallWait(std::string_view ini_file);
    // The route for a text message to `destination` (an SmsRoute) and the
    // service's name. The longest key of [Dienste] in smsc.ini that begins the
    // number (both in international form without "00") names the service,
    // else [Telefon] SMSDefault does; the first letter of the service gives
    // the route. The GSM route needs [GSM] Port and the HTTP route [HTTP] USER,
    // else there is none. `outside_line_digit` receives SERVICE_GetAmtOut.
    int SERVICE_GetSMSService(unsigned flags, std::string_view destination,
                              std::string& service_name, char& outside_line_digit,
                              std::string_view directory);

  private:
    // One member's cached value: read again when the file it came from
    // differs or its time is over.
    struct CacheStamp {
        std::optional<std::uint32_t> read_tick;
        std::string source;
    };
    enum class Expiry { kAtLeast, kMoreThan };
    bool still_valid(CacheStamp& stamp, std::string_view source, std::uint32_t lifetime_ms,
                     Expiry expiry) const;

    char outside_line_digit(std::string_view directory, bool gateway, std::string_view key,
                            CacheStamp& stamp, std::string& value);

    struct SmsSettings {
        std::string default_service;
        std::string gsm_port;
        std::string http_user;
        std::vector<std::pair<std::string, std::string>> services;  // key (cleaned), value
        std::string country_code;
    };

    const platform::Machine& machine_;
    CacheStamp amt_in_stamp_;
    std::string amt_in_;
    CacheStamp amt_out_stamp_;
    std::string amt_out_;
    CacheStamp intern_stamp_;
    int intern_maxlength_ = 0;
    CacheStamp own_msn_stamp_;
    std::string own_msn_;
    CacheStamp call_limit_stamp_;
    bool call_limit_ = false;
    CacheStamp voice_call_wait_stamp_;
    std::uint16_t voice_call_wait_ = 0;
    CacheStamp sms_stamp_;
    SmsSettings sms_;
};

}  // namespace vorlund::numbers
