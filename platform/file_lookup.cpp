/*
 * Finds existing files whose names on disk differ in letter case from the path given. It walks the
 * path one component at a time and, where a component is missing, scans its directory for a
 * case-blind match. find_file_nocase and resolve_nocase build on find_existing_nocase.
 * is_network_path stands apart and reads the file system type through statfs.
 */
#include "platform/file_lookup.h"

#include <sys/vfs.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>
#include <vector>

namespace vorlund::platform {
namespace {

// Works byte by byte, so lengths must match first and only single bytes change case.
bool equal_nocase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::toupper(x) == std::toupper(y);
           });
}

std::optional<std::filesystem::path> match_in_directory(const std::filesystem::path& dir,
                                                        const std::string& name) {
    std::error_code ec;
    std::vector<std::string> hits;
    // An empty dir is the current directory, as when the first component of a relative path is
    // missing.
    std::filesystem::directory_iterator it(dir.empty() ? "." : dir, ec);
    // An error opening or advancing the iterator ends the scan with the hits found so far.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (equal_nocase(entry, name)) {
            hits.push_back(std::move(entry));
        }
    }
    if (hits.empty()) {
        return std::nullopt;
    }
    // Sorting makes the choice among case variants such as A.INI and a.ini independent of
    // directory order: the byte-wise smallest wins.
    std::sort(hits.begin(), hits.end());
    return dir / hits.front();
}

}  // namespace

std::optional<std::filesystem::path> find_existing_nocase(const std::filesystem::path& path) {
    std::error_code ec;
    if (path.empty()) {
        return std::nullopt;
    }
    // Path exists as written; an error counts as not existing.
    if (std::filesystem::exists(path, ec)) {
        return path;
    }
    std::filesystem::path found;
    for (const auto& part : path) {
        const std::filesystem::path next = found / part;
        // The root, ".", "..", empty components and components that exist inside the directory
        // found so far are taken as written.
        if (part == "/" || part == "." || part == ".." || part.empty() ||
            std::filesystem::exists(next, ec)) {
            found = next;
            continue;
        }
        // found already holds the on-disk spelling, so for "data/Telbook.dat" on a disk with
        // "DATA/TELBOOK.DAT", "." yields "DATA" and then "DATA" yields "TELBOOK.DAT".
        auto match = match_in_directory(found, part.string());
        if (!match) {
            return std::nullopt;
        }
        found = *match;
    }
    return found;
}

std::optional<std::filesystem::path> find_file_nocase(const std::filesystem::path& path) {
    auto found = find_existing_nocase(path);
    std::error_code ec;
    if (!found || !std::filesystem::is_regular_file(*found, ec)) {
        return std::nullopt;
    }
    return found;
}

std::filesystem::path resolve_nocase(const std::filesystem::path& path) {
    if (auto found = find_existing_nocase(path)) {
        return *found;
    }
    // A missing file in a directory that exists under another case keeps its own name inside the
    // found directory.
    if (path.has_parent_path()) {
        if (auto dir = find_existing_nocase(path.parent_path())) {
            return *dir / path.filename();
        }
    }
    return path;
}

bool is_network_path(const std::filesystem::path& path) {
    struct statfs info {};
    // A failing statfs, for a missing path or without permission, counts as local.
    if (statfs(path.c_str(), &info) != 0) {
        return false;
    }
    // Magic numbers of the network file systems (linux/magic.h and the
    // file systems' own headers).
    constexpr unsigned long kNetworkMagics[] = {
        0x6969,      // NFS
        0xFF534D42,  // CIFS
        0xFE534D42,  // SMB2
        0x517B,      // SMB
        0x564C,      // NCP (NetWare)
        0x5346414F,  // AFS
        0x6B414653,  // kAFS
        0x65735546,  // FUSE (sshfs and the like are network file systems as a rule)
        0x00C36400,  // Ceph
        0x01161970,  // GFS2
        0x73757245,  // Coda
        0x47504653,  // GPFS
    };
    // Masking to the low 32 bits lets a magic with its top bit set, such as 0xFF534D42, match even
    // when f_type arrives sign-extended in a wider signed type.
    const auto type = static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFul;
    return std::find(std::begin(kNetworkMagics), std::end(kNetworkMagics), type) !=
           std::end(kNetworkMagics);
}

}  // namespace vorlund::platform
