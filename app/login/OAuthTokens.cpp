#include "app/login/OAuthTokens.h"

#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <ctime>
#include <optional>

#include "app/login/JsonReply.h"
#include "core/text/TextEncoding.h"
#include "net/HttpRequest.h"
#include "core/text/UrlEncode.h"

namespace hlx {

namespace {

// A form value as the server reads it back: a token or address can hold
// "&" or "=", which must not start another field.
std::string FormValue(const std::string& text) {
  return std::string(FormEncode(HeapString::InitCString(text.c_str())).View());
}

// Now plus a lifetime as an unsigned expiry, with no signed overflow: a
// lifetime past the end of the range expires at its end, and a clock before
// 1970 counts as its start.
uint64_t SecondsFromNow(int64_t nowSeconds, int64_t lifetimeSeconds) {
  int64_t sum = 0;
  if (__builtin_add_overflow(nowSeconds, lifetimeSeconds, &sum)) {
    return lifetimeSeconds > 0 ? static_cast<uint64_t>(INT64_MAX) : 0;
  }
  return sum > 0 ? static_cast<uint64_t>(sum) : 0;
}

}  // namespace

OAuthTokens::OAuthTokens() = default;
OAuthTokens::~OAuthTokens() = default;

OAuthTokens& OAuthTokens::Instance() {
  static OAuthTokens* tokens = new OAuthTokens;  // lives until exit, like the process
  return *tokens;
}

void OAuthTokens::Update() { Update(static_cast<int64_t>(std::time(nullptr))); }

void OAuthTokens::Update(int64_t nowSeconds) {
  if (kind < kCheck || kind > kPlay || !request) return;
  const HttpRequestState state = request->State();
  if (state != HttpRequestState::Succeeded && state != HttpRequestState::Failed) return;
  switch (kind) {
    case kCheck: {
      kind = kNone;
      const Json::Value root = request->responseCode == 200 ? ParseJsonObject(request->body) : Json::Value();
      if (const std::optional<uint64_t> exp = JsonUnsigned(root, "exp")) {
        expiry = *exp;
      } else if (request->responseCode == 200 || request->responseCode == 400 || !request->timedOut) {
        // A reply that cannot be read says nothing about the token: it counts as expired.
        expiry = static_cast<uint64_t>(nowSeconds);
      } else {
        errorText.clear();
        errorCode = -3;
      }
      request.reset();
      if (SecondsFromNow(nowSeconds, kRefreshMarginSeconds) <= expiry) {
        RequestPlayToken();
      } else {
        Refresh();
      }
      break;
    }
    case kExchange:
      HandleTokenReply(nowSeconds);
      break;
    case kRefresh:
      HandleTokenReply(nowSeconds);
      if (kind == kNone) RequestPlayToken();
      break;
    case kSignOut:
      accessToken.clear();
      refreshToken.clear();
      expiry = 0;
      kind = kNone;
      request.reset();
      break;
    case kPlay:
      HandleFifthReply();
      break;
    default:
      break;
  }
}

void OAuthTokens::Send(int32_t requestKind, const std::string& url, const std::string& form, bool basic) {
  if (request) request->abort = true;
  request.reset();
  auto fresh = std::make_unique<HttpRequest>();
  fresh->timeout = timeoutSeconds;
  std::string authorization;
  if (basic) {
    const std::string credentials = std::string(kClientId) + ":" + clientSecret;
    HeapString encoded;
    Base64Encode(reinterpret_cast<const uint8_t*>(credentials.data()), credentials.size(),
                 GetBase64Alphabet().standard, encoded);
    authorization = "Basic " + std::string(encoded.View());
  } else {
    authorization = "Bearer " + accessToken;
  }
  fresh->AddHeader("Authorization", authorization.c_str());
  fresh->AddHeader("Content-Type", "application/x-www-form-urlencoded");
  fresh->AddHeader("Accept", "application/json");
  fresh->Submit(HeapString::InitCString(url.c_str()), HeapString::InitCString(form.c_str()));
  request = std::move(fresh);
  kind = requestKind;
}

void OAuthTokens::Check() {
  Send(kCheck, baseUrl + kCheckPath, "&token=" + FormValue(accessToken), true);
}

void OAuthTokens::Refresh() {
  Send(kRefresh, baseUrl + kTokenPath,
       "&refresh_token=" + FormValue(refreshToken) + "&scope=" + kScope + "&redirTo=" + FormValue(redirect) +
           "&grant_type=refresh_token",
       true);
}

void OAuthTokens::RequestPlayToken() {
  if (playWanted != 1) return;
  playWanted = 0;
  if (accessToken.empty()) {
    errorText.clear();
    errorCode = 1401;
    return;
  }
  char path[128];
  std::snprintf(path, sizeof path, kPlayPathFormat, gameIdentifier.c_str());
  Send(kPlay, baseUrl + path, std::string(), false);
}

void OAuthTokens::SignOut() {
  errorText.clear();
  errorCode = -2;
  if (accessToken.empty()) return;
  Send(kSignOut, baseUrl + kRevokePath, "&token=" + FormValue(refreshToken) + "&token_type_hint=refresh_token", true);
}

void OAuthTokens::HandleTokenReply(int64_t nowSeconds) {
  if (request->responseCode == 200) {
    const Json::Value root = ParseJsonObject(request->body);
    accessToken = JsonText(root, "access_token");
    refreshToken = JsonText(root, "refresh_token");
    // A lifetime that is missing, negative or beyond a signed 64-bit number
    // says nothing of the token: it counts as expired now, and the next
    // request refreshes it instead of keeping it for ever.
    const std::optional<int64_t> lifetime = JsonInteger(root, "expires_in");
    expiry = SecondsFromNow(nowSeconds, lifetime && *lifetime > 0 ? *lifetime : 0);
  } else if (request->responseCode == 400 || request->responseCode == 401) {
    // Only the service's refusal says the tokens are no longer good; a
    // server error or a lost connection leaves them for the next try.
    accessToken.clear();
    refreshToken.clear();
    expiry = 0;
  } else if (request->timedOut) {
    errorText.clear();
    errorCode = -3;
  }
  request.reset();
  kind = kNone;
}

void OAuthTokens::Exchange(const std::string& grantType, const std::string& grantToken, const std::string& redirectTo,
                           const std::string& signature) {
  Send(kExchange, baseUrl + kTokenPath,
       "&grant_type=" + FormValue(grantType) + "&token=" + FormValue(grantToken) + "&redirTo=" +
           FormValue(redirectTo) + "&sig=" + FormValue(signature),
       true);
}

void OAuthTokens::Abort() {
  if (request) request->abort = true;
  request.reset();
  kind = kNone;
}

void OAuthTokens::Configure(const std::string& serviceAddress, const std::string& secret, bool readEnvironment) {
  Abort();
  OAuthTokens fresh;
  fresh.clientSecret = secret;
  fresh.baseUrl = serviceAddress;
  if (!fresh.baseUrl.empty() && fresh.baseUrl.back() != '/') fresh.baseUrl.push_back('/');
  if (readEnvironment) {
    const char* access = std::getenv(kAccessTokenVariable);
    const char* refresh = access != nullptr && *access != '\0' ? std::getenv(kRefreshTokenVariable) : nullptr;
    if (refresh != nullptr && *refresh != '\0') {
      fresh.accessToken = access;
      fresh.refreshToken = refresh;
      fresh.expiry = 0;
    }
  }
  timeoutSeconds = fresh.timeoutSeconds;
  kind = kNone;
  expiry = fresh.expiry;
  accessToken = std::move(fresh.accessToken);
  refreshToken = std::move(fresh.refreshToken);
  errorText.clear();
  errorCode = -2;
  playWanted = 0;
  clientSecret = std::move(fresh.clientSecret);
  redirect.clear();
  baseUrl = std::move(fresh.baseUrl);
  gameIdentifier = kDefaultGameIdentifier;
}

void OAuthTokens::HandleFifthReply() {
  errorText.clear();
  const int64_t status = request->responseCode;
  if (status == 200) {
    HeapString text;
    GameCharsetToUtf8(request->body.data(), request->body.size(), text);
    errorText.assign(text.View());
    errorCode = 0;
  } else if (status == 401) {
    errorCode = 1401;
  } else if (status == 404 || status == 502) {
    errorCode = 1403;
  } else {
    errorCode = request->timedOut ? -3 : -1;
  }
  request.reset();
  kind = kNone;
}

}  // namespace hlx
