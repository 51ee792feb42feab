/*
 * Runs the client socket against real TCP connections on the loopback address, with the test
 * playing the server through plain system calls. A typical test binds a Listener, opens a Socket
 * to its address, accepts the other end and then checks bytes, states and errors on both sides.
 * Receiving does not wait for data, so tests poll the descriptor with WaitFor before they expect
 * any. The socket statistics and the installed ping function are shared by the whole process:
 * tests compare differences of the first and take the second out again. Other tests cover address
 * comparison, the bare handle and an external lobby peer process.
 */
#include "net/IpAddress.h"
#include "net/PeerPing.h"
#include "net/Socket.h"

#include "TestPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace hlx {
namespace {

constexpr int64_t kRing = 1048576;
// The buffered send test depends on this size: 10000 bytes fit, and 300 more do not.
constexpr int64_t kSendBuffer = 10240;

// A server socket on 127.0.0.1 with a free port. With listen false the port
// is bound but refuses connections.
class Listener {
public:
    explicit Listener(bool listening = true) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still 0 here, which lets the system pick a free one; getsockname then reads
        // back which it was.
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        if (listening) {
            // From here on the system completes connections by itself and keeps them waiting. That
            // is why a test can open its socket and only then call Accept on the same thread.
            listen(fd, 4);
        }
    }
    // Closes only the listening descriptor. Descriptors returned by Accept belong to the test,
    // which closes them itself.
    ~Listener() { close(fd); }

    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }

    int Accept() const { return accept(fd, nullptr, nullptr); }

    int fd = -1;
    uint16_t port = 0;
};

// Waits (bounded) for events on a descriptor; false when they never came.
bool WaitFor(int fd, short events) {
    pollfd p = {fd, events, 0};
    // A timeout (0) and an error (-1) both count as false. poll also reports hang-ups and errors
    // that were not asked for, so true means that something happened, not that data is there.
    return poll(&p, 1, 5000) > 0;
}

// Sends in a loop because one call may take only part of the bytes. MSG_NOSIGNAL turns a lost
// connection into a failed assertion, where a SIGPIPE would end the whole test program.
void SendAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t got = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        ASSERT_GT(got, 0);
        sent += static_cast<size_t>(got);
    }
}

// Blocks until n bytes have come or the stream ends. On an early end the result is shorter than n,
// so comparing it with the expected bytes fails.
std::vector<uint8_t> ReceiveExactly(int fd, size_t n) {
    std::vector<uint8_t> out(n);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = recv(fd, out.data() + got, n - got, 0);
        if (r <= 0) {
            break;
        }
        got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
}

// Without the last term the bytes would repeat every 256 positions, as 7 * 256 is a multiple of
// 256, and a block out of place could go unnoticed. With salt 3, index 0 gives 3 and index 256
// gives 4.
std::vector<uint8_t> Pattern(size_t n, int salt) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<uint8_t>(i * 7 + salt + (i >> 8));
    }
    return out;
}

TEST(Socket, OpenConnectsAndRecordsThePeer) {
    Listener listener;
    Socket socket;
    // The last argument selects buffered sending.
    ASSERT_TRUE(socket.Open(listener.Address().c_str(), kRing, kSendBuffer, 131072, 8192, true));
    const int server = listener.Accept();
    EXPECT_EQ(socket.State(), Socket::kConnected);
    EXPECT_EQ(socket.LastError(), 0u);
    EXPECT_TRUE(socket.Handle().connected);
    EXPECT_EQ(socket.Handle().peerText.View(), "127.0.0.1");
    EXPECT_EQ(socket.Handle().port, listener.port);
    EXPECT_EQ(socket.Handle().peer, IpAddress::FromIpv4(127, 0, 0, 1));
    EXPECT_EQ(socket.SendBufferCapacity(), static_cast<uint64_t>(kSendBuffer));
    // No ping service measures this peer: its time stays unknown.
    EXPECT_EQ(socket.GetPing(), -1);
    close(server);
}

TEST(Socket, RefusedConnectLeavesAClosedSocketWithTheError) {
    // The listener holds on to the port without listening, so the connection is refused and no
    // other program can take the port meanwhile.
    Listener notListening(false);
    Socket socket;
    EXPECT_FALSE(socket.Open(notListening.Address().c_str(), kRing, kSendBuffer, -1, -1, true));
    EXPECT_EQ(socket.State(), Socket::kClosed);
    EXPECT_EQ(socket.LastError(), static_cast<uint32_t>(ECONNREFUSED));
    // A failed Open leaves neither a descriptor nor a port behind.
    EXPECT_EQ(socket.Handle().fd, -1);
    EXPECT_EQ(socket.Handle().port, 0);
    uint8_t byte;
    // A closed socket can still be called: transfers report 0 bytes and a flush reports failure.
    EXPECT_EQ(socket.Receive(&byte, 1), 0u);
    EXPECT_EQ(socket.Send(&byte, 1), 0u);
    EXPECT_FALSE(socket.FlushSendBuffer());
}

TEST(Socket, AddressWithoutColonHasNoPortAndDoesNotConnect) {
    Socket socket;
    EXPECT_FALSE(socket.Open("127.0.0.1", kRing, kSendBuffer, -1, -1, true));
    EXPECT_EQ(socket.State(), Socket::kClosed);
}

TEST(Socket, ReceiveNeverBlocksAndHandsOutWhatIsThere) {
    Listener listener;
    Socket socket;
    ASSERT_TRUE(socket.Open(listener.Address().c_str(), kRing, kSendBuffer, -1, -1, true));
    const int server = listener.Accept();
    uint8_t buffer[100];
    // Zero bytes on a connected socket only means that nothing has come yet. The state tells this
    // apart from the end of the stream.
    EXPECT_EQ(socket.Receive(buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(socket.State(), Socket::kConnected);
    EXPECT_EQ(socket.Available(), 0u);

    SendAll(server, {1, 2, 3, 4, 5});
    ASSERT_TRUE(WaitFor(socket.Handle().fd, POLLIN));
    // Nothing has been read so far, so these five bytes are still in the system's buffer and are
    // counted there.
    EXPECT_EQ(socket.Available(), 5u);
    EXPECT_EQ(socket.Receive(buffer, 2), 2u);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[1], 2);
    // The read for two bytes took all five from the system and kept the other three in the ring,
    // from which the next read is served.
    EXPECT_EQ(socket.Buffered(), 3u);
    EXPECT_EQ(socket.Available(), 3u);
    EXPECT_EQ(socket.Receive(buffer, sizeof(buffer)), 3u);
    EXPECT_EQ(buffer[2], 5);
    EXPECT_EQ(socket.State(), Socket::kConnected);
    close(server);
}

TEST(Socket, SmallRingCarriesALongStreamInPieces) {
    Listener listener;
    Socket socket;
    // Much smaller than the stream but larger than the biggest single read, 700, so the ring has
    // to be filled and emptied many times.
    constexpr int64_t kSmallRing = 1000;
    ASSERT_TRUE(socket.Open(listener.Address().c_str(), kSmallRing, kSendBuffer, -1, -1, true));
    const int server = listener.Accept();
    const std::vector<uint8_t> sent = Pattern(200000, 3);
    // Sending needs its own thread: once the system's buffers are full it blocks until this side
    // reads.
    std::thread writer([&] {
        for (size_t offset = 0; offset < sent.size();) {
            // Uneven pieces of 1 to 4000 bytes, cut to what is left. The first ones are 1, 14 and
            // 196 bytes long, at offsets 0, 1 and 15.
            const size_t piece = std::min<size_t>(1 + (offset * 13) % 4000, sent.size() - offset);
            SendAll(server, std::vector<uint8_t>(sent.begin() + offset, sent.begin() + offset + piece));
            offset += piece;
        }
    });
    // The counter covers every socket of the process, so only its growth during this test says
    // anything.
    const uint64_t receivedBefore = GetSocketStatistics().bytesReceived.load();
    std::vector<uint8_t> received;
    std::vector<uint8_t> buffer(700);
    for (int round = 0; received.size() < sent.size() && socket.State() == Socket::kConnected;
         ++round) {
        // Read sizes run through 1 to 700 (1, 38, 75 and so on) and do not line up with the pieces
        // written.
        const uint64_t want = 1 + (round * 37) % 700;
        const uint64_t got = socket.Receive(buffer.data(), want);
        ASSERT_LE(got, want);
        ASSERT_LE(socket.Buffered(), static_cast<uint64_t>(kSmallRing));
        received.insert(received.end(), buffer.begin(), buffer.begin() + got);
        // Waits only after an empty read, because bytes already in the ring would not make the
        // descriptor readable.
        if (got == 0 && !WaitFor(socket.Handle().fd, POLLIN)) {
            break;
        }
    }
    writer.join();
    EXPECT_EQ(received, sent);
    EXPECT_GE(GetSocketStatistics().bytesReceived.load() - receivedBefore, sent.size());
    close(server);
}

TEST(Socket, PeerCloseIsSeenWhenMoreBytesAreNeeded) {
    Listener listener;
    Socket socket;
    ASSERT_TRUE(socket.Open(listener.Address().c_str(), kRing, kSendBuffer, -1, -1, true));
    const int server = listener.Accept();
    SendAll(server, {'a', 'b', 'c'});
    close(server);
    // The end of the stream comes after the three bytes, so once it is reported all of them have
    // arrived and the reads below do not depend on timing.
    ASSERT_TRUE(WaitFor(socket.Handle().fd, POLLRDHUP));
    uint8_t buffer[8];
    // Bytes the ring can serve are still handed out after the peer's close.
    EXPECT_EQ(socket.Receive(buffer, 2), 2u);
    EXPECT_EQ(socket.Receive(buffer, 1), 1u);
    EXPECT_EQ(buffer[0], 'c');
    EXPECT_EQ(socket.State(), Socket::kConnected);
    // Needing more than the ring holds reads the end of the stream.
    EXPECT_EQ(socket.Receive(buffer, 1), 0u);
    // The end of the stream closes the socket as part of the read, which also gives up the
    // descriptor.
    EXPECT_EQ(socket.State(), Socket::kClosed);
    EXPECT_EQ(socket.Handle().fd, -1);
    EXPECT_EQ(socket.Receive(buffer, 1), 0u);
}

// An owner that asks what is readable before it reads learns of the close.
TEST(Socket, AvailableReportsThePeerCloseOnceTheRingIsEmpty) {
    Listener listener;
    Socket socket;
    ASSERT_TRUE(socket.Open(listener.Address().c_str(), kRing, kSendBuffer, -1, -1, true));
    const int server = listener.Accept();
    SendAll(server, {'a', 'b'});
    close(server);
    ASSERT_TRUE(WaitFor(socket.Handle().fd, POLLRDHUP));
    uint8_t buffer[8];
    EXPECT_EQ(socket.Receive(buffer, 1), 1u);  // tops the ring up with both bytes
    EXPECT_EQ(socket.Available(), 1u);
    EXPECT_EQ(socket.State(), Socket::kConnected);
    EXPECT_EQ(socket.Receive(buffer, 1), 1u);
    // With the ring empty, this call has to look at the connection itself. It finds the end of the
    // stream and closes the socket without any read.
    EXPECT_EQ(socket.Available(), 0u);
    EXPECT_EQ(socket.State(), Socket::kClosed);
    // An orderly close by the peer is not recorded as an error.
    EXPECT_EQ(socket.LastError(), 0u);
}

// Large reads skip the ring but keep the stream's order with what it holds.
TEST(Socket, DirectReadsKeepTheStreamInOrder) {
    Listener listener;
    Socket socket;
    ASSERT_TRUE(socket.Open(listener.Address().c_str(), kRing, kSendBuffer, -1, -1, true));
    // Lies between the two read sizes used below, so reads of 5 bytes go through the ring and
    // reads of 30000 can go past it.
    socket.SetDirectReadBytes(4096);
    const int server = listener.Accept();
    const std::vector<uint8_t> sent = Pattern(200000, 5);
    std::thread writer([&] { SendAll(server, sent); });
    std::vector<uint8_t> got(sent.size());
    size_t at = 0;
    // Alternating small and large reads, as a block reader does.
    for (size_t turn = 0; at < got.size() && socket.State() == Socket::kConnected; ++turn) {
        // A small read can leave later bytes in the ring, and the large read after it must hand
        // those out before anything newer from the connection.
        const size_t want = std::min<size_t>(turn % 2 == 0 ? 5 : 30000, got.size() - at);
        if (socket.Available() == 0) {
            WaitFor(socket.Handle().fd, POLLIN);
            continue;
        }
        // A read may return less than it was asked for, so the position moves by what really came.
        at += socket.Receive(got.data() + at, want);
    }
    writer.join();
    close(server);
    EXPECT_EQ(at, got.size());
    EXPECT_EQ(got, sent);
}

TEST(Socket, BufferedSendRefusesABlockThatDoesNotFitUntilFlushed) {
    Listener listener;
    Socket socket;
    ASSERT_TRUE(socket.Open(listener.Address().c_str(), kRing, kSendBuffer, -1, -1, true));
    const int server = listener.Accept();
    const std::vector<uint8_t> first = Pattern(10000, 1);
    const std::vector<uint8_t> second = Pattern(300, 2);
    // Process-wide like the other statistics, hence the difference taken further down.
    const uint64_t pushesBefore = GetSocketStatistics().pushes.load();

    EXPECT_EQ(socket.Send(first.data(), first.size()), first.size());
    // 10000 + 300 is more than the 10240 bytes of the buffer. The block is refused as a whole, not
    // split, so the buffer still holds exactly the first one.
    EXPECT_EQ(socket.Send(second.data(), second.size()), 0u);
    EXPECT_EQ(socket.SendBufferSize(), first.size());
    EXPECT_TRUE(socket.FlushSendBuffer());
    EXPECT_EQ(socket.SendBufferSize(), 0u);
    EXPECT_EQ(socket.Send(second.data(), second.size()), second.size());
    EXPECT_TRUE(socket.FlushSendBuffer());
    // Each flush was one push; filling the buffer did not count as one.
    EXPECT_EQ(GetSocketStatistics().pushes.load() - pushesBefore, 2u);

    std::vector<uint8_t> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(ReceiveExactly(server, expected.size()), expected);
    close(server);
}

TEST(Socket, DirectSendWritesAtOnce) {
    Listener listener;
    Socket socket;
    // Neither a send buffer nor buffered sending: the bytes must reach the peer with no flush.
    ASSERT_TRUE(socket.Open(listener.Address().c_str(), kRing, 0, -1, -1, false));
    const int server = listener.Accept();
    const std::vector<uint8_t> bytes = Pattern(5000, 9);
    EXPECT_EQ(socket.Send(bytes.data(), bytes.size()), bytes.size());
    EXPECT_EQ(ReceiveExactly(server, bytes.size()), bytes);
    close(server);
}

// A peer that resets the connection: sends fail without SIGPIPE and close the socket.
TEST(Socket, SendingToAResetPeerClosesTheSocket) {
    for (const bool buffered : {false, true}) {
        SCOPED_TRACE(buffered ? "buffered" : "direct");
        Listener listener;
        Socket socket;
        ASSERT_TRUE(socket.Open(listener.Address().c_str(), kRing, kSendBuffer, -1, -1, buffered));
        const int server = listener.Accept();
        // Lingering switched on with a time of zero makes close send a reset in place of the
        // normal end of the stream.
        const linger reset = {1, 0};
        setsockopt(server, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        close(server);
        ASSERT_TRUE(WaitFor(socket.Handle().fd, POLLHUP | POLLERR | POLLRDHUP));
        const uint8_t byte = 7;
        if (buffered) {
            // A buffered send only copies into the buffer, so it still succeeds; the lost
            // connection shows at the flush. A direct send meets it at once.
            EXPECT_EQ(socket.Send(&byte, 1), 1u);
            EXPECT_FALSE(socket.FlushSendBuffer());
        } else {
            EXPECT_EQ(socket.Send(&byte, 1), 0u);
        }
        EXPECT_EQ(socket.State(), Socket::kClosed);
        // The system can report a reset connection either way, so both errors are accepted.
        EXPECT_TRUE(socket.LastError() == ECONNRESET || socket.LastError() == EPIPE)
            << socket.LastError();
        // Bytes that could not be sent are dropped when the socket closes.
        EXPECT_EQ(socket.SendBufferSize(), 0u);
    }
}

TEST(Socket, RingOfNoBytesReceivesNothing) {
    // A ring without room does not stop Open from connecting, but reads return nothing even though
    // three bytes are waiting.
    for (const int64_t ring : {int64_t{0}, int64_t{-1}}) {
        Listener listener;
        Socket socket;
        ASSERT_TRUE(socket.Open(listener.Address().c_str(), ring, kSendBuffer, -1, -1, true));
        const int server = listener.Accept();
        SendAll(server, {1, 2, 3});
        ASSERT_TRUE(WaitFor(socket.Handle().fd, POLLIN));
        uint8_t buffer[4];
        EXPECT_EQ(socket.Receive(buffer, 3), 0u) << ring;
        close(server);
    }
}

TEST(Socket, OpeningAgainClosesThePreviousConnection) {
    Listener first;
    Listener second;
    Socket socket;
    ASSERT_TRUE(socket.Open(first.Address().c_str(), kRing, kSendBuffer, -1, -1, true));
    const int firstServer = first.Accept();
    ASSERT_TRUE(socket.Open(second.Address().c_str(), kRing, kSendBuffer, -1, -1, true));
    const int secondServer = second.Accept();
    uint8_t byte;
    // The accepted descriptor blocks, so this waits until the end of the stream arrives and
    // returns 0.
    EXPECT_EQ(recv(firstServer, &byte, 1, 0), 0);  // the first peer sees the close
    EXPECT_EQ(socket.Handle().port, second.port);
    close(firstServer);
    close(secondServer);
}

TEST(SocketHandle, ConnectWithADescriptorAlreadyOpenFailsWithEalready) {
    Listener listener;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    ASSERT_EQ(getaddrinfo("127.0.0.1", std::to_string(listener.port).c_str(), &hints, &list), 0);
    SocketHandle handle;
    // Gives the handle a descriptor that Connect did not create, to see that Connect refuses to
    // replace it.
    handle.fd = socket(AF_INET, SOCK_STREAM, 0);
    const int before = handle.fd;
    uint32_t error = 0;
    EXPECT_FALSE(handle.Connect(list, error, -1, -1));
    // The value of EALREADY on Linux.
    EXPECT_EQ(error, 114u);
    // The refused call neither closes nor replaces the descriptor, so the owner can still close
    // it.
    EXPECT_EQ(handle.fd, before);
    EXPECT_FALSE(handle.connected);
    EXPECT_TRUE(handle.Close());
    EXPECT_EQ(handle.fd, -1);
    EXPECT_FALSE(handle.Close());  // nothing left to close
    freeaddrinfo(list);
}

TEST(SocketHandle, RefusedBufferSizeFallsBackToTheSystemLimit) {
    char path[] = "/tmp/hlx-limit-XXXXXX";
    // mkstemp puts the real name into the array, which then stands in for the system's limit file.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    struct Case {
        const char* text;
        int32_t requested;
        int32_t expected;
    };
    const Case cases[] = {
        {"65536\n", 131072, 65536},
        {"65536\n", 32768, -1},   // the limit is not smaller: nothing to retry
        {"0\n", 131072, -1},
        {"garbage", 131072, -1},
    };
    for (const Case& c : cases) {
        // Opening for writing empties the file, so no digits of the previous row remain. It is
        // closed again before the limit is read, since the text may sit in the stream's buffer
        // until then.
        FILE* file = std::fopen(path, "w");
        std::fputs(c.text, file);
        std::fclose(file);
        // A limit is returned only if it is a positive number below the requested size: 131072
        // against 65536 gives 65536. In the other rows -1 says that there is no smaller size to
        // try.
        EXPECT_EQ(SocketHandle::FallbackBufferSize(c.requested, path), c.expected) << c.text;
    }
    close(fd);
    unlink(path);
    EXPECT_EQ(SocketHandle::FallbackBufferSize(131072, "/nonexistent/limit"), -1);
}

// Global because the ping service is installed as a plain function pointer, which cannot carry any
// state of its own.
std::vector<PeerPingQuery> gQueries;

int32_t RecordingPing(PeerPingQuery query, const IpAddress& peer) {
    gQueries.push_back(query);
    // Answers 42 only for the loopback address, so a result of 42 also shows that the socket
    // passed its real peer.
    return peer == IpAddress::FromIpv4(127, 0, 0, 1) ? 42 : -1;
}

TEST(Socket, PingComesFromThePingServiceWhenOneIsInstalled) {
    gQueries.clear();
    SetPeerPingFunction(&RecordingPing);
    Listener listener;
    Socket socket;
    ASSERT_TRUE(socket.Open(listener.Address().c_str(), kRing, kSendBuffer, -1, -1, true));
    const int server = listener.Accept();
    // The service would answer 42 to any query about this peer, yet the time stays unknown until
    // the first flush.
    EXPECT_EQ(socket.Ping(), -1);
    EXPECT_TRUE(socket.FlushSendBuffer());
    EXPECT_EQ(socket.Ping(), 42);
    EXPECT_EQ(socket.GetPing(), 42);
    // The function applies to the whole process. Taken out again, it leaves later sockets without
    // a ping, as the first socket test expects.
    SetPeerPingFunction(nullptr);
    const std::vector<PeerPingQuery> expected = {PeerPingQuery::Register, PeerPingQuery::Lookup,
                                                 PeerPingQuery::Request};
    // The exact list also shows that the calls above cause no more than these three queries, in
    // this order.
    EXPECT_EQ(gQueries, expected);
    close(server);
}

TEST(IpAddress, EqualityAndOrder) {
    const uint8_t v6a[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const uint8_t v6b[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    const IpAddress a = IpAddress::FromIpv4(10, 0, 0, 1);
    const IpAddress b = IpAddress::FromIpv4(10, 0, 0, 2);
    const IpAddress c = IpAddress::FromIpv6(v6a);
    const IpAddress d = IpAddress::FromIpv6(v6b);
    EXPECT_EQ(a, IpAddress::FromIpv4(10, 0, 0, 1));
    EXPECT_NE(a, b);
    EXPECT_NE(c, d);
    // Every IPv4 address sorts before every IPv6 address.
    EXPECT_TRUE(a < c && b < c && a < d);
    EXPECT_FALSE(c < a);
    EXPECT_TRUE(c < d);
    // Exactly one of the two must hold. Which one is left open here, while for the IPv6 pair the
    // order is fixed.
    EXPECT_NE(a < b, b < a);
    // An address never sorts before itself, as ordered containers require.
    EXPECT_FALSE(a < a);
    // The IPv4 bytes of an IPv6-looking value do not make the two equal.
    IpAddress mixed = IpAddress::FromIpv6(v6a);
    // Only the family changes and the bytes stay the same, so the family must take part in the
    // comparison.
    mixed.family = IpAddress::kIpv4;
    EXPECT_NE(mixed, c);
}

// A peer left to make its own log folder leaves none behind, whatever else
// its arguments name; a log the test names stays where the test put it.
TEST(Socket, ThePeersOwnLogFolderGoesWithItAndALogTheTestNamesStays) {
    // Declared outside the block, because it is checked after the peer in there has been
    // destroyed.
    std::filesystem::path folder;
    {
        test::TestPeer peer;
        ASSERT_TRUE(peer.Start("lobbypeer/lobbypeer.py",
                               {"--login-key", std::string(HLX_SOURCE_DIR) + "/tools/keys/test_login.key", "--a", "2"}));
        // The peer was given no log option, so the path it reports lies in the folder it made for
        // itself.
        folder = std::filesystem::path(peer.Ready()["log"].asString()).parent_path();
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    }
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
    // The process id in the name keeps test programs running at the same time from sharing the
    // file.
    const std::filesystem::path named = std::filesystem::temp_directory_path() /
                                        ("socket-test-peer-" + std::to_string(getpid()) + ".jsonl");
    {
        test::TestPeer peer;
        ASSERT_TRUE(peer.Start("lobbypeer/lobbypeer.py", {"--log", named.string(), "--a", "2"}));
    }
    EXPECT_TRUE(std::filesystem::exists(named));
    // The peer leaves a named log alone, so the test removes it.
    std::filesystem::remove(named);
}

// The socket against the lobby peer of tools/: a login packet out, the reply byte back.
TEST(Socket, TalksToTheLobbyPeer) {
    test::TestPeer peer;
    // The options fix what the peer does: port a answers with byte 2 followed by the extra bytes
    // 0a 0b, and port b refuses connections.
    ASSERT_TRUE(peer.Start("lobbypeer/lobbypeer.py", {"--a", "2", "--b", "refuse", "--extra", "0a0b"}));
    Socket refused;
    const std::string portB = "127.0.0.1:" + std::to_string(peer.Port("port_b"));
    EXPECT_FALSE(refused.Open(portB.c_str(), kRing, kSendBuffer, -1, -1, true));
    EXPECT_EQ(refused.LastError(), static_cast<uint32_t>(ECONNREFUSED));

    Socket socket;
    const std::string portA = "127.0.0.1:" + std::to_string(peer.Port("port_a"));
    ASSERT_TRUE(socket.Open(portA.c_str(), kRing, kSendBuffer, 131072, 8192, true));
    // Opcode 28, then a 16-bit length of 12 for the rest. That rest is version 0x0395 = 917,
    // sub-version 1, a block length of 3, the block 00 aa bb and the last three bytes 01 02 03.
    // All numbers are high byte first.
    const std::vector<uint8_t> packet = {28, 0, 12, 0x03, 0x95, 0, 1, 0, 3, 0, 0xaa, 0xbb, 1, 2, 3};
    EXPECT_EQ(socket.Send(packet.data(), packet.size()), packet.size());
    EXPECT_TRUE(socket.FlushSendBuffer());
    ASSERT_TRUE(WaitFor(socket.Handle().fd, POLLIN));
    uint8_t reply[3] = {};
    uint64_t got = 0;
    // The three bytes may come in separate pieces, so reading goes on until all are there or none
    // come within the wait.
    while (got < 3 && WaitFor(socket.Handle().fd, POLLIN)) {
        got += socket.Receive(reply + got, 3 - got);
    }
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(reply[0], 2);
    EXPECT_EQ(reply[1], 0x0a);
    EXPECT_EQ(reply[2], 0x0b);

    const Json::Value login = peer.WaitForRecord(
        [](const Json::Value& r) { return r["event"].asString() == "login"; });
    EXPECT_EQ(login["opcode"].asInt(), 28);
    EXPECT_EQ(login["version"].asInt(), 917);
    EXPECT_EQ(login["sub_version"].asInt(), 1);
    // The record shows the block without its leading zero byte, although the length in the packet
    // counts it.
    EXPECT_EQ(login["rsa_block"].asString(), "aabb");
    EXPECT_EQ(login["xtea_region"].asString(), "010203");
    socket.Close();
    EXPECT_TRUE(peer.Stop());
}

}  // namespace
}  // namespace hlx
