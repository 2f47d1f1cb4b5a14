/*
 * Writes a whole buffer to a descriptor, retrying after EINTR and continuing after short writes.
 */
#include "platform/file_descriptor.h"

#include <cerrno>

namespace vorlund::platform {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A partial write advances only past the bytes taken.
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

}  // namespace vorlund::platform
