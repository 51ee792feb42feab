// AccountAppeal: sends the player to the account-appeal page of the game's
// site. The script hands over the account password; the appeal fetches half
// of an XTEA key from the site, sends the password enciphered under it
// (the key itself travels in an RSA block under the appeal key), and gets
// back a refusal word or an enciphered page address that is opened in the
// browser. The outcome is a small state the script receives when it resumes.
//
// The password never travels in an address: the enciphered blob goes as a
// POST form body, over HTTPS when the site is configured secure. It is
// never logged. The appeal owns its two requests (replacing one waits for
// its transfer); it owns neither the key nor the site configuration. Main
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/login/SignInFlows.h"
#include "app/login/SiteAddresses.h"

namespace hlx {

class HttpRequest;
class RsaKey;

class AccountAppeal {
 public:
  static constexpr int32_t kIdle = 0;
  static constexpr int32_t kRunning = 1;
  static constexpr int32_t kPageOpened = 2;
  static constexpr int32_t kReload = 3;
  static constexpr int32_t kOffline = 4;
  static constexpr int32_t kFailed = 5;
  static constexpr int32_t kSocialAccount = 6;
  static constexpr int32_t kWrong = 7;
  static constexpr uint32_t kTimeoutSeconds = 5;
  static constexpr const char* kPagePath = "m=accountappeal/login.ws";
  static constexpr const char* kDestination = "passwordchoice.ws";

  // The services site's page directory, as BuildSiteUrl gives it for the
  // label "services" (HTTPS when the site is configured secure).
  using SiteDirectory = std::function<std::string()>;
  static std::string ServicesDirectory(const SiteConfig& site) { return BuildSiteUrl(site, "services", site.secureWeb); }

  // uid: the client's 24-byte machine identifier (copied).
  AccountAppeal(const RsaKey& appealKey, SiteDirectory directory, const uint8_t uid[24], UrlOpener openUrl);
  ~AccountAppeal();

  // The script operation: false while the appeal runs (the script pauses and
  // asks again); true with the outcome (0 when nothing was asked).
  bool Request(const std::string& password, int32_t& outcome);
  // The tick's step while running.
  void Update();

  int32_t state = kIdle;
  uint32_t key[4] = {};

 private:
  std::string SiteAddress() const;
  void SendPassword();
  void HandleReply();

  const RsaKey& appealKey;
  SiteDirectory directory;
  uint8_t uid[24] = {};
  UrlOpener openUrl;
  std::string text;  // the password of the running appeal; never logged
  std::unique_ptr<HttpRequest> keyRequest;
  std::unique_ptr<HttpRequest> pageRequest;
};

}  // namespace hlx
