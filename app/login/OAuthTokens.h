// OAuthTokens: the process-wide record of the player's OAuth tokens and of
// the one outstanding request to the token service.
//
// It holds the access and refresh tokens with their expiry, the desktop
// client's credentials and the token service's address, sends one request
// at a time over the HTTP layer (the transfer runs on the thread pool) and
// finishes it in Update, once per game tick, starting the follow-up request
// (a check leads to a refresh or the play token, a refresh to the play
// token). The record owns its request; replacing it waits for the previous
// transfer. Main thread only; the request's state word is its own atomic.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace hlx {

class HttpRequest;

class OAuthTokens {
 public:
  static constexpr int32_t kNone = 0;
  static constexpr int32_t kCheck = 1;
  static constexpr int32_t kExchange = 2;
  static constexpr int32_t kRefresh = 3;
  static constexpr int32_t kSignOut = 4;
  static constexpr int32_t kPlay = 5;
  static constexpr int64_t kRefreshMarginSeconds = 60;
  static constexpr const char* kClientId = "com_varnu_auth_desktop_tb";
  static constexpr const char* kScope = "tnymotw.wuotd.rskrus";
  static constexpr const char* kCheckPath = "shield/oauth/check_token";
  static constexpr const char* kTokenPath = "shield/oauth/token";
  static constexpr const char* kRevokePath = "/shield/oauth/revoke";
  static constexpr const char* kPlayPathFormat = "/public/v1/games/%s/play";
  static constexpr const char* kDefaultGameIdentifier = "Hq4wZt9sLm2KpVx7Nr3bYc";
  static constexpr const char* kAccessTokenVariable = "VX_ACCESS_TOKEN";
  static constexpr const char* kRefreshTokenVariable = "VX_REFRESH_TOKEN";

  OAuthTokens();
  ~OAuthTokens();

  // The process-wide record.
  static OAuthTokens& Instance();

  // One step per tick: finishes a finished request and starts what follows.
  // nowSeconds: seconds since 1970.
  void Update(int64_t nowSeconds);
  void Update();  // now from the system clock

  void Check();
  void Refresh();
  void RequestPlayToken();
  void SignOut();
  // The token grant's exchange: the four texts the lobby sent.
  void Exchange(const std::string& grantType, const std::string& grantToken, const std::string& redirectTo,
                const std::string& signature);
  // Drops the outstanding request (its transfer is told to stop).
  void Abort();
  // A fresh record for the token service at baseUrl with the client's
  // secret; when readEnvironment, the launcher's tokens from
  // "VX_ACCESS_TOKEN" and "VX_REFRESH_TOKEN" (kept only when both are set).
  void Configure(const std::string& serviceAddress, const std::string& secret, bool readEnvironment);
  // Token reply of an exchange or refresh: "access_token", "refresh_token",
  // "expires_in".
  void HandleTokenReply(int64_t nowSeconds);
  // Play-token reply.
  void HandleFifthReply();

  int32_t kind = kNone;
  std::unique_ptr<HttpRequest> request;
  uint64_t expiry = 0;  // seconds since 1970; 0 unknown
  std::string accessToken;
  std::string refreshToken;
  std::string errorText;  // the play token after a successful play request
  int32_t errorCode = -2;  // -2 not ready, 0 success, 1401, 1403, -1, -3 timed out
  int32_t playWanted = 0;
  std::string clientSecret;  // a deployment value
  std::string redirect;
  std::string baseUrl;       // ends with "/"
  std::string gameIdentifier = kDefaultGameIdentifier;  // of the play path; a deployment value
  uint32_t timeoutSeconds = 10;  // of each request

 private:
  void Send(int32_t requestKind, const std::string& url, const std::string& form, bool basic);
};

}  // namespace hlx
