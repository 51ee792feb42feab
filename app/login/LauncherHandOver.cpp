/*
 * Turns the launcher's numbered parameters into the values the login blocks and the sign-in set-up
 * use, with fallbacks where the launcher named no game or language.
 */
#include "app/login/LauncherHandOver.h"

#include <cstring>

#include "app/boot/StartupRecord.h"

namespace hlx {

namespace {

// Compares addresses, not contents: only the table's own local entry counts as local, and a null
// environment counts as not local.
bool LocalEnvironment(const LauncherParameters& p) {
  return p.Environment() == &kServerEnvironments[StartupRecord::kLocalEnvironment];
}

}  // namespace

void FillLoginDetails(const LauncherParameters& p, const uint8_t uid[24], LobbyLoginDetails& d) {
  d.game = static_cast<uint8_t>(p.Game() != nullptr ? p.Game()->Id : 0);
  d.language = static_cast<uint8_t>(p.Language() != nullptr ? p.Language()->Id : 0);
  d.affiliate = static_cast<uint32_t>(p.Int(7));
  d.param10 = p.Text(10);
  // The lobby login joins these two into one 64-bit value: 1 here and 2 below are sent as
  // 4294967298.
  d.highWord = static_cast<uint32_t>(p.Int(18));
  d.lowWord = static_cast<uint32_t>(p.Int(34));
  d.optionalText = p.Text(19);
  d.param23 = p.Bool(23);
  d.param28 = static_cast<uint32_t>(p.Int(28));
  d.sessionText = p.Text(29);
  d.extraText = p.Text(32);
  d.param51 = static_cast<uint32_t>(p.Int(51));
  d.param52 = static_cast<uint32_t>(p.Int(52));
  d.liveEnvironment = !LocalEnvironment(p);
  std::memcpy(d.uid, uid, sizeof d.uid);
}

SignInConfig MakeSignInConfig(const LauncherParameters& p, const std::string& clientSecret) {
  SignInConfig config;
  config.localEnvironment = LocalEnvironment(p);
  config.tokenService = p.Text(53);
  config.tokenParameters = !p.Text(53).empty() && !p.Text(54).empty() && !p.Text(55).empty();
  config.socialDomain = p.Text(56);
  config.clientSecret = clientSecret;
  // Without a language the configuration keeps its default code, "en".
  if (p.Language() != nullptr) config.languageCode = p.Language()->Code;
  return config;
}

}  // namespace hlx
