/*
 * Copies the first three of the four endpoints into both sets, and drops the active flag on each
 * state change.
 */
#include "app/boot/ServerConnections.h"

namespace hlx {

void ServerConnections::Fill(const ServerEndpoints& endpoints) {
  for (size_t i = 0; i < configured.size(); ++i) {
    configured[i] = endpoints[i];
    current[i] = endpoints[i];
  }
  active = false;
  number = kInitialNumber;
}

void ServerConnections::OnStateChange(int32_t oldState, int32_t newState) {
  active = false;
  ++drops;
}

}  // namespace hlx
