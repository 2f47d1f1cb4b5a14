#include "decode/line_monitor.h"

namespace vorlund::decode {

LineMonitor::LineMonitor(platform::Clock& clock, const settings::SettingsSwitches& switches,
                         const lib::TextSource& texts, TraceWriter::PathOf trace_path,
                         DecoderHooks hooks)
    : clock_(clock),
      switches_(switches),
      hooks_(hooks),
      trace_(line_, switches, clock, std::move(trace_path)),
      store_(line_, clock, switches, hooks_),
      tracer_(line_, trace_, texts) {}

bool LineMonitor::decode_frame(int, std::span<const std::uint8_t>) { return false; }
int LineMonitor::sweep() { return 0; }
void LineMonitor::reset_all() {}
void LineMonitor::end_call(int) {}
bool LineMonitor::decode_lapd(int, std::span<std::uint8_t>) { return false; }
void LineMonitor::decode_message(int, std::uint8_t, std::span<const std::uint8_t>) {}

}  // namespace vorlund::decode
