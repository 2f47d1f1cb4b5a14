#pragma once

#include <string>
#include <string_view>

#include "platform/machine.h"

namespace vorlund::decode {

// The prefix that is always on the black list: premium-rate numbers.
inline constexpr std::string_view kAlwaysBlackListed = "0900";

// The dialer watch's two lists as plain texts: number prefixes separated by
// commas (stored with a comma after every entry).
struct DialerLists {
    std::string black;
    std::string white;
};

// Where the lists come from: the stored settings, or given plainly (the
// offline tool, tests).
class DialerListSource {
  public:
    virtual ~DialerListSource() = default;
    virtual DialerLists read() const = 0;
};

class PlainDialerLists final : public DialerListSource {
  public:
    explicit PlainDialerLists(DialerLists lists) : lists_(std::move(lists)) {}
    DialerLists read() const override { return lists_; }

  private:
    DialerLists lists_;
};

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

// True when an entry of the comma-separated list is a prefix of the number
// (or the number itself). Empty entries match nothing; entries are compared
// whole, never as parts of other entries.
bool list_matches(std::string_view list, std::string_view number);

}  // namespace vorlund::decode
