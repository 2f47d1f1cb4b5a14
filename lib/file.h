#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "lib/lib_helpers.h"
#include "platform/file_descriptor.h"

namespace vorlund::lib {

// File names are found without regard to letter case: an existing file is
// used whatever the case of its name on disk, a new one is created with the
// name as written (in its directory as found).

// Counts the files (not directories) that path, or path + '/' + name, names;
// wildcards ('*', '?') in the last component match without regard to case
// ("*.*" matches every name, with or without a point). When total is given,
// each file's size (low 32 bits) is added to it. A path longer than 259
// characters counts as missing (0).
int FILE_Exist(std::string_view path, std::optional<std::string_view> name = std::nullopt,
               std::uint32_t* total = nullptr);

// The size (low 32 bits) of the first file the path names (wildcards allowed,
// first in name order); 0 when there is none or it is a directory.
std::uint32_t FILE_GetSize(std::string_view path);

struct StreamCloser {
    void operator()(std::FILE* stream) const noexcept { std::fclose(stream); }
};
// A buffered stream that closes itself.
using FileStream = std::unique_ptr<std::FILE, StreamCloser>;

// Opens a buffered stream; the mode letters decide access and sharing:
//   "+"  read and write, the file must exist (with "a": writes append);
//   "r"  read, the file must exist;
//   "a"  write at the end, created when missing;
//   else ("w") write, created or emptied.
// Sharing is an advisory lock on the open file (flock): exclusive takes it
// exclusively, else shared; "w" always exclusively. An exclusive opener keeps
// everyone else out and a shared one keeps exclusive openers out: when the
// lock cannot be had the open fails, as a sharing violation does. A file
// being written with "w" is emptied only once its lock is held. "t" and "b"
// change nothing. Null on failure, and for directories.
FileStream FILE_fopen(std::string_view path, std::string_view mode, bool exclusive);

// Closes the stream if there is one and leaves it empty. 0, or EOF when the
// buffered data could not be written out.
int FILE_fclose(FileStream& stream);

// An open file descriptor, standing for a Windows file handle; an empty
// handle is the invalid handle value.
using FileHandle = platform::FileDescriptor;

// Opens a file handle by the same mode letters and sharing rules:
//   "+"  read and write, opened or created;
//   "r"  read, the file must exist;
//   "a"  write, opened or created, positioned at the end;
//   else ("w") write, created or emptied, never shared.
// Empty on failure, and for directories.
FileHandle FILE_CreateFile(std::string_view path, std::string_view mode, bool exclusive);

// Closes the handle unless it is empty and leaves it empty.
void FILE_CloseHandle(FileHandle& handle);

// Copies (move_mode 0) or moves (1, or 2 keeping the permission bits) source
// to destination; returns 0 failure, 1 copied, 2 moved. A move happens when
// the mode asks for it, append is false and the destination's directory is on
// the source's file system: a rename that replaces the destination (the
// permission bits go with the file). Otherwise the bytes are copied (appended
// with append), scrambled with LIB_xor when asked, and the source's access
// and modification times given to the destination with keep_times. A copy
// succeeds only when every byte of the source was read and written and
// (unless appending) the destination ends with the source's size; size
// receives the destination's size on success. A failed copy leaves no partly
// written destination: a new or emptied one is removed, an appended one cut
// back to its former length. Source and destination being the same file is a
// failure that touches nothing.
int FILE_Copy(std::string_view destination, std::string_view source, int move_mode, bool keep_times,
              bool scramble, std::uint32_t* size, bool append);

}  // namespace vorlund::lib
