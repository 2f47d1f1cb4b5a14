/*
 * Builds a throwaway machine for one test under a fresh temporary directory and tears it down
 * again. The constructor points VORLUND_PLATFORM_ROOT at that directory before the platform
 * locations are read, so every location lies below it; the destructor restores the variable and
 * removes the directory. dir(), write() and read() work on plain files below the root for the
 * test's own use.
 */
#include "tests/support/private_machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vorlund::testing {

PrivateMachine::PrivateMachine() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorlund-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place and creates a directory with a unique name, so
    // concurrent tests never share a root.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a private test directory");
    }
    root_ = pattern;
    // The outer value is kept so that the destructor can restore it, or remove the variable when
    // there was none.
    if (const char* previous = std::getenv("VORLUND_PLATFORM_ROOT")) {
        previous_root_ = previous;
        had_previous_root_ = true;
    }
    setenv("VORLUND_PLATFORM_ROOT", root_.c_str(), 1);
    // Locations are read only after the variable is set, which is what puts the Windows and temp
    // directories under the root.
    auto where = platform::Locations::from_environment();
    std::filesystem::create_directories(where.windows_dir);
    std::filesystem::create_directories(where.temp_dir);
    // clock, notifier and launcher are members declared before machine_, so they are built before
    // it and outlive it.
    machine_ = std::make_unique<platform::Machine>(where, clock, notifier, launcher);
}

PrivateMachine::~PrivateMachine() {
    // The machine goes first, while the root and its files still exist.
    machine_.reset();
    if (had_previous_root_) {
        setenv("VORLUND_PLATFORM_ROOT", previous_root_.c_str(), 1);
    } else {
        unsetenv("VORLUND_PLATFORM_ROOT");
    }
    std::error_code ec;
    // Adding owner permissions lets remove_all enter directories that a test made read-only; the
    // error_code overloads keep the destructor from throwing.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
}

std::filesystem::path PrivateMachine::dir(std::string_view name) const {
    auto path = root_ / std::string(name);
    std::filesystem::create_directories(path);
    return path;
}

void PrivateMachine::write(const std::filesystem::path& path, std::string_view bytes) const {
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string PrivateMachine::read(const std::filesystem::path& path) const {
    std::ifstream in(path, std::ios::binary);
    // A missing file leaves the stream failed, so the iterator range is empty and an empty string
    // comes back.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vorlund::testing
