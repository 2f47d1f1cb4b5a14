#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

namespace vorlund::fuzz {

// Stops the run on a broken invariant: the message names what broke, then
// abort() hands the input to libFuzzer as a finding.
[[noreturn]] inline void fail(std::string_view what) {
    std::fprintf(stderr, "fuzz invariant broken: %.*s\n", static_cast<int>(what.size()),
                 what.data());
    std::fflush(stderr);
    std::abort();
}

inline void check(bool holds, std::string_view what) {
    if (!holds) {
        fail(what);
    }
}

// Runs one input through `body`. No module lets an exception out, so one
// that reaches here is a finding, reported with its text.
template <typename Body>
int guarded(Body&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz invariant broken: exception escaped: %s\n", e.what());
        std::fflush(stderr);
        std::abort();
    } catch (...) {
        fail("exception escaped: not a std::exception");
    }
    return 0;
}

}  // namespace vorlund::fuzz
