#include "decode/line_append.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_descriptor.h"

namespace vorlund::decode {

bool append_whole_line(int fd, std::string_view line) {
    struct stat before {};
    const bool size_known = ::fstat(fd, &before) == 0;
    if (platform::write_all(fd, line)) {
        return true;
    }
    if (size_known) {
        // Should even the cut fail, the part stays: there is nothing more to try.
        static_cast<void>(::ftruncate(fd, before.st_size) == 0);
    }
    return false;
}

}  // namespace vorlund::decode
