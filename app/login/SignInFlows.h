// DeviceCodeSignIn and SocialSignIn: the two ways besides the launcher's
// OAuth tokens to obtain a login token from the sign-in service, advanced
// once per game tick.
//
// The device-code sign-in asks the token service for a login code, opens the
// provider's sign-in page with it in the browser, then polls the service
// until a one-time login token arrives (or a refusal). The social sign-in
// trades the platform ticket for an authorisation code. Each keeps a state
// and at most one web request, which it owns and replaces for every new
// request (destroying the old one waits for its transfer; the abort flag
// makes that short). Both belong to the login controller, which takes the
// token they produce. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace hlx {

class HttpRequest;

// Finished: the request's state is 1 (done) or 2 (failed).
bool RequestFinished(const HttpRequest* request);

// Hands a page address to the browser; false when it could not.
using UrlOpener = std::function<bool(const std::string&)>;

// The platform's sign-in ticket, filled by whoever talks to the platform.
struct PlatformTicket {
  int32_t appId = 0;
  std::string text;
  int32_t status = 0;  // 1 ready, 2 failed, other: not yet
};

class DeviceCodeSignIn {
 public:
  static constexpr int64_t kPollIntervalMs = 2000;
  static constexpr uint32_t kTimeoutSeconds = 10;
  static constexpr const char* kInitiatePath = "/pts/v1/initiate/";
  static constexpr const char* kPollPath = "/pts/v1/poll/";

  DeviceCodeSignIn();
  ~DeviceCodeSignIn();
  // State 1: the initiate answer once it came; state 2: the poll answer once
  // it came and the interval since the last pending answer has passed.
  void Update(int64_t steadyNowMs);
  void Update();  // now from the steady clock
  void Stop();
  void Initiate();
  void Poll();
  void OnInitiateReply();
  void OnPollReply(int64_t steadyNowMs);

  int32_t state = 0;  // 0 idle, 1 initiating, 2 polling
  std::string baseAddress;   // the token service's base address
  std::string languageCode = "en";
  std::string loginCode;
  std::string pollingCode;
  std::string token;         // the one-time login token; never logged
  int32_t status = -2;       // -2 not ready, 0 token ready, 1401 refused, 1403 failed, 1404 not authorised
  std::unique_ptr<HttpRequest> request;
  int64_t pollIntervalMs = kPollIntervalMs;
  int64_t lastPollMs = 0;
  int32_t provider = 0;      // 4 Google, 8 Apple
  UrlOpener openUrl;

 private:
  void Send(const std::string& url);
  void Refused(int32_t code);
};

class SocialSignIn {
 public:
  static constexpr int32_t kIdle = 0;
  static constexpr int32_t kWaitingForTicket = 1;
  static constexpr int32_t kStartRequested = 2;
  static constexpr int32_t kRedirected = 3;
  static constexpr int32_t kRunning = 4;
  static constexpr int32_t kCodeReady = 20;
  static constexpr int32_t kTicketFailed = 21;
  static constexpr int32_t kChallenge = 22;
  static constexpr int32_t kNotSupported = 23;
  static constexpr int32_t kRefused = 24;
  static constexpr int32_t kServiceError = 25;
  static constexpr int32_t kOtherAnswer = 26;
  static constexpr int32_t kHintCheck = 0;
  static constexpr int32_t kHintNew = 1;
  static constexpr int32_t kHintExisting = 2;
  static constexpr const char* kAuthPath = "v1/social/auth";

  SocialSignIn();
  ~SocialSignIn();
  void Update();
  void StartAuth();
  void OnAuthReply();
  // Back to idle, the request aborted.
  void Reset();

  int32_t state = kIdle;
  std::string baseAddress;   // ends with "/"
  std::string languageCode = "en";
  std::string authCode;      // never logged
  std::unique_ptr<HttpRequest> request;
  int32_t hint = kHintCheck;
  PlatformTicket* ticket = nullptr;  // not owned; null: no platform ticket
  UrlOpener openUrl;
  // Told when a sign-in starts (the application makes its sign-in generator).
  std::function<void()> onStart;
};

}  // namespace hlx
