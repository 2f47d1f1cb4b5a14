#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vorlund::platform {

// Reads a whole file; nothing when it is missing or unreadable.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// What an update makes of a file's text: the new text, or nothing to leave the
// file as it is. keep_aside asks for the current file to be renamed to
// "NAME.damaged" (or "NAME.damaged.N", the first free N) before the new text
// is written, because it could not be read whole.
struct FileUpdate {
    std::optional<std::string> text;
    bool keep_aside = false;
};

// Read-modify-write of a whole file under an exclusive advisory lock on
// "NAME.lock" beside it: change gets the current text (nothing when the file
// is missing) and returns the update. The new text is written to a temporary
// file in the same directory, flushed (fsync) and renamed over the file, so
// no reader ever sees half a file; temporary files that a killed writer left
// are removed by the next write. Creates the directory when missing. True
// when the update landed (or there was nothing to write); false, with the
// file unchanged, when the directory, lock, temporary file, write or rename
// fails.
bool update_file_locked(const std::filesystem::path& path,
                        const std::function<FileUpdate(const std::optional<std::string>&)>& change);

}  // namespace vorlund::platform
