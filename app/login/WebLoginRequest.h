// WebLoginRequest: the two web requests of the login screens (the account
// request, then the login request), polled once per game tick.
//
// It owns both requests. What the replies mean ("OFFLINE", "WRONG",
// "RELOAD", the social-account refusal, an enciphered page address) belongs
// to the account-page code, which installs the two reply handlers; until it
// does, a finished request stays where it is. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace hlx {

class HttpRequest;

class WebLoginRequest {
 public:
  static constexpr int32_t kWaiting = 1;
  static constexpr int32_t kFailed = 5;

  WebLoginRequest();
  ~WebLoginRequest();

  void Update();

  int32_t stage = 0;
  std::unique_ptr<HttpRequest> accountRequest;
  std::unique_ptr<HttpRequest> loginRequest;
  std::function<void(WebLoginRequest&)> handleAccountReply;
  std::function<void(WebLoginRequest&)> handleLoginReply;
};

}  // namespace hlx
