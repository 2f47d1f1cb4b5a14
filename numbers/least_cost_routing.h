#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace vorlund::numbers {

// The product family's least-cost-routing tables (LCR.INI and feiertag.ini in
// a data directory): call-by-call provider prefixes in front of numbers, the
// provider table for the day and time, providers for numbers. One object per
// program: it holds what the run has learnt (the detection-missing flag).
class LeastCostRouting {
  public:
    explicit LeastCostRouting(const platform::Machine& machine);

    // Removes a call-by-call provider prefix (010xx, 0100xx, or one of the
    // detection table of LCR.INI in `directory`) from the front of `number`,
    // in place; returns the number.
    std::string& LCR_StripProvider(std::string& number, std::optional<std::string_view> directory);

  private:
    const platform::Machine& machine_;
    bool detection_missing_ = false;
};

}  // namespace vorlund::numbers
