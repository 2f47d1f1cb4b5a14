#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "lib/code_table.h"

namespace vorlund::decode {

// Identifiers of the information elements the decoders read (codeset 0).
namespace ie {
constexpr std::uint8_t kBearerCapability = 0x04;
constexpr std::uint8_t kCause = 0x08;
constexpr std::uint8_t kCallIdentity = 0x10;
constexpr std::uint8_t kCallState = 0x14;
constexpr std::uint8_t kChannelIdentification = 0x18;
constexpr std::uint8_t kFacility = 0x1C;
constexpr std::uint8_t kProgressIndicator = 0x1E;
constexpr std::uint8_t kNetworkFacilities = 0x20;
constexpr std::uint8_t kNotificationIndicator = 0x27;
constexpr std::uint8_t kDisplay = 0x28;
constexpr std::uint8_t kDateTime = 0x29;
constexpr std::uint8_t kKeypadFacility = 0x2C;
constexpr std::uint8_t kSignal = 0x34;
constexpr std::uint8_t kConnectedNumber = 0x4C;
constexpr std::uint8_t kCallingPartyNumber = 0x6C;
constexpr std::uint8_t kCallingPartySubaddress = 0x6D;
constexpr std::uint8_t kCalledPartyNumber = 0x70;
constexpr std::uint8_t kRedirectingNumber = 0x74;
constexpr std::uint8_t kRedirectionNumber = 0x76;
constexpr std::uint8_t kLowLayerCompatibility = 0x7C;
constexpr std::uint8_t kHighLayerCompatibility = 0x7D;
constexpr std::uint8_t kUserUser = 0x7E;
}  // namespace ie

// The extension bit of an octet: set in the last octet of an octet group.
constexpr std::uint8_t kExtensionBit = 0x80;

// The table rows and look-ups of the support library, under their short names.
using lib::CodeText;
using lib::CodeValue;
using lib::sorted_and_unique;
using lib::text_of;
using lib::value_of;

// Element content seen as the 8-bit characters it carries.
inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The tables keep one row per line.
// clang-format off
// ---- Bearer capability: information transfer capability (octet 3, low 5 bits).

constexpr std::uint8_t kTransferCapabilityMask = 0x1F;

constexpr std::array kBearerLabels{
    CodeText{0x00, "Bearer         speech"},
    CodeText{0x08, "Bearer         data"},
    CodeText{0x09, "Bearer         restricted data"},
    CodeText{0x10, "Bearer         3,1kHz audio"},
    CodeText{0x11, "Bearer         7kHz audio"},
    CodeText{0x18, "Bearer         video"},
};
static_assert(sorted_and_unique(kBearerLabels));

// The service code of a call by its bearer...
constexpr std::array kBearerServices{
    CodeValue{0x00, 1},   // speech
    CodeValue{0x08, 2},   // unrestricted digital
    CodeValue{0x10, 4},   // 3.1 kHz audio
    CodeValue{0x11, 5},   // 7 kHz audio
    CodeValue{0x18, 27},  // video
};
static_assert(sorted_and_unique(kBearerServices));

// ...and by its high layer characteristics, which win over the bearer.
constexpr std::array kHlcServices{
    CodeValue{0x01, 16},  // telephony
    CodeValue{0x04, 17},  // fax group 3
    CodeValue{0x21, 18},  // fax group 4 class I
    CodeValue{0x24, 19},  // fax group 4 classes II/III
};
static_assert(sorted_and_unique(kHlcServices));

// ---- Channel identification: info channel selection (octet 3, low 2 bits).

constexpr std::uint8_t kChannelSelectionMask = 0x03;

// ---- High layer compatibility: characteristics identification (octet 4).

constexpr std::uint8_t kHlcMask = 0x7F;

constexpr std::array kHlcLabels{
    CodeText{0x01, "HLC            Telephony"},
    CodeText{0x04, "HLC            Fax Group3"},
    CodeText{0x21, "HLC            Fax Group4/I"},
    CodeText{0x24, "HLC            Fax Group4/II"},
};
static_assert(sorted_and_unique(kHlcLabels));

// ---- Number details (octets 3, 3a and 3b of the party numbers).

constexpr std::uint8_t kNumberTypeMask = 0x70;
constexpr std::uint8_t kNumberingPlanMask = 0x0F;
constexpr std::uint8_t kScreeningMask = 0x03;
constexpr std::uint8_t kPresentationMask = 0x60;
constexpr std::uint8_t kReasonMask = 0x0F;
// Bits of octet 3b that must be clear for the reason to be shown.
constexpr std::uint8_t kReasonSpareMask = 0x70;

constexpr std::uint8_t kInternationalNumber = 0x10;
constexpr std::uint8_t kNationalNumber = 0x20;

constexpr std::array kNumberTypes{
    CodeText{0x00, "unknown type"},
    CodeText{0x10, "international number"},
    CodeText{0x20, "national number"},
    CodeText{0x30, "network specific number"},
    CodeText{0x40, "Subscriber number"},
    CodeText{0x60, "abbreviated number"},
};
static_assert(sorted_and_unique(kNumberTypes));

constexpr std::array kNumberingPlans{
    CodeText{0, "unknown numbering plan"},
    CodeText{1, "ISDN/Telephony numbering plan"},
    CodeText{3, "data numbering plan"},
    CodeText{4, "telex numbering plan"},
    CodeText{8, "national standard numbering plan"},
    CodeText{9, "private numbering plan"},
};
static_assert(sorted_and_unique(kNumberingPlans));

constexpr std::array kScreenings{
    CodeText{0, "user provided, not screened"},
    CodeText{1, "user provided, verified and passed"},
    CodeText{2, "user provided, verified and failed"},
    CodeText{3, "network provided"},
};
static_assert(sorted_and_unique(kScreenings));

constexpr std::array kPresentations{
    CodeText{0x00, "presentation allowed"},
    CodeText{0x20, "presentation restricted"},
    CodeText{0x40, "number not available due to interworking"},
    CodeText{0x60, "reserved"},
};
static_assert(sorted_and_unique(kPresentations));

constexpr std::array kRedirectionReasons{
    CodeText{0, "redirection reason unknown"},
    CodeText{1, "call forwarding on busy"},
    CodeText{2, "call forwarding on no reply"},
    CodeText{10, "call deflection"},
    CodeText{15, "call forwarding unconditional"},
};
static_assert(sorted_and_unique(kRedirectionReasons));

// ---- Location (Cause and Progress indicator, octet 3, low 4 bits).

constexpr std::uint8_t kLocationMask = 0x0F;

constexpr std::array kLocations{
    CodeText{0, "by user"},
    CodeText{1, "by private network serving the local user"},
    CodeText{2, "by public network serving the local user"},
    CodeText{3, "by transit network"},
    CodeText{4, "by public network serving the remote user"},
    CodeText{5, "by private network serving the remote user"},
    CodeText{7, "by international network"},
    CodeText{10, "by network beyond interworking point "},
};
static_assert(sorted_and_unique(kLocations));

// ---- Progress indicator: progress description (octet 4, low 7 bits).

constexpr std::uint8_t kProgressMask = 0x7F;

constexpr std::array kProgressLabels{
    CodeText{1, "PROGRESS       not end-to-end ISDN"},
    CodeText{2, "PROGRESS       destination non-ISDN"},
    CodeText{3, "PROGRESS       origination non-ISDN"},
    CodeText{4, "PROGRESS       returned to ISDN"},
    CodeText{8, "PROGRESS       in-band info"},
};
static_assert(sorted_and_unique(kProgressLabels));

// ---- Notification indicator (a single octet).

constexpr std::string_view kNotificationLabel = "NOTIFICATION  ";

constexpr std::array kNotifications{
    CodeText{0xE8, "Redirection activated"},
    CodeText{0xFB, "Call is redirecting"},
};
static_assert(sorted_and_unique(kNotifications));

// ---- User-user: protocol discriminator (octet 3).

constexpr std::uint8_t kUserUserIa5 = 4;
constexpr std::string_view kUserUserIa5Label = "UUS1 IA5      ";
constexpr std::string_view kUserUserUnknownLabel = "UUS1 unknown  ";

constexpr std::array kUserUserLabels{
    CodeText{0, "UUS1 userspec "},
    CodeText{1, "UUS1 OSI HLP  "},
    CodeText{2, "UUS1 X.244    "},
    CodeText{7, "UUS1 V110     "},
};
static_assert(sorted_and_unique(kUserUserLabels));

// ---- Elements that are only dumped.

constexpr std::array kDumpLabels{
    CodeText{ie::kCallIdentity, "CALLIDENTITY  "},
    CodeText{ie::kCallState, "CALLSTATE     "},
    CodeText{ie::kNetworkFacilities, "NETFACILITY   "},
    CodeText{ie::kKeypadFacility, "KEYPAD        "},
    CodeText{ie::kSignal, "SIGNAL        "},
    CodeText{ie::kLowLayerCompatibility, "LLC           "},
};
static_assert(sorted_and_unique(kDumpLabels));

// clang-format on

// ---- Party numbers: where the digits of a number element begin.

// The parts of a party number's text: the prefix by the type of number and
// the digits as the network sent them.
struct NumberParts {
    std::string_view prefix;
    std::span<const std::uint8_t> digits;
};

// The smallest content of a number element that the decoders read.
constexpr std::size_t kMinNumberContent = 3;
constexpr std::size_t kMinCalledContent = 2;

// Octet 3b (the redirection reason) of a Redirecting number: present when
// octet 3a has its extension bit clear.
inline std::optional<std::uint8_t> reason_octet(std::uint8_t id,
                                                std::span<const std::uint8_t> content) {
    if (id != ie::kRedirectingNumber || content.size() < kMinNumberContent ||
        (content[1] & kExtensionBit) != 0) {
        return std::nullopt;
    }
    return content[2];
}

// The prefix and digits of a Connected, Calling party, Redirecting or
// Redirection number; none for another element or content shorter than
// three bytes. Octet 3a is taken to be present in all four; the Redirecting
// number may add octet 3b.
inline std::optional<NumberParts> number_parts(std::uint8_t id,
                                               std::span<const std::uint8_t> content) {
    if (id != ie::kConnectedNumber && id != ie::kCallingPartyNumber &&
        id != ie::kRedirectingNumber && id != ie::kRedirectionNumber) {
        return std::nullopt;
    }
    if (content.size() < kMinNumberContent) {
        return std::nullopt;
    }
    NumberParts parts;
    switch (content[0] & kNumberTypeMask) {
        case kInternationalNumber:
            parts.prefix = "00";
            break;
        case kNationalNumber:
            parts.prefix = "0";
            break;
        default:
            break;
    }
    const std::size_t start = reason_octet(id, content) ? 3 : 2;
    parts.digits = content.subspan(start);
    return parts;
}

// The digits of a Called party number (after octet 3, no prefix); none for
// content shorter than two bytes.
inline std::optional<std::span<const std::uint8_t>> called_digits(
    std::span<const std::uint8_t> content) {
    if (content.size() < kMinCalledContent) {
        return std::nullopt;
    }
    return content.subspan(1);
}

}  // namespace vorlund::decode
