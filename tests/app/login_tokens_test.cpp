#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "app/login/OAuthTokens.h"
#include "net/HttpRequest.h"
#include "tests/net/TestPeer.h"

namespace hlx {
namespace {

using test::TestPeer;

// libcurl's global state is set up once, as the client's entry point does.
const bool kCurlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;

// The routes the web host saw, in order.
std::vector<std::string> Routes(const TestPeer& host) {
  std::vector<std::string> routes;
  for (const Json::Value& r : host.Records()) {
    if (r.isMember("route") && !r.isMember("event")) routes.push_back(r["route"].asString());
  }
  return routes;
}

// Ticks until no request is outstanding (bounded by a deadline).
void TickUntilIdle(OAuthTokens& tokens) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (tokens.kind != OAuthTokens::kNone && std::chrono::steady_clock::now() < deadline) {
    tokens.Update(static_cast<int64_t>(std::time(nullptr)));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void Prepare(OAuthTokens& tokens, const TestPeer& host) {
  ASSERT_TRUE(kCurlReady);
  tokens.baseUrl = "http://127.0.0.1:" + std::to_string(host.Port("http_port")) + "/";
  tokens.accessToken = "old-access";
  tokens.refreshToken = "old-refresh";
  tokens.clientSecret = "secret";
  tokens.gameIdentifier = "GameId";
  tokens.playWanted = 1;
}

TEST(OAuthTokens, CheckOutcomeChoosesRefreshOrPlayToken) {
  struct Case {
    const char* reply;
    std::vector<std::string> routes;
  };
  const Case cases[] = {
      {"200:+30", {"check_token", "token", "play"}},  // expires within a minute: refresh first
      {"200:+3600", {"check_token", "play"}},
      {"400", {"check_token", "token", "play"}},      // counts as expired now
      {"200:garbled", {"check_token", "token", "play"}},  // an unreadable reply says nothing: expired
  };
  for (const Case& c : cases) {
    TestPeer host;
    ASSERT_TRUE(host.Start("webhost/webhost.py", {"--check-token", c.reply}));
    OAuthTokens tokens;
    Prepare(tokens, host);
    // A stored expiry far ahead: only what the check reads may change it.
    tokens.expiry = static_cast<uint64_t>(std::time(nullptr)) + 7200;
    tokens.Check();
    EXPECT_EQ(tokens.kind, OAuthTokens::kCheck);
    TickUntilIdle(tokens);
    EXPECT_EQ(Routes(host), c.routes) << c.reply;
    EXPECT_EQ(tokens.errorCode, 0) << c.reply;
    EXPECT_EQ(tokens.errorText, "play-token") << c.reply;
    const std::vector<Json::Value> records = host.Records();
    if (c.routes.size() == 3) {
      EXPECT_EQ(tokens.accessToken, "fresh-access");
      EXPECT_EQ(records[1]["form"][3][1].asString(), "refresh_token") << c.reply;  // grant_type
      EXPECT_EQ(records[1]["form"][0][1].asString(), "old-refresh") << c.reply;
    } else {
      EXPECT_GT(tokens.expiry, static_cast<uint64_t>(std::time(nullptr)) + 60);
    }
    EXPECT_EQ(records[0]["basic"].asString(), "com_varnu_auth_desktop_tb:secret");
  }
}

TEST(OAuthTokens, TokenReplyThatIsNoObjectClearsTheTokens) {
  // Valid JSON of another type, and nesting past the parser's limit: neither
  // may throw into the tick. Such a reply grants nothing.
  for (const char* reply : {"200:array", "200:number", "200:deep", "200:garbled"}) {
    TestPeer host;
    ASSERT_TRUE(host.Start("webhost/webhost.py", {"--token", reply}));
    OAuthTokens tokens;
    Prepare(tokens, host);
    tokens.Refresh();
    TickUntilIdle(tokens);
    EXPECT_EQ(Routes(host), std::vector<std::string>{"token"}) << reply;
    EXPECT_EQ(tokens.accessToken, "") << reply;
    EXPECT_EQ(tokens.refreshToken, "") << reply;
    EXPECT_EQ(tokens.errorCode, 1401) << reply;  // no token to ask the play token with
  }
  for (const char* reply : {"200:array", "200:number", "200:deep"}) {
    TestPeer host;
    ASSERT_TRUE(host.Start("webhost/webhost.py", {"--check-token", reply}));
    OAuthTokens tokens;
    Prepare(tokens, host);
    tokens.expiry = static_cast<uint64_t>(std::time(nullptr)) + 7200;
    tokens.Check();
    TickUntilIdle(tokens);
    EXPECT_EQ(Routes(host), (std::vector<std::string>{"check_token", "token", "play"})) << reply;
  }
}

// Integers at the edges of the 64-bit ranges: "exp" is unsigned, so all of
// 0 to 2^64 - 1 is an expiry; anything else, and an "expires_in" that is not
// a non-negative signed 64-bit number, is a member of an unexpected type and
// the token counts as expired. None of them may throw out of the tick.
TEST(OAuthTokens, IntegersAtTheRangeEdgesAreReadOrCountAsExpired) {
  const uint64_t now = static_cast<uint64_t>(std::time(nullptr));
  struct CheckCase {
    const char* reply;
    bool refreshes;  // the token counted as expired (or expiring)
    uint64_t expiry;  // 0: only "expired" is checked
  };
  const CheckCase checks[] = {
      {"200:9223372036854775807", false, 9223372036854775807ull},
      {"200:9223372036854775808", false, 9223372036854775808ull},
      {"200:18446744073709551615", false, 18446744073709551615ull},
      {"200:18446744073709551616", true, 0},  // past the unsigned range
      {"200:-99999999999999999999", true, 0},  // before the signed range
      {"200:-3600", true, 0},
      {"200:0", true, 0},
  };
  for (const CheckCase& c : checks) {
    TestPeer host;
    ASSERT_TRUE(host.Start("webhost/webhost.py", {"--check-token", c.reply}));
    OAuthTokens tokens;
    Prepare(tokens, host);
    tokens.expiry = now + 7200;
    tokens.Check();
    if (!c.refreshes) {
      // Stop at the check's answer to read the expiry it set.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (tokens.kind == OAuthTokens::kCheck && std::chrono::steady_clock::now() < deadline) {
        tokens.Update(static_cast<int64_t>(std::time(nullptr)));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      EXPECT_EQ(tokens.expiry, c.expiry) << c.reply;
    }
    TickUntilIdle(tokens);
    const std::vector<std::string> refreshed{"check_token", "token", "play"};
    const std::vector<std::string> kept{"check_token", "play"};
    EXPECT_EQ(Routes(host), c.refreshes ? refreshed : kept) << c.reply;
  }

  struct LifetimeCase {
    const char* reply;
    bool expired;
  };
  const LifetimeCase lifetimes[] = {
      {"200:3600", false},
      {"200:9223372036854775807", false},  // saturates at the end of the range
      {"200:9223372036854775808", true},   // beyond a signed 64-bit number
      {"200:18446744073709551615", true},
      {"200:-1", true},
      {"200:-9223372036854775808", true},
      {"200:0", true},
  };
  for (const LifetimeCase& c : lifetimes) {
    TestPeer host;
    ASSERT_TRUE(host.Start("webhost/webhost.py", {"--token", c.reply}));
    OAuthTokens tokens;
    Prepare(tokens, host);
    tokens.playWanted = 0;
    tokens.Refresh();
    TickUntilIdle(tokens);
    const uint64_t after = static_cast<uint64_t>(std::time(nullptr));
    EXPECT_EQ(tokens.accessToken, "fresh-access") << c.reply;
    if (c.expired) {
      EXPECT_GE(tokens.expiry, now) << c.reply;
      EXPECT_LE(tokens.expiry, after) << c.reply;
    } else {
      EXPECT_GT(tokens.expiry, after + 60) << c.reply;
    }
  }
}

TEST(OAuthTokens, TimedOutCheckReportsMinusThreeAndKeepsTheExpiry) {
  TestPeer host;
  ASSERT_TRUE(host.Start("webhost/webhost.py", {"--check-token", "stall"}));
  OAuthTokens tokens;
  Prepare(tokens, host);
  tokens.timeoutSeconds = 1;
  tokens.playWanted = 0;
  tokens.Check();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (tokens.kind == OAuthTokens::kCheck && std::chrono::steady_clock::now() < deadline) {
    tokens.Update(static_cast<int64_t>(std::time(nullptr)));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(tokens.errorCode, -3);
  EXPECT_EQ(tokens.errorText, "");
  EXPECT_EQ(tokens.expiry, 0u);
  EXPECT_EQ(tokens.kind, OAuthTokens::kRefresh);  // unknown expiry: refresh
}

}  // namespace
}  // namespace hlx
