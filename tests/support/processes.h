#pragma once

#include <functional>
#include <vector>

namespace vorlund::testing {

// Runs each job in a child process of its own, all of them released at the
// same moment; true when every child reports success.
bool run_at_once(const std::vector<std::function<bool()>>& jobs);

}  // namespace vorlund::testing
