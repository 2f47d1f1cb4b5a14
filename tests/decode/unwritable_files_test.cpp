// Trace files and the call log that cannot be written lose their lines and
// nothing else: the calls are followed, shown and ended as on a good disk.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/decode/call_tracking_fixture.h"

namespace vorlund::decode {
namespace {

namespace fs = std::filesystem;
using testing::CallTracking;

// What a call leaves outside the files: every frame's result, the slots'
// states, the status lines and the sounds.
struct Outcome {
    std::vector<bool> decoded;
    std::vector<int> states;
    std::vector<std::string> status;
    std::vector<std::string> sounds;

    bool operator==(const Outcome&) const = default;
};

// An incoming call answered, cleared with a cause and released; `spoil` runs
// after the first frame, while the trace file is open.
Outcome answered_call(CallTracking& t, const std::function<void()>& spoil) {
    Outcome outcome;
    auto feed = [&](std::string_view frame) { outcome.decoded.push_back(t.feed(frame)); };
    feed(
        "02 FF 03 08 01 01 05 04 03 80 90 A3 18 01 89 6C 06 21 83 35 36 37 38 70 05 C1 31 32 "
        "33 34");
    spoil();
    t.wait_seconds(3);
    feed("00 8B 00 02 08 01 81 07");
    outcome.states.push_back(t.monitor.calls().slot(0).state);
    t.wait_seconds(64);
    feed("00 8B 02 02 08 01 81 45 08 02 80 90");
    outcome.states.push_back(t.monitor.calls().slot(0).state);
    feed("02 8B 04 04 08 01 01 4D");
    outcome.states.push_back(t.monitor.calls().slot(0).state);
    outcome.status = t.status.shown;
    outcome.sounds = t.sounds.played;
    return outcome;
}

struct Spoiler {
    std::string name;
    std::function<void(CallTracking&)> spoil;
    // Whether the spoiled place still is as the spoiler left it.
    std::function<bool(CallTracking&)> still_spoiled;
    // Only file permissions stop the writes: they do not stop the owner of
    // every file, who writes into read-only directories too (the plain file
    // in the directory's place stands in for this case then).
    bool by_permissions = false;
};

TEST(UnwritableFilesTest, LinesAreLostAndTheCallsGoOnAsBefore) {
    CallTracking good;
    good.switches.trace = true;
    const Outcome expected = answered_call(good, [] {});
    ASSERT_NE(good.call_log(), "");
    ASSERT_NE(good.machine.read(good.program / "TRACE.TXT"), "");

    const std::vector<Spoiler> spoilers = {
        {"trace file and call log replaced by directories",
         [](CallTracking& t) {
             fs::remove(t.program / "TRACE.TXT");
             fs::create_directory(t.program / "TRACE.TXT");
             fs::create_directory(t.program / "VORLUND.TXT");
         },
         [](CallTracking& t) {
             return fs::is_directory(t.program / "TRACE.TXT") &&
                    fs::is_empty(t.program / "TRACE.TXT") &&
                    fs::is_directory(t.program / "VORLUND.TXT") &&
                    fs::is_empty(t.program / "VORLUND.TXT");
         }},
        {"program directory replaced by a plain file",
         [](CallTracking& t) {
             fs::remove_all(t.program);
             t.machine.write(t.program, "x");
         },
         [](CallTracking& t) { return t.machine.read(t.program) == "x"; }},
        {"program directory read-only",
         [](CallTracking& t) {
             fs::remove(t.program / "TRACE.TXT");
             ::chmod(t.program.c_str(), 0555);
         },
         [](CallTracking& t) { return fs::is_empty(t.program); }, true},
    };
    for (const Spoiler& spoiler : spoilers) {
        SCOPED_TRACE(spoiler.name);
        if (spoiler.by_permissions && ::geteuid() == 0) {
            continue;
        }
        CallTracking t;
        t.switches.trace = true;
        EXPECT_EQ(answered_call(t, [&] { spoiler.spoil(t); }), expected);
        EXPECT_TRUE(spoiler.still_spoiled(t));
        EXPECT_FALSE(t.monitor.line().call_log_exists);
        ::chmod(t.program.c_str(), 0755);
    }
}

TEST(UnwritableFilesTest, TheTraceGoesOnOnceTheFileCanBeWrittenAgain) {
    CallTracking t;
    t.switches.trace = true;
    t.feed("02 01 01 1B");
    fs::remove(t.program / "TRACE.TXT");
    fs::create_directory(t.program / "TRACE.TXT");
    t.feed("02 FF 03 08 01 01 05 18 01 89");
    fs::remove(t.program / "TRACE.TXT");
    t.feed("00 8B 00 02 08 01 81 07");
    EXPECT_EQ(t.machine.read(t.program / "TRACE.TXT"),
              "06.12.26 20:04:40.12   I     00 8B 00 02 08 01 81 07\r\n"
              "    CONNECT           TEI=8B CallRef=01\r\n");
}

}  // namespace
}  // namespace vorlund::decode
