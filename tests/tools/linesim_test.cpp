/*
 * Tests vorlund-linesim, a simulator that plays a scenario of trace frames and CAPI indications to
 * applications over TCP. The scenario parser and the message helpers are checked in-process. The
 * end-to-end tests start the program on port 0 and read its first stdout line to learn the port.
 * They then either write a .capi20rc in a private HOME, so the real libcapi20 loaded with dlopen
 * connects to it, or connect a WireClient that speaks the framed byte stream directly. Each run
 * ends with SIGTERM and checks of the last output lines and the exit status.
 */
#include <dlfcn.h>
#include <fcntl.h>
// Not <netinet/tcp.h>: glibc's tcp_info lacks the count of data segments.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/file_descriptor.h"
#include "tests/support/private_machine.h"
#include "tests/tools/tool_process.h"
#include "tools/linesim/capi_wire.h"
#include "tools/linesim/scenario.h"

namespace vorlund::tools::linesim {
namespace {

namespace fs = std::filesystem;
using testing::PrivateMachine;

// The simulator binary is expected in the same directory as the program that
// testing::vorlund_trace_program() names.
fs::path linesim_program() {
    return testing::vorlund_trace_program().parent_path() / "vorlund-linesim";
}

// ---- scenario files -------------------------------------------------------

TEST(LinesimScenario, FramesMarksGapsAndIndications) {
    // The second argument is the number of controllers: with 2, a mark for controller 3 is refused
    // in the next test. The indented hex line after the UI frame adds to that frame's bytes.
    const ParsedScenario parsed = parse_scenario(
        "    a note before the first frame\r\n"
        "# a comment\r\n"
        "14.03.26 10:02:03.25  <SABME 00 8B 6F\r\n"
        "    SABME             TEI=45\r\n"
        "14.03.26 10:02:04.00 2>UI    02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89 6C\r\n"
        "                             0A 21\r\n"
        "!CONNECT_IND 0x102 16 5551234 -\r\n"
        "!WAIT 250\r\n"
        "14.03.26 10:02:03.00 1LRR    00 8B 01 02\r\n"
        "!DATA_B3_IND 0x10101 0x4242 68 69\r\n"
        "!RAW 80 88 13\r\n"
        "!CLOSE\r\n",
        2);
    ASSERT_TRUE(parsed.scenario) << parsed.error_line << ": " << parsed.error;
    const auto& events = parsed.scenario->events;
    // Eight events: the three frame lines and the five directives; the notes, the comment and the
    // indented text under the SABME frame give none.
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[0].trace_type, TraceType::kFromTerminal);
    // A blank before the mark means controller 1; '2>' names controller 2.
    EXPECT_EQ(events[0].controller(), 1);
    EXPECT_EQ(events[0].bytes, (Bytes{0x00, 0x8B, 0x6F}));
    EXPECT_EQ(events[1].trace_type, TraceType::kFromNetwork);
    EXPECT_EQ(events[1].controller(), 2);
    // The gap to the previous frame, 10:02:04.00 minus 10:02:03.25, gives 750 ms.
    EXPECT_EQ(events[1].delay_ms, 750);
    // 16 bytes on the frame line plus the 2 on its continuation line.
    EXPECT_EQ(events[1].bytes.size(), 18u);
    EXPECT_EQ(events[2].kind, ScenarioEvent::Kind::kConnectInd);
    // The controller comes from the low byte of PLCI 0x102, which is also why 'no controller 3 in
    // PLCI' is reported for 0x103 below.
    EXPECT_EQ(events[2].controller(), 2);
    EXPECT_EQ(events[2].called, "5551234");
    // '-' stands for no calling number.
    EXPECT_EQ(events[2].calling, "");
    EXPECT_EQ(events[3].kind, ScenarioEvent::Kind::kWait);
    EXPECT_EQ(events[3].delay_ms, 250);
    // 'L' is a frame the own adapter sent; a clock that went back gives no
    // negative gap.
    EXPECT_EQ(events[4].trace_type, TraceType::kSentLocally);
    EXPECT_EQ(events[4].delay_ms, 0);
    EXPECT_EQ(events[4].line, 9);
    EXPECT_EQ(events[5].value, 0x4242);
    EXPECT_EQ(events[5].bytes, (Bytes{0x68, 0x69}));
    // Raw bytes and the close go to whoever has the trace on, on any
    // controller.
    EXPECT_EQ(events[6].kind, ScenarioEvent::Kind::kRaw);
    EXPECT_EQ(events[6].bytes, (Bytes{0x80, 0x88, 0x13}));
    EXPECT_EQ(events[6].controller(), 0);
    EXPECT_EQ(events[7].kind, ScenarioEvent::Kind::kClose);
    EXPECT_EQ(events[7].controller(), 0);
}

TEST(LinesimScenario, MalformedLinesAreNamed) {
    const std::string good = "14.03.26 10:02:03.25  <SABME 00 8B 6F\n";
    std::string long_hex = "14.03.26 10:02:03.25  <I     00";
    // The first byte plus 252 more makes 253 bytes, one beyond the limit.
    for (int i = 1; i < 253; ++i) {
        long_hex += " 00";
    }
    struct Case {
        std::string line;
        std::string_view error;
    };
    const Case cases[] = {
        {"14.03.26 10:02:03.25  XSABME 00 8B 6F", "bad trace mark 'X'"},
        {"14.03.26 10:02:03.25 3<SABME 00 8B 6F", "no controller 3"},
        {"14.03.26 25:02:03.25  <SABME 00 8B 6F", "bad date or time"},
        {"14.03.26 10:02:03.25  <SABME", "not a frame line"},
        {"14.03.26 10:02:03.25  <SABME xx", "no frame bytes"},
        {long_hex, "frame longer than 252 bytes"},
        {"!RING 0x101", "unknown directive '!RING'"},
        {"!CONNECT_IND", "PLCI missing"},
        {"!CONNECT_IND 0x103", "no controller 3 in PLCI '0x103'"},
        {"!CONNECT_IND 0x001", "bad PLCI '0x001'"},
        {"!CONNECT_IND 0x101 16 12a", "bad called number '12a'"},
        {"!DISCONNECT_IND 0x101 0x3490 7", "unexpected '7'"},
        {"!DATA_B3_IND 0x101 1 00", "bad NCCI '0x101'"},
        {"!DATA_B3_IND 0x10101 1 0G", "bad hex byte '0G'"},
        {"!INFO_IND 0x10101 0x18", "bad address '0x10101'"},
        {"!WAIT soon", "bad milliseconds 'soon'"},
        {"!RAW", "hex bytes missing"},
        {"!RAW 80 0G", "bad hex byte '0G'"},
        {"!RAW 80 880", "bad hex byte '880'"},
        {"!CLOSE now", "unexpected 'now'"},
    };
    for (const Case& c : cases) {
        const ParsedScenario parsed = parse_scenario(good + "    note\n" + c.line + "\n" + good, 2);
        EXPECT_FALSE(parsed.scenario) << c.line;
        EXPECT_EQ(parsed.error_line, 3) << c.line;
        EXPECT_EQ(parsed.error, c.error) << c.line;
    }
}

// ---- messages ---------------------------------------------------------------

TEST(LinesimWire, TraceIndicationAndRecordLines) {
    // ApplID 1, message number 0x0101, controller 1, type 4, frame 02 FF 03 08 01 01 05.
    const Bytes frame{0x02, 0xFF, 0x03, 0x08, 0x01, 0x01, 0x05};
    // A 7-byte frame gives a 34-byte indication (leading byte 0x22); the SABME indication later is
    // 30 bytes for a 3-byte frame, so the size is 27 plus the frame length.
    EXPECT_EQ(hex_bytes(avm_trace_indication(1, 0x0101, 1, TraceType::kFromNetwork, frame)),
              "22 00 01 00 FF 82 01 01 01 00 00 00 41 56 4D 21 00 00 00 00 01 00 00 00 09 00 04 "
              "02 FF 03 08 01 01 05");
    const Bytes listen{0x1a, 0x00, 0x01, 0x00, 0x05, 0x80, 0x05, 0x00, 0x01,
                       0x00, 0x00, 0x00, 0xaa, 0x01, 0x00, 0x00, 0xff, 0x03,
                       0xff, 0x1f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(describe_message(listen),
              "LISTEN_REQ appl=1 num=5 addr=0x00000001 infomask=0x000001AA cipmask=0x1FFF03FF "
              "cipmask2=0x00000000 raw=1A 00 01 00 05 80 05 00 01 00 00 00 AA 01 00 00 FF 03 "
              "FF 1F 00 00 00 00 00 00");
    // Compared with the request, only the length and the subcommand byte differ in the first
    // twelve bytes, and two zero bytes follow: 14 bytes in all.
    EXPECT_EQ(hex_bytes(*confirmation_for(listen)), "0E 00 01 00 05 81 05 00 01 00 00 00 00 00");
    // A ManuData length beyond the message is not read.
    const Bytes lying{0x1d, 0x00, 0x01, 0x00, 0xff, 0x80, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x41,
                      0x56, 0x4d, 0x21, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x40, 0x80};
    // The header claims 0x1D = 29 bytes but only 26 are given, and the ManuData length 0x40 runs
    // past them, so the description has no manudata field and ends with the raw bytes.
    EXPECT_EQ(describe_message(lying),
              "MANUFACTURER_REQ appl=1 num=1 addr=0x00000001 manuid=\"AVM!\" class=0 function=1 "
              "raw=" +
                  hex_bytes(lying));
    // A message too short for a header is called SHORT and shown raw.
    EXPECT_EQ(describe_message(Bytes{0x03, 0x00}), "SHORT raw=03 00");
}

// ---- the real program through the real libcapi20 --------------------------

// The ten libcapi20 entry points the tests use, loaded at run time.
struct Capi20 {
    // If the library is missing, every pointer stays null, so usable() is false and SetUp fails
    // with a message instead of calling through null.
    Capi20() {
        handle = dlopen("libcapi20.so.3", RTLD_NOW);
        if (handle == nullptr) {
            return;
        }
        reg = reinterpret_cast<decltype(reg)>(dlsym(handle, "capi20_register"));
        release = reinterpret_cast<decltype(release)>(dlsym(handle, "capi20_release"));
        put = reinterpret_cast<decltype(put)>(dlsym(handle, "capi20_put_message"));
        get = reinterpret_cast<decltype(get)>(dlsym(handle, "capi20_get_message"));
        wait = reinterpret_cast<decltype(wait)>(dlsym(handle, "capi20_waitformessage"));
        profile = reinterpret_cast<decltype(profile)>(dlsym(handle, "capi20_get_profile"));
    }
    ~Capi20() {
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
    // All six entry points must resolve.
    bool usable() const { return reg && release && put && get && wait && profile; }

    void* handle = nullptr;
    unsigned (*reg)(unsigned, unsigned, unsigned, unsigned*) = nullptr;
    unsigned (*release)(unsigned) = nullptr;
    unsigned (*put)(unsigned, unsigned char*) = nullptr;
    unsigned (*get)(unsigned, unsigned char**) = nullptr;
    unsigned (*wait)(unsigned, struct timeval*) = nullptr;
    unsigned (*profile)(unsigned, unsigned char*) = nullptr;
};

// Upper bound for every wait on the simulator or the library, so a peer that stops answering fails
// the test instead of blocking it.
constexpr auto kPatience = std::chrono::seconds(30);

// A running vorlund-linesim, stopped with SIGTERM by its process id.
class LinesimProcess {
  public:
    // The write end goes to spawn_program along with err_file, and the parent's copy is closed
    // right after; a later read then sees end of file once the child is gone. O_CLOEXEC keeps both
    // ends out of other programs started later.
    LinesimProcess(const std::vector<std::string>& args, const fs::path& err_file) {
        int pipe_fds[2];
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
            // If the pipe fails, pid_ stays -1, so stop() does nothing.
            return;
        }
        platform::FileDescriptor read_end(pipe_fds[0]);
        platform::FileDescriptor write_end(pipe_fds[1]);
        pid_ = testing::spawn_program(linesim_program(), args, write_end.get(), err_file);
        write_end.reset();
        out_ = std::move(read_end);
    }
    ~LinesimProcess() { stop(); }

    // The next line on its standard output, waiting at most kPatience.
    std::optional<std::string> line() {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        for (;;) {
            // Complete lines already buffered are handed out first, without their newline; partial
            // text stays in buffer_ for the next call.
            if (const std::size_t eol = buffer_.find('\n'); eol != std::string::npos) {
                std::string text = buffer_.substr(0, eol);
                buffer_.erase(0, eol + 1);
                return text;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd fd{out_.get(), POLLIN, 0};
            // Running out of time, a poll timeout and a poll error all end the wait with no line.
            if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            char chunk[256];
            const ssize_t got = ::read(out_.get(), chunk, sizeof chunk);
            // End of file or a read error ends the wait; any unterminated text left in buffer_ is
            // never returned.
            if (got <= 0) {
                return std::nullopt;
            }
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    // SIGTERM, then its exit status (-1: it did not exit normally).
    int stop() {
        // When the destructor calls it again after an explicit stop, it returns -1 at once because
        // pid_ was cleared.
        if (pid_ <= 0) {
            return -1;
        }
        ::kill(pid_, SIGTERM);
        int status = 0;
        // waitpid is retried when a signal interrupts it, so the status read is the child's.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        // Output written before the exit stays in the pipe, so line() can still read it after
        // stop().
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    platform::FileDescriptor out_;
    std::string buffer_;
};

// HOME pointed at a private directory holding only .capi20rc, for the test.
class PrivateHome {
  public:
    // pm.dir creates the directory. The file names the simulator's loopback port, so libcapi20
    // goes there. The old HOME, or the fact that there was none, is kept for the destructor.
    PrivateHome(const PrivateMachine& pm, int port) {
        const fs::path home = pm.dir("home");
        pm.write(home / ".capi20rc",
                 "REMOTE fritzbox 127.0.0.1 " + std::to_string(port) + "\nTRACELEVEL 0\n");
        if (const char* old = std::getenv("HOME")) {
            previous_ = old;
        }
        ::setenv("HOME", home.c_str(), 1);
    }
    ~PrivateHome() {
        if (previous_) {
            ::setenv("HOME", previous_->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }

  private:
    std::optional<std::string> previous_;
};

// A REQ message with the given ApplID, command, number and parameters, built by capi_message.
Bytes request(std::uint16_t applid, Command command, std::uint16_t number, const Bytes& params) {
    return capi_message(applid, command, Subcommand::kReq, number, params);
}

// MANUFACTURER_REQ parameters: controller, manufacturer id, class 0, function 1 and a four-byte
// struct; the record in the first end-to-end test shows them back as class=0 function=1
// manudata=80 0C 00 00.
Bytes trace_on(std::uint16_t applid, std::uint16_t number, std::uint32_t controller) {
    Bytes params;
    put_u32(params, controller);
    put_u32(params, kManuIdAvm);
    put_u32(params, 0);
    put_u32(params, 1);
    put_cstruct(params, Bytes{0x80, 0x0C, 0x00, 0x00});
    return request(applid, Command::kManufacturer, number, params);
}

// Little-endian 16-bit read; at() throws std::out_of_range on a message that is too short. Bytes
// DB 02 give 0x02DB, which is 731.
std::uint16_t word_at(const Bytes& m, std::size_t at) {
    return static_cast<std::uint16_t>(m.at(at) | m.at(at + 1) << 8);
}

// Two little-endian words, the low one first.
std::uint32_t dword_at(const Bytes& m, std::size_t at) {
    return word_at(m, at) | static_cast<std::uint32_t>(word_at(m, at + 2)) << 16;
}

class LinesimEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both the binary and libcapi20 must be present, or the test stops here.
        ASSERT_TRUE(fs::exists(linesim_program())) << linesim_program();
        ASSERT_TRUE(capi.usable()) << "libcapi20.so.3 cannot be loaded";
    }

    // Starts the simulator on a free port and points HOME at it.
    void start(std::vector<std::string> args) {
        // --port 0 goes first; the first stdout line then reports the port actually bound, read
        // after its last colon.
        args.insert(args.begin(), {"--port", "0"});
        sim.emplace(args, pm.dir("capture") / "stderr");
        const std::optional<std::string> first = sim->line();
        ASSERT_TRUE(first && first->starts_with("listening on 127.0.0.1:")) << first.value_or("");
        // HOME is pointed at the private directory only once the port is known, because .capi20rc
        // names it. Member order destroys home before sim, so HOME is restored before the
        // simulator is stopped.
        home.emplace(pm, std::stoi(first->substr(first->rfind(':') + 1)));
    }

    // libcapi20 returns 0 on success; anything else fails the test here.
    void put(Bytes message) { ASSERT_EQ(capi.put(applid, message.data()), 0u); }

    // The next message for the application (a copy of its CAPI message and,
    // for DATA_B3_IND, of its data), or an empty one after kPatience.
    Bytes next() {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        // Each wait lasts at most 200 ms, and a failed wait or get simply tries again until the
        // deadline.
        while (std::chrono::steady_clock::now() < deadline) {
            timeval tv{0, 200000};
            if (capi.wait(applid, &tv) != 0) {
                continue;
            }
            unsigned char* m = nullptr;
            if (capi.get(applid, &m) != 0 || m == nullptr) {
                continue;
            }
            // The length is the message's first two bytes, little-endian, so exactly one message
            // is copied out of the library's buffer.
            Bytes message(m, m + (m[0] | m[1] << 8));
            // 0x86 0x82 is DATA_B3 IND, whose data lies outside the message. The message holds a
            // pointer to it at offset 22 and the data length at offset 16. The size check makes
            // sure the pointer bytes, up to offset 30, exist.
            if (message.size() >= 30 && message[4] == 0x86 && message[5] == 0x82) {
                unsigned char* data = nullptr;
                std::memcpy(&data, m + 22, sizeof data);
                // The data is appended, so callers find it right after the 30-byte message, as
                // data.begin() + 30 below relies on.
                message.insert(message.end(), data, data + word_at(message, 16));
            }
            return message;
        }
        return {};
    }

    PrivateMachine pm;
    Capi20 capi;
    std::optional<LinesimProcess> sim;
    std::optional<PrivateHome> home;
    unsigned applid = 0;
};

TEST_F(LinesimEndToEnd, PlaysTheScenarioOnceTheTraceIsOn) {
    // The scenario and the record both live below the private root.
    const fs::path scenario = pm.dir("in") / "scenario.txt";
    const fs::path record = pm.dir("in") / "record.txt";
    pm.write(scenario,
             "14.03.26 10:02:03.25  <SABME 00 8B 6F\n"
             "14.03.26 10:02:03.29 2>UA    00 8B 63\n"
             "14.03.26 10:02:03.30 1LRR    00 8B 01 02\n"
             "!CONNECT_IND 0x101 16 5551234 030412345\n"
             "!INFO_IND 0x101 0x18 89\n"
             "!DATA_B3_IND 0x10101 0x4242 68 65 6C 6C 6F\n"
             "!DISCONNECT_IND 0x101 0x3490\n");
    // Two controllers with two B channels, a record file for everything the application sends, and
    // ApplIDs counted from 731.
    start({"--controllers", "2", "--b-channels", "2", "--trace", scenario.string(), "--speed", "0",
           "--record", record.string(), "--applid-base", "731"});

    unsigned char profile[64] = {};
    // The profile of controller 0 reports two controllers in its first byte, and that of
    // controller 2 reports two B channels at byte 2, as the flags set.
    ASSERT_EQ(capi.profile(0, profile), 0u);
    EXPECT_EQ(profile[0], 2);
    ASSERT_EQ(capi.profile(2, profile), 0u);
    EXPECT_EQ(profile[2], 2);
    // 2, 1 and 128 come back in the record as maxlogicalconnection, maxbdatablocks and
    // maxbdatalen; the first ApplID is the base 731, 0x02DB, which appears as DB 02 in the
    // expected bytes below.
    ASSERT_EQ(capi.reg(2, 1, 128, &applid), 0u);
    EXPECT_EQ(applid, 731u);

    // Only controller 1 is traced: its first frame comes, the frame of
    // controller 2 waits.
    put(trace_on(static_cast<std::uint16_t>(applid), 1, 1));
    const Bytes conf1 = next();
    // The CONF is matched by subcommand 0x81 and by message number 1, the number of the request.
    ASSERT_EQ(conf1.size(), 29u);
    EXPECT_EQ(conf1[5], 0x81);
    EXPECT_EQ(word_at(conf1, 6), 1);
    const Bytes sabme = next();
    // A 30-byte trace indication for the 3-byte SABME frame, addressed to controller 1.
    EXPECT_EQ(hex_bytes(sabme),
              "1E 00 DB 02 FF 82 01 00 01 00 00 00 41 56 4D 21 00 00 00 00 01 00 00 00 05 00 02 "
              "00 8B 6F");

    // Switching on controller 2 releases the UA frame that was held back, and playback then goes
    // on in scenario order.
    put(trace_on(static_cast<std::uint16_t>(applid), 2, 2));
    const Bytes conf2 = next();
    ASSERT_GE(conf2.size(), 8u);
    EXPECT_EQ(conf2[5], 0x81);
    EXPECT_EQ(word_at(conf2, 6), 2);
    const Bytes ua = next();
    // 30 and 31 bytes: 27 plus the 3-byte UA frame, and 27 plus the 4-byte RR frame.
    ASSERT_EQ(ua.size(), 30u);
    EXPECT_EQ(dword_at(ua, 8), 2u);
    EXPECT_EQ(ua[26], 4);  // '>'
    const Bytes rr = next();
    ASSERT_EQ(rr.size(), 31u);
    EXPECT_EQ(dword_at(rr, 8), 1u);
    EXPECT_EQ(rr[26], 8);  // 'L'

    // CONNECT_IND on PLCI 0x101 with the scenario's CIP value 16 at offset 12.
    const Bytes connect = next();
    ASSERT_GE(connect.size(), 14u);
    EXPECT_EQ(connect[4], 0x02);
    EXPECT_EQ(connect[5], 0x82);
    EXPECT_EQ(dword_at(connect, 8), 0x101u);
    EXPECT_EQ(word_at(connect, 12), 16);
    // CONNECT_RESP parameters: the PLCI, reject value 2 and five zero bytes. The response reuses
    // the indication's message number, which the record shows as num=4.
    Bytes reject;
    put_u32(reject, 0x101);
    put_u16(reject, 2);
    for (int i = 0; i < 5; ++i) {
        put_u8(reject, 0);
    }
    put(capi_message(static_cast<std::uint16_t>(applid), Command::kConnect, Subcommand::kResp,
                     word_at(connect, 6), reject));

    const Bytes info = next();
    // INFO_IND comes after the response and carries the scenario's 0x18 and its byte 89.
    EXPECT_EQ(hex_bytes(info), "10 00 DB 02 08 82 05 00 01 01 00 00 18 00 01 89");
    const Bytes data = next();
    // 30 message bytes followed by the 5 bytes of hello.
    ASSERT_EQ(data.size(), 35u);
    EXPECT_EQ(dword_at(data, 8), 0x10101u);
    EXPECT_EQ(std::string(data.begin() + 30, data.end()), "hello");
    Bytes handle;
    put_u32(handle, 0x10101);
    // The data handle read from offset 18 goes back in DATA_B3_RESP; the record shows it as
    // 0x4242, the scenario's value.
    put_u16(handle, word_at(data, 18));
    put(capi_message(static_cast<std::uint16_t>(applid), Command::kDataB3, Subcommand::kResp,
                     word_at(data, 6), handle));
    const Bytes disconnect = next();
    EXPECT_EQ(hex_bytes(disconnect), "0E 00 DB 02 04 82 07 00 01 01 00 00 90 34");

    // LISTEN_REQ parameters: controller 1, info mask 0x1AA, both CIP masks 0 and two empty
    // structs; the record line below shows them decoded.
    Bytes listen;
    put_u32(listen, 1);
    put_u32(listen, 0x1AA);
    put_u32(listen, 0);
    put_u32(listen, 0);
    put_u8(listen, 0);
    put_u8(listen, 0);
    put(request(static_cast<std::uint16_t>(applid), Command::kListen, 3, listen));
    const Bytes listen_conf = next();
    // The confirmation ends in a zero info. The scenario then has nothing left, and stdout reports
    // three trace indications, one for each frame line.
    EXPECT_EQ(hex_bytes(listen_conf), "0E 00 DB 02 05 81 03 00 01 00 00 00 00 00");
    EXPECT_EQ(sim->line(), "scenario finished");
    EXPECT_EQ(sim->line(), "trace indications sent: 3");

    const std::string lines = pm.read(record);
    // Each expected text may appear anywhere in the record, but all except the first begin with a
    // newline, so they must start a line.
    for (const std::string_view expected : {
             "REGISTER maxlogicalconnection=2 maxbdatablocks=1 maxbdatalen=128 raw=",
             "\nMANUFACTURER_REQ appl=731 num=1 addr=0x00000001 manuid=\"AVM!\" class=0 "
             "function=1 manudata=80 0C 00 00 raw=1D 00 DB 02 FF 80 01 00 01 00",
             "\nCONNECT_RESP appl=731 num=4 addr=0x00000101 reject=2 raw=",
             "\nDATA_B3_RESP appl=731 num=6 addr=0x00010101 datahandle=0x4242 raw=",
             "\nLISTEN_REQ appl=731 num=3 addr=0x00000001 infomask=0x000001AA "
             "cipmask=0x00000000 cipmask2=0x00000000 raw=",
         }) {
        EXPECT_NE(lines.find(expected), std::string::npos) << expected << "\n" << lines;
    }
    // Release, then a SIGTERM exit with status 0, end the test.
    EXPECT_EQ(capi.release(applid), 0u);
    EXPECT_EQ(sim->stop(), 0);
}

TEST_F(LinesimEndToEnd, RequestsAreConfirmedWithoutAScenario) {
    // With no --trace file the simulator only answers requests.
    start({"--applid-base", "741"});
    ASSERT_EQ(capi.reg(1, 1, 128, &applid), 0u);
    EXPECT_EQ(applid, 741u);
    // Message number 0 is accepted, and the CONF is 29 bytes, as with a scenario.
    put(trace_on(static_cast<std::uint16_t>(applid), 0, 1));
    EXPECT_EQ(next().size(), 29u);
    // A request the simulated adapter does not carry out is refused in its
    // confirmation, never left unanswered.
    Bytes alert;
    put_u32(alert, 0x101);
    put_u8(alert, 0);
    put(request(static_cast<std::uint16_t>(applid), Command::kAlert, 9, alert));
    // ApplID 741 shows as E5 02; the confirmation ends in a non-zero info instead of 00 00.
    EXPECT_EQ(hex_bytes(next()), "0E 00 E5 02 01 81 09 00 01 01 00 00 01 20");
    EXPECT_EQ(capi.release(applid), 0u);
    // stop() comes before the last line is read; that output stays in the pipe, and line() still
    // reads it.
    EXPECT_EQ(sim->stop(), 0);
    // Without a scenario the count comes at the end.
    EXPECT_EQ(sim->line(), "trace indications sent: 0");
}

// SIGPIPE ignored while a test writes to a connection the simulator may have
// closed (libcapi20's send does not suppress it).
class IgnoredSigpipe {
  public:
    // signal returns the handler in force, which the destructor puts back; copying is deleted so
    // that it is put back only once.
    IgnoredSigpipe() { previous_ = ::signal(SIGPIPE, SIG_IGN); }
    ~IgnoredSigpipe() { ::signal(SIGPIPE, previous_); }
    IgnoredSigpipe(const IgnoredSigpipe&) = delete;
    IgnoredSigpipe& operator=(const IgnoredSigpipe&) = delete;

  private:
    sighandler_t previous_;
};

TEST_F(LinesimEndToEnd, ClosedConnectionIsServedAgainAfterANewRegistration) {
    // Held for the whole test, across the close and the new registration.
    const IgnoredSigpipe sigpipe;
    const fs::path scenario = pm.dir("in") / "scenario.txt";
    // !CLOSE sits between two frames: the SABME comes before the close, and the UA only after a
    // new registration.
    pm.write(scenario,
             "14.03.26 10:02:03.25  <SABME 00 8B 6F\n"
             "!CLOSE\n"
             "14.03.26 10:02:03.29  >UA    00 8B 63\n");
    start({"--trace", scenario.string(), "--speed", "0", "--applid-base", "761"});
    ASSERT_EQ(capi.reg(1, 1, 128, &applid), 0u);
    put(trace_on(static_cast<std::uint16_t>(applid), 1, 1));
    EXPECT_EQ(next().size(), 29u);
    EXPECT_EQ(next().size(), 30u);

    // The connection is gone: the library reports a message ready, and then
    // cannot get it, every time.
    bool lost = false;
    // The loop ends at the first wait that reports a message; that get must fail, since nothing
    // may arrive after the close.
    for (const auto deadline = std::chrono::steady_clock::now() + kPatience;
         !lost && std::chrono::steady_clock::now() < deadline;) {
        timeval tv{0, 200000};
        unsigned char* m = nullptr;
        if (capi.wait(applid, &tv) == 0) {
            ASSERT_NE(capi.get(applid, &m), 0u) << "a message after the close";
            lost = true;
        }
    }
    ASSERT_TRUE(lost);
    // The old registration is released before registering again.
    EXPECT_EQ(capi.release(applid), 0u);

    // Registered again, the playback goes on with the frame after the close.
    ASSERT_EQ(capi.reg(1, 1, 128, &applid), 0u);
    put(trace_on(static_cast<std::uint16_t>(applid), 1, 1));
    EXPECT_EQ(next().size(), 29u);
    const Bytes ua = next();
    ASSERT_EQ(ua.size(), 30u);
    // 0xFF 0x82 marks the manufacturer indication that carries trace frames; its last four bytes
    // are the type byte at offset 26 followed by the three UA bytes.
    EXPECT_EQ(ua[4], 0xFF);
    EXPECT_EQ(ua[5], 0x82);
    EXPECT_EQ(hex_bytes(std::span(ua).last(4)), "04 00 8B 63");
    EXPECT_EQ(sim->line(), "scenario finished");
    // Two indications in all: the SABME before the close and the UA after it.
    EXPECT_EQ(sim->line(), "trace indications sent: 2");
    EXPECT_EQ(capi.release(applid), 0u);
    EXPECT_EQ(sim->stop(), 0);
}

// ---- the byte stream, read by a client of our own ------------------------------

// What libcapi20 cannot take (broken frames, frames in pieces) is read
// straight from the socket: a client that registers, switches the trace on
// for controller 1 and reads until the simulator closes the connection.
class WireClient {
  public:
    // A socket that fails to connect is reset, so connected() reports false and the fixture stops.
    explicit WireClient(int port) {
        fd_ = platform::FileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ && ::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&address),
                             sizeof address) != 0) {
            fd_.reset();
        }
    }

    bool connected() const { return static_cast<bool>(fd_); }

    bool send(const Bytes& bytes) {
        // MSG_NOSIGNAL keeps a write to a closed connection from raising SIGPIPE; a short send
        // counts as a failure.
        return ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    // REGISTER(2, 7, 2048); the ApplID of the reply, or 0.
    std::uint16_t register_application() {
        // The frame is the type byte 0x80, the little-endian length 0x14 = 20, and 20 message
        // bytes: 23 in all.
        const Bytes request{0x80, 0x14, 0x00, 0x14, 0x00, 0x00, 0x00, 0x20, 0x80, 0x01, 0x00, 0x02,
                            0x00, 0x09, 0x00, 0x00, 0x06, 0x02, 0x00, 0x07, 0x00, 0x00, 0x08};
        if (!send(request)) {
            return 0;
        }
        const Bytes reply = read(20);
        // The reply must be 20 bytes long, start with 0x80 and 18, and carry a zero word at offset
        // 18; the ApplID is the word at offset 4.
        if (reply.size() != 20 || reply[0] != 0x80 || reply[1] != 18 || word_at(reply, 18) != 0) {
            return 0;
        }
        return word_at(reply, 4);
    }

    // Up to `count` bytes: fewer when the stream ends or kPatience passes.
    Bytes read(std::size_t count) {
        Bytes bytes;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (bytes.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd fd{fd_.get(), POLLIN, 0};
            // Each poll waits only for the time left, so the whole read stays within kPatience.
            if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
                break;
            }
            std::uint8_t chunk[4096];
            // recv never asks for more than is still wanted, so bytes beyond count stay in the
            // socket for the next read.
            const ssize_t got =
                ::recv(fd_.get(), chunk, std::min(sizeof chunk, count - bytes.size()), 0);
            if (got <= 0) {
                break;
            }
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        return bytes;
    }

    // With the largest size_t as count, only end of stream, a timeout or an error stops the read.
    Bytes read_to_end() { return read(std::numeric_limits<std::size_t>::max()); }

    // TCP segments with data that came in so far: how the bytes were cut.
    unsigned data_segments_in() const {
        tcp_info info{};
        socklen_t size = sizeof info;
        // tcp_info comes from <linux/tcp.h>; the result is 0 when the query fails.
        if (::getsockopt(fd_.get(), IPPROTO_TCP, TCP_INFO, &info, &size) != 0) {
            return 0;
        }
        return info.tcpi_data_segs_in;
    }

  private:
    platform::FileDescriptor fd_;
};

class LinesimStream : public ::testing::Test {
  protected:
    // These tests read the stream themselves and do not need libcapi20.
    void SetUp() override { ASSERT_TRUE(fs::exists(linesim_program())) << linesim_program(); }

    // Starts the simulator with `scenario` (played at once) and `args`, and a
    // client registered on it.
    void start(const std::string& scenario, std::vector<std::string> args) {
        // The same file is overwritten on each call, so a loop can start a fresh simulator for
        // each case.
        const fs::path file = pm.dir("in") / "scenario.txt";
        pm.write(file, scenario);
        args.insert(args.end(), {"--port", "0", "--speed", "0", "--trace", file.string()});
        // emplace destroys any previous simulator and client first, and the old process's
        // destructor stops it if the test has not already done so.
        sim.emplace(args, pm.dir("capture") / "stderr");
        const std::optional<std::string> first = sim->line();
        ASSERT_TRUE(first && first->starts_with("listening on 127.0.0.1:")) << first.value_or("");
        client.emplace(std::stoi(first->substr(first->rfind(':') + 1)));
        ASSERT_TRUE(client->connected());
        // A zero ApplID means the REGISTER reply was missing or refused.
        applid = client->register_application();
        ASSERT_NE(applid, 0);
    }

    // Switches the trace on and reads until the scenario's !CLOSE.
    Bytes traced_stream() {
        // message_frame wraps the CAPI message in the stream's type-and-length header; read_to_end
        // then returns everything up to the close that the scenario's !CLOSE causes.
        EXPECT_TRUE(client->send(message_frame(trace_on(applid, 1, 1))));
        return client->read_to_end();
    }

    PrivateMachine pm;
    std::optional<LinesimProcess> sim;
    std::optional<WireClient> client;
    std::uint16_t applid = 0;
};

// ApplID 0x02F3 (the base below) in every message.
constexpr std::string_view kTraceOnConf =
    "80 1D 00 1D 00 F3 02 FF 81 01 00 01 00 00 00 41 56 4D 21 00 00 00 00 01 00 00 00 04 80 0C 00 "
    "00";
// The SABME trace indication framed for the stream: a 3-byte header announcing 0x1E = 30 bytes,
// then the 30-byte indication, 33 bytes in all.
constexpr std::string_view kSabmeInd =
    "80 1E 00 1E 00 F3 02 FF 82 01 00 01 00 00 00 41 56 4D 21 00 00 00 00 01 00 00 00 05 00 02 00 "
    "8B 6F";

TEST_F(LinesimStream, RawLinesArriveExactlyAsWritten) {
    struct Case {
        std::string_view what;
        std::string lines;
        std::string bytes;
        // One TCP segment per !RAW line: each is a send call of its own.
        unsigned sends = 1;
    };
    std::string long_body;
    for (int i = 0; i < 300; ++i) {
        long_body += " 5A";
    }
    // The raw bytes arrive as written even where they form no complete frame: 80 88 13 announces
    // 0x1388 = 5000 bytes, and 80 2C 01 announces 0x012C = 300, exactly the long body that follows
    // it.
    const Case cases[] = {
        {"a header announcing 5000 bytes", "!RAW 80 88 13 01 02\n", "80 88 13 01 02"},
        {"a header announcing nothing", "!RAW 80 00 00\n", "80 00 00"},
        {"half a frame", "!RAW 80 0E 00 0E 00 F3\n", "80 0E 00 0E 00 F3"},
        {"a header in two lines", "!RAW 80\n!WAIT 5\n!RAW 0E 00\n", "80 0E 00", 2},
        {"300 bytes after their header", "!RAW 80 2C 01" + long_body + "\n",
         "80 2C 01" + long_body},
    };
    // Each case gets its own simulator and client, and the !CLOSE after the raw lines ends the
    // stream.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(
            start("14.03.26 10:02:03.25  <SABME 00 8B 6F\n" + c.lines + "!CLOSE\n",
                  {"--applid-base", "755"}));
        // Everything the client reads: the trace CONF, the SABME indication, then the raw bytes
        // unchanged.
        EXPECT_EQ(hex_bytes(traced_stream()),
                  std::string(kTraceOnConf) + " " + std::string(kSabmeInd) + " " + c.bytes);
        // The REGISTER reply, the CONF, the trace indication, the raw lines.
        EXPECT_EQ(client->data_segments_in(), 3 + c.sends);
        EXPECT_EQ(sim->line(), "scenario finished");
        // Raw lines are not counted as trace indications; only the SABME frame is.
        EXPECT_EQ(sim->line(), "trace indications sent: 1");
        EXPECT_EQ(sim->stop(), 0);
    }
}

// The frames of `stream` (type byte, 16-bit length, message) and the pieces
// of at most 2 bytes (so no header comes whole) that --chop makes of them.
struct FrameCount {
    unsigned frames = 0;
    unsigned pieces = 0;
};

// Walks the frames by their length words. Each frame is 3 header bytes plus its length and is cut
// into (size + 1) / 2 two-byte pieces, so the trace CONF, length 0x1D = 29 and 32 bytes in all,
// gives 16 pieces. The walk stops when fewer than 3 bytes remain.
FrameCount count_frames(const Bytes& stream) {
    FrameCount count;
    for (std::size_t at = 0; at + 3 <= stream.size();) {
        const std::size_t size = 3 + word_at(stream, at + 1);
        ++count.frames;
        count.pieces += static_cast<unsigned>((size + 1) / 2);
        at += size;
    }
    return count;
}

TEST_F(LinesimStream, ChoppedFramesArriveInPiecesWithTheSameBytes) {
    const std::string scenario =
        "14.03.26 10:02:03.25  <SABME 00 8B 6F\n"
        "14.03.26 10:02:03.29  >UA    00 8B 63\n"
        "!CONNECT_IND 0x101 16 5551234 030412345\n"
        "14.03.26 10:02:03.30 1LRR    00 8B 01 02\n"
        "!CLOSE\n";
    // The same scenario runs twice, first whole and then with --chop, so that the two byte streams
    // can be compared.
    ASSERT_NO_FATAL_FAILURE(start(scenario, {"--applid-base", "757"}));
    const Bytes whole = traced_stream();
    EXPECT_EQ(sim->line(), "scenario finished");
    EXPECT_EQ(sim->line(), "trace indications sent: 3");
    EXPECT_EQ(sim->stop(), 0);

    ASSERT_NO_FATAL_FAILURE(start(scenario, {"--applid-base", "757", "--chop"}));
    // The REGISTER reply stays whole: libcapi20 reads it in one go.
    const unsigned chopped_reply_segments = client->data_segments_in();
    EXPECT_EQ(chopped_reply_segments, 1u);
    const Bytes chopped = traced_stream();
    // Only segments after the REGISTER reply count toward the chopped frames.
    const unsigned chopped_segments = client->data_segments_in() - chopped_reply_segments;
    EXPECT_EQ(sim->line(), "scenario finished");
    EXPECT_EQ(sim->line(), "trace indications sent: 3");
    EXPECT_EQ(sim->stop(), 0);

    // Chopping changes only how the bytes are cut, not the bytes themselves.
    EXPECT_EQ(hex_bytes(chopped), hex_bytes(whole));
    // The CONF of the trace switch, three trace indications and CONNECT_IND,
    // each cut into pieces that left as TCP segments of their own.
    const FrameCount count = count_frames(whole);
    EXPECT_EQ(count.frames, 5u);
    // Every piece leaves as a segment of its own, so the segment count is at least the piece
    // count.
    EXPECT_GE(chopped_segments, count.pieces);
}

// ---- clean errors -------------------------------------------------------------

TEST(LinesimErrors, BadStartsEndWithOneLineAndStatus2) {
    ASSERT_TRUE(fs::exists(linesim_program())) << linesim_program();
    PrivateMachine pm;
    const fs::path in = pm.dir("in");
    pm.write(in / "bad.txt", "14.03.26 10:02:03.25  <SABME 00 8B 6F\n!RING 1\n");
    pm.write(in / "bad_raw.txt", "!RAW 80 0\n");
    // A listening socket on a port the kernel picks keeps that port in use for the first case, for
    // as long as `busy` is open.
    platform::FileDescriptor busy(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(busy.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(busy.get(), 1), 0);
    // getsockname reads back the port that bind picked for port 0.
    ASSERT_EQ(::getsockname(busy.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Each case must fail before serving anything: the busy port, a missing scenario, a bad
    // scenario line reported with file and line number, --chop given a value, and a negative
    // --speed.
    const Case cases[] = {
        {{"--port", port}, "port " + port + " on 127.0.0.1 is in use"},
        {{"--port", "0", "--trace", (in / "missing.txt").string()},
         "cannot read scenario " + (in / "missing.txt").string()},
        {{"--port", "0", "--trace", (in / "bad.txt").string()},
         (in / "bad.txt").string() + ":2: unknown directive '!RING'"},
        {{"--port", "0", "--trace", (in / "bad_raw.txt").string()},
         (in / "bad_raw.txt").string() + ":1: bad hex byte '0'"},
        {{"--port", "0", "--chop=yes"}, "--chop takes no value"},
        {{"--port", "0", "--speed", "-1"}, "bad value '-1' for --speed"},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        const std::string program = linesim_program().string();
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : c.args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        const fs::path err = pm.dir("capture") / "stderr";
        const fs::path out = pm.dir("capture") / "stdout";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Both outputs go to files truncated for each case, so each read sees only that run.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        // The child gets the test's own environment.
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        // Retried on EINTR so that the status is the child's.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ASSERT_TRUE(WIFEXITED(status)) << c.error;
        EXPECT_EQ(WEXITSTATUS(status), 2) << c.error;
        // Exactly one line, prefixed with the program name, on standard error, nothing on standard
        // output, and exit status 2.
        EXPECT_EQ(pm.read(err), "vorlund-linesim: " + c.error + "\n");
        EXPECT_EQ(pm.read(out), "");
    }
}

}  // namespace
}  // namespace vorlund::tools::linesim
