#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "tests/support/private_machine.h"

// A settings writer killed at random moments leaves each file as it was before
// the write or as the write made it, and nothing in the way of the next one.
namespace vorlund::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIni = "BRENNICK.INI";
constexpr std::string_view kSection = "Vorlund";
constexpr std::string_view kKey = "Software\\Brennick\\Vorlund";
constexpr std::string_view kCounter = "Counter";
constexpr int kTries = 100;
constexpr int kPadding = 300;  // values that make each write a sizeable file
constexpr int kMostDelayMicroseconds = 5000;

// The versions of a file that differ only in the counter: the file's text
// with the counter at n, made from its text with the counter at a known value
// behind the lead text.
class Versions {
  public:
    Versions(const std::string& text, std::string_view lead, long at) {
        const std::string marker = std::string(lead) + std::to_string(at);
        const auto found = text.find(marker);
        before_ = text.substr(0, found == std::string::npos ? 0 : found + lead.size());
        after_ = found == std::string::npos ? text : text.substr(found + marker.size());
    }

    std::string text(long n) const { return before_ + std::to_string(n) + after_; }

  private:
    std::string before_;
    std::string after_;
};

long counter_of(std::optional<std::string> text) {
    long n = -1;
    if (text) {
        std::from_chars(text->data(), text->data() + text->size(), n);
    }
    return n;
}

std::vector<std::string> temporaries_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp.") != std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

// Writes the counter to both stores, one value after the other, for ever;
// reports once when it starts and once after each pair of writes.
[[noreturn]] void write_for_ever(Machine& machine, long first, int report) {
    const char mark = 0;
    if (::write(report, &mark, 1) != 1) {
        _exit(1);
    }
    for (long n = first;; ++n) {
        const std::string text = std::to_string(n);
        if (!machine.profiles.write_string(kIni, kSection, kCounter, text) ||
            !machine.registry.set_string(Hive::CurrentUser, kKey, kCounter, text) ||
            ::write(report, &mark, 1) != 1) {
            _exit(1);
        }
    }
}

// A child process that is killed and reaped whatever way the test goes.
class Child {
  public:
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { kill(); }
    // The child's wait status.
    int kill() {
        int status = 0;
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        return status;
    }

  private:
    pid_t pid_;
};

TEST(KilledWriter, LeavesTheOldOrTheNewFileAndNothingInTheWay) {
    testing::PrivateMachine pm;
    Machine& machine = pm.machine();
    const fs::path ini = machine.profiles.resolve(kIni);
    const fs::path hive = machine.registry.file(Hive::CurrentUser);

    std::string ini_text = "[Vorlund]\r\nCounter=0\r\n";
    std::string hive_text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Brennick\\Vorlund]\r\n";
    for (int i = 0; i < kPadding; ++i) {
        const std::string name = "Padding" + std::to_string(i);
        ini_text += name + "=" + std::string(60, 'x') + "\r\n";
        hive_text += "\"" + name + "\"=\"" + std::string(60, 'x') + "\"\r\n";
    }
    pm.write(ini, ini_text);
    pm.write(hive, hive_text);
    long base = 1;
    ASSERT_TRUE(machine.profiles.write_string(kIni, kSection, kCounter, "1"));
    ASSERT_TRUE(machine.registry.set_string(Hive::CurrentUser, kKey, kCounter, "1"));
    const Versions ini_versions(pm.read(ini), "Counter=", 1);
    const Versions hive_versions(pm.read(hive), "\"Counter\"=\"", 1);
    ASSERT_EQ(ini_versions.text(1), pm.read(ini));
    ASSERT_EQ(hive_versions.text(1), pm.read(hive));

    std::mt19937 random(20240917);
    std::uniform_int_distribution<int> delay(0, kMostDelayMicroseconds);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        SCOPED_TRACE("try " + std::to_string(attempt));
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(report[0]);
            write_for_ever(machine, base + 1, report[1]);
        }
        Child child(pid);
        ::close(report[1]);
        // Most kills come after some writes have landed, at a random moment
        // of a later one.
        const int pairs = attempt % 3;
        char mark = 0;
        for (int i = 0; i <= pairs; ++i) {
            ASSERT_EQ(::read(report[0], &mark, 1), 1) << "the writer stopped by itself";
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        const int status = child.kill();
        ::close(report[0]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        const ProfileFiles profiles(machine.profiles.windows_dir());
        const RegistryStore registry(hive, machine.registry.file(Hive::LocalMachine));
        const long in_ini = counter_of(profiles.get_string(kIni, kSection, kCounter, "-1"));
        const long in_hive = counter_of(registry.get_string(Hive::CurrentUser, kKey, kCounter));
        EXPECT_EQ(pm.read(ini), ini_versions.text(in_ini));
        EXPECT_EQ(pm.read(hive), hive_versions.text(in_hive));
        // The profile value is written first, the registry value after it.
        EXPECT_GE(in_hive, base + pairs);
        EXPECT_TRUE(in_ini == in_hive || in_ini == in_hive + 1) << in_ini << " " << in_hive;
        EXPECT_FALSE(fs::exists(ini.string() + ".damaged"));
        EXPECT_FALSE(fs::exists(hive.string() + ".damaged"));

        // Neither the dead writer's lock nor its temporary files are in the
        // way of the next write, and that write clears the temporary files.
        base = in_ini + 1;
        ASSERT_TRUE(machine.profiles.write_string(kIni, kSection, kCounter, std::to_string(base)));
        ASSERT_TRUE(
            machine.registry.set_string(Hive::CurrentUser, kKey, kCounter, std::to_string(base)));
        EXPECT_EQ(pm.read(ini), ini_versions.text(base));
        EXPECT_EQ(pm.read(hive), hive_versions.text(base));
        EXPECT_EQ(temporaries_in(ini.parent_path()), std::vector<std::string>{});
        EXPECT_EQ(temporaries_in(hive.parent_path()), std::vector<std::string>{});
        if (HasFailure()) {
            return;
        }
    }
}

}  // namespace
}  // namespace vorlund::platform
