#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "capi/capi_operations.h"
#include "platform/file_descriptor.h"
#include "platform/profile.h"

namespace vorlund::capi {

// The only state the receive thread and the main thread share.
struct ReceiveFlags {
    // Set by the main thread to end the receive loop.
    std::atomic<bool> stop{false};
    // Set by the receive thread while its loop runs.
    std::atomic<bool> running{false};
};

// How the receive thread reaches the main thread: each wake-up is handed over
// synchronously, so every CAPI message is fetched, answered and decoded on
// the main thread and nothing there needs a lock. The shell implements it
// with a blocking queued call; a plain main loop uses HandOffQueue.
class MainThreadHandOff {
  public:
    virtual ~MainThreadHandOff() = default;
    // Receive thread: has `job` run on the main thread and returns once it
    // ran (true), or once the main thread declined it (false: the main
    // thread is going away).
    virtual bool hand_off(const std::function<void()>& job) = 0;
    // Main thread: runs one job that is waiting to be handed over, if any;
    // true when one ran. The stop polls with it, so that a receive thread
    // caught in a hand-off can still see the stop and end.
    virtual bool run_waiting() = 0;
};

// A hand-off for a main loop of its own (poll): a waiting job makes
// wake_fd() readable, and the loop runs it with run_waiting().
class HandOffQueue final : public MainThreadHandOff {
  public:
    HandOffQueue();
    ~HandOffQueue() override;
    HandOffQueue(const HandOffQueue&) = delete;
    HandOffQueue& operator=(const HandOffQueue&) = delete;

    bool hand_off(const std::function<void()>& job) override;
    bool run_waiting() override;

    // Readable while a job waits; -1 when no descriptor could be made (the
    // loop must then poll run_waiting() on its own).
    int wake_fd() const { return wake_.get(); }
    // Declines every waiting and every later job.
    void close();

  private:
    struct Entry {
        const std::function<void()>* job = nullptr;
        bool finished = false;
        bool ran = false;
    };
    void clear_wake();

    std::mutex mutex_;
    std::condition_variable finished_;
    std::deque<Entry*> waiting_;
    bool closed_ = false;
    platform::FileDescriptor wake_;
};

// The receive thread's priority, as BRENNICK.INI [COMMON] Priority names it.
enum class ThreadPriority : std::uint8_t {
    unchanged,  // any other text
    normal,
    above_normal,
    highest,
    time_critical,
};

// The priority a Priority text names; the names are compared with their
// exact letter case ("timecritical" names none).
ThreadPriority thread_priority_named(std::string_view text);

// The configured priority; "TimeCritical" when BRENNICK.INI does not say.
ThreadPriority configured_thread_priority(const platform::ProfileFiles& profiles);

// Gives the calling thread the priority as far as the system lets this
// process: time critical as real-time (SCHED_FIFO at its lowest level), or
// else as nice -15; highest nice -10, above normal nice -5, normal nice 0.
// What is not permitted is left as it was; this never fails.
void apply_thread_priority(ThreadPriority priority);

// The CAPI receive thread. It only waits for CAPI to queue a message and hands
// every wake-up to the main thread, which fetches exactly one message. It
// waits in slices, so that it sees within one slice that it is asked to end.
// The loop ends when the stop flag or the termination request is set, when
// the main thread declines a hand-off, or when the wait fails (the connection
// went away); in the last case the main thread is told (unless a stop is
// under way).
class CAPI_THREAD {
  public:
    // Fetches one message on the main thread; true when there was one.
    using Fetch = std::function<bool()>;
    // Runs on the main thread when the loop ended by itself.
    using Ended = std::function<void()>;

    // How long the destructor waits for the thread before it gives up on a
    // thread caught inside CAPI.
    static constexpr std::chrono::milliseconds kEndWait{3000};

    CAPI_THREAD(CapiOperations& capi, std::uint32_t appl_id, std::shared_ptr<ReceiveFlags> flags,
                MainThreadHandOff& main_thread, Fetch fetch, Ended ended, ThreadPriority priority);
    // Asks the thread to end and waits for it, running its hand-offs
    // meanwhile (they fetch nothing once the end is asked for). Only a
    // thread caught inside CAPI for longer than kEndWait is left to the end
    // of the process; it then touches nothing but its own state, and the
    // library must stay loaded.
    ~CAPI_THREAD();
    CAPI_THREAD(const CAPI_THREAD&) = delete;
    CAPI_THREAD& operator=(const CAPI_THREAD&) = delete;

    // Starts the thread (once).
    void Start();
    // The framework's termination request: the loop ends at its next turn.
    void TerminateThread();
    // The thread body has returned.
    bool finished() const { return state_->finished.load(); }

  private:
    struct State {
        State(CapiOperations& capi_in, std::uint32_t appl_id_in,
              std::shared_ptr<ReceiveFlags> flags_in, MainThreadHandOff& main_thread_in,
              Fetch fetch_in, Ended ended_in, ThreadPriority priority_in)
            : capi(capi_in),
              appl_id(appl_id_in),
              flags(std::move(flags_in)),
              main_thread(main_thread_in),
              fetch(std::move(fetch_in)),
              ended(std::move(ended_in)),
              priority(priority_in) {}

        CapiOperations& capi;
        std::uint32_t appl_id;
        std::shared_ptr<ReceiveFlags> flags;
        MainThreadHandOff& main_thread;
        Fetch fetch;
        Ended ended;
        ThreadPriority priority;
        std::atomic<bool> terminate_requested{false};
        std::atomic<bool> finished{false};
        // Touched by the thread body only.
        int done = 0;
    };
    // The thread body; what it touches lives in `state`, which outlives this
    // object when the thread does.
    static int Run(State& state);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace vorlund::capi
