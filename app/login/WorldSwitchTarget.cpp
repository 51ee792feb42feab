/*
 * Turns the world list's current record into an address the login can connect to.
 */
#include "app/login/WorldSwitchTarget.h"

#include "protocol/WorldList.h"

namespace hlx {

bool CopySwitchTarget(const WorldList& list, ServerAddress& address) {
  const WorldRecord* target = list.currentWorld.get();
  // Both tests come before the first write, so a false return never leaves a half-filled address.
  if (target == nullptr || target->host.IsEmpty()) return false;
  address.host.assign(target->host.View());
  address.port = target->portA;
  address.alternatePort = target->portB;
  address.useAlternate = target->useSecondPort;
  return true;
}

}  // namespace hlx
