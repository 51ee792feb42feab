/*
 * Runs Connection and PingService with real sockets, threads and descriptors. The connection tests
 * start a scripted peer on loopback and follow bytes from QueuePacket through Flush to the peer's
 * log, or from the peer through Available to Read. Two of the ping tests inject the measuring
 * function, which puts results and thread timing under the test's control. Loops that poll for a
 * result stop at a deadline, so a missing result shows as a failed check and not as a hang.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TestPeer.h"
#include "net/Connection.h"
#include "net/IsaacRandom.h"
#include "net/PingService.h"
#include "net/Socket.h"

namespace hlx {
namespace {

using test::TestPeer;

// Waits (bounded) until the peer logged the bytes it received on a connection.
std::string ReceivedHex(const TestPeer& peer) {
  // A null record means the wait ran out. It becomes an empty string, which then fails the
  // comparison with the expected hex.
  const Json::Value record = peer.WaitForRecord([](const Json::Value& r) { return r["event"] == "recv"; });
  return record.isNull() ? std::string() : record["bytes"].asString();
}

TEST(Connection, QueuedPacketsReachThePeerOnFlush) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("lobbypeer/lobbypeer.py", {"--a", "stall"}));
  Connection connection;
  // Installed before Connect to show that they do not survive it: a session has to set its ciphers
  // after connecting.
  connection.SetCiphers(std::make_unique<IsaacRandom>(), std::make_unique<IsaacRandom>());
  connection.Connect("127.0.0.1", static_cast<uint16_t>(peer.Port("port_a")));
  ASSERT_TRUE(connection.IsConnected());
  EXPECT_EQ(connection.CipherOut(), nullptr);  // a connect drops both ciphers
  EXPECT_EQ(connection.CipherIn(), nullptr);
  EXPECT_TRUE(connection.Flush());             // empty queue

  // The packet is opcode 05, a length byte 02 written by hand, and the payload ab cd with the high
  // byte first, four bytes in all.
  PacketHandle packet = OutgoingPacketPool::Acquire({5, -1}, nullptr);
  packet->buffer.WriteUInt8(2);
  packet->buffer.WriteUInt16(0xABCD);
  connection.QueuePacket(packet);
  EXPECT_EQ(connection.QueuedBytes(), 4);
  EXPECT_EQ(packet->sendLength, 4);
  // The local handle goes before the flush, so the queue itself has to keep the packet alive until
  // it is sent.
  packet.reset();
  ASSERT_TRUE(connection.Flush());
  EXPECT_EQ(connection.QueuedBytes(), 0);
  EXPECT_TRUE(connection.Queue().empty());
  EXPECT_EQ(connection.bytesSent, 4);
  EXPECT_EQ(ReceivedHex(peer), "0502abcd");

  // Reset closes the socket and zeroes the counters. Flush then returns false, whereas on the live
  // connection above an empty queue still gave true.
  connection.Reset();
  EXPECT_FALSE(connection.IsConnected());
  EXPECT_EQ(connection.State(), Socket::kClosed);
  EXPECT_EQ(connection.bytesSent, 0);
  EXPECT_FALSE(connection.Flush());  // no socket
}

TEST(Connection, FlushKeepsWhatTheSendBufferCannotTake) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("lobbypeer/lobbypeer.py", {"--a", "stall"}));
  Connection connection;
  connection.bytesSent = 7;
  connection.Reset();  // without a socket only the counters change
  EXPECT_EQ(connection.bytesSent, 0);
  connection.Connect("127.0.0.1", static_cast<uint16_t>(peer.Port("port_a")));
  ASSERT_TRUE(connection.IsConnected());
  for (int i = 0; i < 11; ++i) {
    PacketHandle packet = OutgoingPacketPool::Acquire({9, -2}, nullptr);
    // Moving the position stands in for writing a body: the queued length follows the position, so
    // this packet counts as 1000 bytes with its opcode.
    packet->buffer.SetPosition(1000);
    connection.QueuePacket(packet);
  }
  EXPECT_EQ(connection.QueuedBytes(), 11000);
  // Packets are not split. Ten make 10000 bytes and fit, an eleventh would make 11000, so it stays
  // queued as a whole until the next Flush.
  ASSERT_TRUE(connection.Flush());  // ten fill the 10240-byte send buffer
  EXPECT_EQ(connection.Queue().size(), 1u);
  EXPECT_EQ(connection.QueuedBytes(), 1000);
  ASSERT_TRUE(connection.Flush());
  EXPECT_TRUE(connection.Queue().empty());
  EXPECT_EQ(connection.bytesSent, 11000);
}

TEST(Connection, RefusedConnectLeavesNoSocket) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("lobbypeer/lobbypeer.py", {"--a", "refuse"}));
  Connection connection;
  // Connect reports failure through the connection's state. Available has to cope with the absent
  // socket and answer 0.
  connection.Connect("127.0.0.1", static_cast<uint16_t>(peer.Port("port_a")));
  EXPECT_FALSE(connection.IsConnected());
  EXPECT_EQ(connection.GetSocket(), nullptr);
  EXPECT_EQ(connection.Available(), 0u);
}

// Connects to a peer that answers 7, 1, 2 at once and waits (bounded) until
// the three bytes are readable.
void ConnectToThreeBytes(TestPeer& peer, Connection& connection) {
  ASSERT_TRUE(peer.Start("lobbypeer/lobbypeer.py", {"--a", "now:7", "--extra", "0102"}));
  connection.Connect("127.0.0.1", static_cast<uint16_t>(peer.Port("port_a")));
  ASSERT_TRUE(connection.IsConnected());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // TCP may deliver the three bytes in pieces, so a read right after the connect could find too
  // few. After the deadline the loop just ends and leaves the failure to the caller's checks.
  while (connection.Available() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(Connection, ReadTakesTheRepliedBytes) {
  TestPeer peer;
  Connection connection;
  ConnectToThreeBytes(peer, connection);
  // Read returns the buffer at position 0, ready for parsing. The first read takes the 7, the
  // second takes 01 02 with the high byte first, and the counter adds up 1 + 2.
  ByteBuffer& one = connection.Read(1);
  EXPECT_EQ(one.Position(), 0u);
  EXPECT_EQ(one.ReadUInt8(), 7);
  ByteBuffer& two = connection.Read(2);
  EXPECT_EQ(two.ReadUInt16(), 0x0102);
  EXPECT_EQ(connection.bytesReceived, 3);
}

TEST(Connection, ReadAboveTheBufferDropsTheConnection) {
  TestPeer peer;
  Connection connection;
  ConnectToThreeBytes(peer, connection);
  // One byte more than the buffer holds is treated as fatal for the connection, not as a short
  // read. A caller has to check Failed before it parses, and nothing is counted as received
  // although three bytes were waiting.
  ByteBuffer& cut = connection.Read(Connection::kIncomingBufferSize + 1);
  EXPECT_TRUE(cut.Failed());
  EXPECT_FALSE(connection.IsConnected());
  EXPECT_EQ(connection.bytesReceived, 0);
}

TEST(PingService, LookupRequestsOnceAndMeasuresOnItsThreads) {
  IpAddress loopback = IpAddress::FromIpv4(127, 0, 0, 1);
  std::atomic<int> measured{0};
  // The fixed 300 shows that the result came from this function, and the counter reveals whether
  // the repeated Lookup caused a second measurement.
  auto service = PingService::Create(1000, [&](const IpAddress&, int32_t) {
    ++measured;
    return 300;
  });
  PingResult result;
  // A Lookup that finds no result also asks for the measurement, which is why polling it is enough
  // to get one.
  EXPECT_FALSE(service->Lookup(loopback, result));
  service->Lookup(loopback, result);  // asked again before the measurement: not queued twice
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!service->Lookup(loopback, result) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(result.milliseconds, 300);
  EXPECT_EQ(measured.load(), 1);
  ASSERT_EQ(service->Results().size(), 1u);
  EXPECT_TRUE(service->AllComplete());

  // Re-arm with every result taken and valid measures again.
  EXPECT_TRUE(service->Rearm(false));
  while (measured.load() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(measured.load(), 2);
  service->Stop();
}

TEST(PingService, StopJoinsTheThreadsEvenMidMeasurement) {
  std::atomic<bool> measuring{false};
  std::atomic<bool> release{false};
  // The callback refers to locals of this test, so the service's thread has to be finished before
  // they go out of scope. Two flags steer it: one reports that the measurement has begun, the
  // other lets it return.
  auto service = PingService::Create(1000, [&](const IpAddress&, int32_t) {
    measuring = true;
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 5;
  });
  PingResult result;
  service->Lookup(IpAddress::FromIpv4(127, 0, 0, 1), result);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!measuring.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(measuring.load());
  // The measurement ends a little after Stop began; Stop must wait for it.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release = true;
  });
  service->Stop();
  EXPECT_EQ(service->Running(), 0);
  // The callback cannot return before this flag is set, about 50 ms after the releaser starts.
  // Finding it set right after Stop, before the join below, shows that Stop waited.
  EXPECT_TRUE(release.load());
  releaser.join();
  service->StartThreads(1);  // stopped: nothing starts
  EXPECT_EQ(service->Running(), 0);
}

TEST(PingService, StopGlobalEndsTheProcessWideThreads) {
  // Holding this pointer keeps the old service alive past StopGlobal. Its thread count can still
  // be read, and a new service cannot land on the same address and compare equal by chance.
  std::shared_ptr<PingService> global = PingService::Global();
  PingResult result;
  // The address belongs to a block reserved for documentation, so no real host is pinged.
  global->Lookup(IpAddress::FromIpv4(192, 0, 2, 1), result);  // starts a thread
  EXPECT_GE(global->Running(), 1);
  PingService::StopGlobal();
  EXPECT_EQ(global->Running(), 0);
  EXPECT_NE(PingService::Global(), global);  // a later use gets a fresh one
  // The comparison above created a new global service, which is stopped here too.
  PingService::StopGlobal();
}

// An fd_set has room for descriptors below FD_SETSIZE, and FD_SET with a higher one writes outside
// it. Ping therefore has to wait for its answer in a way that does not depend on that limit.
TEST(PingService, EchoWorksOnADescriptorAboveTheSelectLimit) {
  const int probe = ::socket(AF_INET, SOCK_RAW, 1);
  if (probe < 0) GTEST_SKIP() << "needs the raw-socket privilege";
  close(probe);
  rlimit limit = {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max < FD_SETSIZE + 64) GTEST_SKIP() << "descriptor limit too low";
  const rlimit saved = limit;
  // With a soft limit at or below FD_SETSIZE, open would fail before the range is passed. The 64
  // extra descriptors leave room for the ping's own socket.
  limit.rlim_cur = FD_SETSIZE + 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  // Fill every descriptor below the limit, so the ping's own socket lands above it.
  std::vector<int> filler;
  for (;;) {
    const int fd = ::open("/dev/null", O_RDONLY);
    if (fd < 0) break;
    filler.push_back(fd);
    // open returns the lowest free number, so once it reaches FD_SETSIZE everything below is taken
    // and the next socket gets a higher one.
    if (fd >= FD_SETSIZE) break;
  }
  const int32_t ms = PingService::Ping(IpAddress::FromIpv4(127, 0, 0, 1), 1000);
  // Descriptors and their limit belong to the whole process, so both are put back for the tests
  // that follow.
  for (int fd : filler) close(fd);
  setrlimit(RLIMIT_NOFILE, &saved);
  // A loopback echo can take less than a millisecond, so 0 is a valid time.
  EXPECT_GE(ms, 0);
}

TEST(PingService, EchoToLoopbackNeedsTheRawSocketPrivilege) {
  const int probe = ::socket(AF_INET, SOCK_RAW, 1);
  const bool privileged = probe >= 0;
  if (probe >= 0) close(probe);
  const int32_t ms = PingService::Ping(IpAddress::FromIpv4(127, 0, 0, 1), 1000);
  if (privileged) {
    EXPECT_GE(ms, 0);
  } else {
    EXPECT_EQ(ms, -1);
  }
}

}  // namespace
}  // namespace hlx
