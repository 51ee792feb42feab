// The client's scene objects: the world packets reach the projectile list,
// tile sounds go through the sound starter (nothing starts without a sound
// manager), and leaving the world clears the objects.
#include <gtest/gtest.h>

#include "app/init/world/EntityWiring.h"
#include "protocol/EntityWorld.h"
#include "world/update/ProjectilePass.h"

namespace hlx {
namespace {

TEST(SceneObjectsWiring, PacketsReachTheSceneObjects) {
  ClientEntities entities;
  EntityWorld packets;
  entities.Connect(packets);
  EXPECT_EQ(packets.projectileList, &entities.sceneObjects.projectiles);
  EXPECT_EQ(packets.pathMarkers, &entities.sceneObjects.paths);
  ASSERT_NE(packets.host, nullptr);
  packets.host->PlayTileSound(5, 1, 255, 6, 5 * 512, 1000, 1000, 0, 256, 0);
  EXPECT_EQ(entities.packetHost.tileSounds, 1);
  EXPECT_EQ(entities.sceneObjects.tileSoundsStarted, 0);  // no sound manager

  entities.world->inGame = true;
  ProjectileLaunch launch;
  launch.lastCycle = 3;
  ASSERT_NE(entities.sceneObjects.projectiles.Add(launch, SharedRef<SceneOwner>(entities.world)), nullptr);
  TickClientSceneObjects(entities, 10);
  EXPECT_EQ(entities.sceneObjects.startGroups.currentCycle, 10);
  EXPECT_EQ(entities.sceneObjects.projectiles.Count(), 1u);  // not yet in its final state
  entities.world->inGame = false;
  TickClientSceneObjects(entities, 11);
  EXPECT_EQ(entities.sceneObjects.projectiles.Count(), 0u);
  entities.Disconnect(packets);
  EXPECT_EQ(packets.projectileList, nullptr);
  EXPECT_EQ(packets.pathMarkers, nullptr);
}

// The outline view is the scene owner's own: there from the owner's making,
// the one the entities' highlight state reads, and still there (switched
// off, so that no outline shows) for actors that keep the owner after the
// entities go.
TEST(SceneObjectsWiring, TheOutlineViewLastsAsLongAsTheSceneOwner) {
  SharedRef<ClientSceneOwner> owner;
  {
    ClientEntities entities;
    owner = entities.world;
    ASSERT_EQ(owner->GetHighlightView(), &owner->highlightView);
    EXPECT_EQ(entities.HighlightState(), 0);
    for (bool& on : owner->highlightView.switches) on = true;
    EXPECT_EQ(entities.HighlightState(), 1);
  }
  ASSERT_EQ(owner->GetHighlightView(), &owner->highlightView);
  EXPECT_FALSE(owner->GetHighlightView()->On());
}

// The client's frame update shows a projectile from its first cycle on:
// launched by the world packets, started by the tick's projectile pass, it
// is drawable and its model is stepped with the frame's animated models
// once the client's tick has reached its first cycle, not before.
TEST(SceneObjectsWiring, TheFrameShowsAProjectileFromItsFirstCycleOn) {
  ClientEntities entities;
  entities.world->inGame = true;
  ProjectileLaunch launch;
  launch.firstCycle = 3;  // relative to the tick its start gate passes
  launch.lastCycle = 30;
  ProjectileNode* p = entities.sceneObjects.projectiles.Add(launch, SharedRef<SceneOwner>(entities.world));
  ASSERT_NE(p, nullptr);
  p->model.model = MakePooledModel();
  NpcTable npcs;
  PlayerActorTable players;
  ProjectilePassInput pass;
  pass.npcs = &npcs;
  pass.players = &players;
  for (int32_t tick = 10; tick <= 14; ++tick) {
    entities.lastTick = tick;
    entities.animatedModels.Clear();
    RunProjectilePass(entities.sceneObjects.projectiles, static_cast<uint32_t>(tick), pass);
    entities.UpdateFrame(0, 0);
    const bool due = tick >= 13;  // started at tick 10, first cycle 10 + 3
    EXPECT_EQ(p->IsDrawable(), due) << tick;
    EXPECT_EQ(entities.animatedModels.Size(), due ? 1u : 0u) << tick;
  }
}

}  // namespace
}  // namespace hlx
