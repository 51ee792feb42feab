// The running client's sign-in: the sign-in script operations reach the
// login controller, and the login screen's own part signs in with the
// launcher's token, logs in to the world the lobby assigns, and tries a
// failed attempt again after its back-off, against the web host and the
// login peer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/login/AccountAppeal.h"
#include "app/login/ClientSignIn.h"
#include "app/login/OAuthTokens.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"
#include "tests/app/LoginFixture.h"
#include "tests/app/SignInSupport.h"

namespace hlx {
namespace {

using namespace login_test;

struct SignInUnderTest {
  explicit SignInUnderTest(Fixture& f) {
    ClientSignIn::Options options;
    options.prepareLogin = [this] { ++prepared; };
    options.print = [this](const std::string& line) { lines.push_back(line); };
    signIn = std::make_unique<ClientSignIn>(f.controller, f.host, std::move(options));
    context.signIn = signIn.get();
    RegisterSignInOperations(table);
  }
  ScriptStatus Run(ScriptOp op) { return table.Get(static_cast<uint16_t>(op))(context, state); }

  int prepared = 0;
  std::vector<std::string> lines;
  std::unique_ptr<ClientSignIn> signIn;
  ScriptContext context;
  ScriptOpcodeTable table;
  ScriptState state;
};

TEST(ClientSignIn, TheSignInOperationsReachTheLogin) {
  TestPeer web;
  ASSERT_TRUE(web.Start("webhost/webhost.py", {}));
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "stall"})));
  PrepareTokens(web, "launcher-access");
  Fixture f(peer);
  SignInUnderTest s(f);

  // The social sign-in's state, pushed.
  f.controller.social.state = 22;
  EXPECT_EQ(s.Run(ScriptOp::GetLoginPointedValue), ScriptStatus::Continue);
  ASSERT_EQ(s.state.intStackSize, 1);
  EXPECT_EQ(s.state.PopInt(), 22);

  // A direct login with too few arguments starts nothing (the runner ends the script).
  s.state.PushInt(1);
  EXPECT_EQ(s.Run(ScriptOp::StartDirectLogin), ScriptStatus::Continue);
  EXPECT_TRUE(s.state.stackFault);
  EXPECT_EQ(f.controller.stage, 0);
  EXPECT_EQ(s.prepared, 0);
  s.state.stackFault = false;
  s.state.intStackSize = 0;

  // Account name, kind, flag (pushed last): without a password held for
  // that name the attempt records 3 and starts nothing.
  String name;
  name.AssignCString("player");
  auto pushDirect = [&](int32_t kind, int32_t flag) {
    s.state.PushString(static_cast<const StringBase&>(name));
    s.state.PushInt(kind);
    s.state.PushInt(flag);
  };
  pushDirect(LoginController::kWorldLogin, 1);
  EXPECT_EQ(s.Run(ScriptOp::StartDirectLogin), ScriptStatus::Continue);
  EXPECT_EQ(f.controller.stage, 0);
  EXPECT_EQ(f.controller.worldResult, 3);
  // With the session's credentials for that name: a world login with the flag as trust.
  s.signIn->SetDirectLoginCredentials("player", "secret");
  pushDirect(LoginController::kWorldLogin, 1);
  EXPECT_EQ(s.Run(ScriptOp::StartDirectLogin), ScriptStatus::Continue);
  EXPECT_EQ(f.controller.stage, LoginController::kConnect);
  EXPECT_EQ(f.controller.kind, LoginController::kWorldLogin);
  EXPECT_EQ(f.controller.username, "player");
  EXPECT_FALSE(f.controller.useToken);
  EXPECT_TRUE(f.controller.trustComputer);
  EXPECT_EQ(s.prepared, 2) << "the login details are refreshed before each attempt";
  EXPECT_EQ(s.state.intStackSize, 0);
  EXPECT_EQ(s.state.stringStackSize, 0);
  // While a login runs the operation only pops its operands.
  pushDirect(LoginController::kLobbyLogin, 0);
  EXPECT_EQ(s.Run(ScriptOp::StartDirectLogin), ScriptStatus::Continue);
  EXPECT_EQ(f.controller.kind, LoginController::kWorldLogin);
  EXPECT_EQ(s.state.intStackSize, 0);
  f.controller.Cancel();

  // Saving writes the remembered fields and the player stays; the second
  // operation then leaves the world (and signs the tokens out).
  struct Case {
    ScriptOp op;
    int32_t stateAfter;
  };
  for (const Case& c : {Case{ScriptOp::SaveLoginFields, ClientState::kInGame},
                        Case{ScriptOp::SaveLoginFieldsAndWorldLogin, ClientState::kLoginScreen}}) {
    f.host.state = ClientState::kInGame;
    f.host.loginValues.clear();
    f.controller.rememberedAccount = "12345";
    f.controller.rememberedName = "name";
    EXPECT_EQ(s.Run(c.op), ScriptStatus::Continue);
    EXPECT_EQ(f.host.loginValues[LoginController::kLastAccountKey], "12345");
    EXPECT_EQ(f.host.loginValues[LoginController::kDisplayNameKeyOther], "name");
    EXPECT_EQ(f.host.state, c.stateAfter);
    EXPECT_EQ(s.state.intStackSize, 0);
  }

  // Without an appeal service the appeal answers at once that it failed.
  String password;
  password.AssignCString("secret");
  s.state.PushString(password);
  EXPECT_EQ(s.Run(ScriptOp::RequestAccountAppealPage), ScriptStatus::Continue);
  EXPECT_EQ(s.state.PopInt(), AccountAppeal::kFailed);

  // Without a sign-in service every operation does nothing.
  s.context.signIn = nullptr;
  pushDirect(LoginController::kWorldLogin, 0);
  EXPECT_EQ(s.Run(ScriptOp::StartDirectLogin), ScriptStatus::Continue);
  EXPECT_EQ(f.controller.stage, 0);
  EXPECT_FALSE(s.state.stackFault);
}

TEST(ClientSignIn, TheLoginScreenSignsInToTheAssignedWorldAndRetriesAFailureAfterItsBackOff) {
  TestPeer web;
  ASSERT_TRUE(web.Start("webhost/webhost.py", {}));
  TestPeer peer;
  // The first lobby login is refused (7), the second succeeds and assigns the world on port b.
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "7,lobby", "--b", "world", "--token",
                                                              "play-token", "--world", "127.0.0.1:b:b:9"})));
  PrepareTokens(web, "launcher-access");
  Fixture f(peer);
  f.lobbyAddress.alternatePort = f.lobbyAddress.port;
  f.worldAddress = ServerAddress{};
  SignInUnderTest s(f);
  ClientSignIn& signIn = *s.signIn;

  signIn.UpdateLoginScreen(0);
  ASSERT_EQ(signIn.phase(), ClientSignIn::Phase::kLobby);
  Tick(f);
  EXPECT_EQ(f.controller.lobbyResult, 7);
  signIn.UpdateLoginScreen(100);
  EXPECT_EQ(signIn.phase(), ClientSignIn::Phase::kWaiting);
  signIn.UpdateLoginScreen(100 + ClientSignIn::kFirstRetryMs - 1);
  EXPECT_EQ(f.controller.stage, 0) << "not before the back-off";
  signIn.UpdateLoginScreen(100 + ClientSignIn::kFirstRetryMs);
  EXPECT_EQ(signIn.phase(), ClientSignIn::Phase::kLobby);
  EXPECT_EQ(signIn.attempts(), 2);
  Tick(f);
  ASSERT_EQ(f.host.state, ClientState::kLobby);

  signIn.UpdateLoginScreen(6000);
  EXPECT_EQ(signIn.phase(), ClientSignIn::Phase::kWorld);
  EXPECT_EQ(f.worldAddress.CurrentPort(), peer.Port("port_b")) << "the world the lobby assigned";
  Tick(f);
  ASSERT_EQ(f.host.state, ClientState::kInGame);
  signIn.UpdateLoginScreen(6100);
  EXPECT_EQ(signIn.phase(), ClientSignIn::Phase::kInGame);
  EXPECT_EQ(s.prepared, 3) << "before each lobby attempt and the world login";

  const std::vector<std::string> expected = {
      "sign-in: signing in with the launcher's token",
      "sign-in: failed (an unexpected answer (7)); trying again in 5 s",
      "sign-in: signing in with the launcher's token", "sign-in: in the lobby; logging in to the world",
      "sign-in: in the game world"};
  EXPECT_EQ(s.lines, expected);
  const auto worldLogin = peer.WaitForRecord(
      [](const Json::Value& r) { return r["event"] == "login" && r["opcode"].asInt() == 16; });
  EXPECT_TRUE(worldLogin["token_matches"].asBool());
}

// The login screen's part signs in with the launcher's token only until the
// login interface's scripts start a login of their own: a direct login the
// scripts asked for (which starts nothing here: no password is held for the
// name) leaves the login screen's part standing down.
TEST(ClientSignIn, OnceTheScriptsStartALoginTheLoginScreensPartStandsDown) {
  TestPeer web;
  ASSERT_TRUE(web.Start("webhost/webhost.py", {}));
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "lobby"})));
  PrepareTokens(web, "launcher-access");
  for (const bool scriptsFirst : {false, true}) {
    Fixture f(peer);
    SignInUnderTest s(f);
    if (scriptsFirst) {
      String name;
      name.AssignCString("player");
      s.state.PushString(static_cast<const StringBase&>(name));
      s.state.PushInt(LoginController::kLobbyLogin);
      s.state.PushInt(0);
      EXPECT_EQ(s.Run(ScriptOp::StartDirectLogin), ScriptStatus::Continue);
      EXPECT_EQ(f.controller.stage, 0);
    }
    EXPECT_EQ(s.signIn->ScriptsSignIn(), scriptsFirst);
    for (int64_t now = 0; now < 3; ++now) s.signIn->UpdateLoginScreen(now);
    if (scriptsFirst) {
      EXPECT_EQ(f.controller.stage, 0) << "the scripts sign in";
      EXPECT_EQ(s.signIn->phase(), ClientSignIn::Phase::kWaiting);
      EXPECT_TRUE(s.lines.empty());
    } else {
      EXPECT_NE(f.controller.stage, 0) << "the launcher's token signs in";
      EXPECT_EQ(s.signIn->phase(), ClientSignIn::Phase::kLobby);
      f.controller.Cancel();
    }
  }
}

TEST(ClientSignIn, TheDirectLoginUsesThisSessionsCredentialsAndNeverPrintsThePassword) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "world"})));
  Fixture f(peer);
  SignInUnderTest s(f);
  s.signIn->DirectLogin();
  ASSERT_EQ(s.lines.size(), 1u);
  EXPECT_EQ(s.lines[0], "No previous direct login attempt found - please login manually the first time");
  EXPECT_EQ(f.controller.stage, 0);

  s.signIn->SetDirectLoginCredentials("player", "secret");
  f.controller.worldSelection = 4;  // a ticket login's leftovers are cleared first
  f.controller.ticketId = 99;
  s.signIn->DirectLogin();
  ASSERT_EQ(s.lines.size(), 2u);
  EXPECT_EQ(s.lines[1], "Attempting direct login as: player");
  EXPECT_EQ(f.controller.kind, LoginController::kWorldLogin);
  EXPECT_EQ(f.controller.worldSelection, -1);
  EXPECT_EQ(f.controller.ticketId, -1);
  f.RunAttempt();
  EXPECT_EQ(f.controller.worldResult, 2);
  EXPECT_EQ(f.host.state, ClientState::kInGame);
  EXPECT_TRUE(LoginRecord(peer)["password_matches"].asBool());
  for (const std::string& line : s.lines) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  for (const auto& [key, value] : f.host.loginValues) EXPECT_NE(value, "secret") << key << ": never stored";
}

TEST(ClientSignIn, WithoutLauncherTokensTheLoginScreenStartsNothingAndSaysSoOnce) {
  TestPeer web;
  ASSERT_TRUE(web.Start("webhost/webhost.py", {}));
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "lobby"})));
  PrepareTokens(web, "");
  Fixture f(peer);
  SignInUnderTest s(f);
  for (int64_t now = 0; now < 3; ++now) s.signIn->UpdateLoginScreen(now);
  EXPECT_EQ(f.controller.stage, 0);
  EXPECT_EQ(s.signIn->phase(), ClientSignIn::Phase::kWaiting);
  ASSERT_EQ(s.lines.size(), 1u);
  EXPECT_EQ(s.lines[0], "sign-in: no launcher token; nothing starts a login without the login interface");
}

}  // namespace
}  // namespace hlx
