#include "lib/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <new>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "lib/lib_helpers.h"
#include "lib/str.h"
#include "platform/file_descriptor.h"
#include "platform/file_lookup.h"

namespace vorlund::lib {
namespace {

namespace fs = std::filesystem;

constexpr char kSeparator = '/';
constexpr std::size_t kCopyBlock = 61'440;
constexpr std::size_t kFallbackBlock = 512;
constexpr mode_t kNewFileMode = 0666;  // write permission for new files; the umask applies

bool too_long(std::string_view path) {
    return path.size() > kMaxPathLength;
}

std::uint32_t low_32_bits(off_t size) {
    return static_cast<std::uint32_t>(size);
}

bool has_wildcards(std::string_view name) {
    return name.find_first_of("*?") != name.npos;
}

// "*.*" is every name on Windows, also one without a point.
bool name_matches(std::string_view name, std::string_view pattern) {
    return pattern == "*.*" || STR_WildcardMatch(name, pattern);
}

struct DirectoryEntry {
    std::string name;
    bool directory = false;
    off_t size = 0;
};

std::optional<DirectoryEntry> entry_of(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;  // gone meanwhile, or a link that leads nowhere
    }
    return DirectoryEntry{path.filename().string(), S_ISDIR(info.st_mode), info.st_size};
}

// Every entry the path names, in name order: the one file or directory it
// names, or with wildcards in its last component every entry of its directory
// that matches.
std::vector<DirectoryEntry> find_entries(std::string_view path) {
    const std::size_t cut = path.rfind(kSeparator);
    const std::string_view pattern = cut == path.npos ? path : path.substr(cut + 1);
    if (pattern.empty()) {
        return {};
    }
    std::vector<DirectoryEntry> entries;
    if (!has_wildcards(pattern)) {
        if (auto found = platform::find_existing_nocase(fs::path(std::string(path)))) {
            if (auto entry = entry_of(*found)) {
                entries.push_back(std::move(*entry));
            }
        }
        return entries;
    }
    const fs::path directory = cut == path.npos ? fs::path(".")
                               : cut == 0       ? fs::path("/")
                                                : fs::path(std::string(path.substr(0, cut)));
    const auto found_directory = platform::find_existing_nocase(directory);
    if (!found_directory) {
        return {};
    }
    std::error_code ec;
    fs::directory_iterator it(*found_directory, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name_matches(name, pattern)) {
            continue;
        }
        if (auto entry = entry_of(it->path())) {
            entries.push_back(std::move(*entry));
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return entries;
}

// What a mode text asks for; '+' decides first, then 'r', then 'a'.
enum class Access { ReadWrite, Read, Append, Write };

Access access_of(std::string_view mode) {
    if (mode.find('+') != mode.npos) {
        return Access::ReadWrite;
    }
    if (mode.find('r') != mode.npos) {
        return Access::Read;
    }
    if (mode.find('a') != mode.npos) {
        return Access::Append;
    }
    return Access::Write;
}

struct OpenPlan {
    int flags = 0;
    bool must_exist = false;
    bool exclusive = false;
    bool empty_it = false;    // truncate, once the lock is held
    bool to_the_end = false;  // move the file position to the end
};

// Opens the descriptor and takes the sharing lock. The lock is taken before
// anything changes the file, so an open refused for sharing leaves the file
// as it was.
FileHandle open_with_plan(std::string_view path, const OpenPlan& plan) {
    if (too_long(path)) {
        return {};
    }
    const fs::path written{std::string(path)};
    fs::path resolved;
    if (plan.must_exist) {
        auto found = platform::find_existing_nocase(written);
        if (!found) {
            return {};
        }
        resolved = std::move(*found);
    } else {
        resolved = platform::resolve_nocase(written);
    }
    FileHandle handle(::open(resolved.c_str(), plan.flags | O_CLOEXEC, kNewFileMode));
    if (!handle) {
        return {};
    }
    struct stat info {};
    if (::fstat(handle.get(), &info) != 0 || S_ISDIR(info.st_mode)) {
        return {};
    }
    const int lock = (plan.exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    // Only a lock held by another opener refuses the open; a file system
    // without locks at all must not make every file unusable.
    if (::flock(handle.get(), lock) != 0 && errno == EWOULDBLOCK) {
        return {};
    }
    if (plan.empty_it && ::ftruncate(handle.get(), 0) != 0) {
        return {};
    }
    if (plan.to_the_end && ::lseek(handle.get(), 0, SEEK_END) < 0) {
        return {};
    }
    return handle;
}

ssize_t read_some(int fd, std::span<char> buffer) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The Windows original moves when both paths are on the same drive; here the
// question is whether the destination's directory is on the source's file
// system, so that a rename can do it.
bool on_same_file_system(const struct stat& source, const fs::path& destination) {
    fs::path directory = destination.parent_path();
    if (directory.empty()) {
        directory = ".";
    }
    struct stat info {};
    return ::stat(directory.c_str(), &info) == 0 && info.st_dev == source.st_dev;
}

int copy_bytes(const fs::path& destination, const fs::path& source, bool keep_times, bool scramble,
               std::uint32_t* size, bool append) {
    FileHandle in = FILE_CreateFile(source.string(), "rb", false);
    if (!in) {
        return 0;
    }
    struct stat source_info {};
    if (::fstat(in.get(), &source_info) != 0) {
        return 0;
    }
    FileHandle out = FILE_CreateFile(destination.string(), append ? "ab" : "wb", false);
    if (!out) {
        return 0;
    }
    const off_t former_length = append ? ::lseek(out.get(), 0, SEEK_CUR) : 0;

    // The undo of a failed copy: what we emptied or created goes, what we
    // appended to gets its former length back.
    const auto fail = [&]() {
        if (append) {
            if (former_length >= 0 && ::ftruncate(out.get(), former_length) != 0) {
                // Nothing more to do: the result already says the copy failed.
            }
            out.close();
        } else {
            out.close();
            ::unlink(destination.c_str());
        }
        return 0;
    };

    std::unique_ptr<char[]> block(new (std::nothrow) char[kCopyBlock]);
    std::array<char, kFallbackBlock> small_block{};
    const std::span<char> buffer =
        block ? std::span<char>(block.get(), kCopyBlock) : std::span<char>(small_block);

    std::uint64_t bytes_read = 0;
    std::uint64_t bytes_written = 0;
    for (;;) {
        const ssize_t n = read_some(in.get(), buffer);
        if (n < 0) {
            return fail();
        }
        if (n == 0) {
            break;
        }
        const auto piece = buffer.first(static_cast<std::size_t>(n));
        bytes_read += piece.size();
        if (scramble) {
            LIB_xor(piece);
        }
        if (!platform::write_all(out.get(), std::string_view(piece.data(), piece.size()))) {
            return fail();
        }
        bytes_written += piece.size();
    }
    in.close();

    if (keep_times) {
        // The creation time has no counterpart that could be set here.
        const std::array<timespec, 2> times = {source_info.st_atim, source_info.st_mtim};
        ::futimens(out.get(), times.data());
    }
    struct stat result {};
    const auto source_size = static_cast<std::uint64_t>(source_info.st_size);
    const bool complete = ::fstat(out.get(), &result) == 0 && bytes_read == source_size &&
                          bytes_written == bytes_read &&
                          (append || static_cast<std::uint64_t>(result.st_size) == source_size);
    if (!complete) {
        return fail();
    }
    if (!out.close()) {
        if (!append) {
            ::unlink(destination.c_str());
        }
        return 0;
    }
    if (size) {
        *size = low_32_bits(result.st_size);
    }
    return 1;
}

}  // namespace

int FILE_Exist(std::string_view path, std::optional<std::string_view> name, std::uint32_t* total) {
    if (too_long(path)) {
        return 0;
    }
    std::string full(path);
    if (name) {
        if (full.empty() || full.back() != kSeparator) {
            full += kSeparator;
        }
        full += *name;
        if (too_long(full)) {
            return 0;
        }
    }
    int count = 0;
    for (const DirectoryEntry& entry : find_entries(full)) {
        if (entry.directory) {
            continue;
        }
        ++count;
        if (total) {
            *total += low_32_bits(entry.size);
        }
    }
    return count;
}

std::uint32_t FILE_GetSize(std::string_view path) {
    if (too_long(path)) {
        return 0;
    }
    const auto entries = find_entries(path);
    if (entries.empty() || entries.front().directory) {
        return 0;
    }
    return low_32_bits(entries.front().size);
}

FileStream FILE_fopen(std::string_view path, std::string_view mode, bool exclusive) {
    OpenPlan plan;
    const char* stream_mode = "w";
    switch (access_of(mode)) {
        case Access::ReadWrite:
            plan = {O_RDWR, true, exclusive, false, false};
            stream_mode = mode.find('a') != mode.npos ? "a+" : "r+";
            break;
        case Access::Read:
            plan = {O_RDONLY, true, exclusive, false, false};
            stream_mode = "r";
            break;
        case Access::Append:
            plan = {O_WRONLY | O_APPEND | O_CREAT, false, exclusive, false, false};
            stream_mode = "a";
            break;
        case Access::Write:
            plan = {O_WRONLY | O_CREAT, false, true, true, false};
            stream_mode = "w";
            break;
    }
    FileHandle handle = open_with_plan(path, plan);
    if (!handle) {
        return nullptr;
    }
    std::FILE* stream = ::fdopen(handle.get(), stream_mode);
    if (stream == nullptr) {
        return nullptr;  // the handle closes the descriptor
    }
    handle.release();  // the stream owns the descriptor now
    return FileStream(stream);
}

int FILE_fclose(FileStream& stream) {
    if (!stream) {
        return 0;
    }
    return std::fclose(stream.release()) == 0 ? 0 : EOF;
}

FileHandle FILE_CreateFile(std::string_view path, std::string_view mode, bool exclusive) {
    switch (access_of(mode)) {
        case Access::ReadWrite:
            return open_with_plan(path, {O_RDWR | O_CREAT, false, exclusive, false, false});
        case Access::Read:
            return open_with_plan(path, {O_RDONLY, true, exclusive, false, false});
        case Access::Append:
            return open_with_plan(path, {O_WRONLY | O_CREAT, false, exclusive, false, true});
        case Access::Write:
            break;
    }
    return open_with_plan(path, {O_WRONLY | O_CREAT, false, true, true, false});
}

void FILE_CloseHandle(FileHandle& handle) {
    handle.close();
}

int FILE_Copy(std::string_view destination, std::string_view source, int move_mode, bool keep_times,
              bool scramble, std::uint32_t* size, bool append) {
    if (too_long(destination) || too_long(source)) {
        return 0;
    }
    const auto source_path = platform::find_existing_nocase(fs::path(std::string(source)));
    if (!source_path) {
        return 0;
    }
    const fs::path destination_path = platform::resolve_nocase(fs::path(std::string(destination)));
    struct stat source_info {};
    if (::stat(source_path->c_str(), &source_info) != 0 || S_ISDIR(source_info.st_mode)) {
        return 0;
    }
    // Copying a file onto itself would empty it before reading (or append to
    // it without end); moving it onto itself has nothing to do.
    struct stat destination_info {};
    if (::stat(destination_path.c_str(), &destination_info) == 0 &&
        same_file(source_info, destination_info)) {
        return 0;
    }
    if (move_mode != 0 && !append && on_same_file_system(source_info, destination_path)) {
        // rename replaces the destination in one step and keeps the file's
        // permission bits, which is all that move mode 2 asks for.
        if (::rename(source_path->c_str(), destination_path.c_str()) != 0) {
            return 0;
        }
        if (size) {
            *size = low_32_bits(source_info.st_size);
        }
        return 2;
    }
    return copy_bytes(destination_path, *source_path, keep_times, scramble, size, append);
}

}  // namespace vorlund::lib
