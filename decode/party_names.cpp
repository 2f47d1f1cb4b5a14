/*
 * Picks a call's shown name: the phone book's match when a phone book is available, else an
 * incoming call's display text.
 */
#include "decode/party_names.h"

namespace vorlund::decode {

std::string call_name(const CallSlot& slot, const PartyNames* names) {
    std::string name;
    if (names != nullptr && names->available()) {
        name = names->name_of(slot.incoming, other_number(slot), own_number(slot));
    }
    if (name.empty() && slot.incoming) {
        name = slot.display.view();
    }
    return name;
}

}  // namespace vorlund::decode
