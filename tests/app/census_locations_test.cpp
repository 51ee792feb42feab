// The running client's ground: the scene's ground map is the client
// world's, answering the built squares' heights through the scene owner.
// (The squares near the local game's start hold merged locations only; the
// location entities shared by blocks and cells are shown over the test
// world's square in location_wiring_test.)
#include "app/init/EntityWiring.h"
#include "app/init/WorldWiring.h"
#include "tests/app/InWorldClient.h"
#include "world/update/World.h"

namespace hlx {
namespace {

TEST_F(HostCensus, LocationsTheSceneGroundMapIsTheClientWorlds) {
  ASSERT_NE(Members().world, nullptr);
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World& world = *Members().world->Get();
  ASSERT_NE(Members().entities, nullptr);
  SharedRef<ClientSceneOwner> owner = Members().entities->world;
  ASSERT_TRUE(owner);
  SceneOwner& scene = *owner;
  EXPECT_NE(dynamic_cast<ClientSceneOwner*>(&scene), nullptr);
  ASSERT_EQ(scene.GetGroundMap(), &world.GroundMap());
  // A built square near the local player answers its real height through the scene.
  bool known = false;
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        for (const NearSquare& near : world.NearSquares()) {
          int32_t h = 0;
          const int32_t x = near.x * World::kSquareUnits + 16384, z = near.y * World::kSquareUnits + 16384;
          if (world.GroundMap().GetGroundHeight(h, 0, x, z, 0, 0) != SceneStatus::Done) continue;
          float sceneHeight = 0.0f;
          known = scene.GetGroundHeight(sceneHeight, 0, static_cast<float>(x), static_cast<float>(z)) ==
                      SceneStatus::Done &&
                  sceneHeight == static_cast<float>(h);
          if (known) return true;
        }
        return false;
      },
      120))
      << "no square of the world got its ground";
  EXPECT_TRUE(known);
}

}  // namespace
}  // namespace hlx
