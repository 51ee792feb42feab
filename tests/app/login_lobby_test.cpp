/*
 * Runs LobbyConnectStages over real local sockets against a scripted peer process and checks both
 * ends. OnStateChange opens the session, then calls to Update carry it from kConnect through
 * kConnecting and kAwaitingReply to kLoggedIn, or back to kIdle when the lobby refuses or the
 * retries run out. The peer's records show what arrived on the wire, so the keys and ciphers are
 * compared with an independent reading of the same bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/login/LobbyConnectStages.h"
#include "app/login/ServerAddress.h"
#include "net/Connection.h"
#include "net/IsaacRandom.h"
#include "net/LoginCrypto.h"
#include "net/OutgoingPacketPool.h"
#include "net/Socket.h"
#include "protocol/ProtocolClient.h"
#include "tests/app/LoginTestSupport.h"
#include "tests/net/TestPeer.h"

namespace hlx {
namespace {

using test::LocalPort;
using test::PortsInConnectOrder;
using test::TestPeer;

// Picks the two prefixed lines in whatever order they stand and ignores the rest; 8 and 9 are the
// lengths of the prefixes. A file that cannot be opened is not reported separately: both strings
// stay empty and the result is that of Set, which takes the exponent first.
bool LoadTestLoginKey(RsaKey& key) {
  std::ifstream file(std::string(HLX_SOURCE_DIR) + "/tools/keys/test_login.pub");
  std::string line;
  std::string modulus;
  std::string exponent;
  while (std::getline(file, line)) {
    if (line.rfind("modulus=", 0) == 0) modulus = line.substr(8);
    if (line.rfind("exponent=", 0) == 0) exponent = line.substr(9);
  }
  return key.Set(exponent, modulus);
}

// The stages work on the fixture's own members and not on copies: a key loaded or details filled
// in after construction take effect, and a test sees the flipped address and the reset replies
// here. That is why stages is declared last, so that it is built after the members it uses and
// destroyed before them.
struct LobbyFixture {
  explicit LobbyFixture(const TestPeer& peer) {
    address.host = "127.0.0.1";
    address.port = static_cast<uint16_t>(peer.Port("port_a"));
    address.alternatePort = static_cast<uint16_t>(peer.Port("port_b"));
    details.sessionText = "session-text";
    details.language = 3;
  }

  // Runs ticks until the stage leaves the given one (bounded by a deadline).
  void TickWhile(int32_t stage) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (stages.Stage() == stage && std::chrono::steady_clock::now() < deadline) {
      stages.Update();
      // The pause gives the peer process time to answer. Without it the loop could use up the 2000
      // ticks an attempt may wait within moments and cause a retry. If the deadline passes, the
      // method just returns and the caller's stage check fails.
      if (stages.Stage() == stage) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  Connection connection;
  ServerAddress address;
  RsaKey key;
  LobbyLoginDetails details;
  LobbyStatus replies;
  LobbyConnectStages stages{connection, address, key, details, replies};
};

TEST(LobbyConnectStages, ReplyTwoKeysBothStreamsFromTheSessionWords) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("lobbypeer/lobbypeer.py",
                         {"--a", "2", "--login-key", std::string(HLX_SOURCE_DIR) + "/tools/keys/test_login.key",
                          "--cipher-echo", "0710637f00"}));
  LobbyFixture f(peer);
  ASSERT_TRUE(LoadTestLoginKey(f.key));
  // A leftover value is planted first, so that the check below can tell a reset from a field that
  // was never touched.
  f.replies.values[LobbySession::kTextQueryReply] = 7;
  f.stages.OnStateChange(10, 23);
  EXPECT_EQ(f.stages.Stage(), LobbyConnectStages::kConnect);
  EXPECT_EQ(f.stages.Session().connectReply, -3);
  EXPECT_EQ(f.replies.values[LobbySession::kTextQueryReply], LobbySession::kNoRequest)
      << "an opened session's requests start unanswered";
  f.stages.Update();
  EXPECT_EQ(f.stages.Stage(), LobbyConnectStages::kConnecting);
  f.stages.Update();
  EXPECT_EQ(f.stages.Stage(), LobbyConnectStages::kAwaitingReply);
  f.TickWhile(LobbyConnectStages::kAwaitingReply);
  ASSERT_EQ(f.stages.Stage(), LobbyConnectStages::kLoggedIn);
  EXPECT_EQ(f.stages.Session().connectReply, 2);
  ASSERT_NE(f.connection.CipherOut(), nullptr);
  ASSERT_NE(f.connection.CipherIn(), nullptr);

  // The peer opened the RSA block with its private key: the same four words.
  const Json::Value session = peer.WaitForRecord([](const Json::Value& r) { return r["event"] == "session"; });
  ASSERT_FALSE(session.isNull());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(session["words"][i].asUInt(), f.stages.Session().xteaKey[i]) << i;
  const Json::Value login = peer.WaitForRecord([](const Json::Value& r) { return r["event"] == "login"; });
  EXPECT_EQ(login["opcode"].asInt(), 28);
  EXPECT_EQ(login["version"].asInt(), 917);
  EXPECT_EQ(login["sub_version"].asInt(), 1);
  // The details deciphered with the session words start with the session text.
  EXPECT_EQ(session["details"].asString().substr(0, 26), "73657373696f6e2d7465787400");

  // The peer enciphered its opcodes with the words + 50: our incoming stream reads them back.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (f.connection.Available() < 5 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ByteBuffer& echo = f.connection.Read(5);
  const uint8_t expectedIn[5] = {0x07, 0x10, 0x63, 0x7f, 0x00};
  for (int i = 0; i < 5; ++i) {
    // Each byte takes one value from the stream, so the bytes must be read in order. The cast
    // keeps the difference modulo 256: 0x07 enciphered with 0xFE arrives as 0x05, and 0x05 - 0xFE
    // = -249 becomes 0x07 again.
    EXPECT_EQ(static_cast<uint8_t>(echo.Data()[i] - f.connection.CipherIn()->Next()), expectedIn[i]) << i;
  }

  // Our outgoing stream, seeded with the words themselves, is what the peer deciphers.
  const int32_t sent[] = {15, 59, 100, 0, 127};
  for (int32_t opcode : sent) {
    f.connection.QueuePacket(OutgoingPacketPool::Acquire({opcode, 0}, f.connection.CipherOut()));
  }
  ASSERT_TRUE(f.connection.Flush());
  std::vector<int> decoded;
  peer.WaitForRecord([&](const Json::Value&) {
    // The opcodes may be spread over several records, so the list is rebuilt from all of them on
    // each call. Without the clear, those seen in an earlier call would be counted twice.
    decoded.clear();
    for (const Json::Value& r : peer.Records()) {
      if (r["event"] == "opcodes") {
        for (const Json::Value& o : r["opcodes"]) decoded.push_back(o.asInt());
      }
    }
    return decoded.size() >= 5;
  });
  EXPECT_EQ(decoded, std::vector<int>(std::begin(sent), std::end(sent)));
}

TEST(LobbyConnectStages, RefusalLeavesNoCipherAndKeepsTheReply) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("lobbypeer/lobbypeer.py", {"--a", "5"}));
  LobbyFixture f(peer);
  ASSERT_TRUE(LoadTestLoginKey(f.key));
  f.stages.OnStateChange(10, 23);
  f.stages.Update();
  f.stages.Update();
  f.TickWhile(LobbyConnectStages::kAwaitingReply);
  EXPECT_EQ(f.stages.Stage(), LobbyConnectStages::kIdle);
  EXPECT_EQ(f.stages.Session().connectReply, 5);
  EXPECT_EQ(f.connection.CipherOut(), nullptr);
  EXPECT_EQ(f.connection.CipherIn(), nullptr);
  EXPECT_FALSE(f.connection.IsConnected());
}

TEST(LobbyConnectStages, SilentLobbyIsRetriedOnAlternatePortsThenGivesUp) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("lobbypeer/lobbypeer.py", {"--a", "stall", "--b", "stall"}));
  LobbyFixture f(peer);
  ASSERT_TRUE(LoadTestLoginKey(f.key));
  f.stages.OnStateChange(10, 23);
  std::vector<int> retryTicks;
  std::vector<int> localPorts;
  int tick = 0;
  while (f.stages.Stage() != LobbyConnectStages::kIdle && tick < 10000) {
    const int32_t retriesBefore = f.stages.retries;
    f.stages.Update();
    ++tick;
    if (f.stages.retries != retriesBefore) retryTicks.push_back(tick);
    const int local = LocalPort(f.connection);
    if (local != 0 && (localPorts.empty() || localPorts.back() != local)) localPorts.push_back(local);
  }
  EXPECT_EQ(PortsInConnectOrder(peer, localPorts), (std::vector<std::string>{"a", "b", "a", "b"}));
  EXPECT_EQ(f.stages.Session().connectReply, -5);
  EXPECT_EQ(f.stages.retries, 3);
  // Each attempt ends on its 2001st tick.
  ASSERT_EQ(retryTicks.size(), 3u);
  EXPECT_EQ(retryTicks[0], 2001);
  EXPECT_EQ(retryTicks[1], 4002);
  EXPECT_EQ(retryTicks[2], 6003);
  // 4 * 2001 = 8004. The last expiry has no retry left, so retries stays at 3 and the session goes
  // idle.
  EXPECT_EQ(tick, 8004);

}

TEST(LobbyConnectStages, RefusedPortsExhaustTheRetriesAtOnce) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("lobbypeer/lobbypeer.py", {"--a", "refuse", "--b", "refuse"}));
  LobbyFixture f(peer);
  ASSERT_TRUE(LoadTestLoginKey(f.key));
  f.stages.OnStateChange(10, 23);
  // Eight ticks must be enough for the first attempt and its three retries. A silent port would
  // hold a single attempt for 2001 ticks, so a refused connect may not wait for the time-out.
  for (int tick = 0; tick < 8 && f.stages.Stage() != LobbyConnectStages::kIdle; ++tick) f.stages.Update();
  EXPECT_EQ(f.stages.Stage(), LobbyConnectStages::kIdle);
  EXPECT_EQ(f.stages.Session().connectReply, -5);
  EXPECT_TRUE(f.address.useAlternate);  // flipped three times
  f.stages.OnStateChange(23, 10);
  EXPECT_EQ(f.stages.Stage(), LobbyConnectStages::kIdle);
}

}  // namespace
}  // namespace hlx
