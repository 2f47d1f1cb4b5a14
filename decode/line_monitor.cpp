/*
 * Ties one line's LAPD and Q.931 decoders to a shared line state and supervises the calls they
 * leave behind. The members are built in declaration order, so the line state and the copied hooks
 * exist before the trace writer and decoders that keep references to them. Frames pass straight
 * through to the LAPD decoder. sweep frees at most one slot per call, so the caller repeats it
 * until it returns 0.
 */
#include "decode/line_monitor.h"

#include <cstdint>

namespace vorlund::decode {
namespace {

// Calls whose line stays silent longer than this have been lost.
constexpr std::int64_t kSilentLineSeconds = 60;

}  // namespace

LineMonitor::LineMonitor(platform::Clock& clock, const settings::SettingsSwitches& switches,
                         const lib::TextSource& texts, TraceWriter::PathOf trace_path,
                         DecoderHooks hooks)
    : clock_(clock),
      hooks_(hooks),
      trace_(line_, switches, clock, std::move(trace_path)),
      q931_(line_, trace_, clock, switches, texts, hooks_),
      lapd_(line_, trace_, clock, switches, hooks_, q931_) {
    // Without this stamp the activity value would stay 0, and the first sweep would find the line
    // silent and forget every call.
    line_.last_link_activity = now_seconds();
}

std::uint32_t LineMonitor::now_seconds() const {
    return platform::seconds_value(clock_.now());
}

bool LineMonitor::decode_frame(int controller, std::span<const std::uint8_t> frame) {
    return lapd_.decode_frame(controller, frame);
}

int LineMonitor::sweep() {
    const std::int64_t now = now_seconds();
    // Example: with the last RR or UI frame at 1000, the line counts as silent at 1061 (1001 >
    // 1000) but not at 1060. Signed 64-bit arithmetic keeps a clock below 60 from wrapping.
    const bool line_silent =
        now - kSilentLineSeconds > static_cast<std::int64_t>(line_.last_link_activity);
    for (int index = 0; index < kSlotCount; ++index) {
        CallSlot& slot = line_.calls.slot(index);
        if (slot.state == kStateFree) {
            continue;
        }
        if (line_silent) {
            line_.calls.clear_slot(index);
            // Only one slot is freed per call, so the return value names the controller whose
            // channel lines changed.
            return controller_of(index);
        }
        // A timeout of 0, as CONNECT and RESUME_ACK set it, means no supervision. Example:
        // timer_start 500 and timeout 30 expire from 530 on.
        const bool supervision_over =
            slot.timeout != 0 && now >= static_cast<std::int64_t>(slot.timer_start) + slot.timeout;
        if (supervision_over) {
            // A call that already ended (logged at DISCONNECT, its RELEASE
            // lost) is only freed.
            if (!slot.logged) {
                end_call(index);
            }
            line_.calls.clear_slot(index);
            return controller_of(index);
        }
    }
    return 0;
}

void LineMonitor::reset_all() {
    for (int controller = 1; controller <= kMaxControllers; ++controller) {
        line_.calls.reset_controller(controller);
    }
}

void LineMonitor::end_call(int index) {
    q931_.end_call(index);
}

}  // namespace vorlund::decode
