#include "decode/element_store.h"

namespace vorlund::decode {

std::uint8_t derive_service(std::uint8_t, std::uint8_t, std::uint8_t current) { return current; }

ElementStore::ElementStore(LineState& line, platform::Clock& clock,
                           const settings::SettingsSwitches& switches, const DecoderHooks& hooks)
    : line_(line), clock_(clock), switches_(switches), hooks_(hooks) {}

void ElementStore::store_elements(CallSlot&, std::span<const std::uint8_t>) {}

void ElementStore::adjust_clock(int) {}

}  // namespace vorlund::decode
