#include "numbers/least_cost_routing.h"

namespace vorlund::numbers {

LeastCostRouting::LeastCostRouting(const platform::Machine& machine) : machine_(machine) {}

std::string& LeastCostRouting::LCR_StripProvider(std::string& number,
                                                 std::optional<std::string_view>) {
    return number;
}

}  // namespace vorlund::numbers
