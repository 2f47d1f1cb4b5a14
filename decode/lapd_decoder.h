#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "decode/decoder_hooks.h"
#include "decode/line_state.h"
#include "decode/q931_decoder.h"
#include "decode/trace_writer.h"
#include "platform/clock.h"
#include "settings/settings_switches.h"

namespace vorlund::decode {

// The layer-2 decoder: classifies a LAPD frame by its control octet, writes
// its frame line to the trace, notes the link's activity and hands the
// payload of a call-control message to the Q.931 decoder. The line state, the
// trace writer, the hooks and the Q.931 decoder belong to the line monitor;
// the clock and the switches belong to the caller. Main thread only.
class LapdDecoder {
  public:
    // Address, TEI and control octet: a frame needs them all to be read.
    static constexpr std::size_t kMinFrameLength = 3;

    LapdDecoder(LineState& line, TraceWriter& trace, const platform::Clock& clock,
                const settings::SettingsSwitches& switches, const DecoderHooks& hooks,
                Q931Decoder& messages);
    LapdDecoder(const LapdDecoder&) = delete;
    LapdDecoder& operator=(const LapdDecoder&) = delete;

    // One frame from the first address octet on, without flags and frame
    // check sequence. True when a layer-3 message was decoded. Frames shorter
    // than 3 bytes and frames of a controller outside 1..22 are ignored: not
    // traced, not decoded, false.
    bool decode_frame(int controller, std::span<const std::uint8_t> frame);

  private:
    // Decodes the frame's own copy, whose P/F bit is cleared before a frame
    // other than an I frame is traced.
    bool decode_lapd(int controller, std::span<std::uint8_t> frame);
    std::uint32_t now_seconds() const;

    LineState& line_;
    TraceWriter& trace_;
    const platform::Clock& clock_;
    const settings::SettingsSwitches& switches_;
    const DecoderHooks& hooks_;
    Q931Decoder& messages_;
    // The frame being decoded, so the caller's bytes stay untouched.
    std::vector<std::uint8_t> frame_copy_;
};

}  // namespace vorlund::decode
