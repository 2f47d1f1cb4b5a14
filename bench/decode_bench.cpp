// How many D-channel frames per second the frame intake decodes, with the
// trace off and with the trace (and the layer-2 lines) written to files.
// 22 controllers with saturated 16 kbit/s D channels carry about 13,000
// frames per second.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "decode/line_monitor.h"
#include "lib/controllers.h"
#include "lib/text_source.h"
#include "platform/clock.h"
#include "settings/settings_switches.h"

namespace {

using vorlund::decode::LineMonitor;
using vorlund::lib::kMaxControllers;

// One decoder input: the controller number the frame arrived on and the frame's raw bytes.
struct Frame {
    int controller;
    std::vector<std::uint8_t> bytes;
};

// Takes the frame by value and ORs the call reference into byte at; because the reference stays
// between 1 and 126, the byte's top bit keeps whatever the template had there.
std::vector<std::uint8_t> with_reference(std::vector<std::uint8_t> frame, std::size_t at,
                                         std::uint8_t reference) {
    frame[at] = static_cast<std::uint8_t>(frame[at] | reference);
    return frame;
}

// One complete call per controller and call reference, in the mix a busy
// line carries: layer-2 acknowledgements between the messages, numbers,
// bearer, channel, a facility, a date and a cause.
std::vector<Frame> mixed_trace() {
    std::vector<Frame> frames;
    // 40 rounds of one 12-frame call per controller give 480 × kMaxControllers frames, which the
    // benchmark replays in a loop.
    for (int round = 0; round < 40; ++round) {
        for (int controller = 1; controller <= kMaxControllers; ++controller) {
            // Counts on from call to call and wraps after 126; round 0, controller 5 gives 1 + 5 %
            // 126 = 6, and the next controller gets 7.
            const auto ref =
                static_cast<std::uint8_t>(1 + (round * kMaxControllers + controller) % 126);
            // Frames not passed through with_reference are sent as they stand, with no call
            // reference added.
            const std::vector<std::vector<std::uint8_t>> call = {
                with_reference(
                    {0x02, 0xFF, 0x03, 0x08, 0x01, 0x00, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA3, 0x18,
                     0x01, 0x89, 0x6C, 0x0B, 0x21, 0x83, 0x33, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35,
                     0x36, 0x37, 0x70, 0x05, 0xC1, 0x34, 0x35, 0x36, 0x37, 0x7D, 0x02, 0x91, 0x81},
                    5, ref),
                {0x00, 0x8B, 0x01, 0x01},
                with_reference({0x00, 0x8B, 0x00, 0x02, 0x08, 0x01, 0x80, 0x01}, 6, ref),
                {0x02, 0x8B, 0x01, 0x03},
                with_reference({0x00, 0x8B, 0x02, 0x02, 0x08, 0x01, 0x80, 0x07}, 6, ref),
                with_reference({0x02, 0x8B, 0x02, 0x04, 0x08, 0x01, 0x00, 0x0F, 0x29, 0x05, 0x1A,
                                0x0C, 0x06, 0x14, 0x1E},
                               6, ref),
                {0x00, 0x8B, 0x01, 0x05},
                with_reference({0x02, 0x8B, 0x04, 0x04, 0x08, 0x01, 0x00, 0x62, 0x1C, 0x12,
                                0x91, 0xA1, 0x0F, 0x02, 0x01, 0x01, 0x02, 0x01, 0x0C, 0x30,
                                0x07, 0x80, 0x05, 0x34, 0x35, 0x36, 0x37, 0x38},
                               6, ref),
                with_reference(
                    {0x00, 0x8B, 0x04, 0x06, 0x08, 0x01, 0x80, 0x45, 0x08, 0x02, 0x80, 0x90}, 6,
                    ref),
                with_reference({0x02, 0x8B, 0x06, 0x06, 0x08, 0x01, 0x00, 0x4D}, 6, ref),
                with_reference({0x00, 0x8B, 0x06, 0x08, 0x08, 0x01, 0x80, 0x5A}, 6, ref),
                {0x02, 0x8B, 0x01, 0x09},
            };
            for (const auto& bytes : call) {
                frames.push_back({controller, bytes});
            }
        }
    }
    return frames;
}

void decode_frames(benchmark::State& state, bool trace) {
    // A directory per process id keeps parallel runs from sharing trace files; it is removed after
    // the timed loop.
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("vorlund-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);

    vorlund::platform::FakeClock clock(vorlund::platform::LocalTime{2026, 12, 6, 20, 4, 40, 0, 0});
    vorlund::settings::SettingsSwitches switches;
    switches.trace = trace;
    switches.layer2 = trace;
    switches.sound = false;
    switches.set_time = false;
    const vorlund::lib::GermanTexts texts;
    // Every file name the monitor asks for is resolved inside the temporary directory.
    LineMonitor monitor(clock, switches, texts,
                        [&](std::string_view name) { return (directory / name).string(); });
    // Marks every controller from 1 to kMaxControllers as present, the range mixed_trace uses.
    monitor.line().controller_count = kMaxControllers;

    // Built before the timed loop, so the loop measures decoding only.
    const std::vector<Frame> frames = mixed_trace();
    std::size_t next = 0;
    for (auto _ : state) {
        const Frame& frame = frames[next];
        // Wraps to the first frame after the last, repeating the trace for as many iterations as
        // the library runs.
        next = next + 1 == frames.size() ? 0 : next + 1;
        // Each frame sees the fake time 7 ms after the one before it.
        clock.advance_ms(7);
        // DoNotOptimize keeps the call and its result from being optimized away.
        benchmark::DoNotOptimize(monitor.decode_frame(frame.controller, frame.bytes));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    // kIsRate divides the iteration count by the elapsed time, so the counter reads as frames per
    // second.
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    std::filesystem::remove_all(directory);
}

void BM_DecodeFrameTraceOff(benchmark::State& state) {
    decode_frames(state, false);
}
void BM_DecodeFrameTraceOn(benchmark::State& state) {
    decode_frames(state, true);
}

BENCHMARK(BM_DecodeFrameTraceOff);
BENCHMARK(BM_DecodeFrameTraceOn);

}  // namespace

BENCHMARK_MAIN();
