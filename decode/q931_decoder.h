#pragma once

#include <cstdint>
#include <span>

#include "decode/decoder_hooks.h"
#include "decode/element_store.h"
#include "decode/element_trace.h"
#include "decode/line_state.h"
#include "decode/trace_writer.h"
#include "lib/text_source.h"
#include "platform/clock.h"
#include "settings/settings_switches.h"

namespace vorlund::decode {

// The layer-3 decoder: reads a Q.931 call-control message's call reference
// and type, writes its message line to the trace, follows the call through
// the call table and traces the message's information elements. The line
// state, the trace writer and the hooks belong to the line monitor, which
// shares them with the LAPD decoder; the clock, the switches and the texts
// belong to the caller and must outlive it. Main thread only.
class Q931Decoder {
  public:
    Q931Decoder(LineState& line, TraceWriter& trace, platform::Clock& clock,
                const settings::SettingsSwitches& switches, const lib::TextSource& texts,
                const DecoderHooks& hooks);
    Q931Decoder(const Q931Decoder&) = delete;
    Q931Decoder& operator=(const Q931Decoder&) = delete;

    // A call-control payload from the call reference length octet on, of a
    // message sent by or to the terminal with this TEI octet. A call reference
    // length other than 0, 1 or 2, a payload too short for the message's head
    // and a controller outside 1..22 leave everything alone.
    void decode_payload(int controller, std::uint8_t tei, std::span<const std::uint8_t> payload);

    // The call-end processing: the hangup sound (once per call) and the
    // call-log line.
    void end_call(int slot);

  private:
    // A message whose head has been read.
    struct Message {
        int controller = 0;
        std::uint8_t tei = 0;
        // Without the flag bit: both directions of a call find the same slot.
        std::uint16_t call_reference = 0;
        std::uint8_t type = 0;
        std::span<const std::uint8_t> elements;
        // The seconds value when the message came in.
        std::uint32_t now = 0;
    };

    // Writes the message line, follows the call and traces the elements.
    void decode_message(const Message& message);
    void trace_message_line(const Message& message);

    // The call table's transitions, one per message type that moves a call
    // on; `found` is the slot of the message's call, or -1. Each returns false
    // when it drops the message for want of a slot: a dropped message's
    // elements are neither traced nor read for a redirected caller.
    bool follow_call(const Message& message, int found);
    bool setup(const Message& message, int found);
    bool setup_ack(const Message& message, int found);
    bool call_proceeding(const Message& message, int found);
    // CONNECT and CONNECT_ACK.
    bool connect(const Message& message, int found);
    bool suspend_ack(const Message& message, int found);
    bool resume_ack(const Message& message, int found);
    bool disconnect(const Message& message, int found);
    // RELEASE and RELEASE_COMPLETE.
    bool release(const Message& message, int found);

    // A slot for a message that must be tracked: the free one, or the
    // controller's first after forgetting all its calls.
    int take_slot(int controller);
    // The slot of the call found, or a free one taken for it; null when the
    // controller has none free.
    CallSlot* found_or_taken(const Message& message, int found);
    // The supervision of a call being set up.
    static void arm_setup_timer(CallSlot& slot, std::uint32_t now);
    // The dialer watch's call notice on the status line; with `check` the
    // black- and white-list check too.
    void show_notice(int slot, bool check);

    LineState& line_;
    TraceWriter& trace_;
    platform::Clock& clock_;
    const settings::SettingsSwitches& switches_;
    const DecoderHooks& hooks_;
    ElementStore store_;
    ElementTracer tracer_;
};

}  // namespace vorlund::decode
