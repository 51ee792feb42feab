#include "app/ClientApplication.h"

#include <cstdio>

namespace hlx {

// The stages that build the client's subsystems are not in this build yet:
// the boot says so and fails, and the boot driver asks for the close.
bool ClientApplication::StagedBoot() {
  if (!InitJoysticks()) return false;
  std::fprintf(stderr, "hlxclient: the staged boot is not available in this build\n");
  return false;
}

}  // namespace hlx
