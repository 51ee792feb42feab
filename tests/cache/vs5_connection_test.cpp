// The update connection against the local update server: handshake,
// refusals, host alternation, block reassembly, protocol errors and the idle
// close, driven on the test thread with a manual clock.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "cache/Vs5Connection.h"
#include "net/Socket.h"
#include "vs5_fixture.h"

namespace hlx {
namespace {

using test::ManualClock;
using test::UpdateServer;

// One answered request, copied out of the link's buffer so that a test can compare it after the
// callback has returned. The -1 defaults mean no answer has been stored.
struct Response {
  int32_t archive = -1;
  int32_t group = -1;
  std::vector<uint8_t> bytes;
};

// Runs a connection on the test thread and collects what its callbacks report. Nothing advances
// between calls of Update(), so a test decides exactly when the connection reads the clock and the
// socket.
class Driver {
 public:
  // The status callback captures this, so a Driver has to stay at the address where it was built.
  Driver() : connection(clock.Function(), [this](int32_t a, int32_t c) { statuses.emplace_back(a, c); }) {}

  void Configure(const UpdateServer& server, const char* token = "abcde") {
    const HeapString primary(server.Primary());
    const HeapString secondary(server.Secondary());
    connection.Configure(primary, secondary, Vs5Connection::MakeHandshake(token, 1), kVs5ReplyWords);
  }

  // Updates (moving the clock by stepMs each time) until done() holds; false
  // after ten seconds of real time.
  bool PumpUntil(const std::function<bool()>& done, int64_t stepMs = 0) {
    // The limit uses real time because the manual clock may stand still (stepMs 0), and the loop
    // must still end when the server does not answer.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      connection.Update();
      // The clock moves after the update, so the first Update() sees the time the test left. With
      // a step of 50, a second of connection time passes in 20 rounds.
      clock.now += stepMs;
      // The server answers in real time. Without this pause a stepped clock would run far ahead of
      // it and waits would expire before an answer could arrive.
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
  }

  bool Connect() {
    connection.SetWanted();
    // State 3 is reached once the handshake is accepted. A refused connection would sit here for
    // the full ten seconds, which is why the refusal test waits for a status instead.
    return PumpUntil([this] { return connection.ProtocolState() == 3; });
  }

  void Request(int32_t archive, int32_t group, bool urgent, int32_t trailer = kVs5GroupTrailer) {
    // A failed ASSERT returns from this helper alone. The calling test runs on and then fails in
    // its own wait for the response.
    ASSERT_TRUE(connection.Enqueue(
        archive, group, trailer, urgent,
        [this](int32_t a, int32_t g, Vs5Buffer& buffer, ByteBuffer&, bool) {
          // Copies the whole capacity, not just the bytes received, so the reserved trailer bytes
          // take part in the comparison too.
          responses.push_back({a, g, std::vector<uint8_t>(buffer->Data(), buffer->Data() + buffer->Capacity())});
        },
        [this](int32_t a, int32_t g, ByteBuffer&, bool) { dropped.emplace_back(a, g); }, ByteBuffer(), 1));
  }

  ManualClock clock;
  std::vector<std::pair<int32_t, int32_t>> statuses;
  std::vector<Response> responses;
  std::vector<std::pair<int32_t, int32_t>> dropped;
  // Declared last, so it is built after the clock it reads and destroyed before the vectors its
  // callbacks write to.
  Vs5Connection connection;
};

// What the client must hold for a group: the file's wire bytes, then the
// two trailer bytes the server never sends, as zeros.
std::vector<uint8_t> ExpectedGroup(const test::GeneratedCache& cache, int archive, int group) {
  const Json::Value* a = cache.Archive(archive);
  for (const Json::Value& g : (*a)["groups"]) {
    if (g["id"].asInt() != group) continue;
    std::vector<uint8_t> bytes = cache.File(g["container"]["path"].asString());
    // Bytes the file may hold beyond wire_length are not part of the response, so they are cut off
    // before the trailer is added.
    bytes.resize(g["container"]["wire_length"].asUInt());
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
  }
  // An id the archive does not list gives an empty vector, which then shows up as a mismatch with
  // the response.
  return {};
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    // High half first, in lower case, to match the text in the server's event log: 0x95 gives 9
    // and then 5, so "95".
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

TEST(Vs5Connection, HandshakeBytesAreExactAndAccepted) {
  const std::vector<uint8_t> handshake = Vs5Connection::MakeHandshake("abcde", 3);
  // The token appears as its letters followed by a zero, and the last byte repeats the second
  // argument, 3 here and 1 in Driver::Configure.
  const std::vector<uint8_t> expected = {15, 15, 0, 0, 3, 0x95, 0, 0, 0, 1, 'a', 'b', 'c', 'd', 'e', 0, 3};
  EXPECT_EQ(handshake, expected);

  UpdateServer server;
  ASSERT_TRUE(server.Start(test::SmallCache().dir, {"--token", "abcde"}));
  Driver driver;
  driver.Configure(server);
  ASSERT_TRUE(driver.Connect());
  ASSERT_EQ(driver.statuses.size(), 1u);
  // Success is reported as (0, 0). On failure the first number counts the failed attempts and the
  // second carries the code, as the next tests show.
  EXPECT_EQ(driver.statuses[0], std::make_pair(0, 0));
  const auto handshakes = server.Events("handshake");
  ASSERT_EQ(handshakes.size(), 1u);
  EXPECT_EQ(handshakes[0]["bytes"].asString(), Hex(Vs5Connection::MakeHandshake("abcde", 1)));
  // The connection info and the second message follow the handshake.
  ASSERT_TRUE(server.peer.WaitForRecord([](const Json::Value& r) {
    return r["event"] == "message" && r["type"].asInt() == 3;
  }).isObject());
}

TEST(Vs5Connection, RefusalIsReportedWithItsCode) {
  struct Case {
    std::vector<std::string> options;
    int32_t code;
  };
  // The first case makes the server refuse with a given code. In the other two the server expects
  // a token or build that differs from the one in the handshake, and picks the code itself.
  const Case cases[] = {{{"--refuse", "26"}, 26}, {{"--token", "other"}, 48}, {{"--build", "916"}, 6}};
  for (const Case& c : cases) {
    UpdateServer server;
    ASSERT_TRUE(server.Start(test::SmallCache().dir, c.options));
    Driver driver;
    driver.Configure(server);
    driver.connection.SetWanted();
    ASSERT_TRUE(driver.PumpUntil([&] { return !driver.statuses.empty(); }));
    EXPECT_EQ(driver.statuses[0], std::make_pair(1, c.code));
    EXPECT_NE(driver.connection.ProtocolState(), 3);
  }
}

// A port on 127.0.0.1 that is bound but not listening: connects are refused.
class RefusingPort {
 public:
  // The address is zeroed, so it asks for port 0 and the kernel picks a free one, which
  // getsockname() reads back. Keeping the descriptor open holds the port, so no other program can
  // start listening on it during the test.
  RefusingPort() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~RefusingPort() { close(fd); }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port); }
  int fd = -1;
  int port = 0;
};

TEST(Vs5Connection, FailedAttemptsAlternateHostsAtLeastOneSecondApart) {
  RefusingPort primary;
  RefusingPort secondary;
  Driver driver;
  driver.connection.Configure(HeapString(primary.Host()), HeapString(secondary.Host()),
                              Vs5Connection::MakeHandshake("abcde", 1), kVs5ReplyWords);
  driver.connection.SetWanted();
  std::vector<std::pair<std::string, int64_t>> attempts;
  int64_t seen = 0;
  ASSERT_TRUE(driver.PumpUntil(
      [&] {
        // An attempt is recognised by its new time. Two attempts at the same clock value would
        // count as one, but the spacing checked below rules that out.
        if (driver.connection.LastAttemptMs() != seen) {
          seen = driver.connection.LastAttemptMs();
          attempts.emplace_back(driver.connection.CurrentHost().CStr(), seen);
        }
        return attempts.size() >= 3;
      },
      50));
  EXPECT_EQ(attempts[0].first, primary.Host());
  EXPECT_EQ(attempts[1].first, secondary.Host());
  EXPECT_EQ(attempts[2].first, primary.Host());
  // The gap must be strictly greater than the limit. The clock moves in steps of 50, so with a
  // limit of 1000 the next attempt could come at 1050 at the earliest.
  EXPECT_GT(attempts[1].second - attempts[0].second, kVs5RetryMs);
  EXPECT_GT(attempts[2].second - attempts[1].second, kVs5RetryMs);
  // The loop stops as soon as the third attempt is seen, whose own failure may not have been
  // reported yet, so two statuses are all that is certain.
  ASSERT_GE(driver.statuses.size(), 2u);
  // No server was reached to give a code, so the code is -1 while the count of failures goes up.
  EXPECT_EQ(driver.statuses[0], std::make_pair(1, -1));
  EXPECT_EQ(driver.statuses[1], std::make_pair(2, -1));
}

TEST(Vs5Connection, InterleavedBlocksOfTwoResponsesAreReassembled) {
  // Compression is off so that the 300000 bytes of each group really travel and fill several
  // blocks.
  const test::GeneratedCache& cache = test::CacheFor(
      "--archives 0 --set-archive 0:groups=2-2,files=1-1,file-size=300000-300000,compression=none "
      "--index-compression none --seed 5");
  UpdateServer server;
  ASSERT_TRUE(server.Start(cache.dir));
  Driver driver;
  driver.Configure(server);
  ASSERT_TRUE(driver.Connect());
  const Json::Value& groups = (*cache.Archive(0))["groups"];
  // Both requests are queued before the next Update(), so they are outstanding together and the
  // server can mix their blocks.
  driver.Request(0, groups[0]["id"].asInt(), true);
  driver.Request(0, groups[1]["id"].asInt(), true);
  ASSERT_TRUE(driver.PumpUntil([&] { return driver.responses.size() == 2; }));
  for (const Response& r : driver.responses) {
    // Either response may finish first, so each is compared by its own group id and not by its
    // position.
    EXPECT_EQ(r.bytes, ExpectedGroup(cache, 0, r.group)) << "group " << r.group;
  }
  // Both were cut into several blocks, so their blocks alternated.
  EXPECT_GT(driver.responses[0].bytes.size(), static_cast<size_t>(2 * kVs5BlockSize));
}

TEST(Vs5Connection, EmptyContainerCompletesAfterItsHeader) {
  UpdateServer server;
  ASSERT_TRUE(server.Start(test::SmallCache().dir, {"--missing", "empty"}));
  Driver driver;
  driver.Configure(server);
  ASSERT_TRUE(driver.Connect());
  driver.Request(1, 4000, false);
  ASSERT_TRUE(driver.PumpUntil([&] { return driver.responses.size() == 1; }));
  // Five zero header bytes announce no data, and the zeroed trailer follows. A link that waited
  // for further bytes would never complete this request.
  EXPECT_EQ(driver.responses[0].bytes, std::vector<uint8_t>(5 + kVs5GroupTrailer, 0));
}

TEST(Vs5Connection, UnknownKeyReconnectsAndResends) {
  UpdateServer server;
  // The fault is limited to the first connection, so the request sent again on the second one can
  // be answered normally.
  ASSERT_TRUE(server.Start(test::SmallCache().dir, {"--flip-queue-bit", "1", "--fault-connections", "1"}));
  Driver driver;
  driver.Configure(server);
  ASSERT_TRUE(driver.Connect());
  driver.Request(1, 0, true);
  ASSERT_TRUE(driver.PumpUntil([&] { return driver.responses.size() == 1; }, 50));
  EXPECT_EQ(driver.responses[0].bytes, ExpectedGroup(test::SmallCache(), 1, 0));
  // The test queued the request once. The second handshake and the second request come from the
  // link itself, which keeps an unanswered request across a reconnection.
  EXPECT_EQ(server.Events("handshake").size(), 2u);
  EXPECT_EQ(server.Events("request").size(), 2u);
  EXPECT_TRUE(driver.dropped.empty());
}

// A server that closes an established connection in the middle of a
// response: the link sees the end of the stream, connects again and asks
// again, and the response arrives whole; nothing is dropped.
TEST(Vs5Connection, DroppedConnectionReconnectsAndResends) {
  UpdateServer server;
  ASSERT_TRUE(server.Start(test::SmallCache().dir, {"--drop-after", "8", "--fault-connections", "1"}));
  Driver driver;
  driver.Configure(server);
  ASSERT_TRUE(driver.Connect());
  driver.Request(1, 0, true);
  ASSERT_TRUE(driver.PumpUntil([&] { return driver.responses.size() == 1; }, 200));
  EXPECT_EQ(driver.responses[0].bytes, ExpectedGroup(test::SmallCache(), 1, 0));
  EXPECT_EQ(server.Events("handshake").size(), 2u);
  EXPECT_EQ(server.Events("request").size(), 2u);
  EXPECT_TRUE(driver.dropped.empty());
  EXPECT_EQ(driver.connection.Attempt(), 0);  // a drop after the handshake is no failed attempt
}

TEST(Vs5Connection, IdleLinkClosesAfterThirtySeconds) {
  UpdateServer server;
  ASSERT_TRUE(server.Start(test::SmallCache().dir));
  Driver driver;
  driver.Configure(server);
  ASSERT_TRUE(driver.Connect());
  driver.Request(1, 0, true);
  // No step is given, so the clock stands still until the response is in and the idle time below
  // counts from a known moment.
  ASSERT_TRUE(driver.PumpUntil([&] { return driver.responses.size() == 1; }));
  driver.clock.now += kVs5IdleCloseMs - 1000;
  driver.connection.Update();
  EXPECT_TRUE(driver.connection.SocketConnected());
  // Together with the step above this makes the limit plus 1 ms: the link is still open at 29000
  // ms and closed at 30001 ms.
  driver.clock.now += 1001;
  driver.connection.Update();
  EXPECT_FALSE(driver.connection.SocketConnected());
  ASSERT_TRUE(server.peer.WaitForRecord([](const Json::Value& r) { return r["event"] == "close"; }).isObject());
  // Nothing is queued, so nothing reopens it.
  driver.clock.now += 5000;
  for (int i = 0; i < 5; ++i) driver.connection.Update();
  EXPECT_FALSE(driver.connection.HoldsSocket());
  EXPECT_EQ(server.Events("connect").size(), 1u);
}

TEST(Vs5Link, QueueRulesNeverDuplicateAKey) {
  struct Case {
    const char* name;
    bool firstUrgent;
    int32_t firstPriority;
    bool secondUrgent;
    int32_t secondPriority;
    // The expected lengths of the two queues after both calls, followed by the priority of the one
    // request that remains.
    size_t urgent;
    size_t normal;
    int32_t keptPriority;
  };
  // A lower value wins among urgent requests, while a newer normal request replaces an older one
  // whatever its value: 2 followed by 3 keeps 3. Urgent beats normal in either order.
  const Case cases[] = {
      {"urgent with a lower value replaces", true, 2, true, 1, 1, 0, 1},
      {"urgent with an equal value is kept", true, 2, true, 2, 1, 0, 2},
      {"urgent replaces an unsent normal", false, 2, true, 3, 1, 0, 3},
      {"normal after urgent adds nothing", true, 2, false, 0, 1, 0, 2},
      {"normal replaces an unsent normal", false, 2, false, 3, 0, 1, 3},
  };
  for (const Case& c : cases) {
    // This link has no connection, so nothing is sent and both requests meet in the queues.
    Vs5Link link;
    int dropped = 0;
    auto drop = [&dropped](int32_t, int32_t, ByteBuffer&, bool) { ++dropped; };
    ASSERT_TRUE(link.Enqueue(4, 77, 2, c.firstUrgent, nullptr, drop, ByteBuffer(), c.firstPriority));
    // Enqueue() also returns true when the second request adds nothing. False is left for a full
    // queue.
    ASSERT_TRUE(link.Enqueue(4, 77, 2, c.secondUrgent, nullptr, drop, ByteBuffer(), c.secondPriority));
    EXPECT_EQ(link.UrgentCount(), c.urgent) << c.name;
    EXPECT_EQ(link.NormalCount(), c.normal) << c.name;
    // The flag selects the queue to search, so the request must be found in the one the case
    // expects.
    const Vs5QueuedRequest* kept = link.Find(Vs5Key(4, 77), c.urgent == 1);
    ASSERT_NE(kept, nullptr) << c.name;
    EXPECT_EQ(kept->priority, c.keptPriority) << c.name;
    // A discarded link hands every queued request back.
    link.DropAll();
    // Both calls passed the drop callback, yet it runs once in total: a request that was replaced
    // or ignored is not reported as dropped.
    EXPECT_EQ(dropped, 1) << c.name;
    EXPECT_TRUE(link.Empty());
  }
}

TEST(Vs5Link, FullQueueRefuses) {
  Vs5Link link;
  // Every group id is different, so no request replaces another and the normal queue fills to
  // exactly its limit.
  for (int32_t g = 0; g < kVs5QueueLimit; ++g) ASSERT_TRUE(link.Enqueue(1, g, 2, false, nullptr, nullptr, ByteBuffer(), 2));
  EXPECT_FALSE(link.Enqueue(1, kVs5QueueLimit, 2, false, nullptr, nullptr, ByteBuffer(), 2));
  // The same key fits in the urgent queue, so the limit applies to each queue separately.
  EXPECT_TRUE(link.Enqueue(1, kVs5QueueLimit, 2, true, nullptr, nullptr, ByteBuffer(), 2));
}

}  // namespace
}  // namespace hlx
