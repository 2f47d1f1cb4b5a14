#include "monitor/capi_link.h"

namespace vorlund::monitor {

CapiLink::CapiLink(MonitorCore& core, platform::Machine& machine, const lib::TextSource& texts,
                   const std::string& program_dir, capi::MainThreadHandOff& main_thread)
    : core_(core),
      library_(std::make_unique<capi::CapiLibrary>()),
      loader_(*library_),
      connection_(loader_, *library_, machine, texts, program_dir, main_thread, *this) {}

CapiLink::~CapiLink() {
    // A receive thread that a stop gave up on may still be inside libcapi20:
    // then the library stays loaded until the process ends.
    if (abandoned_ && connection_.receive_thread_running()) {
        (void)library_.release();
    }
}

capi::StartResult CapiLink::start() {
    capi::StartResult started = connection_.start();
    if (started.running) {
        // The line took the adapter's controllers when it was identified.
        const decode::LineState& line = core_.monitor().line();
        core_.show_controllers(line.controller_count, line.b_channels);
    }
    return started;
}

capi::StopResult CapiLink::stop() {
    const capi::StopResult stopped = connection_.stop();
    // Only a receive thread that did not end can still be inside the library;
    // confirmations that did not come leave nothing running in it.
    abandoned_ = abandoned_ || stopped.limit_exceeded == capi::StopLimit::receive_thread;
    return stopped;
}

void CapiLink::adapter_identified(const capi::AdapterInfo& adapter) {
    decode::LineState& line = core_.monitor().line();
    line.controller_count = adapter.controller_count;
    for (int controller = 1; controller <= decode::kMaxControllers; ++controller) {
        line.b_channels[static_cast<std::size_t>(controller - 1)] =
            adapter.b_channels[static_cast<std::size_t>(controller)];
    }
    core_.show_status(adapter.description);
}

void CapiLink::connection_note(std::string_view text) {
    core_.show_status(text);
}

void CapiLink::reset_controller(int controller) {
    core_.monitor().calls().reset_controller(controller);
}

void CapiLink::set_last_link_activity(std::uint32_t seconds) {
    core_.monitor().line().last_link_activity = seconds;
}

bool CapiLink::decode_frame(int controller, std::span<const std::uint8_t> frame,
                            const std::optional<capi::TraceMarks>& marks) {
    ++frames_received_;
    decode::LineState& line = core_.monitor().line();
    if (marks) {
        line.trace_mark = marks->trace_mark;
        line.frame_sent_locally = marks->frame_sent_locally;
    }
    return core_.monitor().decode_frame(controller, frame);
}

void CapiLink::refresh_channels(int controller, bool status_only) {
    core_.refresh_channels(controller, status_only);
}

void CapiLink::show_alarm() {
    core_.show_alarm();
}

}  // namespace vorlund::monitor
