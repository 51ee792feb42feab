/*
 * Polls the account request while one exists, otherwise the login request.
 */
#include "app/login/WebLoginRequest.h"

#include "net/HttpRequest.h"

namespace hlx {

WebLoginRequest::WebLoginRequest() = default;
WebLoginRequest::~WebLoginRequest() = default;

void WebLoginRequest::Update() {
  if (stage != kWaiting) return;
  std::unique_ptr<HttpRequest>& request = accountRequest ? accountRequest : loginRequest;
  if (!request) return;
  const HttpRequestState state = request->State();
  if (state == HttpRequestState::Failed) {
    stage = kFailed;
    request.reset();
  } else if (state == HttpRequestState::Succeeded) {
    auto& handler = &request == &accountRequest ? handleAccountReply : handleLoginReply;
    // Neither the stage nor the request changes here, so unless the handler changes them it runs
    // again on the next Update.
    if (handler) handler(*this);
  }
}

}  // namespace hlx
