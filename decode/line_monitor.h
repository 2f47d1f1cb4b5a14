#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "decode/decoder_hooks.h"
#include "decode/lapd_decoder.h"
#include "decode/line_state.h"
#include "decode/q931_decoder.h"
#include "decode/trace_writer.h"
#include "lib/text_source.h"
#include "platform/clock.h"
#include "settings/settings_switches.h"

namespace vorlund::decode {

// The decoding of one ISDN line: every D-channel frame goes in through
// decode_frame to the LAPD decoder, which traces it and hands call-control
// messages to the Q.931 decoder, which follows the calls in the call table,
// plays the event sounds and hands the rest of a call's life to the hooks.
// It owns the line state, the trace writer and both decoders, which share
// them; the clock, the switches, the texts and the hooks' objects belong to
// the caller and must outlive it. Main thread only.
class LineMonitor {
  public:
    // Address, TEI and control octet: a frame needs them all to be read.
    static constexpr std::size_t kMinFrameLength = LapdDecoder::kMinFrameLength;

    LineMonitor(platform::Clock& clock, const settings::SettingsSwitches& switches,
                const lib::TextSource& texts, TraceWriter::PathOf trace_path,
                DecoderHooks hooks = {});
    LineMonitor(const LineMonitor&) = delete;
    LineMonitor& operator=(const LineMonitor&) = delete;

    LineState& line() { return line_; }
    const LineState& line() const { return line_; }
    CallTable& calls() { return line_.calls; }
    const CallTable& calls() const { return line_.calls; }
    TraceWriter& trace() { return trace_; }
    DecoderHooks& hooks() { return hooks_; }

    // One LAPD frame from the first address octet on, without flags and
    // frame check sequence. The caller sets the line's trace mark and
    // frame_sent_locally first. True when a layer-3 message was decoded (the
    // caller then refreshes the controller's channel lines). Frames shorter
    // than 3 bytes and frames of a controller outside 1..22 are ignored: not
    // traced, not decoded, false.
    bool decode_frame(int controller, std::span<const std::uint8_t> frame);

    // Ends one call that nobody cleared: on a line silent for more than 60
    // seconds the first call in use is forgotten (no call end); else the
    // first whose supervision time ran out is ended and freed. The slot's
    // controller, or 0 when no slot qualified. Called until it returns 0.
    int sweep();

    // Forgets every call of controllers 1..22.
    void reset_all();

    // The call-end processing: the hangup sound (once per call) and the
    // call-log line.
    void end_call(int slot);

  private:
    std::uint32_t now_seconds() const;

    platform::Clock& clock_;
    DecoderHooks hooks_;
    LineState line_;
    TraceWriter trace_;
    Q931Decoder q931_;
    LapdDecoder lapd_;
};

}  // namespace vorlund::decode
