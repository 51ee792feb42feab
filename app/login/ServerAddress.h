// ServerAddress: where a login connects: host, port, alternate port and the
// flag that chooses the alternate port. Every retry of a login flips the
// flag, so attempts alternate between the two ports. A plain value.
#pragma once

#include <cstdint>
#include <string>

namespace hlx {

struct ServerAddress {
  std::string host;
  uint16_t port = 0;
  uint16_t alternatePort = 0;
  bool useAlternate = false;

  uint16_t CurrentPort() const { return useAlternate ? alternatePort : port; }
};

}  // namespace hlx
