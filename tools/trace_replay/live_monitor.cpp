#include "tools/trace_replay/live_monitor.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "capi/receive_thread.h"
#include "monitor/capi_link.h"
#include "platform/file_descriptor.h"
#include "tools/trace_replay/event_monitor.h"

namespace vorlund::tools {
namespace {

constexpr long kTimerIntervalNs = 200'000'000;
// The timer's counter runs 0..6: every seventh tick is a slow tick.
constexpr int kTicksBeforeSlowTick = 5;

// SIGINT and SIGTERM as a descriptor. They are blocked in this thread before
// any other starts, so the receive thread inherits the mask and the signals
// come only through here. The mask is put back when the monitor ends.
class StopSignals {
  public:
    StopSignals() {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
        fd_ = platform::FileDescriptor(::signalfd(-1, &signals_, SFD_CLOEXEC | SFD_NONBLOCK));
    }
    // A stop asked for again while the monitor was already stopping (or while
    // a start hung in the library and then failed) has been answered by that
    // stop: it is taken off the queue, so that it does not end the program
    // with its default action once the mask is put back.
    ~StopSignals() {
        const timespec no_wait{};
        while (::sigtimedwait(&signals_, nullptr, &no_wait) > 0) {
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    int fd() const { return fd_.get(); }

  private:
    sigset_t signals_{};
    sigset_t previous_{};
    platform::FileDescriptor fd_;
};

platform::FileDescriptor start_timer() {
    platform::FileDescriptor timer(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    if (timer) {
        itimerspec every{};
        every.it_interval.tv_nsec = kTimerIntervalNs;
        every.it_value.tv_nsec = kTimerIntervalNs;
        ::timerfd_settime(timer.get(), 0, &every, nullptr);
    }
    return timer;
}

// The main thread: hand-offs of the receive thread, the timer and the stop
// signals, one at a time.
class LiveMonitor {
  public:
    LiveMonitor(const ReplayOptions& options, std::ostream& out)
        : out_(out),
          frame_count_(options.frame_count),
          monitor_(options, out, &system_clock_),
          link_(monitor_.core(), monitor_.machine(), monitor_.texts(), options.out_dir, hand_off_) {
    }

    ~LiveMonitor() { hand_off_.close(); }
    LiveMonitor(const LiveMonitor&) = delete;
    LiveMonitor& operator=(const LiveMonitor&) = delete;

    int run(std::ostream& err) {
        if (signals_.fd() < 0 || !timer_) {
            err << "vorlund-trace: cannot set up the signal and timer descriptors\n";
            return 1;
        }
        const capi::StartResult started = link_.start();
        if (!started.running) {
            out_.flush();
            err << started.message << '\n';
            err.flush();
            return started.exit_code;
        }
        out_.flush();

        loop();

        const capi::StopResult stopped = link_.stop();
        out_.flush();
        if (frame_count_) {
            err << "trace frames received: " << link_.frames_received() << '\n';
            err.flush();
        }
        return stopped.exit_code;
    }

  private:
    void loop() {
        std::array<pollfd, 3> fds = {{
            {hand_off_.wake_fd(), POLLIN, 0},
            {timer_.get(), POLLIN, 0},
            {signals_.fd(), POLLIN, 0},
        }};
        for (;;) {
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if (fds[2].revents != 0) {
                // Taken off the queue, so that it is not delivered again once
                // the mask is put back.
                signalfd_siginfo info{};
                (void)::read(signals_.fd(), &info, sizeof info);
                return;
            }
            if (fds[0].revents != 0) {
                while (hand_off_.run_waiting()) {
                }
            }
            if (fds[1].revents != 0) {
                std::uint64_t expirations = 0;
                if (::read(timer_.get(), &expirations, sizeof expirations) > 0) {
                    tick();
                }
            }
            out_.flush();
        }
    }

    // One timer tick; a tick that was missed is not made up for.
    void tick() {
        if (tick_counter_ > kTicksBeforeSlowTick) {
            tick_counter_ = 0;
            monitor_.core().sweep();
        } else {
            ++tick_counter_;
        }
        link_.tick();
    }

    std::ostream& out_;
    bool frame_count_;
    StopSignals signals_;
    platform::FileDescriptor timer_ = start_timer();
    platform::SystemClock system_clock_;
    EventMonitor monitor_;
    capi::HandOffQueue hand_off_;
    monitor::CapiLink link_;
    int tick_counter_ = 0;
};

}  // namespace

int run_live_monitor(const ReplayOptions& options, std::ostream& out, std::ostream& err) {
    LiveMonitor monitor(options, out);
    return monitor.run(err);
}

}  // namespace vorlund::tools
