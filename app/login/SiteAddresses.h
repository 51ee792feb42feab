// Server and site addresses: the base address of a game world's web
// endpoint and the address of a page directory on one of the game's sites,
// both built from the client's configuration (no host name is built in).
//
// Plain functions of plain values; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace hlx {

// The server environment the client talks to (launcher parameter 25).
enum class ServerEnvironmentKind : int32_t { Live = 0, Wtrc = 1, Wtqa = 2, Wtwip = 3, Local = 4, Wti = 5 };

// What the addresses read of the client's configuration.
struct SiteConfig {
  int32_t environment = static_cast<int32_t>(ServerEnvironmentKind::Live);
  bool secureWeb = false;     // world web addresses use HTTPS
  std::string siteDomain;     // of the selected game; a deployment value
  uint32_t language = 0;      // display language index 0 to 6
  uint32_t affiliate = 0;     // written as "a"
  std::string pageText;       // written as "p" when not empty

  bool operator==(const SiteConfig&) const = default;
};

// "scheme://host:port" of a world's web endpoint: HTTPS on port B when
// secure; else HTTP on 80 in the live environment, else on 7000 + id
// (+ 5000 for a world of kind 1), taken as an unsigned 16-bit value.
std::string BuildServerBaseUrl(const SiteConfig& config, int32_t worldId, int32_t worldKind, const std::string& host,
                               uint16_t portB);

// "scheme://label[-env].domain/l=N/a=N[/p=text]/"; the local environment
// replaces the label by "local". Callers append a page path.
std::string BuildSiteUrl(const SiteConfig& config, const std::string& label, bool secure);

}  // namespace hlx
