// The running client's locations and ground: the scene's ground map is the
// client world's, answering the built squares' heights, and the built
// squares' own locations are the very objects the scene's location cells
// hold and find.
#include <algorithm>

#include "app/init/EntityWiring.h"
#include "app/init/LocationWiring.h"
#include "app/init/WorldWiring.h"
#include "tests/app/InWorldClient.h"
#include "world/update/World.h"

namespace hlx {
namespace {

// A standalone location of a built square near the local player, or null.
LocationEntity* BuiltSquareLocation(World& world) {
  for (const NearSquare& near : world.NearSquares()) {
    MapSquareNode* node = world.Cells().GetCell(near.x, near.y).node.get();
    if (node == nullptr) continue;
    for (const SharedRef<LocationBlock>& block : node->blocks) {
      for (const SharedRef<LocationEntity>& e : block->standaloneEntities) {
        if (e && e->hidden == 0) return e.get();
      }
    }
  }
  return nullptr;
}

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

TEST_F(HostCensus, LocationsTheBuiltSquaresLocationsStandInTheSceneCells) {
  ASSERT_NE(Members().locations, nullptr);
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World& world = *Members().world->Get();
  ClientLocations& locations = *Members().locations;
  LocationEntity* own = nullptr;
  LocationCell* cell = nullptr;
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        own = BuiltSquareLocation(world);
        cell = own != nullptr ? locations.FindCell(own->x, own->y) : nullptr;
        return cell != nullptr;
      },
      120))
      << "no built square with a standalone location in a cell";
  const bool held = std::any_of(cell->placementList.begin(), cell->placementList.end(),
                                [own](const SharedRef<Location>& l) { return l.get() == own; });
  EXPECT_TRUE(held) << "the cell of its tile holds the square's location";
  SpawnedLocation spot;
  spot.level = own->level;
  spot.x = own->x;
  spot.y = own->y;
  spot.placement.shape = own->placement.shape;
  Location* found = cell->FindLocation(spot, true);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->classCode, Location::kEntityClass);
  EXPECT_EQ(found->GetLocationId(), own->GetLocationId());
}

}  // namespace
}  // namespace hlx
