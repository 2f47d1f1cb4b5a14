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

#include "capi/capi_connection.h"
#include "platform/file_descriptor.h"
#include "tools/trace_replay/monitor_wiring.h"

namespace vorlund::tools {
namespace {

constexpr long kTimerIntervalNs = 200'000'000;
// The timer's counter runs 0..6: every seventh tick is a slow tick.
constexpr int kTicksBeforeSlowTick = 5;

// The connection's view of the headless monitor.
class LiveHooks final : public capi::ConnectionHooks {
  public:
    explicit LiveHooks(MonitorWiring& wiring) : wiring_(wiring) {}

    void adapter_identified(const capi::AdapterInfo& adapter) override {
        decode::LineState& line = wiring_.monitor().line();
        line.controller_count = adapter.controller_count;
        for (int controller = 1; controller <= decode::kMaxControllers; ++controller) {
            line.b_channels[static_cast<std::size_t>(controller - 1)] =
                adapter.b_channels[static_cast<std::size_t>(controller)];
        }
        wiring_.show_status(adapter.description);
    }
    void connection_note(std::string_view text) override { wiring_.show_status(text); }
    void reset_controller(int controller) override {
        wiring_.monitor().calls().reset_controller(controller);
    }
    void set_last_link_activity(std::uint32_t seconds) override {
        wiring_.monitor().line().last_link_activity = seconds;
    }
    bool decode_frame(int controller, std::span<const std::uint8_t> frame,
                      const std::optional<capi::TraceMarks>& marks) override {
        ++frames_received_;
        decode::LineState& line = wiring_.monitor().line();
        if (marks) {
            line.trace_mark = marks->trace_mark;
            line.frame_sent_locally = marks->frame_sent_locally;
        }
        return wiring_.monitor().decode_frame(controller, frame);
    }
    void refresh_channels(int controller, bool status_only) override {
        // Without a window only the full redraws count: their line events are
        // the offline mode's.
        if (!status_only) {
            wiring_.refresh_channels(controller);
        }
    }
    void show_alarm() override { wiring_.show_alarm(); }

    std::uint64_t frames_received() const { return frames_received_; }

  private:
    MonitorWiring& wiring_;
    std::uint64_t frames_received_ = 0;
};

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
          wiring_(options, out, &system_clock_),
          hooks_(wiring_),
          library_(std::make_unique<capi::CapiLibrary>()),
          loader_(*library_),
          connection_(loader_, *library_, wiring_.machine(), wiring_.texts(), options.out_dir,
                      hand_off_, hooks_) {}

    ~LiveMonitor() {
        hand_off_.close();
        if (abandoned_) {
            // A stop that gave up may have left the receive thread inside
            // libcapi20: the library stays loaded until the process ends.
            (void)library_.release();
        }
    }
    LiveMonitor(const LiveMonitor&) = delete;
    LiveMonitor& operator=(const LiveMonitor&) = delete;

    int run(std::ostream& err) {
        if (signals_.fd() < 0 || !timer_) {
            err << "vorlund-trace: cannot set up the signal and timer descriptors\n";
            return 1;
        }
        const capi::StartResult started = connection_.start();
        if (!started.running) {
            out_.flush();
            err << started.message << '\n';
            err.flush();
            return started.exit_code;
        }
        std::array<int, decode::kMaxControllers> b_channels{};
        for (int controller = 1; controller <= decode::kMaxControllers; ++controller) {
            b_channels[static_cast<std::size_t>(controller - 1)] =
                connection_.adapter().b_channels[static_cast<std::size_t>(controller)];
        }
        wiring_.show_controllers(connection_.controller_count(), b_channels);
        out_.flush();

        loop();

        const capi::StopResult stopped = connection_.stop();
        abandoned_ = !stopped.completed();
        out_.flush();
        if (frame_count_) {
            err << "trace frames received: " << hooks_.frames_received() << '\n';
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
            wiring_.sweep();
        } else {
            ++tick_counter_;
        }
        connection_.tick();
    }

    std::ostream& out_;
    bool frame_count_;
    StopSignals signals_;
    platform::FileDescriptor timer_ = start_timer();
    platform::SystemClock system_clock_;
    MonitorWiring wiring_;
    LiveHooks hooks_;
    capi::HandOffQueue hand_off_;
    std::unique_ptr<capi::CapiLibrary> library_;
    capi::LibraryLoader loader_;
    capi::CapiConnection connection_;
    int tick_counter_ = 0;
    bool abandoned_ = false;
};

}  // namespace

int run_live_monitor(const ReplayOptions& options, std::ostream& out, std::ostream& err) {
    LiveMonitor monitor(options, out);
    return monitor.run(err);
}

}  // namespace vorlund::tools
