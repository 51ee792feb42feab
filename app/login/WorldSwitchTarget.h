// CopySwitchTarget: where the world login of a world switch connects. The
// world-switch packet leaves its target in the world list's current world
// record; the login connects through its own ServerAddress, which takes the
// record's host, both ports and its second-port choice. A plain function.
#pragma once

#include "app/login/ServerAddress.h"

namespace hlx {

class WorldList;

// False, with the address unchanged, when the list has no current world
// with a host.
bool CopySwitchTarget(const WorldList& list, ServerAddress& address);

}  // namespace hlx
