#include "app/login/SiteAddresses.h"

namespace hlx {

std::string BuildServerBaseUrl(const SiteConfig& config, int32_t worldId, int32_t worldKind, const std::string& host,
                               uint16_t portB) {
  std::string url;
  url.reserve(200);
  uint16_t port = portB;
  if (config.secureWeb) {
    url = "https://";
  } else {
    url = "http://";
    if (config.environment == static_cast<int32_t>(ServerEnvironmentKind::Live)) {
      port = 80;
    } else {
      port = static_cast<uint16_t>(7000 + worldId + (worldKind == 1 ? 5000 : 0));
    }
  }
  return url + host + ":" + std::to_string(port);
}

std::string BuildSiteUrl(const SiteConfig& config, const std::string& label, bool secure) {
  std::string url = secure ? "https://" : "http://";
  switch (static_cast<ServerEnvironmentKind>(config.environment)) {
    case ServerEnvironmentKind::Wtrc: url += label + "-wtrc"; break;
    case ServerEnvironmentKind::Wtqa: url += label + "-wtqa"; break;
    case ServerEnvironmentKind::Wti: url += label + "-wti"; break;
    case ServerEnvironmentKind::Wtwip: url += label + "-wtwip"; break;
    case ServerEnvironmentKind::Local: url += "local"; break;
    default: url += label; break;
  }
  url += "." + config.siteDomain;
  url += "/l=" + std::to_string(config.language) + "/a=" + std::to_string(config.affiliate);
  if (!config.pageText.empty()) url += "/p=" + config.pageText;
  return url + "/";
}

}  // namespace hlx
