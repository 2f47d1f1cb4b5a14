/*
 * Tests CapiConnection end to end against an adapter simulated in the test process, with a real
 * receive thread. ThreadedFakeCapi queues messages, blocks CAPI_WAIT_FOR_SIGNAL on a condition
 * variable, answers each request it is sent and records sends and releases. FakeLoader and
 * RecordingHooks write into the same Log, so one ordered list shows what the connection did. The
 * test thread plays the main thread by running the HandOffQueue's jobs in pump_until. Messages are
 * built with libcapi20's utilities, so the fixture skips when that library is missing.
 */
#include "capi/capi_connection.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/private_machine.h"

namespace vorlund::capi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Subcommand bytes of a CAPI message, and the command codes of a manufacturer message and of
// LISTEN.
constexpr std::uint8_t kReq = 0x80;
constexpr std::uint8_t kConf = 0x81;
constexpr std::uint8_t kInd = 0x82;
constexpr std::uint8_t kResp = 0x83;
constexpr std::uint8_t kManufacturer = 0xFF;
constexpr std::uint8_t kListen = 0x05;

// Little-endian, as CAPI messages are; the top byte is widened first so a value of 0x80 or more is
// shifted as unsigned, not into the int sign bit.
std::uint32_t dword_at(const Bytes& m, std::size_t at) {
    return m[at] | (m[at + 1] << 8) | (m[at + 2] << 16) |
           (static_cast<std::uint32_t>(m[at + 3]) << 24);
}
std::uint16_t word_at(const Bytes& m, std::size_t at) {
    return static_cast<std::uint16_t>(m[at] | (m[at + 1] << 8));
}

// What a sent request or response was, in a few words: "trace on 1",
// "trace off 8", "listen 3 cip=0", "resp 02 num=7 addr=0x101".
std::string describe(const Bytes& m) {
    // The longest text below, a message with full-width number and address, stays well under 80
    // bytes.
    char text[80];
    // Bytes 4 and 5 are command and subcommand, 6 and 7 the message number, 8 to 11 the
    // controller, PLCI or NCCI address.
    const std::uint8_t command = m[4];
    const std::uint8_t sub = m[5];
    if (command == kManufacturer && sub == kReq) {
        // "AVM!": ManuData at 24; " SCB" (short form): at 16.
        const bool avm = dword_at(m, 12) == kManuIdAvm;
        // On means byte 24 equal to 4 in the full form, or byte 18 equal to 1 in the short form;
        // any other value reads as off.
        const bool on = avm ? m[24] == 4 : m[18] == 1;
        std::snprintf(text, sizeof text, "trace %s %u", on ? "on" : "off", dword_at(m, 8));
    } else if (command == kListen && sub == kReq) {
        // The dword at 16 is the LISTEN_REQ's CIP mask; cip=0 asks for no incoming calls.
        std::snprintf(text, sizeof text, "listen %u cip=%X", dword_at(m, 8), dword_at(m, 16));
    } else {
        std::snprintf(text, sizeof text, "msg %02X %02X num=%u addr=0x%X", command, sub,
                      word_at(m, 6), dword_at(m, 8));
    }
    return text;
}

// One log for the adapter's and the monitor's side, in the order things
// happened.
class Log {
  public:
    void add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    // The entries from `from` on that start with `prefix`.
    std::vector<std::string> matching(std::string_view prefix, std::size_t from = 0) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> found;
        // A start past the end finds nothing rather than failing.
        for (std::size_t i = from; i < entries_.size(); ++i) {
            if (entries_[i].starts_with(prefix)) {
                found.push_back(entries_[i]);
            }
        }
        return found;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

  private:
    // Mutable so the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

// An adapter in the test process that the receive thread can wait on: the
// wait returns when a message is queued. The message utilities are
// libcapi20's own.
class ThreadedFakeCapi final : public CapiOperations {
  public:
    // What the adapter does with a request.
    enum class Answer { confirm, indicate, nothing };

    // Loads libcapi20 through the process's own library search; if that fails has_utilities() is
    // false and the fixture skips.
    explicit ThreadedFakeCapi(Log& log) : log_(log) {
        utilities_.load(LibrarySearch::from_process());
    }
    bool has_utilities() const { return utilities_.loaded(); }

    void set_controllers(int count, int b_channels_each) {
        controllers_ = count;
        b_channels_ = b_channels_each;
    }
    void set_register_result(std::uint32_t info) { register_result_ = info; }
    void set_answer(Answer answer) {
        std::lock_guard lock(mutex_);
        answer_ = answer;
    }
    // The wait never returns (a receive thread caught inside CAPI).
    void set_deaf(bool deaf) {
        std::lock_guard lock(mutex_);
        deaf_ = deaf;
        changed_.notify_all();
    }
    // The remote side is gone: the wait fails at once and nothing comes.
    void set_gone(bool gone) {
        std::lock_guard lock(mutex_);
        gone_ = gone;
        // Waiters woken here see gone_ and return the OS resource error.
        changed_.notify_all();
    }
    // Lets every wait return (the end of a test).
    void release_waits() {
        std::lock_guard lock(mutex_);
        released_ = true;
        // released_ is never cleared, so every later wait returns at once too.
        changed_.notify_all();
    }
    void push(Bytes message) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(message));
        changed_.notify_all();
    }
    // A receive thread is waiting for a message.
    bool waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_ > 0;
    }
    // A wait caught inside CAPI (see set_deaf) is under way.
    bool stuck() const {
        std::lock_guard lock(mutex_);
        return stuck_ > 0;
    }
    // The threads that waited since the last forget_waiters().
    std::size_t distinct_waiters() const {
        std::lock_guard lock(mutex_);
        return waiter_ids_.size();
    }
    void forget_waiters() {
        std::lock_guard lock(mutex_);
        waiter_ids_.clear();
    }
    std::size_t queued() const {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }
    int fetched() const {
        std::lock_guard lock(mutex_);
        return fetched_;
    }
    std::vector<Bytes> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    std::vector<std::uint32_t> released() const {
        std::lock_guard lock(mutex_);
        return released_ids_;
    }

    std::uint32_t CAPI_REGISTER(std::uint32_t buffer, std::uint32_t connections,
                                std::uint32_t blocks, std::uint32_t length,
                                std::uint32_t& appl_id) override {
        log_.add("register " + std::to_string(buffer) + " " + std::to_string(connections) + " " +
                 std::to_string(blocks) + " " + std::to_string(length));
        if (register_result_ != kCapiOk) {
            return register_result_;
        }
        // IDs count up from 5, one per successful registration, which is why the tests expect 5,
        // then 6, 7 and 8 after new starts.
        appl_id = next_appl_id_++;
        return kCapiOk;
    }
    std::uint32_t CAPI_RELEASE(std::uint32_t appl_id) override {
        log_.add("release " + std::to_string(appl_id));
        std::lock_guard lock(mutex_);
        released_ids_.push_back(appl_id);
        return kCapiOk;
    }
    std::uint32_t CAPI_PUT_MESSAGE(std::uint32_t, std::uint8_t* message) override {
        // The message's own length word, bytes 0 and 1, decides how much is copied and logged.
        const std::size_t length = message[0] | (message[1] << 8);
        Bytes bytes(message, message + length);
        log_.add(describe(bytes));
        std::lock_guard lock(mutex_);
        sent_.push_back(bytes);
        // Only requests are answered; responses are just recorded.
        if (bytes[5] == kReq) {
            answer(bytes);
        }
        return kCapiOk;
    }
    std::uint32_t CAPI_GET_MESSAGE(std::uint32_t, std::span<const std::uint8_t>& message) override {
        std::lock_guard lock(mutex_);
        // A gone adapter reports an empty queue even with messages waiting.
        if (gone_ || queue_.empty()) {
            return kCapiQueueEmpty;
        }
        // current_ keeps the fetched message alive, so the span handed back stays valid until the
        // next fetch replaces it.
        current_ = std::move(queue_.front());
        queue_.pop_front();
        ++fetched_;
        message = current_;
        return kCapiOk;
    }
    std::uint32_t CAPI_WAIT_FOR_SIGNAL(std::uint32_t) override {
        std::unique_lock lock(mutex_);
        ++waiting_;
        waiter_ids_.insert(std::this_thread::get_id());
        // A deaf wait is woken only by release_waits or set_gone; queued messages do not count.
        const auto wakes = [&] { return released_ || gone_ || (!deaf_ && !queue_.empty()); };
        bool woken = true;
        if (deaf_) {
            ++stuck_;
            changed_.wait(lock, wakes);  // caught inside CAPI: no slice ends it
            --stuck_;
        } else {
            // Otherwise at most one kWaitForSignalSlice; wait_for returns the predicate's value,
            // false on a timeout with nothing queued.
            woken = changed_.wait_for(lock, kWaitForSignalSlice, wakes);
        }
        --waiting_;
        // gone_ takes precedence over a normal wake and comes back as kCapiOsResourceError, the
        // lost-connection case.
        if (gone_) {
            return kCapiOsResourceError;
        }
        // A slice that ends with nothing to fetch reports kCapiQueueEmpty.
        return woken ? kCapiOk : kCapiQueueEmpty;
    }
    std::string CAPI_GET_MANUFACTURER() override { return manufacturer; }
    std::uint32_t CAPI_GET_VERSION(CapiVersion& v) override {
        v = version;
        return kCapiOk;
    }
    std::uint32_t CAPI_GET_PROFILE(CapiProfile& p, std::uint32_t controller) override {
        p = {};
        // Controller 0 is the general profile, its byte 0 the number of controllers; any other
        // controller gets its B-channel count in byte 2, all else zero.
        const int value = controller == 0 ? controllers_ : b_channels_;
        p[controller == 0 ? 0 : 2] = static_cast<std::uint8_t>(value);
        return kCapiOk;
    }
    std::uint32_t CAPI_INSTALLED() override { return kCapiOk; }
    std::string CAPI_GET_SERIAL_NUMBER() override { return "0004711"; }

    unsigned capi_cmsg_header(_cmsg& record, std::uint32_t appl_id, std::uint8_t command,
                              std::uint8_t subcommand, std::uint16_t number,
                              std::uint32_t address) override {
        return utilities_.capi_cmsg_header(record, appl_id, command, subcommand, number, address);
    }
    unsigned capi_cmsg2message(_cmsg& record, std::uint8_t* message) override {
        return utilities_.capi_cmsg2message(record, message);
    }
    unsigned capi_message2cmsg(_cmsg& record, std::uint8_t* message) override {
        return utilities_.capi_message2cmsg(record, message);
    }

    std::string manufacturer = "AVM Berlin";
    // Version 2.0 with driver bytes 0x31 and 0x12, which the default AVM name shows as V3.112.
    CapiVersion version{2, 0, 0x31, 0x12};

  private:
    // Called with the mutex held.
    void answer(const Bytes& request) {
        if (answer_ == Answer::confirm) {
            // A request is confirmed by a copy of itself with subcommand kConf, so ApplID, number
            // and address match.
            Bytes conf = request;
            conf[5] = kConf;
            if (request[4] == kListen) {
                // A LISTEN_CONF is only the 12 header and address bytes plus a zero Info word, 14
                // bytes, with the length in byte 0.
                conf = Bytes(request.begin(), request.begin() + 12);
                conf[0] = 14;
                conf.push_back(0);
                conf.push_back(0);
                conf[5] = kConf;
            }
            queue_.push_back(conf);
        } else if (answer_ == Answer::indicate) {
            // A FACILITY_IND for the controller: something to fetch, but no
            // confirmation.
            Bytes ind(request.begin(), request.begin() + 12);
            // Header and address, then a selector word of 1 and an empty parameter struct: 15
            // bytes, keeping the request's number and address.
            ind[0] = 15;
            ind[4] = 0x80;
            ind[5] = kInd;
            ind.insert(ind.end(), {0x01, 0x00, 0x00});
            queue_.push_back(ind);
        }
        // Wakes any waiter even for Answer::nothing, which queues nothing.
        changed_.notify_all();
    }

    Log& log_;
    CapiLibrary utilities_;
    int controllers_ = 1;
    int b_channels_ = 2;
    std::uint32_t register_result_ = kCapiOk;
    std::uint32_t next_appl_id_ = 5;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Answer answer_ = Answer::confirm;
    bool deaf_ = false;
    bool gone_ = false;
    bool released_ = false;
    std::deque<Bytes> queue_;
    Bytes current_;
    int fetched_ = 0;
    // Counters, not flags, since more than one receive thread may wait at once; waiter_ids_ tells
    // how many distinct threads that were.
    int waiting_ = 0;
    int stuck_ = 0;
    std::set<std::thread::id> waiter_ids_;
    std::vector<Bytes> sent_;
    std::vector<std::uint32_t> released_ids_;
};

class FakeLoader final : public CapiLoader {
  public:
    explicit FakeLoader(Log& log) : log_(log) {}
    // Never fails, so what the tests vary is everything after the load.
    LoadResult load() override {
        log_.add("load");
        loaded_ = true;
        return {LoadStatus::loaded, ""};
    }
    void unload() override {
        // Logs only a real unload, so a stop after the library is gone adds no entry.
        if (loaded_) {
            log_.add("unload");
        }
        loaded_ = false;
    }
    bool loaded() const override { return loaded_; }

  private:
    Log& log_;
    bool loaded_ = false;
};

class RecordingHooks final : public ConnectionHooks {
  public:
    explicit RecordingHooks(Log& log) : log_(log) {}

    void adapter_identified(const AdapterInfo& adapter) override {
        log_.add("adapter " + std::to_string(adapter.controller_count) + " " +
                 std::to_string(adapter.total_b_channels) + " " + adapter.description);
    }
    void connection_note(std::string_view text) override { log_.add("note " + std::string(text)); }
    void reset_controller(int controller) override {
        log_.add("reset " + std::to_string(controller));
    }
    void set_last_link_activity(std::uint32_t) override { log_.add("link active"); }
    bool decode_frame(int controller, std::span<const std::uint8_t> frame,
                      const std::optional<TraceMarks>& marks) override {
        std::string entry =
            "frame " + std::to_string(controller) + " len " + std::to_string(frame.size());
        if (marks) {
            entry += std::string(" mark ") + marks->trace_mark +
                     (marks->frame_sent_locally ? " local" : "");
        }
        log_.add(entry);
        // Runs after the log entry, so a stop or restart made here appears after the frame.
        if (on_frame) {
            on_frame();
        }
        return frame_relevant;
    }
    void refresh_channels(int controller, bool status_only) override {
        log_.add("refresh " + std::to_string(controller) + (status_only ? " status" : ""));
    }
    void show_alarm() override { log_.add("alarm"); }

    bool frame_relevant = true;
    // Runs inside the receive thread's job, as a hook of the window would.
    std::function<void()> on_frame;

  private:
    Log& log_;
};

// A clock whose tick count moves on by a few milliseconds at every reading,
// so that the stop's time limits run out at once in real time.
class SteppingClock final : public platform::Clock {
  public:
    platform::LocalTime now() const override { return {2026, 3, 14, 10, 0, 0, 0, 6}; }
    bool set_local_time(const platform::LocalTime&) override { return false; }
    // fetch_add returns the old count: 0, 5, 10 and so on, one step per reading from any thread.
    std::uint32_t tick_count() const override { return ticks_.fetch_add(5); }

  private:
    mutable std::atomic<std::uint32_t> ticks_{0};
};

class CapiConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Messages are built and parsed with libcapi20's functions, so without it no test here can
        // run.
        if (!capi.has_utilities()) {
            GTEST_SKIP() << "libcapi20 is not installed";
        }
        // Without a Priority entry configured_thread_priority gives TimeCritical, as
        // ThreadPriorityTest shows; this sets Normal instead.
        pm.write(pm.root() / "windows" / "BRENNICK.INI", "[COMMON]\r\nPriority=Normal\r\n");
    }

    void TearDown() override {
        // A receive thread still waiting must leave before the fake goes.
        capi.release_waits();
        // After close every hand_off returns false without running its job, as HandOffQueueTest
        // shows.
        hand_off.close();
        if (connection) {
            wait_until([&] { return !connection->receive_thread_running(); });
        }
    }

    CapiConnection& make(platform::Machine& machine) {
        // Resetting the pointer destroys any earlier connection; all of them share the one fake,
        // loader, hooks and queue, so application IDs keep counting across them.
        connection = std::make_unique<CapiConnection>(loader, capi, machine, texts,
                                                      program_dir.string(), hand_off, hooks);
        return *connection;
    }
    CapiConnection& make() { return make(pm.machine()); }

    // Waits in real time (generously, for slow sanitizer runs) while running
    // the receive thread's hand-offs as the main thread would.
    bool pump_until(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // The check comes first, so a condition already true returns without running any job.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // Sleeps only when no job was waiting, so a burst of jobs runs without delay.
            if (!hand_off.run_waiting()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return true;
    }
    static bool wait_until(const std::function<bool()>& done) {
        // Runs no hand-off jobs: for conditions the receive thread reaches by itself.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Hands one message to the monitor through the receive thread and waits
    // until the main thread has fetched it.
    void deliver(Bytes message) {
        // fetched() only grows, so any rise means the queued message has been taken.
        const int before = capi.fetched();
        capi.push(std::move(message));
        ASSERT_TRUE(pump_until([&] { return capi.fetched() > before; }));
    }

    // An indication built by libcapi20 from a cleared record.
    Bytes indication(std::uint8_t command, std::uint16_t number, std::uint32_t address,
                     const std::function<void(_cmsg&)>& fill = {}) {
        // Zeroed, so every parameter that fill leaves alone is encoded empty.
        _cmsg record{};
        // Takes the current connection's ApplID, so make() must have run.
        capi.capi_cmsg_header(record, connection->appl_id(), command, kInd, number, address);
        if (fill) {
            fill(record);
        }
        // 512 bytes holds any message built here; afterwards the buffer is cut to the length
        // libcapi20 wrote into its first word.
        Bytes buffer(512);
        capi.capi_cmsg2message(record, buffer.data());
        buffer.resize(word_at(buffer, 0));
        return buffer;
    }
    Bytes avm_trace(std::uint32_t controller, std::uint8_t type, const Bytes& frame) {
        // A length byte counting the frame plus two, a zero byte, the trace type, then the frame;
        // for the seven-byte test frame the length byte is 9. Type 4 shows as mark ">", type 8 as
        // "< local".
        Bytes manu_data = {static_cast<std::uint8_t>(frame.size() + 2), 0x00, type};
        manu_data.insert(manu_data.end(), frame.begin(), frame.end());
        // Message number 3, the controller as address; with the AVM ManuID and Function 1 the
        // connection decodes it as a trace frame, as the tests show.
        return indication(kManufacturer, 3, controller, [&](_cmsg& r) {
            r.ManuID = kManuIdAvm;
            r.Function = 1;
            r.ManuData = manu_data.data();
        });
    }

    // Starts with the adapter's confirmations of the trace-on requests
    // already fetched.
    void start_running() {
        // Pumps until the queue is empty, so later log and fetch counts concern only the test's
        // own messages.
        ASSERT_TRUE(make().start().running);
        ASSERT_TRUE(pump_until([&] { return capi.queued() == 0; }));
    }

    // The log entries from `from` on.
    std::vector<std::string> log_since(std::size_t from) const {
        const std::vector<std::string> all = log.entries();
        // from must not exceed the number of entries.
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    }

    std::vector<std::string> sent_since(std::size_t from) const {
        std::vector<std::string> texts;
        const std::vector<Bytes> all = capi.sent();
        for (std::size_t i = from; i < all.size(); ++i) {
            texts.push_back(describe(all[i]));
        }
        return texts;
    }

    testing::PrivateMachine pm;
    std::filesystem::path program_dir = pm.dir("program");
    Log log;
    ThreadedFakeCapi capi{log};
    FakeLoader loader{log};
    RecordingHooks hooks{log};
    lib::GermanTexts texts;
    HandOffQueue hand_off;
    std::unique_ptr<CapiConnection> connection;
};

std::vector<std::string> numbered(std::string_view prefix, int first, int last) {
    std::vector<std::string> list;
    // Counts up when first <= last, else down, both ends included: ("trace off ", 4, 1) gives
    // trace off 4, 3, 2, 1.
    for (int i = first; first <= last ? i <= last : i >= last; i += first <= last ? 1 : -1) {
        list.push_back(std::string(prefix) + std::to_string(i));
    }
    return list;
}

TEST_F(CapiConnectionTest, StartRegistersThenForgetsCallsThenSwitchesTheTraceOn) {
    // Two controllers of two B channels give four connections.
    capi.set_controllers(2, 2);
    const StartResult started = make().start();
    ASSERT_TRUE(started.running);
    EXPECT_EQ(started.exit_code, 0);

    // Register logs buffer, connections, blocks and block length; 5120 here and 3072 for two
    // connections below both equal 1024 * (connections + 1).
    std::vector<std::string> expected = {"load", "adapter 2 4 AVM Berlin Capi 2.0 (V3.112)",
                                         "register 5120 4 1 128"};
    // All 22 controller slots are reset, not just the two present, before any trace request.
    for (const std::string& reset : numbered("reset ", 1, 22)) {
        expected.push_back(reset);
    }
    expected.insert(expected.end(), {"trace on 1", "trace on 2", "link active"});
    EXPECT_EQ(log.entries(), expected);
    EXPECT_EQ(connection->appl_id(), 5u);
    // The thread may report itself running a moment later, hence the pump.
    EXPECT_TRUE(connection->receive_thread_running() ||
                pump_until([&] { return connection->receive_thread_running(); }));
    // The full-form "AVM!" request, with the registered ApplID.
    const Bytes first = capi.sent().front();
    // 29 bytes is the full form's length; the word at 2 is the ApplID from registration.
    ASSERT_EQ(first.size(), 29u);
    EXPECT_EQ(word_at(first, 2), 5);
}

TEST_F(CapiConnectionTest, StepFileTracesFourControllersButRegistersTheRealBChannels) {
    // A step file in the program directory makes the connection trace four controllers although
    // the adapter has one.
    pm.write(program_dir / "step.txt", "14.03.26 10:02:03.25  <SABME 00 8B 6F\r\n");
    capi.set_controllers(1, 2);
    ASSERT_TRUE(make().start().running);
    // Registration still uses the adapter's two B channels: 3072 bytes, 2 connections.
    EXPECT_EQ(log.matching("register"), std::vector<std::string>{"register 3072 2 1 128"});
    EXPECT_EQ(log.matching("trace"), numbered("trace on ", 1, 4));

    const std::size_t before = log.size();
    EXPECT_TRUE(connection->stop().completed());
    // The stop switches off in reverse, 4 down to 1, then sends a LISTEN with CIP mask 0 to each
    // of the four.
    EXPECT_EQ(log.matching("trace", before), numbered("trace off ", 4, 1));
    EXPECT_EQ(log.matching("listen", before),
              (std::vector<std::string>{"listen 1 cip=0", "listen 2 cip=0", "listen 3 cip=0",
                                        "listen 4 cip=0"}));
}

TEST_F(CapiConnectionTest, StartFailuresEndWithExitCodeOneAndTheirMessage) {
    // The message shows this result in hex as 1004h.
    capi.set_register_result(0x1004);
    StartResult failed = make().start();
    EXPECT_FALSE(failed.running);
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.message, "Registrierung bei der Capi 2.0 fehlgeschlagen!\nFehlercode 1004h");
    EXPECT_EQ(failed.caption, "Fehler");
    // A failed start unloads again, sends nothing and starts no thread.
    EXPECT_FALSE(loader.loaded());
    EXPECT_TRUE(capi.sent().empty());
    EXPECT_FALSE(connection->receive_thread_running());

    capi.set_register_result(kCapiOk);
    // The same object started again: a refused version now fails before registering, so the
    // register count stays 1.
    capi.version = {2, 1, 0, 0};
    failed = connection->start();
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.message, "CAPI 2.0 ist nicht installiert!");
    EXPECT_FALSE(loader.loaded());
    EXPECT_EQ(log.matching("register").size(), 1u);
}

TEST_F(CapiConnectionTest, EveryIndicationGetsTheResponseItDemands) {
    capi.set_controllers(1, 2);
    start_running();
    struct Case {
        std::uint8_t command;
        std::uint32_t address;
        std::string response;  // "" for none
        // The response's 16-bit value at offset 12 (Reject or DataHandle).
        int value_at_12;
    };
    // Every message carries DataHandle 0x4242, but only the DATA_B3 response returns it;
    // CONNECT_IND is rejected with 2 and CONNECT_B3_IND accepted with 0.
    const Case cases[] = {
        {0x02, 0x101, "msg 02 83 num=7 addr=0x101", 2},  // CONNECT_RESP, reject the call
        {0x03, 0x101, "msg 03 83 num=7 addr=0x101", -1},
        {0x04, 0x101, "msg 04 83 num=7 addr=0x101", -1},
        {0x08, 0x1, "msg 08 83 num=7 addr=0x1", -1},
        {0x82, 0x10101, "msg 82 83 num=7 addr=0x10101", 0},  // CONNECT_B3_RESP, accept
        {0x83, 0x10101, "msg 83 83 num=7 addr=0x10101", -1},
        {0x84, 0x10101, "msg 84 83 num=7 addr=0x10101", -1},
        {0x86, 0x10101, "msg 86 83 num=7 addr=0x10101", 0x4242},  // its DataHandle
        {0x80, 0x1, "", -1},                                      // FACILITY_IND
        {0x87, 0x10101, "", -1},                                  // RESET_B3_IND
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::size_t before = capi.sent().size();
        // Number 7 throughout; each response must keep the indication's number and address.
        deliver(indication(c.command, 7, c.address, [](_cmsg& r) { r.DataHandle = 0x4242; }));
        const std::vector<Bytes> sent = capi.sent();
        if (c.response.empty()) {
            // FACILITY_IND and RESET_B3_IND must send nothing.
            EXPECT_EQ(sent.size(), before);
            continue;
        }
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(describe(sent.back()), c.response);
        if (c.value_at_12 >= 0) {
            EXPECT_EQ(word_at(sent.back(), 12), c.value_at_12);
        }
    }
}

TEST_F(CapiConnectionTest, TraceIndicationsFeedTheIntakeAndShowTheAlarm) {
    capi.set_controllers(2, 2);
    start_running();
    const Bytes frame = {0x02, 0xFF, 0x03, 0x08, 0x01, 0x05, 0x05};

    std::size_t before = log.size();
    // Type 4 on controller 2: frame with mark ">", refresh, alarm, in that order.
    deliver(avm_trace(2, 4, frame));
    EXPECT_EQ(log_since(before),
              (std::vector<std::string>{"frame 2 len 7 mark >", "refresh 2", "alarm"}));

    // With decode_frame returning false the refresh is left out, but the alarm still comes.
    hooks.frame_relevant = false;
    before = log.size();
    deliver(avm_trace(1, 8, frame));
    EXPECT_EQ(log_since(before), (std::vector<std::string>{"frame 1 len 7 mark < local", "alarm"}));

    // " SCB": the frame, no marks, and the 17-byte short-form response.
    hooks.frame_relevant = true;
    const std::size_t sent_before = capi.sent().size();
    // ApplID 5, manufacturer indication, number 9, controller 1, then ManuID " SCB" and a ManuData
    // of length frame + 2 with two zero bytes before the frame.
    Bytes scb = {0,
                 0,
                 5,
                 0,
                 kManufacturer,
                 kInd,
                 9,
                 0,
                 1,
                 0,
                 0,
                 0,
                 0x20,
                 0x53,
                 0x43,
                 0x42,
                 static_cast<std::uint8_t>(frame.size() + 2),
                 0,
                 0};
    scb.insert(scb.end(), frame.begin(), frame.end());
    // Set after the frame is appended: 19 header bytes + 7 = 26.
    scb[0] = static_cast<std::uint8_t>(scb.size());
    before = log.size();
    deliver(scb);
    // The response is sent after the refresh and before the alarm.
    EXPECT_EQ(log_since(before), (std::vector<std::string>{"frame 1 len 7", "refresh 1",
                                                           "msg FF 83 num=9 addr=0x1", "alarm"}));
    ASSERT_EQ(capi.sent().size(), sent_before + 1);
    // The indication's first 16 bytes with length 17 and subcommand 0x83, then an empty ManuData
    // struct.
    EXPECT_EQ(capi.sent().back(), (Bytes{0x11, 0x00, 0x05, 0x00, 0xFF, 0x83, 0x09, 0x00, 0x01, 0x00,
                                         0x00, 0x00, 0x20, 0x53, 0x43, 0x42, 0x00}));

    // Another manufacturer's indication: no frame, no response, but the alarm.
    before = log.size();
    // Any other ManuID gives only the alarm.
    deliver(indication(kManufacturer, 4, 1, [](_cmsg& r) { r.ManuID = 0x21215A59; }));
    EXPECT_EQ(log_since(before), std::vector<std::string>{"alarm"});
}

TEST_F(CapiConnectionTest, TraceFramesGoToTheControllerOfTheAddressAndOnlyToTheLinesKnown) {
    capi.set_controllers(2, 2);
    start_running();
    const Bytes frame = {0x02, 0xFF, 0x03, 0x08, 0x01, 0x05, 0x05};
    struct Case {
        std::uint32_t address;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        // The controller field is the low seven bits; a PLCI above it is not
        // part of it.
        {0x00000102, {"frame 2 len 7 mark >", "refresh 2", "alarm"}},
        {22, {"frame 22 len 7 mark >", "refresh 22", "alarm"}},
        {23, {"alarm"}},
        {0, {"alarm"}},
        {0x7F, {"alarm"}},
        {0xFFFFFFFF, {"alarm"}},
        {0x80000001, {"frame 1 len 7 mark >", "refresh 1", "alarm"}},
    };
    // The low seven bits pick the controller: 0x102 gives 2, 0x80000001 gives 1; 23, 0 and 0x7F,
    // also from 0xFFFFFFFF, lie outside 1 to 22 and log only the alarm.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const std::size_t before = log.size();
        deliver(avm_trace(c.address, 4, frame));
        EXPECT_EQ(log_since(before), c.expected);
    }
}

TEST_F(CapiConnectionTest, StartOfARunningConnectionStopsItFirst) {
    capi.set_controllers(1, 2);
    start_running();
    ASSERT_TRUE(make().start().running);  // a fresh connection object: its own state
    const std::size_t before = log.size();
    // Start of a running connection: trace off, release of its ApplID 6, then registration as 7
    // and trace on.
    const StartResult again = connection->start();
    EXPECT_TRUE(again.running);
    EXPECT_EQ(log.matching("trace", before),
              (std::vector<std::string>{"trace off 1", "trace on 1"}));
    EXPECT_EQ(log.matching("release", before), std::vector<std::string>{"release 6"});
    EXPECT_EQ(connection->appl_id(), 7u);
    // Fetches the new trace-on confirmation before the final stop.
    ASSERT_TRUE(pump_until([&] { return capi.queued() == 0; }));
    EXPECT_TRUE(connection->stop().completed());
    EXPECT_FALSE(connection->receive_thread_running());
}

TEST_F(CapiConnectionTest, StopAskedForInsideADispatchedMessageIsCarriedOut) {
    capi.set_controllers(1, 2);
    start_running();
    StopResult inner;
    bool stopped_inside = false;
    // The first frame's hook stops the connection from inside the dispatched job, while the
    // frame's handling is still under way.
    hooks.on_frame = [&] {
        if (!stopped_inside) {
            stopped_inside = true;
            inner = connection->stop();
        }
    };
    const std::size_t before = log.size();
    deliver(avm_trace(1, 4, {0x02, 0xFF, 0x03, 0x08, 0x01, 0x05, 0x05}));
    EXPECT_TRUE(stopped_inside);
    EXPECT_TRUE(inner.completed());
    // The stop finishes while the hook runs: release and unload happen before the job returns.
    EXPECT_EQ(log.matching("release", before), std::vector<std::string>{"release 5"});
    EXPECT_FALSE(loader.loaded());
    // The thread ends right after the job, which finishes the frame's
    // handling without CAPI.
    ASSERT_TRUE(wait_until([&] { return !connection->receive_thread_running(); }));
    const std::vector<std::string> entries = log.entries();
    // The unload comes before the frame's refresh and alarm, which the job completes after the
    // stop.
    EXPECT_EQ(std::vector<std::string>(entries.end() - 3, entries.end()),
              (std::vector<std::string>{"unload", "refresh 1", "alarm"}));

    // And the connection starts again as usual.
    hooks.on_frame = nullptr;
    start_running();
    EXPECT_EQ(connection->appl_id(), 6u);
    EXPECT_TRUE(connection->stop().completed());
}

TEST_F(CapiConnectionTest, RestartInsideADispatchedMessageLeavesOneReceiveThread) {
    capi.set_controllers(1, 2);
    start_running();
    int restarts = 0;
    // Each of the first three frames restarts from inside its hook, and both halves of every
    // restart must succeed.
    hooks.on_frame = [&] {
        if (restarts < 3) {
            ++restarts;
            const RestartResult restarted = connection->restart();
            EXPECT_TRUE(restarted.stop.completed());
            EXPECT_TRUE(restarted.start.running);
        }
    };
    for (int i = 0; i < 3; ++i) {
        capi.push(avm_trace(1, 4, {0x02, 0xFF, 0x03, 0x08, 0x01, 0x05, 0x05}));
        // One frame per restart, pumped until that restart has run and the queue is empty.
        ASSERT_TRUE(pump_until([&] { return restarts == i + 1 && capi.queued() == 0; }));
    }
    // 5 plus three new registrations gives 8.
    EXPECT_EQ(connection->appl_id(), 8u);
    ASSERT_TRUE(pump_until([&] { return capi.queued() == 0; }));
    // Only the newest thread waits.
    ASSERT_TRUE(wait_until([&] { return capi.waiting(); }));
    // Waiters are counted afresh over three slices; an old thread still waiting would add a second
    // id.
    capi.forget_waiters();
    std::this_thread::sleep_for(3 * kWaitForSignalSlice);
    EXPECT_EQ(capi.distinct_waiters(), 1u);
    EXPECT_TRUE(connection->stop().completed());
}

TEST_F(CapiConnectionTest, RestartsWhileFramesArriveLeaveOneThreadAndNoMessageUnanswered) {
    capi.set_controllers(2, 2);
    start_running();
    std::atomic<bool> feeding{true};
    const std::array<Bytes, 2> frames = {
        avm_trace(1, 4, {0x02, 0xFF, 0x03, 0x08, 0x01, 0x05, 0x05}),
        avm_trace(2, 4, {0x02, 0xFF, 0x03, 0x08, 0x01, 0x05, 0x05}),
    };
    // The adapter keeps sending trace frames while the monitor restarts.
    std::thread adapter([&] {
        for (std::size_t number = 0; feeding.load(); ++number) {
            capi.push(frames[number % 2]);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int i = 0; i < 20; ++i) {
        // done is always false, so this pumps for 5 ms, letting frames arrive and be handled,
        // before each restart.
        pump_until([&] { return false; }, std::chrono::milliseconds(5));
        const RestartResult restarted = connection->restart();
        ASSERT_TRUE(restarted.stop.completed());
        ASSERT_TRUE(restarted.start.running);
    }
    feeding.store(false);
    adapter.join();
    EXPECT_TRUE(connection->stop().completed());
    EXPECT_FALSE(connection->receive_thread_running());
    // After the stop no thread may wait at all during three slices.
    capi.forget_waiters();
    std::this_thread::sleep_for(3 * kWaitForSignalSlice);
    EXPECT_EQ(capi.distinct_waiters(), 0u);
    // 20 restarts plus the final stop give 21 releases.
    EXPECT_EQ(log.matching("release").size(), 21u);
    EXPECT_GT(log.matching("frame").size(), 0u);
}

TEST_F(CapiConnectionTest, ConfirmationsWhileRunningCountThePendingCounterDown) {
    capi.set_controllers(1, 2);
    // Started without start_running, so the trace-on confirmation is fetched while the counter is
    // watched.
    ASSERT_TRUE(make().start().running);
    // The trace-on confirmation, and one more: the counter goes negative.
    ASSERT_TRUE(pump_until([&] { return capi.queued() == 0; }));
    // -1 after the trace-on confirmation alone; each further confirmation lowers it by one.
    EXPECT_EQ(connection->pending_confirmations(), -1);
    // A 14-byte LISTEN_CONF for controller 1 with a zero Info word, matching no request.
    deliver(Bytes{14, 0, 5, 0, kListen, kConf, 1, 0, 1, 0, 0, 0, 0, 0});
    EXPECT_EQ(connection->pending_confirmations(), -2);
}

TEST_F(CapiConnectionTest, StopOfTenControllersSwitchesEightOffListensOnTenAndWaitsForEight) {
    capi.set_controllers(10, 2);
    ASSERT_TRUE(make().start().running);
    // All ten controllers are switched on at start.
    EXPECT_EQ(log.matching("trace"), numbered("trace on ", 1, 10));
    ASSERT_TRUE(pump_until([&] { return capi.queued() == 0; }));

    const std::size_t sent_before = capi.sent().size();
    const int fetched_before = capi.fetched();
    const std::size_t log_before = log.size();
    const StopResult stopped = connection->stop();
    EXPECT_TRUE(stopped.completed());
    // The stop switches off only controllers 8 to 1, then listens with CIP mask 0 on all ten.
    std::vector<std::string> expected = numbered("trace off ", 8, 1);
    for (int c = 1; c <= 10; ++c) {
        expected.push_back("listen " + std::to_string(c) + " cip=0");
    }
    EXPECT_EQ(sent_since(sent_before), expected);
    // Eight confirmations drained; the other ten are left to the release.
    EXPECT_EQ(capi.fetched() - fetched_before, 8);
    EXPECT_EQ(capi.queued(), 10u);
    EXPECT_EQ(log.matching("release", log_before), std::vector<std::string>{"release 5"});
    EXPECT_EQ(log.entries().back(), "unload");
    EXPECT_FALSE(connection->receive_thread_running());
    // Once the library is unloaded a second stop does nothing.
    EXPECT_TRUE(connection->stop().completed());
    EXPECT_EQ(log.matching("release").size(), 1u);
}

TEST_F(CapiConnectionTest, RestartStopsThenRegistersAnew) {
    capi.set_controllers(1, 2);
    ASSERT_TRUE(make().start().running);
    // Stop then start: ApplID 5 is released and 6 registered.
    const RestartResult restarted = connection->restart();
    EXPECT_TRUE(restarted.stop.completed());
    EXPECT_TRUE(restarted.start.running);
    EXPECT_EQ(log.matching("release"), std::vector<std::string>{"release 5"});
    EXPECT_EQ(connection->appl_id(), 6u);
    EXPECT_EQ(log.matching("trace"),
              (std::vector<std::string>{"trace on 1", "trace off 1", "trace on 1"}));
}

TEST_F(CapiConnectionTest, ReceiveThreadThatNeverEndsEndsTheStopWithExitCodeZero) {
    // A machine with the stepping clock in place of the private machine's clock, so the stop's
    // limits run out at once.
    SteppingClock clock;
    platform::Machine machine(platform::Locations::from_environment(), clock, pm.notifier,
                              pm.launcher);
    capi.set_controllers(2, 2);
    ASSERT_TRUE(make(machine).start().running);
    ASSERT_TRUE(pump_until([&] { return capi.queued() == 0; }));
    // From now on the receive thread's next wait does not return until TearDown releases it.
    capi.set_deaf(true);
    // Stops only once a thread is inside the deaf wait.
    ASSERT_TRUE(wait_until([&] { return capi.stuck(); }));
    const StopResult stopped = connection->stop();
    EXPECT_EQ(stopped.limit_exceeded, StopLimit::receive_thread);
    EXPECT_EQ(stopped.exit_code, 0);
    // CAPI is left as it is: the thread may still be inside it.
    EXPECT_TRUE(capi.released().empty());
    EXPECT_TRUE(loader.loaded());
}

TEST_F(CapiConnectionTest, ConfirmationsThatNeverComeEndTheStopWithExitCodeZero) {
    SteppingClock clock;
    platform::Machine machine(platform::Locations::from_environment(), clock, pm.notifier,
                              pm.launcher);
    capi.set_controllers(2, 2);
    ASSERT_TRUE(make(machine).start().running);
    ASSERT_TRUE(pump_until([&] { return capi.queued() == 0; }));
    // The adapter answers the stop's requests with indications only.
    capi.set_answer(ThreadedFakeCapi::Answer::indicate);
    // Every trace-off request gets a FACILITY_IND, never a confirmation, so the confirmation limit
    // runs out; the thread has ended, yet CAPI is not released.
    const StopResult stopped = connection->stop();
    EXPECT_EQ(stopped.limit_exceeded, StopLimit::confirmations);
    EXPECT_EQ(stopped.exit_code, 0);
    EXPECT_FALSE(connection->receive_thread_running());
    EXPECT_TRUE(capi.released().empty());
}

TEST_F(CapiConnectionTest, LostConnectionIsReportedAndRegistersAgainAtACalmPace) {
    capi.set_controllers(1, 2);
    ASSERT_TRUE(make().start().running);
    ASSERT_TRUE(pump_until([&] { return capi.queued() == 0; }));

    // The next wait fails with the OS resource error, which the connection reports as lost.
    capi.set_gone(true);
    ASSERT_TRUE(pump_until([&] { return connection->lost(); }));
    EXPECT_EQ(log.matching("note"),
              std::vector<std::string>{"note Verbindung zur CAPI verloren - neue Anmeldung folgt"});
    ASSERT_TRUE(wait_until([&] { return !connection->receive_thread_running(); }));

    // Not before the interval has passed.
    pm.clock.advance_ms(CapiConnection::kReconnectIntervalMs - 1);
    // tick() does the retries; one millisecond short of kReconnectIntervalMs it does nothing.
    connection->tick();
    EXPECT_EQ(log.matching("register").size(), 1u);

    // The remote side is still away: the next attempt fails quietly.
    capi.set_register_result(0x1009);
    pm.clock.advance_ms(1);
    connection->tick();
    EXPECT_EQ(log.matching("register").size(), 2u);
    // ApplID 5 was released once and the failed retry registered nothing, so the connection stays
    // lost.
    EXPECT_EQ(capi.released(), std::vector<std::uint32_t>{5});
    EXPECT_TRUE(connection->lost());

    // Back: registered anew, calls forgotten, trace on again.
    capi.set_gone(false);
    capi.set_register_result(kCapiOk);
    const std::size_t before = log.size();
    // A full interval after the failed try, the next tick registers again.
    pm.clock.advance_ms(CapiConnection::kReconnectIntervalMs);
    connection->tick();
    EXPECT_FALSE(connection->lost());
    EXPECT_EQ(connection->appl_id(), 6u);
    // As at the first start: all 22 slots reset and the one controller's trace on, then a note
    // with the description.
    EXPECT_EQ(log.matching("reset", before).size(), 22u);
    EXPECT_EQ(log.matching("trace", before), std::vector<std::string>{"trace on 1"});
    EXPECT_EQ(log.matching("note", before),
              std::vector<std::string>{"note AVM Berlin Capi 2.0 (V3.112)"});
    EXPECT_TRUE(connection->stop().completed());
}

TEST_F(CapiConnectionTest, StopOfALostConnectionOnlyReleases) {
    capi.set_controllers(1, 2);
    ASSERT_TRUE(make().start().running);
    ASSERT_TRUE(pump_until([&] { return capi.queued() == 0; }));
    capi.set_gone(true);
    ASSERT_TRUE(pump_until([&] { return connection->lost(); }));
    // A lost connection sends no trace-off or listen messages on stop; it only releases and
    // unloads.
    const std::size_t sent_before = capi.sent().size();
    EXPECT_TRUE(connection->stop().completed());
    EXPECT_EQ(capi.sent().size(), sent_before);
    EXPECT_EQ(capi.released(), std::vector<std::uint32_t>{5});
    EXPECT_FALSE(loader.loaded());
}

TEST(ThreadPriorityTest, NamesAreComparedWithTheirExactCase) {
    // Only these four spellings map to a priority; any other text, in lower case or empty, gives
    // unchanged.
    EXPECT_EQ(thread_priority_named("Normal"), ThreadPriority::normal);
    EXPECT_EQ(thread_priority_named("AboveNormal"), ThreadPriority::above_normal);
    EXPECT_EQ(thread_priority_named("Highest"), ThreadPriority::highest);
    EXPECT_EQ(thread_priority_named("TimeCritical"), ThreadPriority::time_critical);
    EXPECT_EQ(thread_priority_named("timecritical"), ThreadPriority::unchanged);
    EXPECT_EQ(thread_priority_named(""), ThreadPriority::unchanged);

    testing::PrivateMachine pm;
    // Without the INI entry the configured priority is TimeCritical.
    EXPECT_EQ(configured_thread_priority(pm.machine().profiles), ThreadPriority::time_critical);
    // File, section and key in lower case are still found; the value itself keeps its exact case.
    pm.write(pm.root() / "windows" / "brennick.ini", "[common]\r\npriority=Highest\r\n");
    EXPECT_EQ(configured_thread_priority(pm.machine().profiles), ThreadPriority::highest);
}

TEST(ThreadPriorityTest, EachPriorityIsAppliedToTheCallingThreadOrLeftAlone) {
    // What a thread of this process has when nothing is applied.
    const int inherited = ::getpriority(PRIO_PROCESS, 0);
    struct Case {
        ThreadPriority priority;
        int nice;  // what a permitted change gives below real-time
    };
    const std::vector<Case> cases = {
        {ThreadPriority::unchanged, inherited}, {ThreadPriority::normal, 0},
        {ThreadPriority::above_normal, -5},     {ThreadPriority::highest, -10},
        {ThreadPriority::time_critical, -15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.priority));
        int nice = 0;
        int policy = 0;
        // A new thread per case, so each priority starts from the inherited value.
        std::thread([&] {
            apply_thread_priority(c.priority);
            // The thread's own nice value, read through its kernel thread ID.
            nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
            policy = ::sched_getscheduler(0);
        }).join();
        // The thread's own priority only: the process keeps its own.
        EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), inherited);
        // TimeCritical may be granted as SCHED_FIFO real-time, where nice is not compared.
        if (c.priority == ThreadPriority::time_critical && policy == SCHED_FIFO) {
            continue;  // real-time granted
        }
        // Otherwise the thread stays in the ordinary policy.
        EXPECT_EQ(policy, SCHED_OTHER);
        // Raising a priority may be refused; then it stays as it was.
        EXPECT_TRUE(nice == c.nice || nice == inherited) << nice;
    }
}

TEST(HandOffQueueTest, RunsAJobOnTheCallingThreadAndDeclinesAfterClosing) {
    HandOffQueue queue;
    ASSERT_GE(queue.wake_fd(), 0);
    std::thread::id ran_on;
    bool handed = false;
    std::thread receiver(
        [&] { handed = queue.hand_off([&] { ran_on = std::this_thread::get_id(); }); });
    // Pumps until run_waiting reports that it ran the receiver's job.
    while (!queue.run_waiting()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    receiver.join();
    EXPECT_TRUE(handed);
    // The job ran on the pumping thread, not on the receiver.
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    // With nothing handed over, run_waiting returns false.
    EXPECT_FALSE(queue.run_waiting());

    queue.close();
    bool ran = false;
    // After close, hand_off returns false and never runs the job.
    EXPECT_FALSE(queue.hand_off([&] { ran = true; }));
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace vorlund::capi
