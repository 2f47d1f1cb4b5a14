#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "platform/file_descriptor.h"

namespace vorlund::platform {
namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask
constexpr int kMaxNameAttempts = 1000;
constexpr std::string_view kTemporaryInfix = ".tmp.";
constexpr int kTemporaryNumbers = 3;  // "NAME.tmp.PID.NANOSECONDS.ATTEMPT"

enum class ReadResult { Read, Missing, Failed };

// Reads the whole file; Missing only when there is no file at all, so that a
// file that exists but cannot be read is never taken for an empty one.
ReadResult read_file(const std::filesystem::path& path, std::string& out) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        return (errno == ENOENT || errno == ENOTDIR) ? ReadResult::Missing : ReadResult::Failed;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return ReadResult::Failed;
    }
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got == 0) {
            return ReadResult::Read;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ReadResult::Failed;
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
    std::filesystem::path result = path;
    result += std::string(suffix);
    return result;
}

// A link to a file is followed, so that the file it points to is replaced and
// the link stays.
std::filesystem::path followed_path(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        auto target = std::filesystem::weakly_canonical(path, ec);
        if (!ec) {
            return target;
        }
    }
    return path;
}

// Holds an exclusive advisory lock on NAME.lock while it lives.
class FileLock {
  public:
    explicit FileLock(const std::filesystem::path& path) {
        const auto lock_path = with_suffix(path, ".lock");
        int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kNewFileMode);
        if (fd < 0) {
            // A lock file that another user created may still be locked
            // through a read-only descriptor.
            fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
        }
        FileDescriptor descriptor(fd);
        if (!descriptor.valid()) {
            return;
        }
        while (::flock(descriptor.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                return;
            }
        }
        fd_ = std::move(descriptor);
        locked_ = true;
    }
    bool locked() const { return locked_; }

  private:
    FileDescriptor fd_;
    bool locked_ = false;
};

// Creates a new temporary file beside the target with a name nobody uses.
FileDescriptor create_temporary(const std::filesystem::path& target, mode_t mode,
                                std::filesystem::path& temporary) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        temporary =
            with_suffix(target, std::string(kTemporaryInfix) + std::to_string(::getpid()) + "." +
                                    std::to_string(now.tv_nsec) + "." + std::to_string(attempt));
        FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (fd.valid() || errno != EEXIST) {
            return fd;
        }
    }
    return FileDescriptor();
}

// Whether a name in the target's directory is one of the target's temporary
// files: the target's name, ".tmp." and three numbers between dots.
bool is_temporary_of(std::string_view name, std::string_view target_name) {
    if (name.size() <= target_name.size() + kTemporaryInfix.size() ||
        name.substr(0, target_name.size()) != target_name ||
        name.substr(target_name.size(), kTemporaryInfix.size()) != kTemporaryInfix) {
        return false;
    }
    name.remove_prefix(target_name.size() + kTemporaryInfix.size());
    int numbers = 0;
    for (;;) {
        const auto dot = name.find('.');
        const std::string_view number = name.substr(0, dot);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        ++numbers;
        if (dot == std::string_view::npos) {
            return numbers == kTemporaryNumbers;
        }
        name.remove_prefix(dot + 1);
    }
}

// Every writer makes and renames its temporary file while it holds the lock,
// so a temporary file found under the lock is left from a writer that was
// killed on the way. Nobody reads it; it is removed so they do not pile up.
void remove_stale_temporaries(const std::filesystem::path& target,
                              const std::filesystem::path& dir) {
    const std::string target_name = target.filename().string();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (is_temporary_of(it->path().filename().string(), target_name)) {
            ::unlink(it->path().c_str());
        }
    }
}

// Writes the text to a new temporary file, flushed to disk; the file's name
// on success.
std::optional<std::filesystem::path> write_temporary(const std::filesystem::path& target,
                                                     std::string_view text) {
    struct stat old_info {};
    const bool had_file = ::stat(target.c_str(), &old_info) == 0;
    std::filesystem::path temporary;
    FileDescriptor fd = create_temporary(target, kNewFileMode, temporary);
    if (!fd.valid()) {
        return std::nullopt;
    }
    bool ok = true;
    if (had_file) {
        // The new file gets the old one's permissions (a machine-wide file
        // stays readable for everyone).
        ok = ::fchmod(fd.get(), old_info.st_mode & 07777) == 0;
    }
    ok = ok && write_all(fd.get(), text) && ::fsync(fd.get()) == 0;
    ok = fd.close() && ok;
    if (!ok) {
        ::unlink(temporary.c_str());
        return std::nullopt;
    }
    return temporary;
}

// Gives the current file a second name NAME.damaged (or NAME.damaged.N, the
// first free N). It keeps its own name too until the new text replaces it,
// so no reader finds the file missing. moved tells when the file had to be
// renamed instead (a file system without hard links).
std::optional<std::filesystem::path> keep_aside(const std::filesystem::path& target, bool& moved) {
    moved = false;
    for (int n = 0; n < kMaxNameAttempts; ++n) {
        const auto aside =
            with_suffix(target, n == 0 ? std::string(".damaged") : ".damaged." + std::to_string(n));
        if (::link(target.c_str(), aside.c_str()) == 0) {
            return aside;
        }
        if (errno == EEXIST) {
            continue;
        }
        std::error_code ec;
        if (std::filesystem::exists(aside, ec) || ec) {
            continue;
        }
        if (::rename(target.c_str(), aside.c_str()) == 0) {
            moved = true;
            return aside;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

void sync_directory(const std::filesystem::path& dir) {
    FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) {
        ::fsync(fd.get());
    }
}

}  // namespace

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    std::string text;
    if (read_file(path, text) != ReadResult::Read) {
        return std::nullopt;
    }
    return text;
}

bool update_file_locked(
    const std::filesystem::path& path,
    const std::function<FileUpdate(const std::optional<std::string>&)>& change) {
    if (path.empty() || !path.has_filename()) {
        return false;
    }
    const std::filesystem::path target = followed_path(path);
    const std::filesystem::path dir =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) {
        return false;
    }

    FileLock lock(target);
    if (!lock.locked()) {
        return false;
    }
    std::string text;
    std::optional<std::string> current;
    switch (read_file(target, text)) {
        case ReadResult::Read:
            current = std::move(text);
            break;
        case ReadResult::Missing:
            break;
        case ReadResult::Failed:
            return false;
    }

    const FileUpdate update = change(current);
    if (!update.text) {
        return true;
    }
    remove_stale_temporaries(target, dir);
    const auto temporary = write_temporary(target, *update.text);
    if (!temporary) {
        return false;
    }
    std::optional<std::filesystem::path> aside;
    bool moved = false;
    if (update.keep_aside && current) {
        aside = keep_aside(target, moved);
        if (!aside) {
            ::unlink(temporary->c_str());
            return false;
        }
    }
    if (::rename(temporary->c_str(), target.c_str()) != 0) {
        ::unlink(temporary->c_str());
        if (moved) {
            ::rename(aside->c_str(), target.c_str());
        }
        return false;
    }
    sync_directory(dir);
    return true;
}

}  // namespace vorlund::platform
