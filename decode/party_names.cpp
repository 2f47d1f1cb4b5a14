#include "decode/party_names.h"

namespace vorlund::decode {

std::string call_name(const CallSlot& slot, const PartyNames* names) {
    const std::string_view own =
        slot.incoming ? slot.called_number.view() : slot.calling_number.view();
    const std::string_view other =
        slot.incoming ? slot.calling_number.view() : slot.called_number.view();
    std::string name;
    if (names != nullptr && names->available()) {
        name = names->name_of(slot.incoming, other, own);
    }
    if (name.empty() && slot.incoming) {
        name = slot.display.view();
    }
    return name;
}

}  // namespace vorlund::decode
