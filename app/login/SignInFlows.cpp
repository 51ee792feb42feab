#include "app/login/SignInFlows.h"

#include <chrono>

#include "net/HttpRequest.h"

namespace hlx {

bool RequestFinished(const HttpRequest* request) {
  if (request == nullptr) return false;
  const HttpRequestState state = request->State();
  return state == HttpRequestState::Succeeded || state == HttpRequestState::Failed;
}

DeviceCodeSignIn::DeviceCodeSignIn() = default;
DeviceCodeSignIn::~DeviceCodeSignIn() = default;
SocialSignIn::SocialSignIn() = default;
SocialSignIn::~SocialSignIn() = default;

void DeviceCodeSignIn::Update() {
  Update(std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
             .count());
}

void DeviceCodeSignIn::Update(int64_t steadyNowMs) {
  if (state == 1) {
    if (RequestFinished(request.get()) && handleInitiateReply) handleInitiateReply(*this);
  } else if (state == 2) {
    if (steadyNowMs >= pollStartMs + pollIntervalMs && RequestFinished(request.get()) && handlePollReply) {
      handlePollReply(*this);
    }
  }
}

void DeviceCodeSignIn::Stop() {
  state = 0;
  if (request) request->abort = true;
  request.reset();
}

void SocialSignIn::Update() {
  switch (state) {
    case 2:
      replyPending = false;
      state = 1;
      break;
    case 4:
      if (RequestFinished(request.get()) && handleAuthReply) handleAuthReply(*this);
      break;
    case 1:
      if (provider == nullptr) break;
      if (provider->State() == 1) {
        if (startAuth) startAuth(*this);
      } else if (provider->State() == 2) {
        state = 21;
      }
      break;
    default:
      break;
  }
}

}  // namespace hlx
