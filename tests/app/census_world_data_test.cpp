// What the test world's data brings into the running client by itself: the
// point lights of the squares' light files become the squares' lights and
// grids, and the locations the squares place have their definitions - among
// them, near where the local player enters, a scenery object of model 4,
// whose triple anchor names particle emitter 9.
#include <string>
#include <vector>

#include "app/init/ClientInit.h"
#include "app/init/world/WorldLocationWiring.h"
#include "app/init/world/WorldWiring.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/LocationDefinition.h"
#include "tests/app/InWorldClient.h"
#include "world/update/MapSquareNode.h"
#include "world/update/World.h"

namespace hlx {
namespace {

const MapSquareNode* LitSquare(World& world, int32_t x, int32_t y) {
  for (const auto& row : world.Cells().rows) {
    for (const MapCell& cell : row) {
      if (cell.node && cell.node->squareX == x && cell.node->squareY == y && cell.node->lightsReady != 0) {
        return cell.node.get();
      }
    }
  }
  return nullptr;
}

TEST_F(HostCensus, WorldDataTheSquaresLightFilesBecomeTheirPointLights) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World& world = *Members().world->Get();
  const MapSquareNode* square = nullptr;
  ASSERT_TRUE(Client().RunUntil([&] { return (square = LitSquare(world, 50, 50)) != nullptr; }, 120))
      << "square (50, 50) never read its lights";
  // The square's file holds three lights (a lamp, one on level 1 reaching
  // down, one near the east edge); none is placed by hand here.
  EXPECT_GE(square->lights.own.size(), 3u);
  ASSERT_TRUE(Client().RunUntil([&] { return square->lightGrid != nullptr; }, 60))
      << "the square's lights did not become its point-light grid";
}

TEST_F(HostCensus, WorldDataThePlacedLocationsHaveTheirDefinitions) {
  DefinitionManager* definitions = App().DefinitionManagerOrNull();
  ASSERT_NE(definitions, nullptr);
  DefinitionRef<LocationDefinition> found[6];
  auto loaded = [&] {
    bool all = true;
    for (int32_t i = 0; i < 6; ++i) {
      if (!found[i]) found[i] = definitions->LookupAs<LocationDefinition>(kLocationDefinitionSlot, 100 + i);
      all = all && static_cast<bool>(found[i]);
    }
    return all;
  };
  ASSERT_TRUE(Client().RunUntil(loaded, 60)) << "the definitions of locations 100 to 105 did not load";
  // 105: one scenery shape (10) of model 4, the model with the emitter's
  // anchor; no animation, so it is merged into its square's model.
  const LocationDefinition& emitter = *found[5];
  ASSERT_EQ(emitter.modelTypes.size(), 1u);
  EXPECT_EQ(emitter.modelTypes[0], 10);
  ASSERT_EQ(emitter.modelIds.size(), 1u);
  EXPECT_EQ(emitter.modelIds[0], std::vector<int32_t>{4});
  EXPECT_TRUE(emitter.weightedIds.empty());
  // 102 is animated (two animations), so it stands on its own.
  EXPECT_EQ(found[2]->weightedIds.size(), 2u);
  EXPECT_EQ(found[1]->modelIds.size(), 1u) << "the wall corner of the textured model 2";

  // Square (50, 50), where the local player enters, places the emitter's scenery.
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World& world = *Members().world->Get();
  bool placed = false;
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        const MapSquareNode* node = world.Cells().GetCell(50, 50).node.get();
        if (node == nullptr) return false;
        for (const auto& p : node->placements) placed = placed || (p && p->id == 105 && p->type == 10);
        return placed;
      },
      120))
      << "square (50, 50) does not place location 105";
}

}  // namespace
}  // namespace hlx
