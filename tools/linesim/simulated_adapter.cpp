/*
 * Runs the simulated adapter as one poll loop over a signal fd, the listening socket and every
 * client connection. Incoming bytes are split into length-prefixed frames and answered. Control
 * requests register, release or report the profile; AVM manufacturer requests switch the trace per
 * controller; other messages get whatever confirmation_for builds. Alongside this, the scenario
 * plays at most one event per loop round. Each event is timed from when the previous one played,
 * and it is held back until some registered connection traces its controller with no output
 * pending. Trace indications are counted when their last byte leaves, and the count is printed
 * once.
 */
#include "tools/linesim/simulated_adapter.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace vorlund::tools::linesim {
namespace {

constexpr std::size_t kFrameHeader = 3;
constexpr std::size_t kControlFunctionAt = 11;
constexpr std::size_t kControlArgsAt = 14;
constexpr std::size_t kNumberAt = 6;
constexpr std::size_t kCommandAt = 4;
constexpr std::size_t kSubcommandAt = 5;
constexpr std::size_t kAddressAt = 8;
constexpr std::size_t kManuIdAt = 12;
constexpr std::size_t kFunctionAt = 20;
constexpr std::size_t kManuDataAt = 24;
constexpr std::uint32_t kTraceFunction = 1;
constexpr std::uint16_t kMaxApplId = 1023;
// The pause between two rounds of a looped scenario (before --speed).
constexpr std::chrono::milliseconds kLoopPause{1000};

// An absent field never matches.
bool is(std::optional<std::uint8_t> value, auto code) {
    return value == static_cast<std::uint8_t>(code);
}

// Rounds up so poll does not wake just before the due time and spin: a 0.3 ms wait becomes 1 ms.
int milliseconds_up(std::chrono::steady_clock::duration wait) {
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
}

}  // namespace

SimulatedAdapter::SimulatedAdapter(const LinesimOptions& options, Scenario scenario,
                                   platform::FileDescriptor listener, std::ostream& out,
                                   std::ostream* record)
    : options_(options),
      scenario_(std::move(scenario)),
      listener_(std::move(listener)),
      out_(out),
      record_(record) {}

// The count is printed even after a stop or a poll failure; report_count prints it at most once.
int SimulatedAdapter::run(int stop_fd) {
    const int status = serve(stop_fd);
    report_count();
    return status;
}

// A due event is played and the round polls with timeout 0, so the next event is checked again at
// once. A blocked event sets no timeout and is checked again after the next wakeup, such as a
// client message or a write. Returns 0 when stop_fd signals and 1 when poll fails.
int SimulatedAdapter::serve(int stop_fd) {
    std::vector<pollfd> fds;
    for (;;) {
        int timeout = -1;
        const Clock::time_point now = Clock::now();
        if (const auto wait = time_to_next_event(now)) {
            if (*wait <= Clock::duration::zero()) {
                play(scenario_.events[next_event_]);
                advance();
                timeout = 0;
            } else {
                timeout = milliseconds_up(*wait);
            }
        }
        // fds[0] is the stop fd, fds[1] the listener, and fds[i] connection i - 2. connections_
        // shrinks only after the loop below, which keeps this mapping valid.
        fds.clear();
        fds.push_back({stop_fd, POLLIN, 0});
        fds.push_back({listener_.get(), POLLIN, 0});
        for (const auto& c : connections_) {
            short events = POLLIN;
            // A chopped frame waiting for its gap wants the time, not POLLOUT:
            // the socket is writable all along.
            if (const auto until = c->out.waits_until(now)) {
                const int gap = milliseconds_up(*until - now);
                timeout = timeout < 0 ? gap : std::min(timeout, gap);
            } else if (!c->out.empty()) {
                events |= POLLOUT;
            }
            fds.push_back({c->fd.get(), events, 0});
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return 1;
        }
        if (fds[0].revents != 0) {
            // Taken in, so it is not delivered once the signals are unblocked.
            signalfd_siginfo info;
            [[maybe_unused]] const ssize_t got = ::read(stop_fd, &info, sizeof info);
            return 0;
        }
        if (fds[1].revents != 0) {
            accept_all();
        }
        // Connections accepted just now are not in `fds` yet.
        for (std::size_t i = 2; i < fds.size(); ++i) {
            Connection& c = *connections_[i - 2];
            // POLLHUP and POLLERR also go to read_from, where recv reports the end of the
            // connection.
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                read_from(c);
            }
            if (!c.closed && !c.out.empty()) {
                flush(c);
            }
        }
        // Closed connections are dropped only here, after the index-based loop.
        std::erase_if(connections_, [](const auto& c) { return c->closed; });
        // Nothing more comes after a finished scenario: the count is final
        // once its last trace indication is out.
        if (finished_ && std::none_of(connections_.begin(), connections_.end(), [](const auto& c) {
                return c->out.holds_trace_indication();
            })) {
            report_count();
        }
    }
}

// Takes every pending connection; the first failing accept4 ends the loop.
void SimulatedAdapter::accept_all() {
    for (;;) {
        platform::FileDescriptor fd(
            ::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd) {
            return;
        }
        // Without it a message written right behind another waits for the
        // client's delayed acknowledgement.
        const int on = 1;
        ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto c = std::make_unique<Connection>();
        c->fd = std::move(fd);
        connections_.push_back(std::move(c));
    }
}

// Drains the socket until it would block, then hands each complete frame to handle_message; a
// trailing partial frame stays in c.in for the next call.
void SimulatedAdapter::read_from(Connection& c) {
    std::uint8_t buffer[4096];
    bool ended = false;
    for (;;) {
        const ssize_t got = ::recv(c.fd.get(), buffer, sizeof buffer, 0);
        if (got > 0) {
            c.in.insert(c.in.end(), buffer, buffer + got);
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        // End of stream or a failed connection: what arrived before it (a
        // RELEASE right before the client closes, say) still counts.
        ended = true;
        break;
    }
    std::size_t at = 0;
    // Everything that arrived is recorded, even after a reply could no longer
    // be sent (the handlers send nothing on a closed connection).
    while (c.in.size() - at >= kFrameHeader) {
        // Bytes 1 and 2 hold the little-endian payload length that follows the 3-byte header: 00
        // 14 00 announces 20 bytes, so the frame spans 23.
        const std::size_t length = c.in[at + 1] | c.in[at + 2] << 8;
        if (c.in.size() - at - kFrameHeader < length) {
            break;
        }
        const std::span<const std::uint8_t> message(c.in.data() + at + kFrameHeader, length);
        handle_message(c, message);
        at += kFrameHeader + length;
    }
    // Consumed frames are erased once, after the loop, not frame by frame.
    c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(at));
    if (ended && !c.closed) {
        forget(c);
    }
}

// Control requests are served on any connection; everything else needs a registered ApplID and a
// full message header. The trace switch and DATA_B3_RESP only update state, and the reply to every
// message comes from confirmation_for.
void SimulatedAdapter::handle_message(Connection& c, std::span<const std::uint8_t> message) {
    if (record_ != nullptr) {
        *record_ << describe_message(message) << '\n' << std::flush;
    }
    const WireReader in(message);
    const auto command = in.u8(kCommandAt);
    const auto sub = in.u8(kSubcommandAt);
    if (is(command, Command::kControl) && is(sub, Subcommand::kReq)) {
        handle_control(c, message);
        return;
    }
    // A connection that has not registered is libcapi20's probe connection:
    // nothing but control replies may ever be sent on it.
    if (!c.applid || message.size() < kHeaderLength) {
        return;
    }
    if (is(command, Command::kManufacturer) && is(sub, Subcommand::kReq) &&
        in.u32(kManuIdAt) == kManuIdAvm && in.u32(kFunctionAt) == kTraceFunction) {
        // The controller is the low seven bits of the address, as for scenario events.
        const auto controller = in.u32(kAddressAt).value_or(0) & 0x7F;
        const auto manu_data = in.cstruct(kManuDataAt);
        if (manu_data && !manu_data->empty()) {
            c.traced[controller] = (*manu_data)[0] != 0;  // 80 0C 00 00 on, 00 off
        }
    }
    if (is(command, Command::kDataB3) && is(sub, Subcommand::kResp)) {
        const auto ncci = in.u32(kAddressAt).value_or(0);
        // Each DATA_B3_RESP releases one block that play counted on that NCCI, and the entry goes
        // once its count reaches 0. A response for an NCCI with no counted blocks changes nothing.
        if (auto it = c.unanswered.find(ncci); it != c.unanswered.end() && --it->second <= 0) {
            c.unanswered.erase(it);
        }
    }
    if (auto conf = confirmation_for(message)) {
        queue_message(c, std::move(*conf));
    }
}

// REGISTER gets an ApplID only on a connection that has none. A second REGISTER, like an exhausted
// ApplID range, is answered with ApplID 0 and kInfoTooManyApplications. The message number
// defaults to 1 when its field is missing.
void SimulatedAdapter::handle_control(Connection& c, std::span<const std::uint8_t> message) {
    const WireReader in(message);
    const auto function = in.u16(kControlFunctionAt);
    const std::uint16_t number = in.u16(kNumberAt).value_or(1);
    if (function == static_cast<std::uint16_t>(ControlFunction::kRegister)) {
        const auto applid = c.applid ? std::nullopt : free_applid();
        if (!applid) {
            queue(c, control_reply_frame(register_reply(0, number, kInfoTooManyApplications)),
                  SendQueue::Cut::kWhole);
            return;
        }
        c.applid = applid;
        // These two values bound what play sends with !DATA_B3_IND: the count of unanswered blocks
        // per NCCI and the data length.
        c.max_b_data_blocks = in.u16(kControlArgsAt + 2).value_or(0);
        c.max_b_data_len = in.u16(kControlArgsAt + 4).value_or(0);
        queue(c, control_reply_frame(register_reply(*applid, number, kInfoOk)),
              SendQueue::Cut::kWhole);
    } else if (function == static_cast<std::uint16_t>(ControlFunction::kRelease)) {
        // No reply: the library closes the connection right after it.
        c.applid.reset();
        // With the trace switches cleared, no scenario event targets this connection until it
        // registers and switches the trace on again.
        c.traced.fill(false);
        c.unanswered.clear();
    } else if (function == static_cast<std::uint16_t>(ControlFunction::kGetProfile)) {
        const int controller = in.u16(kControlArgsAt).value_or(0);
        // Controller 0 counts as known, as do 1 up to the controller count; anything above gets
        // kInfoIllegalController.
        const bool known = controller <= options_.controllers;
        const auto profile = adapter_profile(controller, options_.controllers, options_.b_channels);
        queue(c,
              control_reply_frame(
                  profile_reply(number, known ? kInfoOk : kInfoIllegalController, profile)),
              SendQueue::Cut::kWhole);
    }
}

// Writes at once, so a reply leaves in the same round when the socket takes it.
void SimulatedAdapter::queue(Connection& c, Bytes bytes, SendQueue::Cut cut,
                             bool trace_indication) {
    c.out.push(std::move(bytes), cut, trace_indication);
    flush(c);
}

// --chop applies only here; control replies and !RAW go through queue as whole pieces.
void SimulatedAdapter::queue_message(Connection& c, Bytes message, bool trace_indication) {
    queue(c, message_frame(message),
          options_.chop ? SendQueue::Cut::kChopped : SendQueue::Cut::kWhole, trace_indication);
}

// A failed write closes the connection; trace indications fully written before the failure still
// count.
void SimulatedAdapter::flush(Connection& c) {
    if (c.closed) {
        return;
    }
    const SendQueue::Written written = c.out.write_to(c.fd.get(), Clock::now());
    trace_indications_sent_ += written.trace_indications;
    if (written.failed) {
        forget(c);
    }
}

// Dropping the ApplID lets free_applid hand it out again at once; the Connection itself stays in
// connections_ until serve erases closed ones.
void SimulatedAdapter::forget(Connection& c) {
    c.closed = true;
    c.applid.reset();
    c.fd.reset();
    c.out.clear();
}

void SimulatedAdapter::report_count() {
    if (count_reported_) {
        return;
    }
    count_reported_ = true;
    out_ << "trace indications sent: " << trace_indications_sent_ << std::endl;
}

// Returns the lowest ApplID from applid_base up to 1023 that no connection holds. With base 5 and
// ApplIDs 5 and 6 taken, the answer is 7; a base above 1023 gives none.
std::optional<std::uint16_t> SimulatedAdapter::free_applid() const {
    for (int id = options_.applid_base; id <= kMaxApplId; ++id) {
        const bool used = std::any_of(connections_.begin(), connections_.end(),
                                      [id](const auto& c) { return c->applid == id; });
        if (!used) {
            return static_cast<std::uint16_t>(id);
        }
    }
    return std::nullopt;
}

// Message numbers wrap from 0xFFFF to 1, skipping 0.
std::uint16_t SimulatedAdapter::next_number(Connection& c) {
    const std::uint16_t number = c.next_number;
    c.next_number = number == 0xFFFF ? 1 : number + 1;
    return number;
}

bool SimulatedAdapter::traces_any(const Connection& c) {
    return c.applid && std::find(c.traced.begin(), c.traced.end(), true) != c.traced.end();
}

// Events for controller 0 go to every connection tracing any controller; others need the trace on
// for their own controller.
bool SimulatedAdapter::is_target(const Connection& c, const ScenarioEvent& event) {
    const int controller = event.controller();
    return controller == 0 ? traces_any(c) : c.applid && c.traced[controller];
}

bool SimulatedAdapter::any_trace_on() const {
    return std::any_of(connections_.begin(), connections_.end(),
                       [](const auto& c) { return traces_any(*c); });
}

// An event may become due only if it is !WAIT, or if it has at least one target, every target's
// output queue is empty, and, for !DATA_B3_IND, fewer blocks are unanswered on that NCCI than
// MaxBDataBlocks (at least 1). With MaxBDataBlocks 7, the eighth block waits for a DATA_B3_RESP.
bool SimulatedAdapter::may_play(const ScenarioEvent& event) const {
    if (event.kind == ScenarioEvent::Kind::kWait) {
        return true;
    }
    bool target = false;
    for (const auto& c : connections_) {
        if (!is_target(*c, event)) {
            continue;
        }
        // Whole frames only: an application that lags behind holds the play.
        if (!c->out.empty()) {
            return false;
        }
        if (event.kind == ScenarioEvent::Kind::kDataB3Ind) {
            const auto it = c->unanswered.find(event.address);
            const int held = it == c->unanswered.end() ? 0 : it->second;
            if (held >= std::max<int>(1, c->max_b_data_blocks)) {
                return false;
            }
        }
        target = true;
    }
    return target;
}

// The clock for the first event starts when an application first switches the trace on. Each later
// event is due delay_ms times --speed after the previous event played, plus the loop pause: a 150
// ms gap at speed 0.5 falls due 75 ms later. anchor_ does not move while an event is blocked, so a
// held event plays as soon as may_play allows.
std::optional<SimulatedAdapter::Clock::duration> SimulatedAdapter::time_to_next_event(
    Clock::time_point now) {
    if (finished_ || next_event_ >= scenario_.events.size()) {
        return std::nullopt;
    }
    if (!anchor_) {
        if (!any_trace_on()) {
            return std::nullopt;
        }
        anchor_ = now;
    }
    const ScenarioEvent& event = scenario_.events[next_event_];
    if (!may_play(event)) {
        return std::nullopt;
    }
    const auto delay = std::chrono::duration<double, std::milli>(
        static_cast<double>(event.delay_ms) * options_.speed);
    const auto due = *anchor_ + extra_delay_ + std::chrono::duration_cast<Clock::duration>(delay);
    return due - now;
}

// !RAW and !CLOSE go to every connection that traces any controller. The other kinds build one
// message per target, using that connection's ApplID and message number, so each application sees
// its own numbering.
void SimulatedAdapter::play(const ScenarioEvent& event) {
    if (event.kind == ScenarioEvent::Kind::kWait) {
        return;  // its delay has passed
    }
    for (const auto& c : connections_) {
        if (!is_target(*c, event)) {
            continue;
        }
        if (event.kind == ScenarioEvent::Kind::kRaw) {
            queue(*c, event.bytes, SendQueue::Cut::kWhole);
            continue;
        }
        if (event.kind == ScenarioEvent::Kind::kClose) {
            // What the application sent before still counts (and is
            // recorded); unread input would also turn the close into a reset.
            read_from(*c);
            forget(*c);
            continue;
        }
        const std::uint16_t applid = *c->applid;
        const std::uint16_t number = next_number(*c);
        Bytes message;
        switch (event.kind) {
            case ScenarioEvent::Kind::kFrame:
                message = avm_trace_indication(applid, number, event.address, event.trace_type,
                                               event.bytes);
                break;
            case ScenarioEvent::Kind::kConnectInd:
                message = connect_indication(applid, number, event.address, event.cip, event.called,
                                             event.calling);
                break;
            case ScenarioEvent::Kind::kDisconnectInd:
                message = disconnect_indication(applid, number, event.address, event.value);
                break;
            case ScenarioEvent::Kind::kInfoInd:
                message = info_indication(applid, number, event.address, event.value, event.bytes);
                break;
            case ScenarioEvent::Kind::kDataB3Ind: {
                // More data than the application's buffer would overrun
                // libcapi20's buffer pool: cut it to MaxBDataLen.
                const std::size_t size =
                    std::min<std::size_t>(event.bytes.size(), c->max_b_data_len);
                message = data_b3_indication(applid, number, event.address, event.value,
                                             std::span(event.bytes).first(size));
                // Counted per NCCI until a DATA_B3_RESP; may_play holds later blocks back on this
                // count.
                ++c->unanswered[event.address];
                break;
            }
            case ScenarioEvent::Kind::kManufacturerInd:
                message = manufacturer_indication(applid, number, event.address, event.manu_id,
                                                  event.bytes);
                break;
            case ScenarioEvent::Kind::kWait:
            case ScenarioEvent::Kind::kRaw:
            case ScenarioEvent::Kind::kClose:
                break;
        }
        // A message that is empty, or too long for one frame, is not queued.
        if (!message.empty() && message.size() <= kMaxFramePayload) {
            queue_message(*c, std::move(message), event.kind == ScenarioEvent::Kind::kFrame);
        }
    }
}

// Restarting the anchor at play time makes each gap relative to when the previous event actually
// played. At the end, --loop restarts from the first event after kLoopPause times --speed (500 ms
// at 0.5). Otherwise playing stops for good, and serve prints the count once the last trace
// indication is out.
void SimulatedAdapter::advance() {
    anchor_ = Clock::now();
    extra_delay_ = Clock::duration::zero();
    if (++next_event_ < scenario_.events.size()) {
        return;
    }
    if (options_.loop) {
        next_event_ = 0;
        extra_delay_ =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(
                static_cast<double>(kLoopPause.count()) * options_.speed));
        return;
    }
    finished_ = true;
    out_ << "scenario finished" << std::endl;
}

}  // namespace vorlund::tools::linesim
