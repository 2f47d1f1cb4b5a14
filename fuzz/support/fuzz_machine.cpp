/*
 * Builds and removes the private machine a fuzz process works in: the constructor makes a unique
 * temporary directory, points VORLUND_PLATFORM_ROOT at it, creates the windows and temp
 * directories read back from the environment, then builds the platform Machine on the fake clock,
 * notifier and launcher. Targets take emptied subdirectories from fresh_dir and move file bytes
 * with write and read. The destructor releases the Machine before deleting the tree.
 */
#include "fuzz/support/fuzz_machine.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "fuzz/support/fuzz_check.h"

namespace vorlund::fuzz {

FuzzMachine::FuzzMachine() {
    std::error_code ec;
    std::string pattern =
        (std::filesystem::temp_directory_path(ec) / "vorlund-fuzz-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so pattern names the created directory afterwards; any
    // failure aborts the run.
    if (ec || mkdtemp(pattern.data()) == nullptr) {
        fail("cannot create the private machine's directory");
    }
    root_ = pattern;
    // Set before from_environment runs, so every location it gives lies below the new root.
    setenv("VORLUND_PLATFORM_ROOT", root_.c_str(), 1);
    const auto where = platform::Locations::from_environment();
    std::filesystem::create_directories(where.windows_dir, ec);
    std::filesystem::create_directories(where.temp_dir, ec);
    machine_ = std::make_unique<platform::Machine>(where, clock, notifier, launcher);
}

FuzzMachine::~FuzzMachine() {
    // Released first, so the Machine is gone before the files below the root are removed.
    machine_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void FuzzMachine::forget_recordings() {
    notifier.boxes.clear();
    notifier.beeps.clear();
    launcher.started.clear();
    launcher.asked.clear();
}

std::filesystem::path FuzzMachine::fresh_dir(std::string_view name) const {
    const auto path = root_ / std::string(name);
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    std::filesystem::create_directories(path, ec);
    return path;
}

std::string FuzzMachine::with_separator(const std::filesystem::path& dir) {
    std::string text = dir.string();
    // For example "/tmp/a" becomes "/tmp/a/", while "/tmp/a/" stays as it is.
    if (!text.ends_with('/')) {
        text += '/';
    }
    return text;
}

void FuzzMachine::write(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(out.good(), "a fuzz input could not be written to its file");
}

std::string FuzzMachine::read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // When the file is missing the stream has failed, the two iterators meet at once and the text
    // is empty.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vorlund::fuzz
