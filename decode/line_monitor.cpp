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
      switches_(switches),
      hooks_(hooks),
      trace_(line_, switches, clock, std::move(trace_path)),
      store_(line_, clock, switches, hooks_),
      tracer_(line_, trace_, texts) {
    line_.last_link_activity = now_seconds();
}

std::uint32_t LineMonitor::now_seconds() const {
    return platform::seconds_value(clock_.now());
}

bool LineMonitor::decode_frame(int controller, std::span<const std::uint8_t> frame) {
    // A controller number outside 1..22 has no calls, no trace file and no
    // channel lines: its frames are not ours to decode.
    if (!valid_controller(controller) || frame.size() < kMinFrameLength) {
        return false;
    }
    line_.redirect_note.clear();
    line_.redirect_called.clear();
    frame_copy_.assign(frame.begin(), frame.end());
    return decode_lapd(controller, frame_copy_);
}

int LineMonitor::sweep() {
    const std::int64_t now = now_seconds();
    const bool line_silent =
        now - kSilentLineSeconds > static_cast<std::int64_t>(line_.last_link_activity);
    for (int index = 0; index < kSlotCount; ++index) {
        CallSlot& slot = line_.calls.slot(index);
        if (slot.state == kStateFree) {
            continue;
        }
        if (line_silent) {
            line_.calls.clear_slot(index);
            return controller_of(index);
        }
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
    if (!valid_slot(index)) {
        return;
    }
    CallSlot& slot = line_.calls.slot(index);
    if (!slot.hangup_played) {
        slot.hangup_played = true;
        play_sound(switches_, hooks_, "hangup.wav");
    }
    // Without a call log there is nothing more to do for the call.
    slot.logged = hooks_.completion == nullptr || hooks_.completion->log_call(index);
}

int LineMonitor::take_slot(int controller) {
    const int free = line_.calls.find_free(controller);
    return free >= 0 ? free : line_.calls.reset_controller(controller);
}

}  // namespace vorlund::decode
