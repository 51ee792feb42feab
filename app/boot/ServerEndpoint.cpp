/*
 * Reduces an address to a host, builds the four endpoints and forms their HTTP base addresses. An
 * endpoint keeps a pointer to its parameters, so the HTTPS flag and environment are read when the
 * address is built, not when the endpoint is made.
 */
#include "app/boot/ServerEndpoint.h"

#include "app/boot/StartupRecord.h"

namespace hlx {
namespace {

constexpr uint32_t kDefaultHttpPort = 80;
constexpr uint32_t kNumberedPortBase = 7000;
constexpr uint32_t kLobbyPortOffset = 5000;

ServerEndpoint Make(const LauncherParameters& parameters, int32_t numberParameter, int32_t kind, std::string host,
                    int32_t plainParameter, int32_t secureParameter) {
  ServerEndpoint endpoint;
  endpoint.parameters = &parameters;
  endpoint.number = parameters.Int(numberParameter);
  endpoint.kind = kind;
  endpoint.host = std::move(host);
  // The cast keeps the low 16 bits: 65979 would become 443.
  endpoint.plainPort = static_cast<uint16_t>(parameters.Int(plainParameter));
  endpoint.securePort = static_cast<uint16_t>(parameters.Int(secureParameter));
  return endpoint;
}

}  // namespace

std::string ReduceToHost(const std::string& address) {
  std::string host = address;
  const size_t scheme = host.find("//");
  if (scheme != std::string::npos) host = host.substr(scheme + 2);
  const size_t path = host.find('/');
  if (path != std::string::npos) host = host.substr(0, path);
  const size_t port = host.find(':');
  if (port != std::string::npos) host = host.substr(0, port);
  return host;
}

ServerEndpoints MakeServerEndpoints(const LauncherParameters& parameters, const std::string& host) {
  // Compares row addresses, which works because the environment points into the constant table.
  const bool local = parameters.Environment() == &kServerEnvironments[StartupRecord::kLocalEnvironment];
  auto hostOf = [&](int32_t number) {
    const std::string& text = parameters.Text(number);
    return local && text.empty() ? host : text;
  };
  // C and D share number parameter 38 and kind 2; only their hosts and ports differ.
  return ServerEndpoints{
      Make(parameters, 27, 0, host, 45, 46),
      Make(parameters, 2, 1, hostOf(3), 47, 48),
      Make(parameters, 38, 2, hostOf(37), 41, 42),
      Make(parameters, 38, 2, hostOf(49), 43, 44),
  };
}

std::string BuildServerBaseUrl(const ServerEndpoint& endpoint) {
  // "%s%s:%u": scheme, host, port.
  if (endpoint.parameters != nullptr && endpoint.parameters->https) {
    return "https://" + endpoint.host + ":" + std::to_string(endpoint.securePort);
  }
  uint32_t port = kDefaultHttpPort;
  if (endpoint.parameters == nullptr || endpoint.parameters->Environment() != &kServerEnvironments[0]) {
    // Number 5 gives 7005, or 12005 for kind 1.
    port = kNumberedPortBase + static_cast<uint32_t>(endpoint.number) + (endpoint.kind == 1 ? kLobbyPortOffset : 0);
  }
  return "http://" + endpoint.host + ":" + std::to_string(port);
}

}  // namespace hlx
