/*
 * Runs the whole simulator. Options are parsed, the scenario file is read, the record file is
 * opened, stop signals are blocked and a loopback listener is opened, then the socket, the
 * scenario and the signal descriptor go to SimulatedAdapter, whose run loop gives the exit status.
 * Each failure before serving goes through fail, which prints one prefixed line and returns 2.
 * Because `stop` is declared before `adapter`, the adapter is destroyed first and the old signal
 * mask comes back only after it.
 */
#include "tools/linesim/linesim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/file_descriptor.h"
#include "tools/linesim/linesim_options.h"
#include "tools/linesim/scenario.h"
#include "tools/linesim/simulated_adapter.h"

namespace vorlund::tools::linesim {
namespace {

// Exit status for every failure reported before the adapter starts serving.
constexpr int kExitBadInput = 2;

// Blocks SIGINT and SIGTERM for the lifetime of the object and reports them
// through a descriptor the poll loop watches; the old mask comes back after.
class StopSignals {
  public:
    // Blocking first makes SIGINT and SIGTERM queue for the signalfd instead of taking their
    // default action. The mask in force before is saved in previous_.
    StopSignals() {
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGINT);
        sigaddset(&stop, SIGTERM);
        sigprocmask(SIG_BLOCK, &stop, &previous_);
        fd_ = platform::FileDescriptor(signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK));
    }
    // Closes the signal descriptor, then restores the saved mask; a stop signal still pending at
    // that point is delivered under the old mask.
    ~StopSignals() {
        fd_.reset();
        sigprocmask(SIG_SETMASK, &previous_, nullptr);
    }
    // Not copyable, so the saved mask is restored exactly once.
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    int fd() const { return fd_.get(); }

  private:
    sigset_t previous_;
    platform::FileDescriptor fd_;
};

// Result of listen_on_loopback: on failure `fd` is empty and `error` holds the text; on success
// `port` is the port actually bound.
struct Listener {
    platform::FileDescriptor fd;
    int port = 0;
    std::string error;
};

// Opens a non-blocking listening socket on 127.0.0.1. With port 0 the kernel picks a free port,
// and getsockname reads it back.
Listener listen_on_loopback(int port) {
    Listener listener;
    listener.fd =
        platform::FileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listener.fd) {
        listener.error = std::string("cannot create a socket: ") + std::strerror(errno);
        return listener;
    }
    // SO_REUSEADDR lets a restarted simulator bind the same port while earlier connections are
    // still in TIME_WAIT.
    const int on = 1;
    ::setsockopt(listener.fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener.fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
            0 ||
        ::listen(listener.fd.get(), SOMAXCONN) != 0) {
        // errno still belongs to the failed bind or listen here, so an occupied port gets its own
        // message.
        listener.error = errno == EADDRINUSE
                             ? "port " + std::to_string(port) + " on 127.0.0.1 is in use"
                             : "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                   std::strerror(errno);
        // The caller tests the empty descriptor to detect failure.
        listener.fd.reset();
        return listener;
    }
    // The port read back differs from `port` only when 0 was asked for.
    socklen_t size = sizeof address;
    ::getsockname(listener.fd.get(), reinterpret_cast<sockaddr*>(&address), &size);
    listener.port = ntohs(address.sin_port);
    return listener;
}

int fail(std::ostream& err, std::string_view text) {
    err << "vorlund-linesim: " << text << std::endl;
    return kExitBadInput;
}

}  // namespace

int run_linesim(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    const ParsedLinesimOptions parsed = parse_linesim_options(args);
    if (!parsed.options) {
        return fail(err, parsed.error);
    }
    const LinesimOptions& options = *parsed.options;
    if (options.help) {
        out << linesim_usage() << std::flush;
        return 0;
    }
    Scenario scenario;
    if (options.trace) {
        std::ifstream in(*options.trace, std::ios::binary);
        std::ostringstream text;
        // operator<< from a streambuf sets failbit when no characters are copied, so an empty
        // scenario file is also reported as unreadable.
        if (!in || !(text << in.rdbuf())) {
            return fail(err, "cannot read scenario " + *options.trace);
        }
        ParsedScenario read = parse_scenario(text.str(), options.controllers);
        if (!read.scenario) {
            // Errors read "FILE:LINE: text", with the line number from the parser.
            return fail(err,
                        *options.trace + ":" + std::to_string(read.error_line) + ": " + read.error);
        }
        scenario = std::move(*read.scenario);
    }
    // Without --record the stream stays unopened and the adapter gets a null pointer.
    std::ofstream record;
    if (options.record) {
        record.open(*options.record, std::ios::binary | std::ios::trunc);
        if (!record) {
            return fail(err, "cannot write record " + *options.record);
        }
    }
    // Signals are blocked before the port is announced, so a test that stops
    // the simulator right after reading the port still gets a clean end.
    const StopSignals stop;
    Listener listener = listen_on_loopback(options.port);
    if (!listener.fd) {
        return fail(err, listener.error);
    }
    // std::endl flushes, so a process reading a pipe sees the port at once.
    out << "listening on 127.0.0.1:" << listener.port << std::endl;
    SimulatedAdapter adapter(options, std::move(scenario), std::move(listener.fd), out,
                             options.record ? &record : nullptr);
    // Blocks in the adapter's loop until a stop signal arrives on stop.fd().
    return adapter.run(stop.fd());
}

}  // namespace vorlund::tools::linesim
