// Sign-in by token, by device code, by ticket and through the lobby's
// token grant and page replies, against the login peer and the web host.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "app/login/OAuthTokens.h"
#include "app/tick/ErrorPages.h"
#include "tests/app/LoginFixture.h"
#include "tests/app/SignInSupport.h"
#include "tests/support/CacheGen.h"

namespace hlx {
namespace {

using namespace login_test;

std::vector<std::string> Routes(const TestPeer& web) {
  std::vector<std::string> routes;
  for (const Json::Value& r : web.Records()) {
    if (r.isMember("route") && !r.isMember("event")) routes.push_back(r["route"].asString());
  }
  return routes;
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
  ASSERT_EQ(Routes(web), (std::vector<std::string>{"initiate", "poll", "poll"}));
  EXPECT_EQ(web.Records()[1]["code"].asString(), "PC456");
  EXPECT_TRUE(LoginRecord(peer)["token_matches"].asBool());
  EXPECT_EQ(f.controller.deviceCode.status, -2) << "the controller took the token";
}

// Runs a flow's tick until its state leaves the running ones (bounded).
template <class Flow>
void TickFlow(Flow& flow, std::initializer_list<int32_t> running) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto runs = [&] {
    for (int32_t r : running) {
      if (flow.state == r) return true;
    }
    return false;
  };
  while (runs() && std::chrono::steady_clock::now() < deadline) {
    flow.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(SignIn, DeviceCodePollAnswersGiveTheirOutcomes) {
  struct Case {
    const char* initiate;
    const char* poll;
    int32_t status;
    const char* token;
    size_t polls;
  };
  const Case cases[] = {
      {"200", "202,202,200", 0, "otl-token", 3},
      {"200", "401", 1404, "", 1},
      {"200", "403", 1401, "", 1},
      {"200", "400", 1403, "", 1},
      {"200", "404", 1403, "", 1},
      {"200", "500", 1403, "", 1},
      {"500", "200", 1403, "", 0},
  };
  for (const Case& c : cases) {
    TestPeer web;
    ASSERT_TRUE(web.Start("webhost/webhost.py", {"--initiate", c.initiate, "--poll", c.poll}));
    ASSERT_TRUE(CurlReady());
    DeviceCodeSignIn flow;
    flow.baseAddress = "http://127.0.0.1:" + std::to_string(web.Port("http_port"));
    flow.pollIntervalMs = 50;
    flow.provider = 4;
    flow.languageCode = "de";
    std::vector<std::string> opened;
    flow.openUrl = [&](const std::string& url) {
      opened.push_back(url);
      return true;
    };
    flow.Initiate();
    TickFlow(flow, {1, 2});
    EXPECT_EQ(flow.status, c.status) << c.poll;
    EXPECT_EQ(flow.token, c.token) << c.poll;
    size_t polls = 0;
    for (const std::string& route : Routes(web)) polls += route == "poll" ? 1 : 0;
    EXPECT_EQ(polls, c.polls) << c.poll;
    if (c.polls > 0) {
      EXPECT_EQ(opened, std::vector<std::string>{flow.baseAddress + "google/v1/social/login/de?loginCode=LC123"});
    } else {
      EXPECT_TRUE(opened.empty());
      EXPECT_EQ(flow.loginCode, "");
    }
  }
}

TEST(SignIn, SocialSignInTradesThePlatformTicketForACode) {
  struct Case {
    const char* reply;
    int32_t hint;
    int32_t state;
  };
  const Case cases[] = {
      {"200", SocialSignIn::kHintCheck, SocialSignIn::kCodeReady},
      {"302", SocialSignIn::kHintExisting, SocialSignIn::kRedirected},
      {"422:SOCIAL_CHALLENGE_ERROR", SocialSignIn::kHintNew, SocialSignIn::kChallenge},
      {"422:SOCIAL_PROVIDER_NOT_SUPPORTED", SocialSignIn::kHintNew, SocialSignIn::kNotSupported},
      {"422", SocialSignIn::kHintNew, SocialSignIn::kRefused},
      {"500", SocialSignIn::kHintNew, SocialSignIn::kServiceError},
      {"404", SocialSignIn::kHintNew, SocialSignIn::kOtherAnswer},
  };
  for (const Case& c : cases) {
    TestPeer web;
    ASSERT_TRUE(web.Start("webhost/webhost.py", {"--social", c.reply}));
    ASSERT_TRUE(CurlReady());
    PlatformTicket ticket;
    ticket.appId = 1234;
    ticket.text = "ticket-text";
    SocialSignIn flow;
    flow.baseAddress = "http://127.0.0.1:" + std::to_string(web.Port("http_port")) + "/";
    flow.ticket = &ticket;
    flow.languageCode = "fr";
    std::vector<std::string> opened;
    flow.openUrl = [&](const std::string& url) {
      opened.push_back(url);
      return true;
    };
    flow.state = SocialSignIn::kStartRequested;
    flow.Update();
    EXPECT_EQ(flow.state, SocialSignIn::kWaitingForTicket);
    flow.Update();
    EXPECT_EQ(flow.state, SocialSignIn::kWaitingForTicket) << "the ticket is not ready yet";
    ticket.status = 1;
    flow.hint = c.hint;
    TickFlow(flow, {SocialSignIn::kWaitingForTicket, SocialSignIn::kRunning});
    EXPECT_EQ(flow.state, c.state) << c.reply;
    const Json::Value request = web.WaitForRecord([](const Json::Value& r) { return r["route"] == "social"; });
    EXPECT_EQ(request["json"]["socialProvider"].asString(), "steam");
    EXPECT_EQ(request["json"]["parameters"]["sessionTicket"].asString(), "ticket-text");
    EXPECT_EQ(request["json"]["parameters"]["appId"].asInt(), 1234);
    EXPECT_EQ(request["json"]["parameters"]["clientLanguageCode"].asString(), "fr");
    if (c.state == SocialSignIn::kCodeReady) {
      EXPECT_EQ(flow.authCode, "social-code");
    }
    if (c.state == SocialSignIn::kRedirected) {
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_NE(opened[0].find("/social-page"), std::string::npos) << "a redirect is not followed for an existing account";
    }
  }
  // A failed ticket ends the flow in 21.
  PlatformTicket failed;
  failed.status = 2;
  SocialSignIn flow;
  flow.ticket = &failed;
  flow.state = SocialSignIn::kWaitingForTicket;
  flow.Update();
  EXPECT_EQ(flow.state, SocialSignIn::kTicketFailed);
}

TEST(SignIn, ASocialCodeIsTheLoginToken) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "lobby", "--token", "social-code"})));
  Fixture f(peer);
  f.controller.social.state = SocialSignIn::kCodeReady;
  f.controller.social.authCode = "social-code";
  f.controller.useToken = true;
  f.controller.StartLogin(LoginController::kLobbyLogin, "", "", "", false, false);
  Tick(f);
  EXPECT_EQ(f.controller.lobbyResult, 2);
  EXPECT_EQ(f.controller.mode, LoginController::kSocialMode);
  EXPECT_EQ(f.controller.social.state, SocialSignIn::kIdle);
  EXPECT_TRUE(LoginRecord(peer)["token_matches"].asBool());
}

TEST(SignIn, PagesOpenThroughTheDesktopOpenerWithTheAddressAsOneArgument) {
  test::ScratchFolder logFolder;  // the opener's log goes with the test
  const std::string log = logFolder / "opener.log";
  setenv("RECORDING_OPENER_LOG", log.c_str(), 1);
  const std::string opener = std::string(HLX_SOURCE_DIR) + "/tools/recording_opener/recording_opener.sh";
  const std::string page = "https://127.0.0.1/google/v1/social/login/en?loginCode=LC123&x=a+b";
  EXPECT_TRUE(OpenUrlInBrowser(page, opener));
  std::ifstream file(log);
  std::string line;
  ASSERT_TRUE(std::getline(file, line));
  EXPECT_EQ(line, page);
  unsetenv("RECORDING_OPENER_LOG");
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
