// Sign-in by token, by device code, by ticket and through the lobby's
// token grant and page replies, against the login peer and the web host.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/login/OAuthTokens.h"
#include "tests/app/LoginFixture.h"

namespace hlx {
namespace {

using namespace login_test;

const bool kCurlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;

std::vector<std::string> Routes(const TestPeer& web) {
  std::vector<std::string> routes;
  for (const Json::Value& r : web.Records()) {
    if (r.isMember("route") && !r.isMember("event")) routes.push_back(r["route"].asString());
  }
  return routes;
}

// The token store pointed at the web host with the launcher's two tokens.
void PrepareTokens(const TestPeer& web, const char* access = "launcher-access") {
  ASSERT_TRUE(kCurlReady);
  OAuthTokens& tokens = OAuthTokens::Instance();
  tokens.Configure("http://127.0.0.1:" + std::to_string(web.Port("http_port")), "secret", false);
  tokens.accessToken = access;
  tokens.refreshToken = "launcher-refresh";
}

// Ticks the controller, the token store and the sign-in flows as the game
// tick does, until the attempt rests (stage 0 or stopAt) or a deadline.
void Tick(Fixture& f, int32_t stopAt = -1) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(25);
  while (f.controller.stage != 0 && f.controller.stage != stopAt && std::chrono::steady_clock::now() < deadline) {
    OAuthTokens::Instance().Update();
    f.controller.deviceCode.Update();
    f.controller.social.Update();
    f.controller.UpdateStage();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(SignIn, TokenSignInReachesTheLobbyAndTheWorldWithFreshPlayTokens) {
  TestPeer web;
  ASSERT_TRUE(web.Start("webhost/webhost.py", {"--check-token", "200:+30"}));
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "lobby,world", "--token", "play-token"})));
  PrepareTokens(web);
  Fixture f(peer);
  f.controller.StartTokenLogin(-1, "-", false);
  EXPECT_TRUE(f.controller.useToken);
  EXPECT_EQ(f.controller.lobbyResult, -3);
  Tick(f);
  ASSERT_EQ(f.controller.lobbyResult, 2);
  EXPECT_EQ(f.host.state, ClientState::kLobby);
  // Expiry unknown: the check; it expires within a minute: a refresh; then the play token.
  EXPECT_EQ(Routes(web), (std::vector<std::string>{"check_token", "token", "play"}));
  const Json::Value lobby = LoginRecord(peer);
  EXPECT_EQ(lobby["uses_token"].asInt(), 1);
  EXPECT_TRUE(lobby["token_matches"].asBool());
  EXPECT_FALSE(lobby.isMember("password_length"));
  EXPECT_EQ(lobby["has_name"].asInt(), 1);
  EXPECT_EQ(lobby["username"].asString(), "");
  EXPECT_EQ(OAuthTokens::Instance().errorCode, -2) << "the controller took the play token";
  EXPECT_EQ(OAuthTokens::Instance().errorText, "");

  // The world login asks for another play token: the expiry is known and later.
  f.worldAddress = f.lobbyAddress;  // the peer's own ports, not the assigned world's
  f.host.state = ClientState::kLoggingIn;
  f.controller.LoginToWorld(false, "", false);
  Tick(f);
  EXPECT_EQ(f.controller.worldResult, 2);
  EXPECT_EQ(f.host.state, ClientState::kInGame);
  EXPECT_EQ(Routes(web), (std::vector<std::string>{"check_token", "token", "play", "play"}));
  const Json::Value world = peer.WaitForRecord(
      [](const Json::Value& r) { return r["event"] == "login" && r["opcode"].asInt() == 16; });
  EXPECT_TRUE(world["token_matches"].asBool());
}

TEST(SignIn, TokenOutcomesEndTheAttemptWithTheirCodes) {
  struct Case {
    const char* play;
    int32_t result;
    bool revoked;  // the stored tokens were revoked
  };
  const std::vector<Case> cases = {{"401", 1401, true}, {"404", 1403, true}, {"500", -1, true}};
  for (const Case& c : cases) {
    TestPeer web;
    ASSERT_TRUE(web.Start("webhost/webhost.py", {"--play", c.play}));
    TestPeer peer;
    ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "lobby"})));
    PrepareTokens(web);
    OAuthTokens::Instance().expiry = static_cast<uint64_t>(std::time(nullptr)) + 3600;
    Fixture f(peer);
    f.controller.StartTokenLogin(-1, "-", false);
    Tick(f);
    EXPECT_EQ(f.controller.lobbyResult, c.result) << c.play;
    // The revoke request goes out and, answered or not, empties the tokens.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (OAuthTokens::Instance().kind != OAuthTokens::kNone && std::chrono::steady_clock::now() < deadline) {
      OAuthTokens::Instance().Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(OAuthTokens::Instance().accessToken.empty(), c.revoked) << c.play;
  }
  // No access token at all: back to the login screen with 1401, nothing sent.
  TestPeer web;
  ASSERT_TRUE(web.Start("webhost/webhost.py", {}));
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "lobby"})));
  PrepareTokens(web, "");
  Fixture f(peer);
  f.controller.useToken = true;
  f.controller.StartLogin(LoginController::kLobbyLogin, "", "", "", false, false);
  Tick(f);
  EXPECT_EQ(f.controller.lobbyResult, 1401);
  EXPECT_EQ(f.host.state, ClientState::kLoginScreen);
  EXPECT_TRUE(Routes(web).empty());
}

TEST(SignIn, TheLobbysTokenGrantIsExchangedAndItsDisplayNameKept) {
  TestPeer web;
  ASSERT_TRUE(web.Start("webhost/webhost.py", {}));
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py",
                         PeerArgs({"--a", "grant", "--grant", "otl|t&k=1|https://x/y|sig|Display Name"})));
  PrepareTokens(web, "");
  Fixture f(peer);
  f.controller.StartLogin(LoginController::kLobbyLogin, "player", "secret", "", false, false);
  Tick(f);
  EXPECT_EQ(f.controller.lobbyResult, 2);
  EXPECT_EQ(f.host.loginValues["dn-"], "Display Name") << "outside the live environment the key is dn-";
  const Json::Value exchange = web.WaitForRecord([](const Json::Value& r) { return r["route"] == "token"; });
  ASSERT_TRUE(exchange.isObject());
  // Every value percent-encoded: the token's "&" and "=" start no field of their own.
  EXPECT_EQ(exchange["body"].asString(), "&grant_type=otl&token=t%26k%3D1&redirTo=https%3A%2F%2Fx%2Fy&sig=sig");
}

TEST(SignIn, ReplyFiftyTwoOpensItsPageAndTheLobbyLoginGoesOn) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "url", "--url", "http://127.0.0.1/notice.ws?x=1"})));
  Fixture f(peer);
  f.controller.StartLogin(LoginController::kLobbyLogin, "player", "secret", "", false, false);
  Tick(f);
  EXPECT_EQ(f.host.openedUrls, std::vector<std::string>{"http://127.0.0.1/notice.ws?x=1"});
  EXPECT_EQ(f.controller.lobbyResult, 2);
  EXPECT_EQ(f.host.state, ClientState::kLobby);
}

TEST(SignIn, TicketLoginOpensThePageAndLogsInWithTheTicket) {
  for (int ticket : {77, -1}) {
    TestPeer peer;
    ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py",
                           PeerArgs({"--a", "lobby", "--ticket-id", std::to_string(ticket), "--url",
                                     "http://127.0.0.1/ticket.ws"})));
    Fixture f(peer);
    f.controller.StartTokenLogin(5, "", false);
    EXPECT_EQ(f.controller.mode, LoginController::kTicketMode);
    EXPECT_EQ(f.controller.accountHash, 5) << "a ticket login keys the trust value by the world selection";
    Tick(f);
    EXPECT_EQ(f.host.openedUrls, std::vector<std::string>{"http://127.0.0.1/ticket.ws"});
    const Json::Value login = peer.WaitForRecord([](const Json::Value& r) { return r["event"] == "ticket_login"; });
    EXPECT_EQ(login["world_selection"].asInt(), 5);
    EXPECT_EQ(login["language"].asInt(), 1);
    EXPECT_TRUE(login["server_key_ok"].asBool());
    if (ticket < 0) {
      EXPECT_EQ(f.controller.lobbyResult, 35);
      EXPECT_TRUE(f.lobby.IsConnected()) << "a refused ticket keeps the connection";
      continue;
    }
    EXPECT_EQ(f.controller.lobbyResult, 2);
    EXPECT_EQ(f.controller.ticketId, 77);
    EXPECT_EQ(f.controller.ticketValue, 0x0102030405060708u);
    const Json::Value block = peer.WaitForRecord([](const Json::Value& r) { return r["event"] == "ticket_block"; });
    EXPECT_EQ(block["opcode"].asInt(), 30);
    EXPECT_EQ(block["game"].asInt(), 2) << "the whole payload is under XTEA, part B first";
    EXPECT_EQ(block["checksums"][1].asUInt(), 1007u);
  }
}

TEST(SignIn, DeviceCodeSignInOpensTheProvidersPageAndLogsInWithItsToken) {
  TestPeer web;
  ASSERT_TRUE(web.Start("webhost/webhost.py", {"--poll", "202,200"}));
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "lobby", "--token", "otl-token"})));
  PrepareTokens(web, "");
  Fixture f(peer);
  f.controller.deviceCode.baseAddress = OAuthTokens::Instance().baseUrl;
  f.controller.deviceCode.pollIntervalMs = 200;
  f.controller.StartTokenLogin(8, "", false);
  EXPECT_EQ(f.controller.mode, LoginController::kDeviceCodeMode);
  Tick(f);
  EXPECT_EQ(f.controller.lobbyResult, 2);
  const std::string base = OAuthTokens::Instance().baseUrl;
  EXPECT_EQ(f.host.openedUrls, std::vector<std::string>{base + "apple/v1/social/login/en?loginCode=LC123"});
  EXPECT_EQ(Routes(web), (std::vector<std::string>{"initiate", "poll", "poll"}));
  EXPECT_EQ(web.Records()[1]["code"].asString(), "PC456");
  EXPECT_TRUE(LoginRecord(peer)["token_matches"].asBool());
  EXPECT_EQ(f.controller.deviceCode.status, -2) << "the controller took the token";
}

TEST(LoginStateChanges, ALostConnectionReconnectsAndASwitchLogsInToTheNewWorld) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "world"})));
  Fixture f(peer);
  f.controller.username = "player";
  f.controller.password = "secret";

  // 30 → 35: a reconnecting world login, which ends back in the game.
  f.controller.OnClientStateChange(ClientState::kInGame, ClientState::kConnectionLost);
  f.host.state = ClientState::kConnectionLost;
  EXPECT_TRUE(f.controller.reconnecting);
  EXPECT_EQ(f.controller.kind, LoginController::kWorldLogin);
  Tick(f);
  EXPECT_EQ(f.controller.worldResult, 2);
  EXPECT_EQ(f.host.state, ClientState::kInGame);
  EXPECT_EQ(LoginRecord(peer)["reconnecting"].asInt(), 1);

  // While the lobby session step runs nothing starts.
  f.host.lobbyStepIdle = false;
  f.controller.OnClientStateChange(ClientState::kInGame, ClientState::kConnectionLost);
  EXPECT_FALSE(f.controller.reconnecting);
  EXPECT_EQ(f.controller.stage, 0);
  f.host.lobbyStepIdle = true;

  // 37 → 35 without the switch flag: the replies are kept for the interface and the world is left.
  f.controller.worldResult = 45;
  f.controller.reply29Value = 3;
  f.controller.reply45Value = 600;
  f.host.state = ClientState::kConnectionLost;
  f.controller.OnClientStateChange(ClientState::kChangingWorld, ClientState::kConnectionLost);
  EXPECT_EQ(f.host.restores, 1);
  EXPECT_EQ(f.controller.disconnectSnapshot[0], 45);
  EXPECT_EQ(f.controller.disconnectSnapshot[1], 3);
  EXPECT_EQ(f.controller.disconnectSnapshot[2], 600);
  EXPECT_EQ(f.host.state, ClientState::kLoginScreen);
  EXPECT_EQ(f.controller.stage, 0);

  // With the flag: back to the previous world, state 36 and a reconnecting login.
  f.host.switchFlag = true;
  f.host.state = ClientState::kConnectionLost;
  f.controller.OnClientStateChange(ClientState::kChangingWorld, ClientState::kConnectionLost);
  EXPECT_EQ(f.host.state, ClientState::kReconnecting);
  EXPECT_TRUE(f.controller.reconnecting);
  EXPECT_EQ(f.controller.stage, LoginController::kConnect);
  f.controller.Cancel();

  // 37: a world login to the world switched to.
  f.controller.OnClientStateChange(ClientState::kInGame, ClientState::kChangingWorld);
  EXPECT_EQ(f.controller.kind, LoginController::kWorldLogin);
  EXPECT_FALSE(f.controller.reconnecting);
  EXPECT_EQ(f.controller.stage, LoginController::kConnect);
}

}  // namespace
}  // namespace hlx
