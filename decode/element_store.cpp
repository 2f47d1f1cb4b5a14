/*
 * Copies the information elements of a signalling message into a call slot. walk_elements hands
 * each element to store_elements, which keeps the bearer, channel, display, numbers, redirect
 * number and high-layer compatibility, then derives the service. A DATE/TIME element can also
 * correct the PC clock through adjust_clock. adjust_clock counts agreeing minutes in
 * line_.clock_agreement and reports each correction on the status line. Elements not handled here,
 * and ones too short for their field, leave the slot unchanged.
 */
#include "decode/element_store.h"

#include <cstdio>

#include "decode/element_tables.h"
#include "decode/element_walk.h"

namespace vorlund::decode {

namespace {

// DATE/TIME content: year, month, day, hour, minute.
constexpr std::size_t kDateTimeContent = 5;
constexpr std::size_t kDateTimeMinute = 4;

// Minutes that are corrected: far enough from the full hour that the
// correction never has to change the hour.
constexpr bool correctable_minute(int minute) {
    // Only minutes 6 to 54 count, for both the network's minute and the PC's.
    return minute > 5 && minute < 55;
}

template <std::size_t Capacity>
void assign_number(FixedText<Capacity>& field, const NumberParts& parts) {
    // A stored number is the prefix followed by the digits.
    field.assign(parts.prefix);
    field.append(as_text(parts.digits));
}

}  // namespace

// A known HLC code wins over a known bearer code, which wins over `current`, so a message without
// known codes keeps the previous service.
std::uint8_t derive_service(std::uint8_t bearer, std::uint8_t hlc, std::uint8_t current) {
    std::uint8_t service = value_of(kBearerServices, bearer).value_or(current);
    return value_of(kHlcServices, hlc).value_or(service);
}

ElementStore::ElementStore(LineState& line, platform::Clock& clock,
                           const settings::SettingsSwitches& switches, const DecoderHooks& hooks)
    : line_(line), clock_(clock), switches_(switches), hooks_(hooks) {}

void ElementStore::store_elements(CallSlot& slot, std::span<const std::uint8_t> elements) {
    walk_elements(elements, [&](const Element& e) {
        const auto& c = e.content;
        switch (e.id) {
            case ie::kBearerCapability:
                if (!c.empty()) {
                    slot.bearer = c[0] & kTransferCapabilityMask;
                }
                break;
            case ie::kChannelIdentification:
                if (!c.empty()) {
                    slot.b_channel = c[0] & kChannelSelectionMask;
                }
                break;
            case ie::kDisplay:
                // A display element needs at least two content bytes.
                if (c.size() >= 2) {
                    slot.display.assign(as_text(c));
                }
                break;
            case ie::kDateTime:
                // Only a content of exactly five bytes, with the set_time switch on, is used, and
                // only its minute.
                if (c.size() == kDateTimeContent && switches_.set_time) {
                    adjust_clock(c[kDateTimeMinute]);
                }
                break;
            case ie::kConnectedNumber:
                // The connected number goes into called_number, so after the connect that field
                // holds the answering party's number.
                if (const auto parts = number_parts(e.id, c)) {
                    assign_number(slot.called_number, *parts);
                }
                break;
            case ie::kCallingPartyNumber:
                if (const auto parts = number_parts(e.id, c)) {
                    assign_number(slot.calling_number, *parts);
                }
                break;
            case ie::kCalledPartyNumber:
                // The called number is stored as bare digits, without the prefix the other numbers
                // get.
                if (const auto digits = called_digits(c)) {
                    slot.called_number.assign(as_text(*digits));
                }
                break;
            case ie::kRedirectingNumber:
            case ie::kRedirectionNumber:
                if (const auto parts = number_parts(e.id, c)) {
                    FixedText<30> number;
                    assign_number(number, *parts);
                    // An empty redirect number keeps the one already stored.
                    if (!number.empty()) {
                        slot.redirect_number = number;
                    }
                }
                break;
            case ie::kHighLayerCompatibility:
                if (c.size() >= 2) {
                    slot.hlc = c[1] & kHlcMask;
                }
                break;
            default:
                break;
        }
    });
    // The service is derived after the walk, so the order of the elements does not matter.
    slot.service = derive_service(slot.bearer, slot.hlc, slot.service);
}

void ElementStore::adjust_clock(int network_minute) {
    if (!correctable_minute(network_minute)) {
        return;
    }
    platform::LocalTime time = clock_.now();
    const int pc_minute = time.minute;
    if (!correctable_minute(pc_minute)) {
        return;
    }
    // Equal minutes only raise the agreement count; the clock is not touched.
    if (pc_minute == network_minute) {
        ++line_.clock_agreement;
        return;
    }
    // A PC ahead goes back to the end of the network's minute, one behind
    // forward to its start: either way it never runs ahead of the network.
    const char sign = pc_minute > network_minute ? '-' : '+';
    time.minute = network_minute;
    time.second = sign == '-' ? 59 : 0;
    time.hundredths = 0;
    // Any correction restarts the agreement count at 0.
    line_.clock_agreement = 0;
    // Without the right to set the clock the correction is simply lost.
    (void)clock_.set_local_time(time);

    char message[32];
    // The notice reads, for example, "(-) 20:30".
    std::snprintf(message, sizeof message, "(%c) %02d:%02d", sign, time.hour, network_minute);
    line_.status_text.assign(message);
    show_status(line_, hooks_);
}

}  // namespace vorlund::decode
