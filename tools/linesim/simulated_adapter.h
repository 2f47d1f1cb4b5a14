#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "platform/file_descriptor.h"
#include "tools/linesim/capi_wire.h"
#include "tools/linesim/linesim_options.h"
#include "tools/linesim/scenario.h"
#include "tools/linesim/send_queue.h"

namespace vorlund::tools::linesim {

// The simulated adapter behind a listening socket: answers libcapi20's
// control requests, confirms the applications' requests, and plays the
// scenario to every application that has switched the trace on. One thread,
// one poll loop; every socket is non-blocking. With --chop every message
// frame leaves in small pieces with short gaps, the control replies whole.
class SimulatedAdapter {
  public:
    // `record` (may be null) receives one line per message from an
    // application; `out` gets "scenario finished" when a scenario without
    // --loop has been played, and "trace indications sent: N" (the trace
    // indications completely written to the applications' sockets) once
    // that scenario's last trace indication is written, or else when the
    // run ends.
    SimulatedAdapter(const LinesimOptions& options, Scenario scenario,
                     platform::FileDescriptor listener, std::ostream& out, std::ostream* record);

    // Runs until `stop_fd` (a signalfd) becomes readable. Returns 0, or 1
    // when polling fails.
    int run(int stop_fd);

  private:
    using Clock = std::chrono::steady_clock;

    struct Connection {
        platform::FileDescriptor fd;
        Bytes in;
        SendQueue out;
        std::optional<std::uint16_t> applid;
        std::uint16_t max_b_data_len = 0;
        std::uint16_t max_b_data_blocks = 0;
        std::uint16_t next_number = 1;
        // "AVM!" trace switched on, by controller.
        std::array<bool, 128> traced{};
        // DATA_B3_IND not yet answered, by NCCI.
        std::map<std::uint32_t, int> unanswered;
        bool closed = false;
    };

    int serve(int stop_fd);
    void accept_all();
    void read_from(Connection& c);
    void handle_message(Connection& c, std::span<const std::uint8_t> message);
    void handle_control(Connection& c, std::span<const std::uint8_t> message);
    void queue(Connection& c, Bytes bytes, SendQueue::Cut cut, bool trace_indication = false);
    // A message in its frame, chopped with --chop.
    void queue_message(Connection& c, Bytes message, bool trace_indication = false);
    void flush(Connection& c);
    void forget(Connection& c);
    void report_count();
    std::optional<std::uint16_t> free_applid() const;
    std::uint16_t next_number(Connection& c);

    // Playback.
    static bool traces_any(const Connection& c);
    static bool is_target(const Connection& c, const ScenarioEvent& event);
    bool any_trace_on() const;
    bool may_play(const ScenarioEvent& event) const;
    std::optional<Clock::duration> time_to_next_event(Clock::time_point now);
    void play(const ScenarioEvent& event);
    void advance();

    const LinesimOptions options_;
    const Scenario scenario_;
    platform::FileDescriptor listener_;
    std::ostream& out_;
    std::ostream* record_;
    std::vector<std::unique_ptr<Connection>> connections_;

    std::size_t next_event_ = 0;
    // When the event before the next one was played (or the playback began).
    std::optional<Clock::time_point> anchor_;
    Clock::duration extra_delay_{};
    bool finished_ = false;
    int trace_indications_sent_ = 0;
    bool count_reported_ = false;
};

}  // namespace vorlund::tools::linesim
