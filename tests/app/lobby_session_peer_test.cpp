// The login screen's scripts open the lobby session of the client: the
// client state drives the session's stage, the lobby connection's login
// gives it its key, the enciphered requests and the byte request reach the
// local lobby (tools/lobbypeer) enciphered with that key, and the lobby's
// status packets come back to the scripts as the requests' replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/login/LobbyConnectStages.h"
#include "core/buffer/ByteBuffer.h"
#include "net/Connection.h"
#include "net/IsaacRandom.h"
#include "net/LoginCrypto.h"
#include "ops/GameStateOperations.h"
#include "ops/LobbySession.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ClientScriptRun.h"
#include "tests/app/ManualClock.h"
#include "tests/net/TestPeer.h"

namespace hlx {
namespace {

class LobbyApp final : public ClientApplication {
 public:
  explicit LobbyApp(SteadyClock& clock) : ClientApplication(clock) {}
  bool StagedBoot() override { return true; }
};

bool LoadTestLoginKey(RsaKey& key) {
  std::ifstream file(std::string(HLX_SOURCE_DIR) + "/tools/keys/test_login.pub");
  std::string line, modulus, exponent;
  while (std::getline(file, line)) {
    if (line.rfind("modulus=", 0) == 0) modulus = line.substr(8);
    if (line.rfind("exponent=", 0) == 0) exponent = line.substr(9);
  }
  return key.Set(exponent, modulus);
}

test::ClientScriptRun RunLobbyScript(ClientApplication& app, const std::string& ops) {
  return test::RunClientScript(app, "script 1 \"lobby\"\n" + ops + "  op @ReturnFromScript\nend\n");
}

TEST(LobbySessionPeer, TheSessionsRequestsReachTheLobbyAndItsRepliesReachTheScripts) {
  test::TestPeer peer;
  // After the login the lobby answers the text query (status 3) and the
  // message request (status 4).
  ASSERT_TRUE(peer.Start("lobbypeer/lobbypeer.py",
                         {"--a", "2", "--login-key", std::string(HLX_SOURCE_DIR) + "/tools/keys/test_login.key",
                          "--script", "163:05;193:04"}));
  ManualClock clock;
  LobbyApp app(clock);
  Inside(app).bootDriver->SetBootComplete(true);
  app.InitClient();
  ASSERT_TRUE(Inside(app).clientMembers);
  ASSERT_TRUE(LoadTestLoginKey(Inside(app).signInSession.loginKey));
  Inside(app).signInSession.lobbyAddress = {"127.0.0.1", static_cast<uint16_t>(peer.Port("port_a")),
                                            static_cast<uint16_t>(peer.Port("port_b")), false};
  LobbySession& session = Inside(app).signInSession.lobbyConnect->Session();
  ASSERT_EQ(Inside(app).clientMembers->lobbySession, &session);
  Inside(app).clientState.Set(ClientState::kLoginScreen);
  EXPECT_EQ(session.stage, 0);

  // The script opens the session: state 23, the session opening.
  test::ClientScriptRun run =
      RunLobbyScript(app, "  op @OpenLobbySession\n  op @GetLobbyConnectReply\n  op @GetLobbyTextQueryReply\n");
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  EXPECT_EQ(Inside(app).clientState.Get(), ClientState::kLoginScreenWithLobby);
  EXPECT_EQ(run.ints, (std::vector<int32_t>{-3, -2}));
  EXPECT_EQ(session.stage, LobbySession::kStageOpening);

  // The lobby connection logs in; its session key is the requests' key.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Inside(app).signInSession.lobbyConnect->Stage() != LobbyConnectStages::kLoggedIn &&
         Inside(app).signInSession.lobbyConnect->Stage() != 0 && std::chrono::steady_clock::now() < deadline) {
    Inside(app).signInSession.lobbyConnect->Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(Inside(app).signInSession.lobbyConnect->Stage(), LobbyConnectStages::kLoggedIn);
  EXPECT_EQ(session.stage, LobbySession::kStageReady);
  EXPECT_EQ(session.connectReply, 2);
  EXPECT_TRUE(session.xteaKey[0] != 0 || session.xteaKey[1] != 0 || session.xteaKey[2] != 0 || session.xteaKey[3] != 0)
      << "the login packet's session key";

  // The enciphered text query and the byte request go out on the lobby connection.
  run = RunLobbyScript(app, "  string \"abc\"\n  op @SendLobbyTextQuery\n  int 5\n  op @SendLobbyByteRequest\n"
                 "  op @GetLobbyTextQueryReply\n");
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  EXPECT_EQ(run.ints, std::vector<int32_t>{-3});
  ASSERT_TRUE(Inside(app).signInSession.lobbyConnection->Flush());

  // What the lobby received: the peer deciphers every byte with the session's
  // stream as if it were an opcode, so the bytes as sent come back by adding
  // the stream's values; the client enciphered only its two opcodes, with
  // the first two values of its own stream.
  std::vector<uint8_t> expected = {43, 11, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0};
  {
    ByteBuffer cipher;
    cipher.Resize(expected.size());
    std::copy(expected.begin(), expected.end(), cipher.Data());
    XteaEncipher(cipher, session.xteaKey, 2, expected.size());
    expected.assign(cipher.Data(), cipher.Data() + expected.size());
  }
  expected.push_back(65);
  expected.push_back(5);
  std::vector<uint8_t> sent;
  peer.WaitForRecord([&](const Json::Value&) {
    IsaacRandom stream;
    stream.Seed(session.xteaKey);
    sent.clear();
    for (const Json::Value& r : peer.Records()) {
      if (r["event"] != "opcodes") continue;
      for (const Json::Value& o : r["opcodes"]) sent.push_back(static_cast<uint8_t>(o.asInt() + stream.Next()));
    }
    return sent.size() >= expected.size();
  });
  ASSERT_GE(sent.size(), expected.size());
  std::vector<uint8_t> plain(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(expected.size()));
  IsaacRandom clientStream;
  clientStream.Seed(session.xteaKey);
  for (size_t opcodeAt : {size_t{0}, size_t{13}}) {
    plain[opcodeAt] = static_cast<uint8_t>(plain[opcodeAt] - clientStream.Next());
  }
  EXPECT_EQ(plain, expected);

  // The lobby's status packets are the replies the scripts read.
  const auto replied = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (session.Reply(LobbySession::kMessageReply) == LobbySession::kNoRequest &&
         std::chrono::steady_clock::now() < replied) {
    Inside(app).gameProtocol.packetDecoders->Update(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  run = RunLobbyScript(app, "  op @GetLobbyTextQueryReply\n  op @GetLobbyMessageReply\n");
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  EXPECT_EQ(run.ints, (std::vector<int32_t>{5, 4}));
  EXPECT_EQ(&session.Replies(), &Inside(app).gameProtocol.protocolClient->lobbyStatus);

  // Back on the login screen the session ends.
  Inside(app).clientState.Set(ClientState::kLoginScreen);
  EXPECT_EQ(session.stage, 0);
  Inside(app).signInSession.lobbyConnection->Reset();
  app.ReleaseClientMembers();
}

// The scripts read the lobby connection's own session record: what its
// stages change is what the next script reads, with no tick in between.
TEST(LobbySessionRecord, TheScriptsSeeTheConnectionsChangeAtOnce) {
  ManualClock clock;
  LobbyApp app(clock);
  Inside(app).bootDriver->SetBootComplete(true);
  app.InitClient();
  ASSERT_TRUE(Inside(app).clientMembers);
  EXPECT_EQ(BoundGameStateHosts().lobbySession, &Inside(app).signInSession.lobbyConnect->Session());
  Inside(app).clientState.Set(ClientState::kLoginScreen);
  Inside(app).clientState.Set(ClientState::kLoginScreenWithLobby);
  test::ClientScriptRun run = RunLobbyScript(app, "  op @GetLobbyConnectReply\n");
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  EXPECT_EQ(run.ints, std::vector<int32_t>{-3});

  // The connection gives up once its retries are spent (no address to reach).
  for (int32_t i = 0; i <= LobbyConnectStages::kMaxRetries; ++i) Inside(app).signInSession.lobbyConnect->Retry();
  ASSERT_EQ(Inside(app).signInSession.lobbyConnect->Stage(), LobbyConnectStages::kIdle);
  run = RunLobbyScript(app, "  op @GetLobbyConnectReply\n");
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  EXPECT_EQ(run.ints, std::vector<int32_t>{-5});

  // Released, the scripts no longer reach the session.
  app.ReleaseClientMembers();
  EXPECT_EQ(BoundGameStateHosts().lobbySession, nullptr);
}

}  // namespace
}  // namespace hlx
