// DeviceCodeSignIn and SocialSignIn: the two sign-in flows that run beside a
// login and are advanced by the game tick.
//
// Each keeps a state and at most one web request, which it owns and polls
// once per tick. What a reply means (the codes of the device-code sign-in,
// the provider's authorisation) belongs to the sign-in subsystem, which
// installs its reply handlers here; until it does, a finished request is
// left alone and the flow does not move. The social flow also asks its
// provider session (owned by the sign-in subsystem; null when none) for its
// state. Both belong to the login controller. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace hlx {

class HttpRequest;

// The platform provider's session of the social sign-in.
class SocialProviderSession {
 public:
  virtual ~SocialProviderSession() = default;
  // 1 ready to authorise, 2 refused by the player, anything else waiting.
  virtual int32_t State() = 0;
};

// Finished: the request's state is 1 (done) or 2 (failed).
bool RequestFinished(const HttpRequest* request);

class DeviceCodeSignIn {
 public:
  DeviceCodeSignIn();
  ~DeviceCodeSignIn();
  void Update(int64_t steadyNowMs);
  void Update();  // now from the steady clock
  void Stop();

  int32_t state = 0;  // 0 idle, 1 initiating, 2 polling
  std::unique_ptr<HttpRequest> request;
  int64_t pollStartMs = 0;
  int64_t pollIntervalMs = 0;
  std::function<void(DeviceCodeSignIn&)> handleInitiateReply;  // "loginCode", "pollingCode"
  std::function<void(DeviceCodeSignIn&)> handlePollReply;      // "otlToken"
};

class SocialSignIn {
 public:
  SocialSignIn();
  ~SocialSignIn();
  void Update();

  int32_t state = 0;
  std::unique_ptr<HttpRequest> request;
  bool replyPending = false;
  SocialProviderSession* provider = nullptr;
  std::function<void(SocialSignIn&)> handleAuthReply;
  std::function<void(SocialSignIn&)> startAuth;
};

}  // namespace hlx
