// How failed sign-ins end: the recorded reason survives the return to the
// login screen, a garbled success block stores nothing, a block the login
// key cannot carry is never sent, and a world switch logs in to its target.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/login/ClientVariableChunk.h"
#include "app/login/LoginController.h"
#include "app/tick/ClientState.h"
#include "core/buffer/ByteBuffer.h"
#include "protocol/WorldList.h"
#include "script/vm/Variables.h"
#include "tests/app/LoginFixture.h"
#include "tests/protocol/GameStateTestSupport.h"

namespace hlx {
namespace {

using test::TestPeer;
using namespace login_test;

TEST(LoginFailureReport, ATimedOutAttemptKeepsItsReasonOnTheLoginScreen) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "stall", "--b", "stall"})));
  Fixture f(peer);
  f.controller.StartLogin(LoginController::kLobbyLogin, "player", "secret", "", false, false);
  f.RunAttempt(LoginController::kReply);
  ASSERT_EQ(f.controller.stage, LoginController::kReply);
  // The last retry has run out of time.
  f.controller.retries = 3;
  f.controller.stageTicks = 40 * LoginController::kTicksPerSecond;
  f.controller.UpdateStage();
  EXPECT_EQ(f.controller.stage, 0);
  EXPECT_EQ(f.controller.lobbyResult, -5) << "a time-out is not \"no attempt\"";
  EXPECT_EQ(f.host.state, ClientState::kLoginScreen);
  // Nothing later overwrites it.
  for (int i = 0; i < 5; ++i) f.controller.UpdateStage();
  EXPECT_EQ(f.controller.lobbyResult, -5);
}

TEST(LoginFailureReport, ALostConnectionKeepsItsReason) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "stall"})));
  Fixture f(peer);
  f.host.state = ClientState::kLoggingIn;
  f.controller.StartLogin(LoginController::kWorldLogin, "player", "secret", "", false, false);
  f.RunAttempt(LoginController::kReply);
  ASSERT_EQ(f.controller.stage, LoginController::kReply);
  f.game.Reset();  // the connection is gone under the attempt
  f.controller.UpdateStage();
  EXPECT_EQ(f.controller.stage, 0);
  EXPECT_EQ(f.controller.worldResult, 22);
  EXPECT_EQ(f.host.state, ClientState::kLoginScreen);
}

TEST(LoginFailureReport, AGarbledSuccessBlockStoresNoTrustValue) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "garbled", "--trust", "0x01020304"})));
  Fixture f(peer);
  f.controller.StartLogin(LoginController::kLobbyLogin, "player", "secret", "", false, false);
  f.RunAttempt();
  EXPECT_EQ(f.controller.lobbyResult, 22);
  EXPECT_FALSE(f.host.trustStored) << "the value came in a block that did not read whole";

  // The same value in a whole block is stored.
  TestPeer good;
  ASSERT_TRUE(good.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "lobby", "--trust", "0x01020304"})));
  Fixture g(good);
  g.controller.StartLogin(LoginController::kLobbyLogin, "player", "secret", "", false, false);
  g.RunAttempt();
  EXPECT_EQ(g.controller.lobbyResult, 2);
  EXPECT_TRUE(g.host.trustStored);
  EXPECT_EQ(g.host.trust, 0x01020304);
}

TEST(LoginFailureReport, ASecureBlockAboveTheKeysModulusIsNeverSent) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "lobby"})));
  Fixture f(peer);
  // A 64-bit modulus: the secure block's number is far above it.
  ASSERT_TRUE(f.key.Set("10001", "C5E328CC477BF39D"));
  f.controller.StartLogin(LoginController::kLobbyLogin, "player", "secret", "", false, false);
  f.RunAttempt();
  EXPECT_EQ(f.controller.stage, 0);
  EXPECT_EQ(f.controller.lobbyResult, 22);
  EXPECT_FALSE(f.lobby.IsConnected());
  // The peer saw the handshake and no login block.
  peer.WaitForRecord([](const Json::Value& r) { return r["event"] == "handshake"; });
  for (const Json::Value& record : peer.Records()) EXPECT_NE(record["event"].asString(), "login");
}

TEST(LoginFailureReport, AWorldSwitchLogsInToItsTarget) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "stall", "--b", "world"})));
  Fixture f(peer);
  f.worldAddress = {"192.0.2.1", 1, 2, false};  // the world the client was on
  WorldList list;
  String host;
  host.AssignCString("127.0.0.1");
  list.SwitchWorld(9, host, 1, static_cast<uint16_t>(peer.Port("port_b")), true);
  ASSERT_TRUE(CopySwitchTarget(list, f.worldAddress));
  EXPECT_EQ(f.worldAddress.host, "127.0.0.1");
  EXPECT_EQ(f.worldAddress.CurrentPort(), peer.Port("port_b")) << "the new record connects to its second port";

  // The client state 37 observer starts the world login to that address.
  f.worldAddress = {"192.0.2.1", 1, 2, false};
  f.host.switchList = &list;
  f.host.state = ClientState::kChangingWorld;
  f.controller.username = "player";
  f.controller.password = "secret";
  f.controller.OnClientStateChange(ClientState::kInGame, ClientState::kChangingWorld);
  EXPECT_EQ(f.worldAddress.host, "127.0.0.1");
  f.RunAttempt();
  EXPECT_EQ(f.controller.worldResult, 2);
  EXPECT_EQ(f.host.state, ClientState::kInGame);
}

TEST(LoginClientVariables, ReplyTwoEmptiesTheStoreAndEachChunkIsDecodedIntoIt) {
  // Chunk 1 (not last): variable 3 = 7 and text variable 112 = "hi"; chunk
  // 2 (last): variable 3 = 9, then an id without a definition and a byte.
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py",
                         PeerArgs({"--a", "world", "--chunks", "000003000000070070686900;0100030000000901f4ff"})));
  Fixture f(peer);
  test::TestDefinitions definitions;
  VariableDomain store;
  const ScriptVariable& three = *definitions.FindVariable(2, 3);
  const ScriptVariable& text = *definitions.FindVariable(2, 112);
  const ScriptVariable& stale = *definitions.FindVariable(2, 50);
  TypedValue old;
  old.SetInt(5);
  store.SetValue(stale, old);
  int clears = 0;
  f.host.clearVariables = [&] {
    ++clears;
    store.Clear();
  };
  f.host.storeVariables = [&](ByteBuffer& entries) { return StoreVariableEntries(entries, &definitions, 2, store); };
  f.host.state = ClientState::kLoggingIn;
  f.controller.StartLogin(LoginController::kWorldLogin, "player", "secret", "", false, false);
  f.RunAttempt();
  EXPECT_EQ(f.controller.worldResult, 2);
  EXPECT_EQ(f.host.state, ClientState::kInGame);
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(store.Size(), 2u) << "the earlier value went with reply 2";
  EXPECT_EQ(TypedValueAsInt(store.GetValue(three)), 9) << "a later chunk replaces the value";
  ASSERT_NE(store.GetValue(text).GetString(), nullptr);
  EXPECT_EQ(store.GetValue(text).GetString()->View(), "hi");
  EXPECT_EQ(f.controller.droppedChunks, 1) << "the unknown id ends its chunk, not the login";
}

TEST(LoginClientVariables, EntriesStopAtTheFirstOneThatCannotBeRead) {
  test::TestDefinitions definitions;
  struct Case {
    std::vector<uint8_t> bytes;  // after the marker
    bool whole;
    size_t stored;
  };
  const std::vector<Case> cases = {
      {{}, true, 0},
      {{0, 1, 0, 0, 0, 2, 0, 2, 0, 0, 0, 3}, true, 2},
      {{0, 1, 0, 0, 0, 2, 0, 2, 0, 0}, false, 1},  // the second value runs past the chunk
      {{0x01, 0xF4, 0, 0, 0, 2}, false, 0},        // no definition for 500
      {{0, 0x70, 'a', 'b'}, false, 0},             // a text without its end
  };
  for (const Case& c : cases) {
    VariableDomain store;
    ByteBuffer chunk;
    chunk.Resize(c.bytes.size() + 1);
    if (!c.bytes.empty()) std::memcpy(chunk.Data() + 1, c.bytes.data(), c.bytes.size());
    chunk.SetPosition(1);
    EXPECT_EQ(StoreVariableEntries(chunk, &definitions, 2, store), c.whole) << c.bytes.size();
    EXPECT_EQ(store.Size(), c.stored) << c.bytes.size();
  }
}

}  // namespace
}  // namespace hlx
