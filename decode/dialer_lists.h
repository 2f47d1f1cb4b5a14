#pragma once

#include <string_view>
#include <utility>

#include "settings/dialer_list_source.h"

namespace vorlund::decode {

// The prefix that is always on the black list: premium-rate numbers.
inline constexpr std::string_view kAlwaysBlackListed = "0900";

// The lists and where they come from belong to the settings; the stored ones
// are read there too (settings/stored_dialer_lists.h).
using settings::DialerLists;
using settings::DialerListSource;

class PlainDialerLists final : public DialerListSource {
  public:
    explicit PlainDialerLists(DialerLists lists) : lists_(std::move(lists)) {}
    DialerLists read() const override { return lists_; }

  private:
    DialerLists lists_;
};

// True when an entry of the comma-separated list is a prefix of the number
// (or the number itself). Empty entries match nothing; entries are compared
// whole, never as parts of other entries.
bool list_matches(std::string_view list, std::string_view number);

}  // namespace vorlund::decode
