// The NPC's tile priority and the overhead text's expiry, with the numbers
// of their examples; the small values of both actor classes; and the
// device's walks reaching the actors' models.
#include <gtest/gtest.h>

#include "model/RenderModel.h"
#include "model/node/TransformNode.h"
#include "render/gl/RenderDevice.h"
#include "scene/actors/Actor.h"
#include "tests/scene/FlatSceneOwner.h"

namespace hlx {
namespace {

using UpkeepWorld = test::FlatSceneOwner;

// Checks the values the two actor classes report from their own fields and the way a device walk
// changes the models they show. Each test makes a scene owner first and creates its actors against
// it, then writes the actors' fields directly and reads the answer back. Expected values sit in
// tables, so one actor passes through many states in turn. The last test also needs the render
// device, which has to exist before the actors are created and to outlive them, because actors
// register with it on creation and leave its registry when they go.
TEST(ActorUpkeep, NpcStateValues) {
  SharedRef<UpkeepWorld> world = MakeShared<UpkeepWorld>();
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(world), 4);
  ASSERT_TRUE(npc);
  // This has to run before hasDefinition is set: without a definition the answer is 0xFFFF
  // whatever the flags hold.
  EXPECT_EQ(npc->ComputeStateByte(0, {}), 0xFFFF);  // no definition, no model
  npc->hasDefinition = true;
  struct StateCase {
    int32_t size;
    NpcStateFlags flags;
    uint8_t suppressed, low, high, none;
    int32_t expected;
  };
  // The sums come to 402, 306, 1039 and 4225.
  const StateCase cases[] = {
      {1, {0, false, false, false}, 0, 0, 0, 0, 1 + 16 + 128 + 256 + 1},  // 402
      {1, {1, false, false, false}, 0, 1, 0, 0, 1 + 16 + 32 + 256 + 1},
      {2, {2, false, false, true}, 1, 0, 1, 0, 2 + 12 + 1024 + 1},
      {5, {0, true, true, false}, 0, 0, 0, 1, 2048 + 1 + 128 + 2047 + 1},
  };
  for (const StateCase& c : cases) {
    // The size and all four bytes are written on every pass, so no row depends on what the row
    // before it left in the shared npc.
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
  // The expiry is the start time plus the duration times 1000: 10000 + 5 * 1000 = 15000.
  EXPECT_EQ(npc->overheadExpiry, 15000u);
  // The expiry time itself still shows the text; only a later time clears it, and clearing also
  // sets the expiry back to 0.
  npc->ExpireOverheadText(15000);
  EXPECT_EQ(npc->overheadText, "Hello");
  npc->ExpireOverheadText(15001);
  EXPECT_TRUE(npc->overheadText.empty());
  EXPECT_EQ(npc->overheadExpiry, 0u);
}

// The small values of both actor classes, case by case.
TEST(ActorUpkeep, SmallValueOperationsOfBothClasses) {
  SharedRef<UpkeepWorld> world = MakeShared<UpkeepWorld>();
  SharedRef<PlayerActor> player = PlayerActor::Create(SharedRef<SceneOwner>(world), 3);
  ASSERT_TRUE(player);
  struct ModeCase {
    int32_t hide, active;
  };
  // Zero stays zero. Any other value keeps its upper bits and has its low byte replaced by 1:
  // 0x1FF becomes 0x100 + 1 = 0x101. The zero test looks at the whole value, not the low byte,
  // which is why 0x100 gives 0x101 and not 0.
  for (const ModeCase& c : {ModeCase{0, 0}, ModeCase{1, 1}, ModeCase{2, 1}, ModeCase{0x100, 0x101}, ModeCase{0x1FF, 0x101},
                            ModeCase{-1, static_cast<int32_t>(0xFFFFFF01u)}}) {
    player->hideValue = c.hide;
    EXPECT_EQ(player->GetModeActive(), c.active) << c.hide;
  }
  EXPECT_TRUE(player->UsesTileSteps());
  player->combatValue = -7;
  player->combatFlag = 1;
  EXPECT_EQ(player->GetPlayerValueA(), -7);
  EXPECT_EQ(player->GetPlayerValueB(), 1);
  EXPECT_EQ(player->GetRenderDefinitionId(), -1) << "no appearance yet";
  player->updates.look.animationSetId = 42;
  player->updates.animationSetOverride = 9;  // a sequence override, not the render definition
  EXPECT_EQ(player->GetRenderDefinitionId(), 42);

  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(world), 4);
  ASSERT_TRUE(npc);
  // The same field that would make a player report 1 leaves an NPC at 0.
  npc->hideValue = 5;
  EXPECT_EQ(npc->GetModeActive(), 0);
  EXPECT_EQ(npc->GetPlayerValueA(), 0);
  EXPECT_EQ(npc->GetPlayerValueB(), 0);
  EXPECT_FALSE(npc->UsesTileSteps()) << "without a definition";
  EXPECT_TRUE(npc->IsDefinitionReady()) << "no definition asked for";
  EXPECT_EQ(npc->GetRenderDefinitionId(), -1);
  npc->SetDefinitionId(12);
  EXPECT_FALSE(npc->IsDefinitionReady()) << "asked for, not yet held";
  // The definition decides the steps and the render definition.
  struct DefinitionCase {
    bool smooth;
    int32_t secondary, animationSet, overrideSet;
    int32_t renderId;
  };
  // The render id is the first of override, secondary and animation set that is not -1. In the
  // third row all three are present and 55 wins; in the last none is, so the result is -1. For a
  // player the override is not consulted.
  const DefinitionCase cases[] = {
      {true, -1, 30, -1, 30}, {false, 77, 30, -1, 77}, {true, 77, 30, 55, 55}, {false, -1, -1, -1, -1}};
  for (const DefinitionCase& c : cases) {
    NpcDefinitionView view;
    view.curvedSteps = c.smooth;
    view.secondaryId = c.secondary;
    view.animationSetId = c.animationSet;
    npc->updates.animationSetOverride = c.overrideSet;
    npc->ApplyDefinition(view);
    EXPECT_TRUE(npc->IsDefinitionReady());
    EXPECT_EQ(npc->UsesTileSteps(), c.smooth);
    EXPECT_EQ(npc->steps->curved != 0, c.smooth) << "the step queue follows the definition";
    EXPECT_EQ(npc->GetRenderDefinitionId(), c.renderId) << c.secondary << " " << c.animationSet;
  }
  npc->DropDefinition();
  EXPECT_FALSE(npc->UsesTileSteps());
}

// Every actor is a device resource from its making on: the device's reset
// walk takes its models away in phase 0 only (an NPC's model goes, to be
// built again; the model shown next fades in), and its release walk does
// the same; an actor that goes leaves the device's registry.
TEST(ActorUpkeep, TheDevicesWalksReachTheActorsModels) {
  RenderDevice& device = RenderDevice::Create();
  {
    // The inner block ends before Destroy, so the world and the actors are gone while the device
    // they registered with still stands.
    SharedRef<UpkeepWorld> world = MakeShared<UpkeepWorld>();
    SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(world), 4);
    SharedRef<PlayerActor> player = PlayerActor::Create(SharedRef<SceneOwner>(world), 3);
    ASSERT_TRUE(npc && player);
    Actor* actors[] = {npc.get(), player.get()};
    // Gives both actors a fresh model and clears both marks, so a 1 found after a walk can only
    // have been set by that walk.
    auto show = [&] {
      for (Actor* a : actors) {
        a->model.model = MakeShared<RenderModel>();
        a->fadeRequest = 0;
        a->refresh = 0;
      }
    };
    for (Actor* a : actors) {
      EXPECT_TRUE(a->Registered());
      EXPECT_TRUE(device.IsRegistered(a));
      EXPECT_EQ(a->Category(), Actor::kDeviceCategory);
    }
    show();
    device.WalkReset(1);
    for (Actor* a : actors) {
      EXPECT_TRUE(a->model.model) << "phase 1 keeps the models";
      EXPECT_EQ(a->fadeRequest, 0);
    }
    struct Walk {
      const char* name;
      void (*run)(RenderDevice&);
    };
    const Walk walks[] = {{"reset", [](RenderDevice& d) { d.WalkReset(0); }},
                          {"release", [](RenderDevice& d) { d.WalkRelease(); }}};
    for (const Walk& w : walks) {
      show();
      w.run(device);
      EXPECT_FALSE(npc->model.model) << w.name << ": the NPC's model is built again from its definition";
      EXPECT_TRUE(player->model.model) << w.name << ": a player shows its look until the next one is built";
      for (Actor* a : actors) {
        // Both actors are marked, including the player, whose model stayed in place.
        EXPECT_EQ(a->fadeRequest, 1) << w.name;
        EXPECT_EQ(a->refresh, 1) << w.name;
      }
    }
    Actor* gone = npc.get();
    // This drops the test's reference and the actor ends with it. From here actors[0] dangles, and
    // gone serves only as an address to look up.
    npc.Reset();
    EXPECT_FALSE(device.IsRegistered(gone));
  }
  RenderDevice::Destroy();
}

}  // namespace
}  // namespace hlx
