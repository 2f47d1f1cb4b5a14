/*
 * Checks how bytes waiting on a libcapi20 remote connection are classified without being consumed.
 * Each frame there is 0x80, a 16-bit length stored low byte first, and then that many message
 * bytes. peek_remote_stream reports one of empty, partial, whole or broken. wait_for_remote_frame
 * repeats this until a frame is whole or its time slice runs out. is_remote_connection separates
 * stream sockets from other descriptors. Each case builds a fresh socket pair and writes or closes
 * the adapter end before looking at the monitor end.
 */
#include "capi/remote_stream.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_descriptor.h"

namespace vorlund::capi {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// A connection as libcapi20's remote driver holds it: the monitor's end and
// the adapter's end.
struct Connection {
    Connection() {
        int ends[2] = {-1, -1};
        // A Unix stream socket pair stands in for the network connection, since the functions
        // under test only look at the monitor end.
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        monitor = platform::FileDescriptor(ends[0]);
        adapter = platform::FileDescriptor(ends[1]);
    }
    void send(const Bytes& bytes) {
        // A short write would leave the stream in a different state than the case intends, so it
        // fails the test.
        ASSERT_EQ(::write(adapter.get(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    platform::FileDescriptor monitor;
    platform::FileDescriptor adapter;
};

// A frame of the remote protocol around `length` message bytes.
Bytes frame(std::size_t length) {
    // frame(30) gives 80 1E 00 followed by 30 bytes, 33 bytes in all. The filler value 0x11 is
    // arbitrary.
    Bytes bytes = {0x80, static_cast<std::uint8_t>(length & 0xFF),
                   static_cast<std::uint8_t>(length >> 8)};
    bytes.resize(3 + length, 0x11);
    return bytes;
}

Bytes first(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

TEST(RemoteStreamTest, OnlyAWholeFrameOfAPossibleLengthIsReadyForTheLibrary) {
    struct Case {
        std::string name;
        Bytes sent;
        bool closed;
        RemoteStream expected;
    };
    const Bytes trace = frame(30);
    const std::vector<Case> cases = {
        {"nothing", {}, false, RemoteStream::empty},
        {"one byte of the header", first(trace, 1), false, RemoteStream::partial},
        {"two bytes of the header", first(trace, 2), false, RemoteStream::partial},
        {"header without the message", first(trace, 3), false, RemoteStream::partial},
        {"all but the last byte", first(trace, trace.size() - 1), false, RemoteStream::partial},
        {"a whole frame", trace, false, RemoteStream::whole},
        {"a whole frame and part of the next",
         [&] {
             Bytes b = trace;
             // The first two bytes of the next frame must not spoil the verdict on the whole one
             // before them.
             b.insert(b.end(), trace.begin(), trace.begin() + 2);
             return b;
         }(),
         false, RemoteStream::whole},
        {"the longest frame the library takes", frame(4096), false, RemoteStream::whole},
        {"a frame too long for the library", first(frame(5000), 3), false, RemoteStream::broken},
        {"an empty frame", {0x80, 0x00, 0x00}, false, RemoteStream::broken},
        {"closed", {}, true, RemoteStream::broken},
        {"closed in the middle of the header", first(trace, 2), true, RemoteStream::broken},
        {"closed in the middle of a frame", first(trace, 20), true, RemoteStream::broken},
        {"closed after a whole frame", trace, true, RemoteStream::whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connection connection;
        // The monitor end of every pair must count as a remote connection, or the cases below
        // would test the wrong path.
        ASSERT_TRUE(is_remote_connection(connection.monitor.get()));
        if (!c.sent.empty()) {
            connection.send(c.sent);
        }
        if (c.closed) {
            // Assigning an empty descriptor closes the adapter end, so the monitor reads end of
            // stream after the sent bytes.
            connection.adapter = platform::FileDescriptor();
        }
        EXPECT_EQ(peek_remote_stream(connection.monitor.get()), c.expected);
        // Looking takes nothing off the stream.
        EXPECT_EQ(peek_remote_stream(connection.monitor.get()), c.expected);
    }
}

// Shows that the wait returns as soon as the frame is whole and otherwise gives up after its
// slice.
TEST(RemoteStreamTest, WaitReturnsOnceTheFrameIsWholeAndGivesUpAfterItsSlice) {
    Connection connection;
    const Bytes trace = frame(30);
    // With nothing sent, the wait uses up its 20 ms and reports empty.
    EXPECT_EQ(wait_for_remote_frame(connection.monitor.get(), 20ms), RemoteStream::empty);

    // The frame arrives in pieces, the header split too.
    std::thread adapter([&] {
        for (std::size_t at = 0; at < trace.size(); at += 2) {
            // Two-byte pieces split the 3-byte header across two writes, so the wait must survive
            // a partial header.
            connection.send(
                Bytes(trace.begin() + static_cast<std::ptrdiff_t>(at),
                      trace.begin() + static_cast<std::ptrdiff_t>(std::min(at + 2, trace.size()))));
            std::this_thread::sleep_for(1ms);
        }
    });
    // 10 s is only an upper bound. The result must be whole, returned once the last piece is in.
    EXPECT_EQ(wait_for_remote_frame(connection.monitor.get(), 10s), RemoteStream::whole);
    adapter.join();

    // Half a frame that never completes ends the wait with its slice.
    Connection stalled;
    stalled.send(first(trace, 10));
    // Ten bytes cover the header and seven message bytes, which is partial after the slice ends.
    EXPECT_EQ(wait_for_remote_frame(stalled.monitor.get(), 20ms), RemoteStream::partial);
}

TEST(RemoteStreamTest, ALocalDescriptorIsNoRemoteConnection) {
    int pipe_ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const platform::FileDescriptor read_end(pipe_ends[0]);
    const platform::FileDescriptor write_end(pipe_ends[1]);
    // A pipe is not a socket, so it is never taken for a remote connection; the invalid descriptor
    // -1 is not one either.
    EXPECT_FALSE(is_remote_connection(read_end.get()));
    EXPECT_FALSE(is_remote_connection(-1));
}

}  // namespace
}  // namespace vorlund::capi
