// ServerConnections: the endpoints the connection layer picks from -- the
// configured set (endpoints A, B and C as the boot made them) and the
// current set the layer works through -- and the client-state observer that
// drops the current connection on every state change.
//
// Owned by the application; the staged boot fills it and adds it to the
// client-state observers once (the observer list keeps a plain pointer, so
// the object is refilled in place on a later boot, never replaced). The
// connection itself belongs to the connection layer, which is not part of
// this object yet: a state change clears the active flag and counts the
// drop. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "app/boot/ServerEndpoint.h"
#include "app/tick/ClientState.h"

namespace hlx {

class ServerConnections : public ClientStateObserver {
 public:
  static constexpr int32_t kInitialNumber = 999999;

  // Configured and current sets become A, B and C.
  void Fill(const ServerEndpoints& endpoints);
  void OnStateChange(int32_t oldState, int32_t newState) override;

  std::array<ServerEndpoint, 3> configured;
  std::array<ServerEndpoint, 3> current;
  bool active = false;
  int32_t number = kInitialNumber;
  uint32_t drops = 0;           // state changes that dropped the current connection
  bool observing = false;       // already in the client-state observer list
};

}  // namespace hlx
