#pragma once

#include <filesystem>
#include <optional>

namespace vorlund::platform {

// Files of the product family are named without regard to letter case
// (TELBOOK.DAT, LCR.INI, STEP.TXT). An existing file is found whatever the
// case of its name on disk: each component of the path that does not exist as
// written is matched against its directory's entries without regard to case
// (the first match in name order wins). Returns nothing when no such file or
// directory exists.
std::optional<std::filesystem::path> find_existing_nocase(const std::filesystem::path& path);

// The same for a regular file only: a directory of that name is no file.
std::optional<std::filesystem::path> find_file_nocase(const std::filesystem::path& path);

// The existing file's path as found by find_existing_nocase, or the path as
// written when there is none: new files are created with the name as written,
// in the directory as found.
std::filesystem::path resolve_nocase(const std::filesystem::path& path);

// True if the path lies on a network file system (NFS, CIFS/SMB, ...) as
// statfs tells; false for local file systems and for paths that cannot be read.
bool is_network_path(const std::filesystem::path& path);

}  // namespace vorlund::platform
