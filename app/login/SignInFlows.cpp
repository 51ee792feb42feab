#include "app/login/SignInFlows.h"

#include <json/json.h>

#include <chrono>

#include "app/login/JsonReply.h"
#include "net/HttpRequest.h"

namespace hlx {

namespace {

void Abandon(std::unique_ptr<HttpRequest>& request) {
  if (request) request->abort = true;
}

int64_t SteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool RequestFinished(const HttpRequest* request) {
  if (request == nullptr) return false;
  const HttpRequestState state = request->State();
  return state == HttpRequestState::Succeeded || state == HttpRequestState::Failed;
}

DeviceCodeSignIn::DeviceCodeSignIn() = default;
DeviceCodeSignIn::~DeviceCodeSignIn() = default;
SocialSignIn::SocialSignIn() = default;
SocialSignIn::~SocialSignIn() = default;

void DeviceCodeSignIn::Update() { Update(SteadyNowMs()); }

void DeviceCodeSignIn::Update(int64_t steadyNowMs) {
  if (state == 1) {
    if (RequestFinished(request.get())) OnInitiateReply();
  } else if (state == 2) {
    if (steadyNowMs >= lastPollMs + pollIntervalMs && RequestFinished(request.get())) OnPollReply(steadyNowMs);
  }
}

void DeviceCodeSignIn::Stop() {
  state = 0;
  Abandon(request);
  request.reset();
}

void DeviceCodeSignIn::Send(const std::string& url) {
  Abandon(request);
  request.reset();
  auto fresh = std::make_unique<HttpRequest>();
  fresh->timeout = kTimeoutSeconds;
  fresh->AddHeader("Content-Type", "application/x-www-form-urlencoded");
  fresh->AddHeader("Accept", "application/json");
  fresh->Submit(HeapString::InitCString(url.c_str()), HeapString());
  request = std::move(fresh);
}

void DeviceCodeSignIn::Initiate() {
  Send(baseAddress + kInitiatePath);
  state = 1;
}

void DeviceCodeSignIn::Poll() {
  Send(baseAddress + kPollPath + pollingCode);
  state = 2;
}

void DeviceCodeSignIn::Refused(int32_t code) {
  loginCode.clear();
  pollingCode.clear();
  token.clear();
  status = code;
  state = 0;
  Abandon(request);
}

void DeviceCodeSignIn::OnInitiateReply() {
  if (request->responseCode != 200) return Refused(1403);
  const Json::Value root = ParseJsonObject(request->body);
  loginCode = JsonText(root, "loginCode");
  pollingCode = JsonText(root, "pollingCode");
  const char* providerPath = provider == 4 ? "google/v1/social/login/" : (provider == 8 ? "apple/v1/social/login/" : "");
  const std::string page = baseAddress + providerPath + languageCode + "?loginCode=" + loginCode;
  if (openUrl) openUrl(page);
  state = 0;
  Abandon(request);
  Poll();
}

void DeviceCodeSignIn::OnPollReply(int64_t steadyNowMs) {
  const int64_t code = request->responseCode;  // 0 when the transfer itself failed
  if (code == 200) {
    token = JsonText(ParseJsonObject(request->body), "otlToken");
    status = 0;
    state = 0;
    Abandon(request);
    return;
  }
  if (code == 202) {
    lastPollMs = steadyNowMs;
    state = 0;
    Abandon(request);
    Poll();
    return;
  }
  Refused(code == 401 ? 1404 : (code == 403 ? 1401 : 1403));
}

void SocialSignIn::Update() {
  switch (state) {
    case kStartRequested:
      if (onStart) onStart();
      hint = kHintCheck;
      state = kWaitingForTicket;
      break;
    case kRunning:
      if (RequestFinished(request.get())) OnAuthReply();
      break;
    case kWaitingForTicket:
      if (ticket == nullptr) break;
      if (ticket->status == 1) {
        StartAuth();
      } else if (ticket->status == 2) {
        state = kTicketFailed;
      }
      break;
    default:
      break;
  }
}

void SocialSignIn::StartAuth() {
  static const char* const kHints[] = {"CHECK", "NEW", "EXISTING"};
  Json::Value body(Json::objectValue);
  body["socialProvider"] = "steam";
  body["accountHint"] = hint >= 0 && hint <= 2 ? kHints[hint] : "";
  Json::Value parameters(Json::objectValue);
  parameters["sessionTicket"] = ticket != nullptr ? ticket->text : std::string();
  parameters["appId"] = ticket != nullptr ? ticket->appId : 0;
  parameters["clientLanguageCode"] = languageCode;
  body["parameters"] = parameters;
  const std::string text = Json::writeString(Json::StreamWriterBuilder(), body);

  Abandon(request);
  request.reset();
  auto fresh = std::make_unique<HttpRequest>();
  fresh->timeout = DeviceCodeSignIn::kTimeoutSeconds;
  fresh->followRedirects = hint != kHintExisting;
  fresh->AddHeader("Content-Type", "application/json");
  fresh->AddHeader("Accept", "application/json");
  fresh->Submit(HeapString::InitCString((baseAddress + kAuthPath).c_str()), HeapString::InitCString(text.c_str()));
  request = std::move(fresh);
  state = kRunning;
}

void SocialSignIn::OnAuthReply() {
  const int64_t code = request->responseCode;  // 0 when the transfer itself failed
  if (code == 200) {
    authCode = JsonText(ParseJsonObject(request->body), "authCode");
    state = kCodeReady;
  } else if (code == 302) {
    if (openUrl) openUrl(std::string(request->redirectUrl.View()));
    state = kRedirected;
  } else if (code == 422) {
    const std::string reason = JsonText(ParseJsonObject(request->body), "code");
    state = reason == "SOCIAL_CHALLENGE_ERROR" ? kChallenge
            : reason == "SOCIAL_PROVIDER_NOT_SUPPORTED" ? kNotSupported
                                                        : kRefused;
  } else if (code == 500) {
    state = kServiceError;
  } else {
    state = kOtherAnswer;
  }
}

void SocialSignIn::Reset() {
  state = kIdle;
  Abandon(request);
}

}  // namespace hlx
