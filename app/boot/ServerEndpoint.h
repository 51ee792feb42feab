// ServerEndpoint: one server role the client talks to (world, lobby, update
// servers), made by the staged boot from the launcher parameters, and the
// rules that turn the launcher's server address into a host and an endpoint
// into an HTTP base address.
//
// An endpoint refers to the LauncherParameters it was made from (owned by
// the boot driver, which outlives every endpoint) and owns its host text.
// Plain values; main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/boot/LauncherParameters.h"

namespace hlx {

struct ServerEndpoint {
  const LauncherParameters* parameters = nullptr;
  int32_t number = 0;       // a world or server number from a launcher parameter
  int32_t kind = 0;         // 0 world, 1 lobby, 2 update
  std::string host;
  uint16_t plainPort = 0;
  uint16_t securePort = 0;
  bool enabled = true;
};

// Endpoints A to D, in that order.
using ServerEndpoints = std::array<ServerEndpoint, 4>;
enum EndpointIndex : size_t { kEndpointA = 0, kEndpointB = 1, kEndpointC = 2, kEndpointD = 3 };

// The host of a server address: what follows the first "//", cut before the
// first "/" and then before the first ":".
std::string ReduceToHost(const std::string& address);

// The four endpoints from the launcher parameters; `host` is the reduced
// server address. In the local environment the empty host texts of
// parameters 3, 37 and 49 become `host`.
ServerEndpoints MakeServerEndpoints(const LauncherParameters& parameters, const std::string& host);

// "https://host:securePort" when the parameters' HTTPS flag is set; else
// "http://host:port", port 80 in environment 0 and otherwise 7000 + number
// (plus 5000 for kind 1).
std::string BuildServerBaseUrl(const ServerEndpoint& endpoint);

}  // namespace hlx
