#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/private_machine.h"
#include "tests/tools/tool_process.h"

extern char** environ;

namespace vorlund::testing {
namespace {

namespace fs = std::filesystem;

// Generous for two shared cores under the sanitizers; every wait polls and
// ends as soon as its condition holds.
constexpr auto kPatience = std::chrono::seconds(60);

fs::path linesim_program() {
    return vorlund_trace_program().parent_path() / "vorlund-linesim";
}

bool wait_for(const std::function<bool()>& done,
              std::chrono::steady_clock::duration patience = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// The lines of `text` that start with `prefix`.
std::vector<std::string> starting_with(const std::string& text, std::string_view prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines_of(text)) {
        if (line.starts_with(prefix)) {
            found.push_back(line);
        }
    }
    return found;
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// A trace with the time stamps of its frame lines (columns 0 to 19) blanked:
// the live monitor writes the times it saw, not the recorded ones.
std::string without_times(const std::string& trace) {
    std::string out;
    for (std::string line : lines_of(trace)) {
        if (line.size() >= 20 && line[2] == '.' && line[5] == '.' && line[8] == ' ') {
            line.replace(0, 20, 20, ' ');
        }
        out += line + '\n';
    }
    return out;
}

// One child process, its output caught in files; ended by its pid.
class Child {
  public:
    Child(const fs::path& program, const std::vector<std::string>& args, const fs::path& dir,
          const std::string& name, const std::vector<std::string>& extra_env)
        : out_(dir / (name + ".out")), err_(dir / (name + ".err")) {
        std::vector<std::string> env_storage = extra_env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string key = entry.substr(0, entry.find('=') + 1);
            bool overridden = false;
            for (const std::string& extra : extra_env) {
                overridden = overridden || extra.starts_with(key);
            }
            if (!overridden) {
                env_storage.push_back(entry);
            }
        }
        std::vector<char*> env;
        for (std::string& entry : env_storage) {
            env.push_back(entry.data());
        }
        env.push_back(nullptr);
        pid_ = spawn_program(program, args, out_, err_, dir, env.data());
    }
    ~Child() {
        if (running()) {
            ::kill(pid_, SIGCONT);
            ::kill(pid_, SIGTERM);
            if (!wait_exit()) {
                ::kill(pid_, SIGKILL);
                int status = 0;
                ::waitpid(pid_, &status, 0);
            }
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    bool running() const { return pid_ > 0 && !exited_; }
    void signal(int number) const {
        if (running()) {
            ::kill(pid_, number);
        }
    }
    // The exit status once it has exited (-1 when it did not exit normally).
    bool wait_exit() {
        return wait_for([&] {
            int status = 0;
            if (exited_) {
                return true;
            }
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            return exited_;
        });
    }
    int status() const { return status_; }
    std::string out() const { return file_text(out_); }
    std::string err() const { return file_text(err_); }

  private:
    fs::path out_;
    fs::path err_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
};

class LiveCapiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(vorlund_trace_program())) << vorlund_trace_program();
        ASSERT_TRUE(fs::exists(linesim_program())) << linesim_program();
        if (source_dir().empty()) {
            GTEST_SKIP() << "VORLUND_SOURCE_DIR is not set";
        }
        sample = file_text(source_dir() / "data" / "samples" / "TRACE.TXT");
        ASSERT_FALSE(sample.empty());
        // The receive thread at normal priority: tests share the machine.
        pm.write(pm.root() / "windows" / "BRENNICK.INI", "[COMMON]\r\nPriority=Normal\r\n");
    }

    // Starts the simulator on a free port with the scenario and waits for
    // its port; the private HOME's .capi20rc then points libcapi20 at it.
    void start_linesim(const std::string& scenario, int applid_base,
                       const std::vector<std::string>& more = {},
                       const std::string& speed = "0.001") {
        pm.write(work / "scenario.txt", scenario);
        std::vector<std::string> args = {"--port",        "0",
                                         "--speed",       speed,
                                         "--record",      (work / "record.txt").string(),
                                         "--applid-base", std::to_string(applid_base)};
        if (!scenario.empty()) {
            args.insert(args.end(), {"--trace", (work / "scenario.txt").string()});
        }
        args.insert(args.end(), more.begin(), more.end());
        linesim = std::make_unique<Child>(linesim_program(), args, work, "linesim", env());
        ASSERT_TRUE(linesim->started());
        std::string port;
        ASSERT_TRUE(wait_for([&] {
            const std::string out = linesim->out();
            const std::size_t at = out.find("listening on 127.0.0.1:");
            if (at == std::string::npos || out.find('\n', at) == std::string::npos) {
                return false;
            }
            port = out.substr(at + 23, out.find('\n', at) - at - 23);
            return true;
        })) << linesim->err();
        write_capi20rc(port);
    }

    void write_capi20rc(const std::string& port) {
        pm.write(home / ".capi20rc", "REMOTE fritzbox 127.0.0.1 " + port + "\nTRACELEVEL 0\n");
    }

    void start_monitor(const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"--capi", "--layer2", "-o", out_dir.string()};
        args.insert(args.end(), more.begin(), more.end());
        monitor = std::make_unique<Child>(vorlund_trace_program(), args, work, "monitor", env());
        ASSERT_TRUE(monitor->started());
    }

    // The number the simulator names on its last line, or -1.
    long indications_sent() const {
        const std::vector<std::string> lines =
            starting_with(linesim->out(), "trace indications sent: ");
        return lines.empty() ? -1 : std::stol(lines.back().substr(24));
    }
    // The number the monitor names with --frame-count, or -1.
    long frames_received() const {
        const std::vector<std::string> lines =
            starting_with(monitor->err(), "trace frames received: ");
        return lines.empty() ? -1 : std::stol(lines.back().substr(23));
    }

    // Stops the monitor as a user would and waits for it to end.
    void stop_monitor() {
        monitor->signal(SIGTERM);
        ASSERT_TRUE(monitor->wait_exit()) << "vorlund-trace did not end after SIGTERM";
    }

    std::string record() const { return file_text(work / "record.txt"); }

    std::vector<std::string> env() const { return {"HOME=" + home.string()}; }

    PrivateMachine pm;
    fs::path work = pm.dir("work");
    fs::path home = pm.dir("home");
    fs::path out_dir = pm.dir("out");
    std::string sample;
    std::unique_ptr<Child> linesim;
    std::unique_ptr<Child> monitor;
};

TEST_F(LiveCapiTest, SampleIsDecodedLiveAndEveryIndicationAnswered) {
    // The sample, then an offered call, data, a manufacturer indication of a
    // kind the monitor does not know and the call's end.
    start_linesim(sample +
                      "!CONNECT_IND 257 16 5551234 030412345\n"
                      "!DATA_B3_IND 65793 0x4242 68 65 6C 6C 6F\n"
                      "!MANUFACTURER_IND 1 0x12345678 03 00 04 02\n"
                      "!DISCONNECT_IND 257 0x3490\n",
                  700);
    start_monitor();
    ASSERT_TRUE(wait_for([&] { return contains(linesim->out(), "scenario finished"); }))
        << monitor->err() << linesim->err();
    // Every frame traced, every indication answered.
    ASSERT_TRUE(wait_for([&] {
        return lines_of(file_text(out_dir / "TRACE.TXT")).size() == lines_of(sample).size() &&
               contains(record(), "DISCONNECT_RESP");
    })) << file_text(out_dir / "TRACE.TXT");
    stop_monitor();
    EXPECT_EQ(monitor->status(), 0) << monitor->err();
    EXPECT_TRUE(monitor->err().empty()) << monitor->err();

    EXPECT_EQ(without_times(file_text(out_dir / "TRACE.TXT")), without_times(sample));
    // The calls the signalling ended (the third one, never cleared, would
    // end by the supervision time, which the sped-up play does not reach).
    const std::string calls = file_text(out_dir / "VORLUND.TXT");
    EXPECT_TRUE(contains(calls, ",1,<,5551234,030412345\r\n")) << calls;
    EXPECT_TRUE(contains(calls, ",1,>,5551234,0897654321\r\n")) << calls;
    const std::string events = monitor->out();
    EXPECT_TRUE(contains(events, "\tstatus\tAVM Berlin Capi 2.0")) << events;
    EXPECT_TRUE(contains(events, "\tsound\tklingeln.wav")) << events;

    const std::string rec = record();
    // Registration: one logical connection per B channel, one block of 128.
    EXPECT_EQ(starting_with(rec,
                            "REGISTER maxlogicalconnection=2 maxbdatablocks=1 "
                            "maxbdatalen=128")
                  .size(),
              1u)
        << rec;
    const std::vector<std::string> manufacturer = starting_with(rec, "MANUFACTURER_REQ");
    ASSERT_EQ(manufacturer.size(), 2u) << rec;
    EXPECT_TRUE(contains(manufacturer[0], "addr=0x00000001")) << manufacturer[0];
    EXPECT_TRUE(contains(manufacturer[0], "manudata=80 0C 00 00")) << manufacturer[0];
    EXPECT_TRUE(contains(manufacturer[1], "addr=0x00000001")) << manufacturer[1];
    EXPECT_TRUE(contains(manufacturer[1], "manudata=00 ")) << manufacturer[1];

    const std::vector<std::string> connect = starting_with(rec, "CONNECT_RESP");
    ASSERT_EQ(connect.size(), 1u) << rec;
    EXPECT_TRUE(contains(connect[0], "addr=0x00000101 reject=2")) << connect[0];
    const std::vector<std::string> data = starting_with(rec, "DATA_B3_RESP");
    ASSERT_EQ(data.size(), 1u) << rec;
    EXPECT_TRUE(contains(data[0], "datahandle=0x4242")) << data[0];
    EXPECT_EQ(starting_with(rec, "DISCONNECT_RESP").size(), 1u) << rec;
    // The unknown manufacturer indication got no answer at all.
    EXPECT_TRUE(starting_with(rec, "MANUFACTURER_RESP").empty()) << rec;

    // The stop: trace off, LISTEN with an empty CIP mask, then the release.
    const std::vector<std::string> all = lines_of(rec);
    std::vector<std::string> tail;
    for (const std::string& line : all) {
        if (line.starts_with("MANUFACTURER_REQ") || line.starts_with("LISTEN_REQ") ||
            line.starts_with("RELEASE")) {
            tail.push_back(line.substr(0, line.find(" raw=")));
        }
    }
    ASSERT_GE(tail.size(), 3u) << rec;
    EXPECT_TRUE(tail[2].starts_with("LISTEN_REQ")) << tail[2];
    EXPECT_TRUE(contains(tail[2], "addr=0x00000001 infomask=0x000001AA cipmask=0x00000000"))
        << tail[2];
    // The release was sent before the monitor ended.
    EXPECT_TRUE(
        wait_for([&] { return contains(record(), "RELEASE appl=700"); }, std::chrono::seconds(10)))
        << record();
}

TEST_F(LiveCapiTest, StepFileTracesFourControllersAndTheStopSwitchesThemOffFromTheTop) {
    pm.write(out_dir / "STEP.TXT", sample);
    start_linesim("", 720, {"--controllers", "2"});
    start_monitor();
    ASSERT_TRUE(wait_for([&] { return starting_with(record(), "MANUFACTURER_REQ").size() == 4; }))
        << record() << monitor->err();
    // Give the monitor's status event time to come out, then stop.
    ASSERT_TRUE(wait_for([&] { return contains(monitor->out(), "\tstatus\t"); }));
    stop_monitor();
    EXPECT_EQ(monitor->status(), 0) << monitor->err();

    // The release was sent before the monitor ended.
    EXPECT_TRUE(wait_for([&] { return contains(record(), "RELEASE"); }, std::chrono::seconds(10)))
        << record();
    std::vector<std::string> requests;
    for (const std::string& line : lines_of(record())) {
        if (line.starts_with("MANUFACTURER_REQ") || line.starts_with("LISTEN_REQ") ||
            line.starts_with("RELEASE")) {
            const std::size_t addr = line.find("addr=");
            const bool on = contains(line, "manudata=80 0C");
            requests.push_back(line.substr(0, line.find(' ')) +
                               (addr == std::string::npos ? "" : " " + line.substr(addr + 5, 10)) +
                               (line.starts_with("MANUFACTURER_REQ") ? (on ? " on" : " off") : ""));
        }
    }
    const std::vector<std::string> expected = {
        "MANUFACTURER_REQ 0x00000001 on",
        "MANUFACTURER_REQ 0x00000002 on",
        "MANUFACTURER_REQ 0x00000003 on",
        "MANUFACTURER_REQ 0x00000004 on",
        "MANUFACTURER_REQ 0x00000004 off",
        "MANUFACTURER_REQ 0x00000003 off",
        "MANUFACTURER_REQ 0x00000002 off",
        "MANUFACTURER_REQ 0x00000001 off",
        "LISTEN_REQ 0x00000001",
        "LISTEN_REQ 0x00000002",
        "LISTEN_REQ 0x00000003",
        "LISTEN_REQ 0x00000004",
        "RELEASE",
    };
    EXPECT_EQ(requests, expected) << record();
}

TEST_F(LiveCapiTest, SimulatorThatStopsAnsweringEndsTheStopWithinItsLimits) {
    start_linesim("", 740);
    start_monitor();
    ASSERT_TRUE(wait_for([&] { return contains(monitor->out(), "\tstatus\t"); })) << monitor->err();
    ASSERT_TRUE(wait_for([&] { return !starting_with(record(), "MANUFACTURER_REQ").empty(); }));
    // The simulator freezes: nothing it receives is answered any more. An
    // impatient user asks for the stop a second time while it waits; the
    // stop still ends on its limits with status 0.
    linesim->signal(SIGSTOP);
    monitor->signal(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop_monitor();
    linesim->signal(SIGCONT);
    EXPECT_EQ(monitor->status(), 0) << monitor->err();
}

TEST_F(LiveCapiTest, BurstOfTraceIndicationsIsDecodedFrameForFrameWithoutLoss) {
    // The sample over and over without gaps, for twenty seconds.
    start_linesim(sample, 760, {"--loop"}, "0");
    start_monitor({"--frame-count", "--no-trace"});
    std::this_thread::sleep_for(std::chrono::seconds(20));
    ASSERT_TRUE(monitor->running()) << monitor->err();
    const std::string lost = "Verbindung zur CAPI verloren";
    EXPECT_FALSE(contains(monitor->out(), lost)) << monitor->out();
    // The adapter goes away first, so that the stop's drain limit has no
    // backlog to cut short: the monitor takes every frame still on its way,
    // and only then finds the connection closed.
    linesim->signal(SIGTERM);
    ASSERT_TRUE(linesim->wait_exit());
    ASSERT_TRUE(wait_for([&] { return contains(monitor->out(), lost); })) << monitor->err();
    stop_monitor();
    EXPECT_EQ(monitor->status(), 0) << monitor->err();
    std::size_t losses = 0;
    for (const std::string& line : lines_of(monitor->out())) {
        losses += contains(line, lost) ? 1 : 0;
    }
    EXPECT_EQ(losses, 1u) << monitor->out();
    EXPECT_GT(indications_sent(), 0) << linesim->out();
    EXPECT_EQ(frames_received(), indications_sent()) << monitor->err() << linesim->out();
}

TEST_F(LiveCapiTest, FramesSentInPiecesGiveTheSameTrace) {
    start_linesim(sample, 780, {"--chop"});
    start_monitor({"--frame-count"});
    ASSERT_TRUE(wait_for([&] { return contains(linesim->out(), "trace indications sent:"); }))
        << monitor->err() << linesim->err();
    ASSERT_TRUE(wait_for([&] {
        return lines_of(file_text(out_dir / "TRACE.TXT")).size() == lines_of(sample).size();
    })) << file_text(out_dir / "TRACE.TXT");
    stop_monitor();
    EXPECT_EQ(monitor->status(), 0) << monitor->err();
    EXPECT_EQ(without_times(file_text(out_dir / "TRACE.TXT")), without_times(sample));
    EXPECT_EQ(frames_received(), indications_sent()) << monitor->err() << linesim->out();
    EXPECT_FALSE(contains(monitor->out(), "Verbindung zur CAPI verloren")) << monitor->out();
}

TEST_F(LiveCapiTest, BrokenStreamsEndInALostConnectionAndANewRegistration) {
    // Four frames; between them the adapter breaks its stream three ways:
    // a header announcing more than the library can hold, an empty frame,
    // and a connection closed in the middle of a frame. After each the
    // monitor registers anew (5 s later) and the next frame comes on the new
    // connection: what the adapter sends on a broken stream is lost with it,
    // so the adapter waits for the new registration before the next frame.
    const std::string frame = "14.03.26 10:02:03.25  <SABME 00 8B 6F\n";
    start_linesim(frame + "!RAW 80 88 13 41 41 41 41\n!WAIT 7000\n" + frame +
                      "!RAW 80 00 00\n!WAIT 7000\n" + frame + "!RAW 80 20 00 01 02 03\n!CLOSE\n" +
                      frame,
                  800, {}, "1");
    start_monitor({"--frame-count"});
    ASSERT_TRUE(wait_for([&] { return contains(linesim->out(), "scenario finished"); }))
        << monitor->out() << monitor->err() << linesim->err();
    ASSERT_TRUE(wait_for([&] { return lines_of(file_text(out_dir / "TRACE.TXT")).size() == 4; }))
        << file_text(out_dir / "TRACE.TXT") << monitor->out();
    stop_monitor();
    EXPECT_EQ(monitor->status(), 0) << monitor->err();
    EXPECT_EQ(frames_received(), 4) << monitor->err();
    const std::vector<std::string> notes = [&] {
        std::vector<std::string> found;
        for (const std::string& line : lines_of(monitor->out())) {
            if (contains(line, "\tstatus\t")) {
                found.push_back(line.substr(line.find("\tstatus\t") + 8));
            }
        }
        return found;
    }();
    const std::string lost = "Verbindung zur CAPI verloren - neue Anmeldung folgt";
    const std::string adapter = notes.empty() ? "" : notes.front();
    EXPECT_EQ(notes,
              (std::vector<std::string>{adapter, lost, adapter, lost, adapter, lost, adapter}))
        << monitor->out();
    EXPECT_EQ(starting_with(record(), "REGISTER").size(), 4u) << record();
}

TEST_F(LiveCapiTest, TraceIndicationsForControllersWithoutLinesAreIgnored) {
    // "AVM!" trace indications as an adapter may send them, addressed to
    // controller 23 and to 0xFFFFFFFF (ApplID 820 = 0x334), then a frame on
    // controller 1.
    const std::string indication =
        "1e 00 34 03 ff 82 07 00 %s 41 56 4d 21 00 00 00 00 00 00 00 00 05 00 04 02 01 01";
    const auto raw = [&](const std::string& address) {
        std::string line = "!RAW 80 1e 00 " + indication + "\n";
        line.replace(line.find("%s"), 2, address);
        return line;
    };
    start_linesim(
        raw("17 00 00 00") + raw("ff ff ff ff") + "14.03.26 10:02:03.29  >UA    00 8B 63\n", 820);
    start_monitor({"--frame-count"});
    ASSERT_TRUE(wait_for([&] { return fs::exists(out_dir / "TRACE.TXT"); })) << monitor->err();
    stop_monitor();
    EXPECT_EQ(monitor->status(), 0) << monitor->err();
    const std::vector<std::string> trace = lines_of(file_text(out_dir / "TRACE.TXT"));
    ASSERT_EQ(trace.size(), 1u) << file_text(out_dir / "TRACE.TXT");
    EXPECT_TRUE(trace[0].ends_with(">UA    00 8B 63")) << trace[0];
    EXPECT_EQ(frames_received(), 1) << monitor->err();
}

TEST_F(LiveCapiTest, HalfAFrameThatNeverCompletesDoesNotHoldUpTheStop) {
    start_linesim("!RAW 80 30 00 01 02 03 04\n", 840);
    start_monitor();
    ASSERT_TRUE(wait_for([&] { return contains(linesim->out(), "scenario finished"); }))
        << linesim->err();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto begin = std::chrono::steady_clock::now();
    monitor->signal(SIGTERM);
    // Within the stop's own limits (1 s for the thread, 2 s for the
    // confirmations), with room for a slow machine.
    ASSERT_TRUE(monitor->wait_exit());
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(6));
    EXPECT_EQ(monitor->status(), 0) << monitor->err();
}

TEST_F(LiveCapiTest, NoAdapterMeansExitCodeOneWithTheReasonOnStandardError) {
    // A port nobody listens on: libcapi20 finds no remote CAPI.
    write_capi20rc("1");
    start_monitor();
    ASSERT_TRUE(monitor->wait_exit());
    EXPECT_EQ(monitor->status(), 1);
    EXPECT_EQ(monitor->err(), "CAPI 2.0 ist nicht installiert!\n");
}

}  // namespace
}  // namespace vorlund::testing
