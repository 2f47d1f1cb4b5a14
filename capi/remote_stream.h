#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vorlund::capi {

// libcapi20's remote driver reads a frame (type byte, 16-bit length, message)
// from its TCP connection with one receive call for the header and a stack
// buffer of this size for the rest. A header split between segments makes
// it lose the frame boundaries, and a length read from the middle of a
// message overruns that buffer. A remote adapter is a peer on the network,
// so the monitor lets the library read only frames that are already whole.
constexpr std::size_t kRemoteFrameHeaderSize = 3;
constexpr std::size_t kMaxRemoteFrameLength = 4096;

enum class RemoteStream : std::uint8_t {
    empty,    // nothing buffered
    partial,  // part of a frame buffered, the rest may still come
    whole,    // at least one whole frame buffered
    broken,   // the stream ended, failed, or its next length cannot be a frame
};

// True when `fd` is a socket: the application's connection to a remote CAPI.
bool is_remote_connection(int fd);

// What the receive buffer of the connection `fd` holds, without reading
// anything and without waiting.
RemoteStream peek_remote_stream(int fd);

// Waits for a whole frame on `fd` for at most `slice`; `empty` or `partial`
// when the slice passed without one.
RemoteStream wait_for_remote_frame(int fd, std::chrono::milliseconds slice);

}  // namespace vorlund::capi
