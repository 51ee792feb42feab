// The registry of renderables with GPU buffers outlives every holder of a
// model: one destroyed by the process's exit, after the static objects made
// later than it were destroyed, still leaves the registry as it goes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "model/mesh/ModelBufferRegistry.h"

namespace hlx {
namespace {

// Stands for a renderable: the registry keeps its address and never reads it.
alignas(16) unsigned char gHeldRenderable[16];

MeshRenderable* Held() { return reinterpret_cast<MeshRenderable*>(gHeldRenderable); }

void LeaveAtExit() {
  ModelBufferRegistry::Get().Remove(Held());
  std::_Exit(ModelBufferRegistry::Get().Contains(Held()) ? 3 : 0);
}

// The handler is set before the registry is first asked for, so it runs
// after whatever the registry's making set to run at exit.
void ExitHoldingARenderable() {
  std::atexit(LeaveAtExit);
  ModelBufferRegistry::Get().Add(Held());
  std::exit(2);
}

TEST(ModelBufferRegistryDeathTest, ARenderableLeavingAtExitFindsTheRegistryStillThere) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitHoldingARenderable(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace hlx
