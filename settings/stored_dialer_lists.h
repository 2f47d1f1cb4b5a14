#pragma once

#include <cstddef>
#include <string>

#include "platform/machine.h"
#include "settings/dialer_list_source.h"

namespace vorlund::settings {

// The settings "BlackList" and "WhiteList" (at most 999 characters each),
// unscrambled with the registered owner's name. Read at every check, so a
// change in the configuration counts at once.
class StoredDialerLists final : public DialerListSource {
  public:
    static constexpr std::size_t kMaxListLength = 999;

    explicit StoredDialerLists(const platform::Machine& machine) : machine_(machine) {}
    DialerLists read() const override;

  private:
    const platform::Machine& machine_;
};

// The Windows registered owner, the key of the lists' scrambling: the
// machine's RegisteredOwner (Windows, then Windows NT key), else a fixed text.
std::string registered_owner(const platform::Machine& machine);

}  // namespace vorlund::settings
