/*
 * Plays whole logins between LoginController and a scripted peer that deciphers and records what
 * it receives. StartLogin sets the kind and credentials, RunAttempt ticks the controller until the
 * attempt ends or rests at a given stage, and the outcome is read from three places: the
 * controller's result for that kind, the client state kept by the fixture's host, and the peer's
 * records. Lobby and world logins share the stages but have separate connections and results. The
 * later tests cover attempts that are held, paused, cancelled or repeated as a reconnect.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/login/LobbyConnectStages.h"
#include "app/login/LoginController.h"
#include "app/login/LoginHost.h"
#include "app/login/ServerAddress.h"
#include "app/tick/ClientState.h"
#include "net/Connection.h"
#include "net/LoginCrypto.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"
#include "protocol/ProtocolHost.h"
#include "tests/app/LoginFixture.h"

namespace hlx {
namespace {

using test::TestPeer;
using namespace login_test;

TEST(LoginProtocol, LobbyLoginSendsTheBlocksTheServerOpensAndEndsInTheLobby) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py",
                         PeerArgs({"--a", "lobby", "--trust", "0x01020304", "--world", "world.local:43594:443:9"})));
  Fixture f(peer);
  f.controller.StartLogin(LoginController::kLobbyLogin, "player", "secret", "", false, false);
  EXPECT_EQ(f.controller.lobbyResult, -3);
  f.RunAttempt();
  EXPECT_EQ(f.controller.lobbyResult, 2);
  EXPECT_EQ(f.host.state, ClientState::kLobby);

  const Json::Value login = LoginRecord(peer);
  EXPECT_EQ(login["opcode"].asInt(), 19);
  EXPECT_EQ(login["version"].asInt(), 917);
  EXPECT_EQ(login["sub_version"].asInt(), 1);
  EXPECT_TRUE(login["server_key_ok"].asBool());
  // byte 10, key, server key, authenticator field, token flag, "secret" and
  // its zero, ticket value, nonce.
  EXPECT_EQ(login["rsa_plain_length"].asInt(), 1 + 16 + 8 + 5 + 1 + 7 + 16);
  EXPECT_EQ(login["auth_type"].asInt(), 2);
  EXPECT_TRUE(login["password_matches"].asBool());
  EXPECT_EQ(login["username"].asString(), "player");
  ASSERT_EQ(login["checksums"].size(), 41u);
  for (int i = 0; i < 41; ++i) {
    const int32_t archive = LoginController::kChecksumArchives[i];
    // The slots follow kChecksumArchives, not the archive numbers. A negative entry is sent as 0;
    // any other gives the fixture's made-up checksum, for example 5 * 1000 + 7 = 5007 for archive
    // 5.
    EXPECT_EQ(login["checksums"][i].asUInt(), archive < 0 ? 0u : static_cast<uint32_t>(archive * 1000 + 7)) << i;
  }

  const AccountInfo& account = f.controller.account;
  EXPECT_EQ(account.info1, 3);
  EXPECT_EQ(account.info4, -2);
  EXPECT_EQ(account.info23, -5);
  EXPECT_TRUE(account.info11);
  EXPECT_TRUE(account.info12);
  EXPECT_EQ(account.info19, 19);
  EXPECT_EQ(account.info20, "notice");
  EXPECT_EQ(account.info21, 21);
  EXPECT_EQ(f.worldAddress.host, "world.local");
  // The peer assigned the ports 43594 and 443, and the new address starts on the second one.
  EXPECT_EQ(f.worldAddress.CurrentPort(), 443);
  EXPECT_TRUE(f.host.trustStored);
  // The trust value is filed under the hash of the account name, so a change to AccountHash would
  // lose the values stored before.
  EXPECT_EQ(f.host.trustHash, LoginController::AccountHash("player"));
  EXPECT_EQ(f.host.trust, 0x01020304);
  EXPECT_NE(f.lobby.CipherIn(), nullptr);
}

// With auto world select disabled (the console's command) the lobby's
// assigned world does not replace the world the player chose.
TEST(LoginProtocol, ALobbyLoginKeepsTheChosenWorldWhenAutoSelectIsDisabled) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "lobby", "--world", "world.local:43594:443:9"})));
  Fixture f(peer);
  // The address is filled in before the login because the peer still assigns world.local; only the
  // flag keeps that from replacing the host and port set here.
  f.worldAddress.host = "chosen.local";
  f.worldAddress.port = 40001;
  f.controller.autoWorldSelectDisabled = true;
  f.controller.StartLogin(LoginController::kLobbyLogin, "player", "secret", "", false, false);
  f.RunAttempt();
  EXPECT_EQ(f.controller.lobbyResult, 2);
  EXPECT_EQ(f.worldAddress.host, "chosen.local");
  EXPECT_EQ(f.worldAddress.port, 40001);
}

TEST(LoginProtocol, WorldLoginReachesTheGameWithBothStreamsKeyed) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "world", "--script", "129:05;13:01", "--every", "0"})));
  Fixture f(peer);
  f.host.state = ClientState::kLoggingIn;
  f.controller.StartLogin(LoginController::kWorldLogin, "player", "secret", "012345", true, false);
  f.RunAttempt();
  EXPECT_EQ(f.controller.worldResult, 2);
  ASSERT_EQ(f.host.state, ClientState::kInGame);
  EXPECT_EQ(f.controller.account.localPlayerIndex, 7);
  EXPECT_EQ(f.host.startedPlayerIndex, 7) << "the local player record takes the server's index";
  EXPECT_EQ(f.host.startedAccessLevel, 2) << "and the access level of the success block";
  // The player has to exist before the state becomes kInGame, because from then on packets of the
  // world may be read that refer to it.
  EXPECT_EQ(f.host.stateAtPlayerStart, ClientState::kLoggingIn) << "before the world's first packet";
  EXPECT_TRUE(f.controller.account.members);
  EXPECT_EQ(f.controller.account.info4, 5);
  EXPECT_EQ(f.controller.account.worldText, "world text");

  const Json::Value login = LoginRecord(peer);
  EXPECT_EQ(login["opcode"].asInt(), 16);
  EXPECT_EQ(login["auth_type"].asInt(), 1) << "a six-digit code with trust";
  // The code is sent as a number, so its leading zero is lost: "012345" becomes 12345, and shifted
  // by one byte 3160320.
  EXPECT_EQ(login["auth_value"].asUInt(), 12345u << 8) << "the code's value, then a zero byte";
  EXPECT_EQ(peer.WaitForRecord([](const Json::Value& r) { return r["event"] == "acknowledgement"; })["opcode"].asInt(),
            26);

  // In the game the tick reads the peer's packets and sends keep-alives, both enciphered.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int updates = 0;
  // Both conditions are needed. The two scripted packets may arrive within a few updates, but the
  // keep-alives checked below are also sent by these calls, so at least 60 of them run.
  while ((f.decoders.TotalCompleted() < 2 || updates < 60) && std::chrono::steady_clock::now() < deadline) {
    f.decoders.Update(true);
    ++updates;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(f.client.lobbyStatus.values[0], 5);
  EXPECT_EQ(f.decoders.Counters(13).completed, 1u);
  EXPECT_EQ(f.host.state, ClientState::kInGame);
  const Json::Value opcodes = peer.WaitForRecord([](const Json::Value& r) { return r["event"] == "opcodes"; });
  ASSERT_TRUE(opcodes.isObject());
  // An outgoing stream out of step with the peer's would turn up here as opcodes other than 15.
  for (const Json::Value& opcode : opcodes["opcodes"]) EXPECT_EQ(opcode.asInt(), 15);
}

TEST(LoginProtocol, RepliesGiveTheirStatesRetriesAndCodes) {
  struct Case {
    std::string items;
    int32_t kind;
    int32_t stage;   // where the attempt rests
    int32_t result;  // the recorded reply
    int32_t state;   // the client state afterwards
  };
  const std::vector<Case> cases = {
      {"1", LoginController::kLobbyLogin, LoginController::kPaused, 1, ClientState::kLoginScreen},
      {"21", LoginController::kLobbyLogin, 0, 21, ClientState::kLoginScreen},
      {"23,lobby", LoginController::kLobbyLogin, 0, 2, ClientState::kLobby},
      {"42", LoginController::kWorldLogin, LoginController::kQueueWait, 42, ClientState::kLoginScreen},
      {"53", LoginController::kLobbyLogin, 0, 53, ClientState::kLoginScreen},
      {"64", LoginController::kLobbyLogin, 0, 64, ClientState::kLoginScreen},
      {"7", LoginController::kLobbyLogin, 0, 7, ClientState::kLoginScreen},
      {"garbled", LoginController::kLobbyLogin, 0, 22, ClientState::kLoginScreen},
      // A block cut short by a closing server fails at once: the cut bytes never complete.
      {"truncated", LoginController::kLobbyLogin, 0, 22, ClientState::kLoginScreen},
      {"truncated", LoginController::kWorldLogin, 0, 22, ClientState::kLoginScreen},
      {"close", LoginController::kLobbyLogin, 0, 22, ClientState::kLoginScreen},
      {"250", LoginController::kLobbyLogin, 0, 250, ClientState::kLoginScreen},  // unknown: stored as received
      {"entry", LoginController::kWorldLogin, 0, 15, ClientState::kInGame},
  };
  // Each row gets its own peer and fixture, so retries, results and connections of one reply
  // cannot leak into the next.
  for (const Case& c : cases) {
    TestPeer peer;
    ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", c.items})));
    Fixture f(peer);
    f.controller.StartLogin(c.kind, "player", "secret", "", false, false);
    f.RunAttempt(c.stage);
    if (c.stage == LoginController::kQueueWait) {
      // The queue position arrives, then the attempt waits for the next reply without a limit.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (f.controller.queuePosition == 0 && std::chrono::steady_clock::now() < deadline) {
        f.controller.UpdateStage();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      EXPECT_EQ(f.controller.queuePosition, 7);
    }
    const int32_t result = c.kind == LoginController::kLobbyLogin ? f.controller.lobbyResult : f.controller.worldResult;
    // A queued attempt may stand at kQueueWait or already at kReply, depending on how much the
    // peer has sent by now. Both count as waiting in the queue, so kReply is mapped to the stage
    // the row names.
    EXPECT_EQ(f.controller.stage == LoginController::kReply ? LoginController::kQueueWait : f.controller.stage, c.stage)
        << c.items;
    EXPECT_EQ(result, c.result) << c.items;
    EXPECT_EQ(f.host.state, c.state) << c.items;
    if (c.items == "21") {
      EXPECT_EQ(f.controller.hopWaitTicks, 150);
    }
    if (c.items == "53") {
      // The field is signed and this value has its top bit set, so it is held as -559038737. The
      // cast compares the bits.
      EXPECT_EQ(static_cast<uint32_t>(f.controller.reply53Value), 0xDEADBEEFu);
    }
    if (c.items == "64") {
      // Reply 64 ends the attempt at stage 0 like the other failures, but the socket has to stay
      // open.
      EXPECT_TRUE(f.lobby.IsConnected()) << "the connection is kept";
    }
    if (c.items == "23,lobby") {
      // The first connection is answered with 23 and the second with the lobby success, so the
      // attempt ends with 2 and the refusal shows only in the retry count.
      EXPECT_EQ(f.controller.retries, 1);
    }
    if (c.items == "truncated" || c.items == "close") {
      EXPECT_EQ(f.controller.retries, 0) << "no time-out and no retry";
    }
    if (c.items == "entry") {
      EXPECT_EQ(f.controller.worldEntryData, (std::vector<uint8_t>{1, 2}));
    }
  }
}

TEST(LoginProtocol, MissingCredentialsAndArchivesHoldTheAttempt) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "lobby"})));
  Fixture f(peer);
  // An empty password is turned down inside StartLogin: the result is 3 and the stage is 0 before
  // any tick has run.
  f.controller.StartLogin(LoginController::kLobbyLogin, "player", "", "", false, false);
  EXPECT_EQ(f.controller.lobbyResult, 3);
  EXPECT_EQ(f.controller.stage, 0);

  f.host.missing = {5, 40};
  f.controller.StartLogin(LoginController::kLobbyLogin, "player", "secret", "", false, false);
  f.RunAttempt(LoginController::kLoginBlock);
  // More ticks must neither skip the block nor add the same archives to the list again.
  for (int i = 0; i < 20; ++i) f.controller.UpdateStage();
  EXPECT_EQ(f.controller.stage, LoginController::kLoginBlock);
  EXPECT_EQ(f.controller.missingArchives, (std::vector<uint8_t>{5, 40}));
  // No new StartLogin follows: the held attempt looks at the archives again on its next ticks and
  // goes on by itself.
  f.host.missing.clear();
  f.RunAttempt();
  EXPECT_EQ(f.controller.lobbyResult, 2);
}

TEST(LoginProtocol, AReconnectSendsThePreviousKeyAndNoCredentials) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "world"})));
  Fixture f(peer);
  f.host.state = ClientState::kLoggingIn;
  f.controller.StartLogin(LoginController::kWorldLogin, "player", "secret", "", false, false);
  f.RunAttempt();
  ASSERT_EQ(f.host.state, ClientState::kInGame);
  // The key of the first session is kept for the comparison below, where it must come back as the
  // previous key of the second login.
  const Json::Value first = LoginRecord(peer);

  // The game connection is lost: the next world login proves continuity.
  f.host.state = ClientState::kConnectionLost;
  f.controller.StartLogin(LoginController::kWorldLogin, "player", "secret", "", false, true);
  f.RunAttempt();
  EXPECT_EQ(f.controller.worldResult, 2);
  EXPECT_EQ(f.host.state, ClientState::kInGame) << "35, then 36 on reply 2, then 30";
  // The record of the first login is still in the peer's list, so the filter on reconnecting is
  // what selects the second one.
  const Json::Value second = peer.WaitForRecord(
      [](const Json::Value& r) { return r["event"] == "login" && r["reconnecting"].asInt() == 1; });
  ASSERT_TRUE(second.isObject());
  // The old key shows that both logins belong to one client and takes the place of the password.
  // The reconnect still makes a new key for its own session.
  EXPECT_EQ(second["previous_key"], first["session_key"]);
  EXPECT_NE(second["session_key"], first["session_key"]);
  EXPECT_FALSE(second.isMember("password_length")) << "a reconnect carries no credentials";
  EXPECT_TRUE(second["server_key_ok"].asBool());
}

// A game connection lost while the controller cannot start the reconnect at
// once (the lobby session step or another attempt is running) is retried on
// the first tick that finds both idle, unless the client has left the lost
// world by then.
TEST(LoginProtocol, ALostGameConnectionIsRetriedOnceNothingElseRuns) {
  struct Case {
    const char* name;
    const char* items;        // the peer's replies: the first world login, then one per connection
    bool stepBusy;            // the lobby session step runs at the loss
    bool lobbyLoginRunning;   // a lobby login runs at the loss (and ends with a hop wait, 21)
    bool leftBeforeIdle;      // the client is on the login screen before anything is idle
  };
  const Case cases[] = {
      {"session step running", "world", true, false, false},
      {"lobby login running, told to wait", "world,21,world", false, true, false},
      {"left the lost world first", "world", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPeer peer;
    ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", c.items})));
    Fixture f(peer);
    f.host.state = ClientState::kLoggingIn;
    f.controller.StartLogin(LoginController::kWorldLogin, "player", "secret", "", false, false);
    f.RunAttempt();
    ASSERT_EQ(f.host.state, ClientState::kInGame);

    f.host.lobbyStepIdle = !c.stepBusy;
    if (c.lobbyLoginRunning) {
      f.controller.StartLogin(LoginController::kLobbyLogin, "player", "secret", "", false, false);
      ASSERT_NE(f.controller.stage, 0);
    }
    // The loss as the client's state tells it: the controller hears 30 -> 35
    // before the state is stored.
    f.game.Reset();
    // The order matters: the controller is told first, while the host still holds kInGame. Storing
    // the state first would test a sequence the client does not produce.
    f.controller.OnClientStateChange(ClientState::kInGame, ClientState::kConnectionLost);
    f.host.SetClientState(ClientState::kConnectionLost);
    EXPECT_FALSE(f.controller.reconnecting) << "the running attempt is not the reconnect";

    if (c.lobbyLoginRunning) {
      f.RunAttempt();
      EXPECT_EQ(f.controller.lobbyResult, 21);
      EXPECT_EQ(f.host.state, ClientState::kConnectionLost) << "the wait leaves the client where it was";
    }
    // In the lobby login row nothing holds the reconnect back any more, so it may already start in
    // this loop. Only the rows with a busy session step must still be at stage 0.
    for (int i = 0; i < 5; ++i) f.controller.UpdateStage();
    if (c.stepBusy) { EXPECT_EQ(f.controller.stage, 0) << "nothing starts while the session step runs"; }
    if (c.leftBeforeIdle) {
      // The loss is still waiting to be retried at this point. Leaving kConnectionLost has to end
      // that, or the next idle tick would pull the client from the login screen into a world.
      f.controller.OnClientStateChange(ClientState::kConnectionLost, ClientState::kLoginScreen);
      f.host.SetClientState(ClientState::kLoginScreen);
    }
    f.host.lobbyStepIdle = true;

    // A single tick with everything idle has to be enough to start the reconnect, so it is checked
    // before RunAttempt ticks any further.
    f.controller.UpdateStage();
    if (c.leftBeforeIdle) {
      EXPECT_EQ(f.controller.stage, 0) << "no reconnect from the login screen";
      EXPECT_EQ(f.host.state, ClientState::kLoginScreen);
      continue;
    }
    EXPECT_TRUE(f.controller.reconnecting);
    f.RunAttempt();
    EXPECT_EQ(f.controller.worldResult, 2);
    EXPECT_EQ(f.host.state, ClientState::kInGame) << "back in the world";
    const Json::Value again = peer.WaitForRecord(
        [](const Json::Value& r) { return r["event"] == "login" && r["reconnecting"].asInt() == 1; });
    ASSERT_TRUE(again.isObject());
    EXPECT_FALSE(again.isMember("password_length")) << "a reconnect carries no credentials";
  }
}

TEST(LoginProtocol, APausedAttemptContinuesWithAnAcknowledgementAndCancelEndsIt) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "1"})));
  Fixture f(peer);
  f.controller.StartLogin(LoginController::kLobbyLogin, "player", "secret", "", false, false);
  f.RunAttempt(LoginController::kPaused);
  ASSERT_EQ(f.controller.stage, LoginController::kPaused);
  for (int i = 0; i < 5; ++i) f.controller.UpdateStage();
  EXPECT_EQ(f.controller.stage, LoginController::kPaused) << "nothing moves until the interface continues";
  // The login block is not sent again: the same connection goes on with the acknowledgement and
  // waits for another reply.
  f.controller.Continue();
  f.controller.UpdateStage();
  EXPECT_EQ(f.controller.stage, LoginController::kReply);
  // The acknowledgement (26) reaches the server after the login block.
  const Json::Value ack = peer.WaitForRecord([](const Json::Value& r) {
    return r["event"] == "recv" && r["bytes"].asString() == "1a";
  });
  EXPECT_TRUE(ack.isObject());
  f.controller.Cancel();
  EXPECT_EQ(f.controller.stage, 0);
  // Cancel does not record a failure: -2 is the value of a kind of login that has not been tried.
  EXPECT_EQ(f.controller.lobbyResult, -2);
  EXPECT_FALSE(f.lobby.IsConnected());
}

TEST(LoginProtocol, AccountHashTakesBytesAsSigned) {
  EXPECT_EQ(LoginController::AccountHash("a"), 97);
  // Each step multiplies by 31 and adds the next byte: 97 * 31 + 98 = 3105.
  EXPECT_EQ(LoginController::AccountHash("ab"), 3105);
  // 0xE9 is 233 as an unsigned byte and 233 - 256 = -23 as a signed one. The result must not
  // depend on whether the platform's char is signed.
  EXPECT_EQ(LoginController::AccountHash(std::string("\xE9")), -23);
  EXPECT_EQ(LoginController::AccountHash(""), 0);
}

}  // namespace
}  // namespace hlx
