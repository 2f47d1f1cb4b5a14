#pragma once

#include <string_view>

namespace vorlund::decode {

// Appends one line to a file opened for appending: all of it or nothing. A
// write that fails part-way (a full disk, a file-size limit) is cut back to
// where the line began, so the file never ends in half a line that a reader
// would take for a line of its own, and a later try writes the line whole.
// False when the line is not in the file.
bool append_whole_line(int fd, std::string_view line);

}  // namespace vorlund::decode
