#pragma once

#include <array>
#include <climits>

namespace vorlund::decode {

// Controller numbers that have no place in the tables: what a broken adapter
// or a damaged recorded file might still hand the decoders.
constexpr std::array kControllersOutsideTheTable = {0, -1, 23, 255, INT_MAX, INT_MIN};

}  // namespace vorlund::decode
