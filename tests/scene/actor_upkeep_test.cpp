// The NPC's tile priority and the overhead text's expiry, with the numbers
// of their examples.
#include <gtest/gtest.h>

#include "model/node/TransformNode.h"
#include "scene/actors/Actor.h"
#include "tests/scene/FlatSceneOwner.h"

namespace hlx {
namespace {

using UpkeepWorld = test::FlatSceneOwner;

TEST(ActorUpkeep, NpcStateValues) {
  SharedRef<UpkeepWorld> world = MakeShared<UpkeepWorld>();
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(world), 4);
  ASSERT_TRUE(npc);
  EXPECT_EQ(npc->ComputeStateByte(0, {}), 0xFFFF);  // no definition, no model
  npc->hasDefinition = true;
  struct StateCase {
    int32_t size;
    NpcStateFlags flags;
    uint8_t suppressed, low, high, none;
    int32_t expected;
  };
  const StateCase cases[] = {
      {1, {0, false, false, false}, 0, 0, 0, 0, 1 + 16 + 128 + 256 + 1},  // 402
      {1, {1, false, false, false}, 0, 1, 0, 0, 1 + 16 + 32 + 256 + 1},
      {2, {2, false, false, true}, 1, 0, 1, 0, 2 + 12 + 1024 + 1},
      {5, {0, true, true, false}, 0, 0, 0, 1, 2048 + 1 + 128 + 2047 + 1},
  };
  for (const StateCase& c : cases) {
    npc->size = c.size;
    npc->drawSuppressed = c.suppressed;
    npc->lowPriority = c.low;
    npc->highPriority = c.high;
    npc->noPriority = c.none;
    EXPECT_EQ(npc->ComputeStateByte(0, c.flags), c.expected) << c.size;
  }
}

TEST(ActorUpkeep, OverheadTextExpires) {
  SharedRef<UpkeepWorld> world = MakeShared<UpkeepWorld>();
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(world), 4);
  npc->SetOverheadText("Hello", 3, 1, 10000, 5);
  EXPECT_EQ(npc->overheadExpiry, 15000u);
  npc->ExpireOverheadText(15000);
  EXPECT_EQ(npc->overheadText, "Hello");
  npc->ExpireOverheadText(15001);
  EXPECT_TRUE(npc->overheadText.empty());
  EXPECT_EQ(npc->overheadExpiry, 0u);
}

}  // namespace
}  // namespace hlx
