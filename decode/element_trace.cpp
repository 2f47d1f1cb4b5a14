/*
 * Turns one message's information elements into readable trace lines for one controller and fills
 * the line state's redirect buffers. trace_elements builds an ElementLines for the controller, and
 * walk_elements hands each element to its element method. Called party number and Facility
 * elements are handled before the tracing check, so redirect_called and redirect_note are set even
 * with the trace off. Every other element is written only when tracing. Content shorter than an
 * element's minimum gives no line, and an identifier with no handler or dump label is dumped with
 * its hex code.
 */
#include "decode/element_trace.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "decode/element_tables.h"
#include "decode/element_walk.h"
#include "decode/facility_text.h"
#include "lib/network_cause.h"

namespace vorlund::decode {

namespace {

// Element lines stand below their message's line.
constexpr int kElementIndent = 3;

// DATE/TIME content bytes 2, 1 and 0 print as the date and bytes 3 and 4 as hour:minute, so five
// bytes are needed.
constexpr std::size_t kDateTimeContent = 5;
// Elements read at content bytes 0 and 1 need at least two bytes before either is indexed.
constexpr std::size_t kMinTwoByteContent = 2;

constexpr std::string_view kBearerDumpLabel = "Bearer        ";
constexpr std::string_view kCauseLabel = "CAUSE        ";
constexpr std::string_view kChannelLabel = "B-Channel    ";
constexpr std::string_view kFacilityLabel = "FACILITY INFO ";
constexpr std::string_view kNoLabel = "";
constexpr std::string_view kDisplayLabel = "DISPLAY      ";
constexpr std::string_view kDateTimeLabel = "DATE/TIME    ";
constexpr std::string_view kConnectedLabel = "Called Party ";
constexpr std::string_view kCallingLabel = "Calling Party";
constexpr std::string_view kSubaddressLabel = "Subaddress   ";
constexpr std::string_view kCalledLabel = "Called Party ";
constexpr std::string_view kRedirectingLabel = "Redirected by ";
constexpr std::string_view kRedirectionLabel = "Redirecting  ";
constexpr std::string_view kHlcDumpLabel = "HLC           ";

// The lines of one message's elements for one controller. With the trace off
// for the controller only the redirect buffers are filled.
class ElementLines {
  public:
    // The controller's trace state is read once here, so every element of one message follows the
    // same decision.
    ElementLines(LineState& line, TraceWriter& trace, const lib::TextSource& texts, int controller)
        : line_(line),
          trace_(trace),
          texts_(texts),
          controller_(controller),
          tracing_(trace.enabled(controller)) {}

    // Only these two elements feed the redirect buffers, so they are dispatched before the tracing
    // check; every other element stops below when tracing is off.
    void element(const Element& e) {
        switch (e.id) {
            case ie::kCalledPartyNumber:
                called_number(e.content);
                return;
            case ie::kFacility:
                facility(e.content);
                return;
            default:
                break;
        }
        if (!tracing_) {
            return;
        }
        const auto& c = e.content;
        switch (e.id) {
            case ie::kBearerCapability:
                bearer(c);
                break;
            case ie::kCause:
                cause(c);
                break;
            case ie::kChannelIdentification:
                // Empty content gives no line. Content byte 0x8A masks to 2, which is written as
                // the channel value.
                if (!c.empty()) {
                    trace_.value_line(controller_, kChannelLabel, c[0] & kChannelSelectionMask);
                }
                break;
            case ie::kProgressIndicator:
                progress(c);
                break;
            case ie::kNotificationIndicator:
                notification(c);
                break;
            case ie::kDisplay:
                trace_.text_line(controller_, kDisplayLabel, as_text(c));
                break;
            case ie::kDateTime:
                date_time(c);
                break;
            case ie::kConnectedNumber:
                party_number(e.id, c, kConnectedLabel);
                break;
            case ie::kCallingPartyNumber:
                party_number(e.id, c, kCallingLabel);
                break;
            case ie::kRedirectingNumber:
                party_number(e.id, c, kRedirectingLabel);
                break;
            case ie::kRedirectionNumber:
                party_number(e.id, c, kRedirectionLabel);
                break;
            case ie::kCallingPartySubaddress:
                subaddress(c);
                break;
            case ie::kHighLayerCompatibility:
                high_layer(c);
                break;
            case ie::kUserUser:
                user_user(c);
                break;
            default:
                if (const auto label = text_of(kDumpLabels, e.id)) {
                    trace_.dump_line(controller_, *label, c);
                } else {
                    unknown(e);
                }
                break;
        }
    }

  private:
    // Only the label and one blank.
    void label_line(std::string_view label) {
        // Writes the label at the element indent with no value after it.
        trace_.trace_write(controller_, {}, false, kElementIndent, label);
    }

    // A detail below an element's line: two blanks and the text.
    void sub_line(std::string_view text) { trace_.text_line(controller_, kNoLabel, text); }

    // A code missing from the table writes no sub-line at all.
    template <std::size_t N>
    void sub_line(const std::array<CodeText, N>& table, std::uint8_t code) {
        if (const auto text = text_of(table, code)) {
            sub_line(*text);
        }
    }

    void bearer(std::span<const std::uint8_t> c) {
        if (c.size() < kMinTwoByteContent) {
            return;
        }
        // Octet 3 of 0x88 masks to 0x08 and prints "data". A capability not in the table is dumped
        // with its raw bytes.
        if (const auto label = text_of(kBearerLabels, c[0] & kTransferCapabilityMask)) {
            label_line(*label);
        } else {
            trace_.dump_line(controller_, kBearerDumpLabel, c);
        }
    }

    void cause(std::span<const std::uint8_t> c) {
        // A Cause without its cause octet (octet 3a present, nothing after it)
        // is as good as one below its minimum.
        const auto octet = cause_octet(c);
        // For content {0x80, 0x90} the extension bit is set, so the cause octet is byte 1 (0x90).
        // For {0x00, 0x80}, octet 3a is present and byte 2 is missing, so no line is written.
        if (c.size() < kMinTwoByteContent || !octet) {
            return;
        }
        trace_.text_line(controller_, kCauseLabel, lib::network_cause_text(texts_, *octet));
        sub_line(kLocations, c[0] & kLocationMask);
    }

    void progress(std::span<const std::uint8_t> c) {
        if (c.size() < kMinTwoByteContent) {
            return;
        }
        // A description outside the table leaves the line with an empty label.
        label_line(text_of(kProgressLabels, c[1] & kProgressMask).value_or(kNoLabel));
        sub_line(kLocations, c[0] & kLocationMask);
    }

    void notification(std::span<const std::uint8_t> c) {
        // Only a one-byte notification found in the table is written as text; any other length or
        // code is dumped.
        if (c.size() == 1) {
            if (const auto text = text_of(kNotifications, c[0])) {
                trace_.text_line(controller_, kNotificationLabel, *text);
                return;
            }
        }
        trace_.dump_line(controller_, kNotificationLabel, c);
    }

    void date_time(std::span<const std::uint8_t> c) {
        if (c.size() < kDateTimeContent) {
            return;
        }
        char text[32];
        // Each byte prints as at most three digits, so the text stays under 20 characters. The
        // bytes {24, 3, 15, 20, 30} give "15.03.24 20:30".
        std::snprintf(text, sizeof text, "%02d.%02d.%02d %02d:%02d", c[2], c[1], c[0], c[3], c[4]);
        trace_.text_line(controller_, kDateTimeLabel, text);
    }

    void party_number(std::uint8_t id, std::span<const std::uint8_t> c, std::string_view label) {
        // number_parts returns a value only for content of three bytes or more, so c[0] and c[1]
        // below are in range.
        const auto parts = number_parts(id, c);
        if (!parts) {
            return;
        }
        // The walk limits content to 255 bytes, and the digits start at byte 2 or later, so at
        // most 253 digits plus a two-character prefix fit.
        FixedText<256> text;
        text.assign(parts->prefix);
        text.append(as_text(parts->digits));
        trace_.text_line(controller_, label, text.view());
        // Octet 3b is present only for a Redirecting number whose octet 3a has its extension bit
        // clear.
        number_details(c[0], c[1], reason_octet(id, c));
    }

    void called_number(std::span<const std::uint8_t> c) {
        const auto digits = called_digits(c);
        if (!digits) {
            return;
        }
        // The redirection log wants the called number of the frame whether
        // the trace is on or not.
        line_.redirect_called.assign(as_text(*digits));
        if (tracing_) {
            trace_.text_line(controller_, kCalledLabel, as_text(*digits));
            // The digits begin at byte 1, so c[1] is read as octet 3a only when octet 3's
            // extension bit is clear.
            number_details(c[0], c[1], std::nullopt);
        }
    }

    void subaddress(std::span<const std::uint8_t> c) {
        if (c.size() < kMinTwoByteContent) {
            return;
        }
        trace_.text_line(controller_, kSubaddressLabel, as_text(c.subspan(1)));
        number_details(c[0], c[1], std::nullopt);
    }

    // Type of number and numbering plan from octet 3; screening and
    // presentation from octet 3a when octet 3 says it follows; the
    // redirection reason from octet 3b.
    void number_details(std::uint8_t octet3, std::uint8_t octet3a,
                        std::optional<std::uint8_t> octet3b) {
        sub_line(kNumberTypes, octet3 & kNumberTypeMask);
        sub_line(kNumberingPlans, octet3 & kNumberingPlanMask);
        // With 0x21 in octet 3 (national, ISDN plan) the bit is clear, so octet 3a 0x83 gives
        // screening 3 ("network provided") and presentation 0x00 ("allowed").
        if ((octet3 & kExtensionBit) == 0) {
            sub_line(kScreenings, octet3a & kScreeningMask);
            sub_line(kPresentations, octet3a & kPresentationMask);
        }
        // Octet 3b 0x8F has no bits in 0x70 set, so reason 15 ("call forwarding unconditional") is
        // shown.
        if (octet3b && (*octet3b & kReasonSpareMask) == 0) {
            sub_line(kRedirectionReasons, *octet3b & kReasonMask);
        }
    }

    void facility(std::span<const std::uint8_t> c) {
        const auto facility = read_facility(c);
        // The note is kept even with the trace off. A Facility without a note leaves the earlier
        // note in place.
        if (facility && facility->redirect_note) {
            line_.redirect_note = *facility->redirect_note;
        }
        if (!tracing_) {
            return;
        }
        trace_.dump_line(controller_, kFacilityLabel, c);
        // The raw dump is always written when tracing; the decoded line follows only when
        // read_facility could read the component.
        if (facility) {
            trace_.facility_line(controller_, facility->text.view());
        }
    }

    void high_layer(std::span<const std::uint8_t> c) {
        if (c.size() < kMinTwoByteContent) {
            return;
        }
        // The characteristics identification is content byte 1 (octet 4). For example 0x81 masks
        // to 0x01 and prints "Telephony", and an unlisted value is dumped.
        if (const auto label = text_of(kHlcLabels, c[1] & kHlcMask)) {
            label_line(*label);
        } else {
            trace_.dump_line(controller_, kHlcDumpLabel, c);
        }
    }

    void user_user(std::span<const std::uint8_t> c) {
        if (c.size() < kMinTwoByteContent) {
            return;
        }
        const auto message = c.subspan(1);
        // The protocol byte is left out of the message. IA5 content is written as text, and any
        // other protocol is dumped under its table label or the unknown label.
        if (c[0] == kUserUserIa5) {
            trace_.text_line(controller_, kUserUserIa5Label, as_text(message));
        } else {
            trace_.dump_line(controller_,
                             text_of(kUserUserLabels, c[0]).value_or(kUserUserUnknownLabel),
                             message);
        }
    }

    void unknown(const Element& e) {
        char label[24];
        // The walk passes only identifiers below 0x80, so the label is always two hex digits and
        // fits in 24 bytes.
        std::snprintf(label, sizeof label, "IE-Code 0x%02X  ", e.id);
        trace_.dump_line(controller_, label, e.content);
    }

    LineState& line_;
    TraceWriter& trace_;
    const lib::TextSource& texts_;
    const int controller_;
    const bool tracing_;
};

}  // namespace

ElementTracer::ElementTracer(LineState& line, TraceWriter& trace, const lib::TextSource& texts)
    : line_(line), trace_(trace), texts_(texts) {}

void ElementTracer::trace_elements(int controller, std::span<const std::uint8_t> elements) {
    // A fresh ElementLines per call reads the trace state for this controller and this message
    // only.
    ElementLines lines(line_, trace_, texts_, controller);
    walk_elements(elements, [&](const Element& e) { lines.element(e); });
}

}  // namespace vorlund::decode
