#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "decode/decoder_hooks.h"
#include "decode/line_state.h"
#include "decode/party_names.h"
#include "lib/text_source.h"
#include "platform/clock.h"
#include "settings/settings_switches.h"

namespace vorlund::decode {

// The end of a call: one comma-separated line per call in the call log
// VORLUND.TXT (date, time, duration, service, direction, own number, other
// party, name), and the reason a call ended on the status line. A slot
// index outside the call table stands for no call: nothing is logged or shown.
class CallLog final : public CallCompletion {
  public:
    // `names` may be null (no phone book). `log_path` is the call log's full
    // path.
    CallLog(LineState& line, const settings::SettingsSwitches& switches,
            const platform::Clock& clock, const lib::TextSource& texts, CallWatch& watch,
            const PartyNames* names, std::string log_path, const DecoderHooks& hooks);

    bool log_call(int slot) override;
    void show_disconnect(int slot, std::span<const std::uint8_t> elements) override;

    // The call's log line without its line end; empty for no call.
    std::string log_line(int slot) const;

    const std::string& log_path() const { return log_path_; }

  private:
    LineState& line_;
    const settings::SettingsSwitches& switches_;
    const platform::Clock& clock_;
    const lib::TextSource& texts_;
    CallWatch& watch_;
    const PartyNames* names_;
    std::string log_path_;
    const DecoderHooks& hooks_;
};

}  // namespace vorlund::decode
