#pragma once

#include <memory>
#include <string>

#include "capi/capi_connection.h"
#include "capi/capi_library.h"
#include "capi/receive_thread.h"
#include "monitor/monitor_core.h"

namespace vorlund::monitor {

// The monitor core on a live line: libcapi20 loaded at run time, the CAPI
// connection with its receive thread, and the connection's hooks feeding the
// core. The same for the window program and `vorlund-trace --capi`; each
// brings its own main loop and its own hand-off to it. Main thread only.
class CapiLink final : private capi::ConnectionHooks {
  public:
    // The core, the machine, the texts and the hand-off belong to the
    // caller and must outlive the link. `program_dir` is where STEP.TXT is
    // looked for.
    CapiLink(MonitorCore& core, platform::Machine& machine, const lib::TextSource& texts,
             const std::string& program_dir, capi::MainThreadHandOff& main_thread);
    // A stop that gave up waiting for the receive thread may have left it
    // inside libcapi20: the library then stays loaded until the process
    // ends.
    ~CapiLink() override;
    CapiLink(const CapiLink&) = delete;
    CapiLink& operator=(const CapiLink&) = delete;

    // Starts the connection; on success the core shows the adapter's
    // controllers and their channel lines.
    capi::StartResult start();
    capi::StopResult stop();
    // The timer's part: a lost connection registers again in its time.
    void tick() { connection_.tick(); }

    capi::CapiConnection& connection() { return connection_; }
    // The trace frames the adapter delivered (for a run's statistics).
    std::uint64_t frames_received() const { return frames_received_; }

  private:
    void adapter_identified(const capi::AdapterInfo& adapter) override;
    void connection_note(std::string_view text) override;
    void reset_controller(int controller) override;
    void set_last_link_activity(std::uint32_t seconds) override;
    bool decode_frame(int controller, std::span<const std::uint8_t> frame,
                      const std::optional<capi::TraceMarks>& marks) override;
    void refresh_channels(int controller, bool status_only) override;
    void show_alarm() override;

    MonitorCore& core_;
    std::unique_ptr<capi::CapiLibrary> library_;
    capi::LibraryLoader loader_;
    capi::CapiConnection connection_;
    std::uint64_t frames_received_ = 0;
    bool abandoned_ = false;
};

}  // namespace vorlund::monitor
