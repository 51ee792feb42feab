// The client's scene objects: the world packets reach the projectile list,
// tile sounds go through the sound starter (nothing starts without a sound
// manager), and leaving the world clears the objects.
#include <gtest/gtest.h>

#include "app/init/EntityWiring.h"
#include "protocol/EntityWorld.h"

namespace hlx {
namespace {

TEST(SceneObjectsWiring, PacketsReachTheSceneObjects) {
  ClientEntities entities;
  EntityWorld packets;
  entities.Connect(packets);
  EXPECT_EQ(packets.projectileList, &entities.sceneObjects.projectiles);
  ASSERT_NE(packets.host, nullptr);
  packets.host->PlayTileSound(5, 1, 255, 6, 5 * 512, 1000, 1000, 0, 256, 0);
  EXPECT_EQ(entities.packetHost.tileSounds, 1);
  EXPECT_EQ(entities.sceneObjects.tileSoundsStarted, 0);  // no sound manager

  entities.world->inGame = true;
  ProjectileLaunch launch;
  launch.lastCycle = 3;
  ASSERT_NE(entities.sceneObjects.projectiles.Add(launch, SharedRef<SceneOwner>(entities.world)), nullptr);
  TickClientSceneObjects(entities, 10, 0);
  EXPECT_EQ(entities.sceneObjects.startGroups.currentCycle, 10);
  EXPECT_EQ(entities.sceneObjects.projectiles.Count(), 1u);  // not yet in its final state
  entities.world->inGame = false;
  TickClientSceneObjects(entities, 11, 0);
  EXPECT_EQ(entities.sceneObjects.projectiles.Count(), 0u);
  entities.Disconnect(packets);
  EXPECT_EQ(packets.projectileList, nullptr);
}

}  // namespace
}  // namespace hlx
