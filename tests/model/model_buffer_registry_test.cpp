// The registry of renderables with GPU buffers outlives every holder of a
// model: one destroyed by the process's exit, after the static objects made
// later than it were destroyed, still leaves the registry as it goes. A
// renderable that joins after another left takes that one's entry.
#include <gtest/gtest.h>

#include <cstdlib>

#include "model/mesh/ModelBufferRegistry.h"
#include "tests/core/ThreadAllocationWatch.h"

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

// The renderables of a look built again join as those of its last model
// leave: once one left, the next joins without the heap, and only it is a
// member (joining twice keeps one entry).
TEST(ModelBufferRegistry, ARenderableJoiningAfterOneLeftTakesNothingFromTheHeap) {
  alignas(16) static unsigned char renderables[2][16];
  MeshRenderable* left = reinterpret_cast<MeshRenderable*>(renderables[0]);
  MeshRenderable* joining = reinterpret_cast<MeshRenderable*>(renderables[1]);
  ModelBufferRegistry& registry = ModelBufferRegistry::Get();
  const size_t before = registry.Size();
  registry.Add(left);
  registry.Remove(left);
  const bool counted = test::ThreadAllocationWatch::Supported();
  test::ThreadAllocationWatch watch;
  if (counted) watch.Start();
  registry.Add(joining);
  registry.Add(joining);
  const uint64_t allocations = counted ? watch.Stop() : 0;
  EXPECT_EQ(allocations, 0u) << "heap allocations of a renderable joining";
  EXPECT_TRUE(registry.Contains(joining));
  EXPECT_FALSE(registry.Contains(left));
  EXPECT_EQ(registry.Size(), before + 1);
  registry.Remove(joining);
  EXPECT_EQ(registry.Size(), before);
}

}  // namespace
}  // namespace hlx
