#pragma once

#include <array>
#include <cstdint>

#include "decode/call_table.h"
#include "decode/fixed_text.h"

namespace vorlund::decode {

// What the decoders keep across frames, for the whole line (all controllers):
// created once by the application (or a test, or the offline tool) and touched
// only from the main thread.
struct LineState {
    CallTable calls;

    // Controllers that CAPI reported; 1 is a single-controller installation
    // (trace file TRACE.TXT, no controller in the call log).
    int controller_count = 1;
    // B channels per controller (from each controller's profile).
    std::array<int, kMaxControllers> b_channels = [] {
        std::array<int, kMaxControllers> counts{};
        counts.fill(2);
        return counts;
    }();

    // Seconds value of the last RR or UI frame on any controller: a line that
    // stays silent for a minute has lost its calls.
    std::uint32_t last_link_activity = 0;

    // Direction mark of the frame being decoded ('>' or '<', else blank): it
    // stands in the next trace line only.
    char trace_mark = ' ';
    // The frame being decoded was sent by our own adapter.
    bool frame_sent_locally = false;

    // The redirected caller found in a Facility element of the current frame
    // and the frame's called party number (emptied for every frame).
    FixedText<101> redirect_note;
    FixedText<101> redirect_called;

    // The status line text: call notice, disconnect reason or clock message.
    FixedText<300> status_text;

    // The dialer alarm and the two numbers of the call that raised it.
    bool alarm_active = false;
    FixedText<50> alarm_called;
    FixedText<50> alarm_calling;

    // Consecutive DATE/TIME elements whose minute agreed with the PC clock.
    int clock_agreement = 0;

    // A trace file / the call log has been written (enables their menu items).
    bool trace_file_exists = false;
    bool call_log_exists = false;
};

}  // namespace vorlund::decode
