#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

#include "tools/linesim/capi_wire.h"

namespace vorlund::tools::linesim {

// --chop: a chopped piece holds at most this many bytes, so even the 3-byte
// frame header never arrives in one piece...
constexpr std::size_t kChopPiece = 2;
// ...and the next piece of the connection follows this long after it.
constexpr std::chrono::milliseconds kChopGap{1};

// What one connection still has to write, in the order it was queued. Whole
// pieces go out with one send call each, as far as the socket takes them;
// chopped ones kChopPiece bytes per send call, kChopGap apart.
class SendQueue {
  public:
    using Clock = std::chrono::steady_clock;

    enum class Cut { kWhole, kChopped };

    // `trace_indication`: the bytes are a trace indication's frame, counted
    // once its last byte is written.
    void push(Bytes bytes, Cut cut, bool trace_indication = false);
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    bool holds_trace_indication() const;

    // When the next chopped piece may go out; none when nothing waits for
    // the gap at `now`.
    std::optional<Clock::time_point> waits_until(Clock::time_point now) const;

    struct Written {
        // The socket failed or was closed by the other side.
        bool failed = false;
        // Trace indications whose last byte went out now.
        int trace_indications = 0;
    };
    // Writes what may be written at `now` to the non-blocking socket `fd`.
    Written write_to(int fd, Clock::time_point now);

  private:
    struct Entry {
        Bytes bytes;
        std::size_t sent = 0;
        Cut cut = Cut::kWhole;
        bool trace_indication = false;
    };
    std::deque<Entry> entries_;
    std::optional<Clock::time_point> next_chop_;
};

}  // namespace vorlund::tools::linesim
