// The sign-in tests' common steps: the token store pointed at the web host
// with the launcher's two tokens, and the game tick's part of a sign-in
// (token store, sign-in flows, one login stage per millisecond).
#pragma once

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/login/OAuthTokens.h"
#include "tests/app/LoginFixture.h"

namespace hlx::login_test {

inline bool CurlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

inline void PrepareTokens(const TestPeer& web, const char* access = "launcher-access") {
  ASSERT_TRUE(CurlReady());
  OAuthTokens& tokens = OAuthTokens::Instance();
  tokens.Configure("http://127.0.0.1:" + std::to_string(web.Port("http_port")), "secret", false);
  tokens.accessToken = access;
  tokens.refreshToken = "launcher-refresh";
}

// Ticks the controller, the token store and the sign-in flows as the game
// tick does, until the attempt rests (stage 0 or stopAt) or a deadline.
inline void Tick(Fixture& f, int32_t stopAt = -1) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(25);
  while (f.controller.stage != 0 && f.controller.stage != stopAt && std::chrono::steady_clock::now() < deadline) {
    OAuthTokens::Instance().Update();
    f.controller.deviceCode.Update();
    f.controller.social.Update();
    f.controller.UpdateStage();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace hlx::login_test
