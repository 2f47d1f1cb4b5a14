#include "capi/receive_thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <thread>

namespace vorlund::capi {
namespace {

constexpr std::string_view kIniFile = "BRENNICK.INI";
constexpr std::string_view kIniSection = "COMMON";
constexpr std::string_view kIniKey = "Priority";
constexpr std::string_view kDefaultPriority = "TimeCritical";
// The value is read into a 100-byte text with its terminator.
constexpr std::size_t kMaxPriorityLength = 99;

struct PriorityName {
    std::string_view name;
    ThreadPriority priority;
};
constexpr std::array<PriorityName, 4> kPriorityNames = {{
    {"Normal", ThreadPriority::normal},
    {"AboveNormal", ThreadPriority::above_normal},
    {"Highest", ThreadPriority::highest},
    {"TimeCritical", ThreadPriority::time_critical},
}};

// Nice values of the calling thread for each priority below real-time.
constexpr int kNiceNormal = 0;
constexpr int kNiceAboveNormal = -5;
constexpr int kNiceHighest = -10;
constexpr int kNiceTimeCritical = -15;

void set_thread_nice(int nice) {
    // On Linux a thread id names a single thread for setpriority; a refusal
    // (no right to raise the priority) leaves it as it was.
    const id_t self = static_cast<id_t>(::gettid());
    (void)::setpriority(PRIO_PROCESS, self, nice);
}

}  // namespace

HandOffQueue::HandOffQueue() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

HandOffQueue::~HandOffQueue() {
    close();
}

bool HandOffQueue::hand_off(const std::function<void()>& job) {
    Entry entry{&job};
    std::unique_lock lock(mutex_);
    if (closed_) {
        return false;
    }
    waiting_.push_back(&entry);
    if (wake_) {
        const std::uint64_t one = 1;
        (void)::write(wake_.get(), &one, sizeof one);
    }
    finished_.wait(lock, [&] { return entry.finished; });
    return entry.ran;
}

bool HandOffQueue::run_waiting() {
    Entry* entry = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) {
            clear_wake();
            return false;
        }
        entry = waiting_.front();
        waiting_.pop_front();
        if (waiting_.empty()) {
            clear_wake();
        }
    }
    // The receive thread blocks until the job is marked finished, so the
    // entry and the job stay valid while it runs.
    (*entry->job)();
    {
        std::lock_guard lock(mutex_);
        entry->ran = true;
        entry->finished = true;
    }
    finished_.notify_all();
    return true;
}

void HandOffQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        for (Entry* entry : waiting_) {
            entry->finished = true;
        }
        waiting_.clear();
        clear_wake();
    }
    finished_.notify_all();
}

void HandOffQueue::clear_wake() {
    if (wake_) {
        std::uint64_t count = 0;
        (void)::read(wake_.get(), &count, sizeof count);
    }
}

ThreadPriority thread_priority_named(std::string_view text) {
    for (const PriorityName& entry : kPriorityNames) {
        if (text == entry.name) {
            return entry.priority;
        }
    }
    return ThreadPriority::unchanged;
}

ThreadPriority configured_thread_priority(const platform::ProfileFiles& profiles) {
    std::string text = profiles.get_string(kIniFile, kIniSection, kIniKey, kDefaultPriority);
    if (text.size() > kMaxPriorityLength) {
        text.resize(kMaxPriorityLength);
    }
    return thread_priority_named(text);
}

void apply_thread_priority(ThreadPriority priority) {
    switch (priority) {
        case ThreadPriority::unchanged:
            return;
        case ThreadPriority::normal:
            set_thread_nice(kNiceNormal);
            return;
        case ThreadPriority::above_normal:
            set_thread_nice(kNiceAboveNormal);
            return;
        case ThreadPriority::highest:
            set_thread_nice(kNiceHighest);
            return;
        case ThreadPriority::time_critical: {
            sched_param param{};
            param.sched_priority = ::sched_get_priority_min(SCHED_FIFO);
            if (::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) != 0) {
                set_thread_nice(kNiceTimeCritical);
            }
            return;
        }
    }
}

CAPI_THREAD::CAPI_THREAD(CapiOperations& capi, std::uint32_t appl_id,
                         std::shared_ptr<ReceiveFlags> flags, MainThreadHandOff& main_thread,
                         Fetch fetch, Ended ended, ThreadPriority priority)
    : state_(std::make_shared<State>(capi, appl_id, std::move(flags), main_thread, std::move(fetch),
                                     std::move(ended), priority)) {}

CAPI_THREAD::~CAPI_THREAD() {
    TerminateThread();
    if (!thread_.joinable()) {
        return;
    }
    const auto begin = std::chrono::steady_clock::now();
    while (!finished() && std::chrono::steady_clock::now() - begin < kEndWait) {
        if (!state_->main_thread.run_waiting()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (finished()) {
        thread_.join();
    } else {
        // Caught inside CAPI: it holds its own state and, the end being asked
        // for, leaves at its next return without touching anything else.
        thread_.detach();
    }
}

void CAPI_THREAD::Start() {
    if (thread_.joinable()) {
        return;
    }
    thread_ = std::thread([state = state_] { Run(*state); });
}

void CAPI_THREAD::TerminateThread() {
    state_->terminate_requested.store(true);
}

int CAPI_THREAD::Run(State& state) {
    state.done = 0;
    apply_thread_priority(state.priority);
    ReceiveFlags& flags = *state.flags;
    flags.running.store(true);
    const auto asked_to_end = [&] { return state.terminate_requested.load() || flags.stop.load(); };

    bool ended_by_itself = false;
    while (state.done == 0) {
        if (asked_to_end()) {
            state.done = 1;
            break;
        }
        const std::uint32_t info = state.capi.CAPI_WAIT_FOR_SIGNAL(state.appl_id);
        if (info == kCapiQueueEmpty) {
            continue;  // a slice without a message: look at the flags again
        }
        if (info != kCapiOk) {
            state.done = 1;
            ended_by_itself = true;
            break;
        }
        if (asked_to_end()) {
            state.done = 1;
            break;
        }
        // Once the end is asked for, a job still waiting to be run fetches
        // nothing: whoever runs it may be taking the connection down.
        if (!state.main_thread.hand_off([&] {
                if (!state.terminate_requested.load()) {
                    (void)state.fetch();
                }
            })) {
            // The main thread is going away.
            state.done = 1;
            break;
        }
    }
    if (ended_by_itself && !asked_to_end() && state.ended) {
        (void)state.main_thread.hand_off([&] {
            if (!asked_to_end()) {
                state.ended();
            }
        });
    }
    flags.running.store(false);
    state.finished.store(true);
    return 0;
}

}  // namespace vorlund::capi
