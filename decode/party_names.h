#pragma once

#include <string>
#include <string_view>

#include "decode/call_slot.h"

namespace vorlund::decode {

// The phone-book name of a call's other party, as the call notice, the call
// log and the channel list show it. The number services implement it; without
// a phone book there is none.
class PartyNames {
  public:
    virtual ~PartyNames() = default;

    // True when a phone book is present (the list then has its "Name" column).
    virtual bool available() const = 0;

    // The name for `other` (the caller of an incoming call, the dialled
    // number of an outgoing one) with `own` as the own number; empty when
    // nothing is found. An outside-line digit (the one for incoming or for
    // outgoing calls) in front of `other` is dropped before the look-up.
    virtual std::string name_of(bool incoming, std::string_view other,
                                std::string_view own) const = 0;
};

// The name the call notice and the call log give a call: the phone book's
// name of the other party, else, for an incoming call, the network's display
// text; empty when there is neither.
std::string call_name(const CallSlot& slot, const PartyNames* names);

}  // namespace vorlund::decode
