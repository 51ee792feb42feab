// The world's point lights in the running client: the world's light-grid
// builder is the lighting's texture builder, so a built square whose lights
// are gathered gets its grid texture and its point-light block, registered
// under the square's key, with the texture unit the scene renderer handed
// out for the point-light grid.
#include <string>
#include <vector>

#include "app/init/ClientInit.h"
#include "app/init/SceneRendererWiring.h"
#include "app/init/WorldWiring.h"
#include "lighting/shadows/MapSquareLighting.h"
#include "render/textures/GlTexture.h"
#include "tests/app/InWorldClient.h"
#include "world/update/MapSquareNode.h"
#include "world/update/PointLight.h"
#include "world/update/World.h"

namespace hlx {
namespace {

// The built squares whose lights have become a grid record of the lighting.
std::vector<const MapSquareNode*> SquaresWithGrids(World& world) {
  std::vector<const MapSquareNode*> found;
  for (const auto& row : world.Cells().rows) {
    for (const MapCell& cell : row) {
      if (cell.node && dynamic_cast<MapSquareLighting*>(cell.node->lightGrid.get()) != nullptr) {
        found.push_back(cell.node.get());
      }
    }
  }
  return found;
}

// The squares' light state, for a failure message.
std::string Describe(World& world) {
  std::string out;
  for (const auto& row : world.Cells().rows) {
    for (const MapCell& cell : row) {
      if (!cell.node) continue;
      const MapSquareNode& n = *cell.node;
      out += "(" + std::to_string(n.squareX) + "," + std::to_string(n.squareY) + " ready " +
             std::to_string(n.lightsReady) + " all " + std::to_string(n.lights.all.size()) + " own " +
             std::to_string(n.lights.own.size()) + " grid " + (n.lightGrid ? "y" : "n") + ") ";
    }
  }
  return out;
}

TEST_F(HostCensus, LightingTheWorldsSquaresGetTheirPointLightGrids) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World* world = Members().world->Get();
  ASSERT_NE(Members().world->LightGrids(), nullptr);
  EXPECT_EQ(world->Services().lightGrids, static_cast<PointLightGridBuilder*>(Members().world->LightGrids()));

  // A built square whose lights were read: the lamp placed there becomes
  // its grid through the world's own builder, as a light change would.
  MapSquareNode* built = nullptr;
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        for (const auto& row : world->Cells().rows) {
          for (const MapCell& cell : row) {
            if (cell.node && cell.node->lightsReady != 0) built = cell.node.get();
          }
        }
        return built != nullptr;
      },
      120))
      << "no square was built";
  SharedRef<PointLight> lamp = MakePointLight();
  ASSERT_TRUE(lamp);
  lamp->level = 0;
  lamp->x = 10 * 512 + 256;
  lamp->z = 20 * 512 + 256;
  lamp->radius = 512 + 256;
  for (int32_t r = 0; r < 3; ++r) lamp->spans.push_back(3u);
  built->lights.all.push_back(MakeShared<PointLightNode>(lamp));
  built->ClassifyPointLights();
  built->GatherPointLights(world->Services().lightGrids, false, 1);
  std::vector<const MapSquareNode*> squares = SquaresWithGrids(*world);
  ASSERT_FALSE(squares.empty()) << "the built square's point lights did not become a grid: " << Describe(*world);

  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  int32_t gridUnit = -1;
  for (const auto& [key, unit] : renderer->textureUnits.Assignments()) {
    if (key == 7) gridUnit = static_cast<int32_t>(unit);
  }
  ASSERT_GE(gridUnit, 0) << "the renderer never handed out the point-light grid's unit";

  const MapSquareNode& square = *squares.front();
  const auto& lighting = static_cast<const MapSquareLighting&>(*square.lightGrid);
  ASSERT_TRUE(lighting.texture);
  ASSERT_TRUE(lighting.block);
  EXPECT_EQ(lighting.block->texture, lighting.texture);
  EXPECT_EQ(lighting.block->textureUnit, gridUnit);
  EXPECT_GT(lighting.lightCount, 0);
  // The square's lookup bounds stay 256 units inside its edges.
  EXPECT_FLOAT_EQ(lighting.block->bounds[0], 32768.0f * static_cast<float>(square.squareX) + 256.0f);
  EXPECT_FLOAT_EQ(lighting.block->bounds[3], 32768.0f * static_cast<float>(square.squareY + 1) - 256.0f);
  const int32_t key = (square.squareY << 8) | square.squareX;
  auto registered = PointLightBlockRegistry().find(key);
  ASSERT_NE(registered, PointLightBlockRegistry().end());
  EXPECT_EQ(registered->second.get(), lighting.block.get());

  // The texture was made on the main context, 256 x 128.
  ASSERT_TRUE(Client().RunUntil([&] { return lighting.texture->desc.width == 256; }, 30));
  EXPECT_EQ(lighting.texture->desc.height, 128);
}

}  // namespace
}  // namespace hlx
