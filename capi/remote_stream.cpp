#include "capi/remote_stream.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <thread>

namespace vorlund::capi {
namespace {

using Clock = std::chrono::steady_clock;

// While part of a frame is buffered the descriptor stays readable, so the
// wait for the rest naps instead of polling.
constexpr std::chrono::milliseconds kPartialFrameNap{2};

constexpr short kHangUp = POLLRDHUP | POLLHUP;

// Frames are left in the socket until they are whole, so the bytes of a
// frame's beginning stay unread. TCP charges the receive buffer for the
// whole segment they arrived in and opens its window again only once there
// is room for a full segment; with the buffer a connection starts with, the
// rest of the frame could then not be sent until a window probe. A buffer
// this large always has that room.
constexpr int kReceiveBufferSize = 1 << 20;

void widen_receive_buffer(int fd) {
    int size = 0;
    socklen_t length = sizeof size;
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &length) == 0 && size < kReceiveBufferSize) {
        (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferSize,
                           sizeof kReceiveBufferSize);
    }
}

}  // namespace

bool is_remote_connection(int fd) {
    struct stat info {};
    return fd >= 0 && ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

RemoteStream peek_remote_stream(int fd) {
    pollfd ready{fd, POLLIN | POLLRDHUP, 0};
    const int count = ::poll(&ready, 1, 0);
    if (count < 0) {
        return errno == EINTR ? RemoteStream::empty : RemoteStream::broken;
    }
    if (count == 0) {
        return RemoteStream::empty;
    }
    if ((ready.revents & (POLLERR | POLLNVAL)) != 0) {
        return RemoteStream::broken;
    }
    std::array<std::uint8_t, kRemoteFrameHeaderSize> header{};
    const ssize_t got = ::recv(fd, header.data(), header.size(), MSG_PEEK | MSG_DONTWAIT);
    if (got == 0) {
        return RemoteStream::broken;  // the peer closed the connection
    }
    if (got < 0) {
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? RemoteStream::empty
                                                                         : RemoteStream::broken;
    }
    const bool hung_up = (ready.revents & kHangUp) != 0;
    if (static_cast<std::size_t>(got) < header.size()) {
        return hung_up ? RemoteStream::broken : RemoteStream::partial;
    }
    const std::size_t length = std::size_t{header[1]} | (std::size_t{header[2]} << 8);
    // An empty frame would keep the library waiting for the next byte; a
    // longer one than its buffer would overrun it.
    if (length == 0 || length > kMaxRemoteFrameLength) {
        return RemoteStream::broken;
    }
    int buffered = 0;
    if (::ioctl(fd, FIONREAD, &buffered) != 0 || buffered < 0) {
        return RemoteStream::broken;
    }
    if (static_cast<std::size_t>(buffered) >= kRemoteFrameHeaderSize + length) {
        return RemoteStream::whole;
    }
    return hung_up ? RemoteStream::broken : RemoteStream::partial;
}

RemoteStream wait_for_remote_frame(int fd, std::chrono::milliseconds slice) {
    widen_receive_buffer(fd);
    const Clock::time_point deadline = Clock::now() + slice;
    for (;;) {
        const RemoteStream state = peek_remote_stream(fd);
        if (state == RemoteStream::whole || state == RemoteStream::broken) {
            return state;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return state;
        }
        if (state == RemoteStream::partial) {
            std::this_thread::sleep_for(std::min(left, kPartialFrameNap));
            continue;
        }
        pollfd ready{fd, POLLIN | POLLRDHUP, 0};
        (void)::poll(&ready, 1, static_cast<int>(left.count()));
    }
}

}  // namespace vorlund::capi
