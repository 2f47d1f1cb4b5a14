/*
 * Buffers one connection's outgoing bytes and writes them to a non-blocking socket without ever
 * blocking. Entries leave in queue order. A whole entry takes as many send calls as the socket
 * needs, while a chopped entry sends at most one kChopPiece-sized piece per write_to call, after
 * which next_chop_ holds the next piece back by kChopGap. The caller polls with the time from
 * waits_until while a chopped piece waits, and with POLLOUT otherwise.
 */
#include "tools/linesim/send_queue.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace vorlund::tools::linesim {

// Empty byte strings are dropped, so every entry holds at least one byte.
void SendQueue::push(Bytes bytes, Cut cut, bool trace_indication) {
    if (bytes.empty()) {
        return;
    }
    entries_.push_back({std::move(bytes), 0, cut, trace_indication});
}

bool SendQueue::holds_trace_indication() const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const Entry& e) { return e.trace_indication; });
}

// Only a chopped entry at the front waits. next_chop_ is shared by all entries, so a new chopped
// entry also keeps the gap after the previous piece.
std::optional<SendQueue::Clock::time_point> SendQueue::waits_until(Clock::time_point now) const {
    if (entries_.empty() || entries_.front().cut != Cut::kChopped || !next_chop_ ||
        now >= *next_chop_) {
        return std::nullopt;
    }
    return next_chop_;
}

SendQueue::Written SendQueue::write_to(int fd, Clock::time_point now) {
    Written written;
    while (!entries_.empty()) {
        Entry& e = entries_.front();
        std::size_t size = e.bytes.size() - e.sent;
        if (e.cut == Cut::kChopped) {
            // The piece just sent set next_chop_ past `now`, so the next chopped pass returns
            // here: one piece per call.
            if (waits_until(now)) {
                return written;
            }
            size = std::min(size, kChopPiece);
        }
        const ssize_t sent = ::send(fd, e.bytes.data() + e.sent, size, MSG_NOSIGNAL);
        // Interrupted: the same piece is tried again.
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        // The socket is full; the partial progress stays in e.sent for the next call.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return written;
        }
        // Zero bytes or any other error ends the connection for the caller.
        if (sent <= 0) {
            written.failed = true;
            return written;
        }
        e.sent += static_cast<std::size_t>(sent);
        if (e.cut == Cut::kChopped) {
            next_chop_ = now + kChopGap;
        }
        if (e.sent == e.bytes.size()) {
            written.trace_indications += e.trace_indication ? 1 : 0;
            entries_.pop_front();
        }
    }
    return written;
}

}  // namespace vorlund::tools::linesim
