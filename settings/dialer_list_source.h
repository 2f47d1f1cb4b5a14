#pragma once

#include <string>

namespace vorlund::settings {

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

}  // namespace vorlund::settings
