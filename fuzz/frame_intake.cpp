// The frame intake of one line with every part the monitor wires to it (dialer
// watch, call log, channel lines): frames of any controller number, with the
// clock moved on, put back or thrown years ahead between them, and the
// supervision sweep run as the timer would.
//
// Input: a settings byte, the trace mask, the controller count and a B-channel
// count per controller, then steps until the end, each an opcode byte:
//   0-2  a frame of controller 0-255: controller byte, length byte, bytes
//   3    a frame of any int controller: 4 bytes, length byte, bytes
//   4    the clock jumps: 4 bytes of signed seconds, then the sweep
//   5    a slow tick: 1.4 seconds on, then the sweep
//   6    a quiet spell: 2 bytes of seconds on, then the sweep
//   7    every call forgotten, the channel lines built again
// Bits 3-4 of a frame's opcode choose its trace mark, bit 5 marks it as sent
// by the own adapter.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "decode/call_log.h"
#include "decode/channel_display.h"
#include "decode/channel_table.h"
#include "decode/dialer_lists.h"
#include "decode/dialer_watch.h"
#include "decode/line_monitor.h"
#include "fuzz/support/byte_reader.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/fuzz_machine.h"
#include "lib/text_source.h"

namespace vorlund::fuzz {
namespace {

using decode::kSlotCount;

// Where the clock starts, in seconds since 1970 (December 2026); jumps are
// held between 1970 and the year 2514, far beyond the 32-bit seconds values.
constexpr std::int64_t kStartSeconds = 1796587480;
constexpr std::int64_t kLatestSeconds = std::int64_t{1} << 34;
constexpr std::uint32_t kSlowTickMs = 1400;
constexpr std::int64_t kSilentLineSeconds = 60;

struct NoSounds final : decode::SoundPlayer {
    void play(std::string_view file_name) override {
        check(file_name.ends_with(".wav"), "a sound that is no .wav file");
    }
};

struct NoStatusLine final : decode::StatusLine {
    void show(std::string_view text) override {
        check(text.size() <= 299, "status text longer than its field");
    }
};

struct NoAlarms final : decode::AlarmListener {
    void alarm_raised(std::string_view calling, std::string_view called) override {
        check(calling.size() <= 49 && called.size() <= 49, "alarm numbers longer than kept");
    }
};

// One line as the monitor wires it, on the private machine's clock, writing
// its trace files and call log into `program`.
class Intake {
  public:
    Intake(FuzzMachine& fm, std::filesystem::path program)
        : fm_(fm),
          program_(std::move(program)),
          monitor_(
              fm.clock, switches_, texts_,
              [this](std::string_view name) { return (program_ / name).string(); },
              decode::DecoderHooks{.sounds = &sounds_, .status_line = &status_}),
          watch_(monitor_.line(), nullptr, lists_, nullptr, FuzzMachine::with_separator(program_),
                 &alarms_),
          log_(monitor_.line(), switches_, fm.clock, texts_, watch_, nullptr,
               (program_ / "VORLUND.TXT").string(), monitor_.hooks()),
          display_(lines_, monitor_.line(), texts_, fm.clock, nullptr) {
        monitor_.hooks().watch = &watch_;
        monitor_.hooks().completion = &log_;
    }

    void settings(ByteReader& in) {
        const std::uint8_t flags = in.u8();
        switches_.trace = flags & 0x01;
        switches_.layer2 = flags & 0x02;
        switches_.sound = flags & 0x04;
        switches_.log_calls = flags & 0x08;
        switches_.set_time = flags & 0x10;
        switches_.trace_mask = (flags & 0x20) ? in.u32() : 65535;
        decode::LineState& line = monitor_.line();
        line.controller_count = in.u8() % (decode::kMaxControllers + 1);
        for (int& channels : line.b_channels) {
            channels = (flags & 0x40) ? in.u8() : 2;
        }
        line.last_link_activity = platform::seconds_value(fm_.clock.now());
        build_lines();
    }

    void step(ByteReader& in) {
        const std::uint8_t op = in.u8();
        switch (op & 0x07) {
            case 0:
            case 1:
            case 2:
                frame(op, in.u8(), in);
                break;
            case 3:
                frame(op, static_cast<int>(in.u32()), in);
                break;
            case 4:
                jump(static_cast<std::int32_t>(in.u32()));
                break;
            case 5:
                fm_.clock.advance_ms(kSlowTickMs);
                sweep();
                break;
            case 6:
                fm_.clock.advance_ms(std::uint32_t{in.u16()} * 1000);
                sweep();
                break;
            default:
                monitor_.reset_all();
                build_lines();
                check(in_use() == 0, "calls left after every call was forgotten");
                break;
        }
    }

    // What must hold once the input is through: every call slot in a known
    // state, and the files the monitor wrote with the Windows line ends.
    void finish() const {
        check_slots();
        check_files();
    }

  private:
    void check_files() const {
        for (const auto& entry : std::filesystem::directory_iterator(program_)) {
            const std::string text = FuzzMachine::read(entry.path());
            for (std::size_t at = text.find('\n'); at != std::string::npos;
                 at = text.find('\n', at + 1)) {
                check(at > 0 && text[at - 1] == '\r', "a written line does not end in CR LF");
            }
            check(text.empty() || text.ends_with("\r\n"), "a written file ends inside a line");
        }
    }

    void frame(std::uint8_t op, int controller, ByteReader& in) {
        constexpr std::array<char, 4> kMarks = {' ', '>', '<', ' '};
        decode::LineState& line = monitor_.line();
        line.trace_mark = kMarks[(op >> 3) & 3];
        line.frame_sent_locally = op & 0x20;
        const auto bytes = in.counted();
        const std::vector<std::uint8_t> before(bytes.begin(), bytes.end());
        const bool known = controller >= 1 && controller <= decode::kMaxControllers;
        const int used = known ? 0 : in_use();
        const bool decoded = monitor_.decode_frame(controller, bytes);
        check(std::equal(bytes.begin(), bytes.end(), before.begin(), before.end()),
              "decode_frame changed the caller's frame");
        check(!decoded || bytes.size() >= 3, "a frame shorter than 3 bytes was decoded");
        check(known || in_use() == used, "a frame of a controller outside 1-22 changed the calls");
        if (decoded) {
            display_.refresh_controller(controller);
        }
        decode::show_alarm(line, texts_, fm_.clock, monitor_.hooks());
    }

    void jump(std::int32_t seconds) {
        const std::int64_t now = platform::hundredths_of(fm_.clock.now()) / 100;
        fm_.clock.set(platform::local_time_from_seconds(
            std::clamp<std::int64_t>(now + seconds, 0, kLatestSeconds)));
        sweep();
    }

    // The timer's sweep: called until it reports no controller; each call
    // frees one slot, so it ends within one call per slot.
    void sweep() {
        int rounds = 0;
        for (int controller = monitor_.sweep(); controller != 0; controller = monitor_.sweep()) {
            check(controller >= 1 && controller <= decode::kMaxControllers,
                  "sweep reported a controller outside 1-22");
            check(++rounds <= kSlotCount, "sweep keeps finding calls to end");
            display_.refresh_controller(controller);
        }
        // What the sweep leaves: on a silent line no call at all, else no
        // call whose supervision time ran out.
        const std::int64_t now = platform::seconds_value(fm_.clock.now());
        const decode::LineState& line = monitor_.line();
        const bool silent =
            now - kSilentLineSeconds > static_cast<std::int64_t>(line.last_link_activity);
        for (int index = 0; index < kSlotCount; ++index) {
            const decode::CallSlot& slot = line.calls.slot(index);
            if (slot.state == decode::kStateFree) {
                continue;
            }
            check(!silent, "a call survived the sweep of a silent line");
            check(slot.timeout == 0 ||
                      now < static_cast<std::int64_t>(slot.timer_start) + slot.timeout,
                  "a call whose supervision ran out survived the sweep");
        }
    }

    void build_lines() {
        display_.build_lines();
        const decode::LineState& line = monitor_.line();
        int expected = 0;
        for (int c = 0; c < std::clamp(line.controller_count, 1, decode::kMaxControllers); ++c) {
            expected += std::clamp(line.b_channels[static_cast<std::size_t>(c)], 0,
                                   decode::ChannelDisplay::kMaxChannels);
        }
        check(lines_.line_count() == expected, "channel lines do not match the B channels");
        // Each controller's lines drawn once, as the monitor does at its start.
        for (int controller = 1; controller <= line.controller_count; ++controller) {
            display_.refresh_controller(controller);
        }
    }

    int in_use() const {
        int used = 0;
        for (int index = 0; index < kSlotCount; ++index) {
            used += monitor_.calls().slot(index).state != decode::kStateFree;
        }
        return used;
    }

    void check_slots() const {
        for (int index = 0; index < kSlotCount; ++index) {
            const decode::CallSlot& slot = monitor_.calls().slot(index);
            check(slot.state == decode::kStateFree || slot.state == decode::kStateSetUp ||
                      slot.state == decode::kStateProceeding ||
                      slot.state == decode::kStateConnected,
                  "a call slot in an unknown state");
            check(slot.call_reference <= 0x7F, "a call reference keeps its flag bit");
        }
        for (int line = 0; line < lines_.line_count(); ++line) {
            check(display_.tooltip(line).size() <= decode::ChannelDisplay::kTooltipLength,
                  "tooltip longer than its field");
        }
    }

    FuzzMachine& fm_;
    std::filesystem::path program_;
    settings::SettingsSwitches switches_;
    lib::GermanTexts texts_;
    NoSounds sounds_;
    NoStatusLine status_;
    NoAlarms alarms_;
    decode::PlainDialerLists lists_{decode::DialerLists{"0190,0137,", "01371,"}};
    decode::LineMonitor monitor_;
    decode::DialerWatch watch_;
    decode::CallLog log_;
    decode::ChannelTable lines_;
    decode::ChannelDisplay display_;
};

}  // namespace
}  // namespace vorlund::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlund;
    static fuzz::FuzzMachine fm;
    return fuzz::guarded([&] {
        fm.forget_recordings();
        fm.clock.set(platform::local_time_from_seconds(fuzz::kStartSeconds));
        fm.clock.set_tick_count(0);
        fuzz::ByteReader in(data, size);
        fuzz::Intake intake(fm, fm.fresh_dir("program"));
        intake.settings(in);
        while (!in.empty()) {
            intake.step(in);
        }
        intake.finish();
    });
}
