// The world's point lights in the running client: the world's light-grid
// builder is the lighting's texture builder, so a built square whose lights
// are gathered gets its grid texture and its point-light block, registered
// under the square's key, with the texture unit the scene renderer handed
// out for the point-light grid; the world frame's scene view gathers the
// lights the camera sees and the square's ground draws with its grid.
#include <cmath>
#include <string>
#include <vector>

#include "app/init/ClientInit.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/world/WorldWiring.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/shadows/MapSquareLighting.h"
#include "protocol/LocalPlayer.h"
#include "protocol/ProtocolClient.h"
#include "render/passes/RenderPassBase.h"
#include "render/textures/GlTexture.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/objects/SceneGeometryObject.h"
#include "scene/mapsquare/MapSquareSceneNode.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/InWorldClient.h"
#include "world/update/MapSquareNode.h"
#include "world/update/PointLight.h"
#include "world/update/World.h"
#include "tests/app/ClientHarness.h"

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

TEST_F(HostCensus, LightingEveryBuiltSquaresLightNodesAreTheOnesTheWorldRegistered) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World* world = Members().world->Get();
  // The test world's squares carry light files: wait for one whose lights were placed.
  const MapSquareNode* lit = nullptr;
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        for (const auto& row : world->Cells().rows) {
          for (const MapCell& cell : row) {
            if (cell.node && cell.node->lightsReady != 0 && !cell.node->lights.all.empty()) lit = cell.node.get();
          }
        }
        return lit != nullptr;
      },
      120))
      << "no square placed its point lights";
  uint64_t placed = 0;
  for (const auto& row : world->Cells().rows) {
    for (const MapCell& cell : row) {
      if (!cell.node || cell.node->lightsReady == 0) continue;
      const MapSquareNode& node = *cell.node;
      // Lights are placed only for the detail levels that draw them.
      EXPECT_LE(node.levelWanted, 3) << node.squareX << "," << node.squareY;
      for (const auto& light : node.lights.all) {
        ASSERT_TRUE(light);
        // A lamp another case added by hand carries no key of this square.
        if (light->key >> 16 != static_cast<uint32_t>(node.squareX) ||
            ((light->key >> 8) & 0xFFu) != (static_cast<uint32_t>(node.squareY) & 0xFFu)) {
          continue;
        }
        ++placed;
        EXPECT_EQ(world->RegisteredLight(light->key), light.get()) << "light " << light->key;
        EXPECT_TRUE(light->attached);
      }
    }
  }
  EXPECT_GT(placed, 0u);
  EXPECT_GE(world->RegisteredLightCount(), placed);
}

// The render object of the square's ground on the floor level 0, once made.
const SceneGeometryObject* GroundObject(const MapSquareNode& square) {
  if (!square.sceneNode) return nullptr;
  for (const auto& mesh : square.sceneNode->levelMeshes) {
    if (mesh && mesh->level == 0 && mesh->renderObject) {
      return static_cast<const SceneGeometryObject*>(mesh->renderObject.get());
    }
  }
  return nullptr;
}

TEST_F(HostCensus, LightingALampBesideThePlayerLightsTheGroundOfItsSquareInTheWorldFrame) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World* world = Members().world->Get();
  const int32_t index = Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex;
  const SharedRef<PlayerActor>& player = Members().entities->players.Find(index);
  ASSERT_TRUE(player);
  const float x = player->tickPosition[0];
  const float z = player->tickPosition[2];
  const int32_t squareX = static_cast<int32_t>(x) >> 15;
  const int32_t squareY = static_cast<int32_t>(z) >> 15;
  MapSquareNode* square = nullptr;
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        const MapCell& cell = world->Cells().GetCell(squareX, squareY);
        square = cell.node.get();
        return square != nullptr && square->lightsReady != 0 && GroundObject(*square) != nullptr;
      },
      120))
      << "the player's square was not built";
  ASSERT_TRUE(Inside(App()).subsystems.renderer);
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  // The Lighting setting above its lowest value asks for point lights (an
  // earlier test of the suite may have left it elsewhere).
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  const int lightingBefore = settings.Get(GraphicsSettingId::LightingQuality).GetValue();
  settings.Set(GraphicsSettingId::LightingQuality, 1);
  ASSERT_TRUE(renderer->effectDefines.IsRequested(kPointLighting)) << "the Lighting setting asks for point lights";

  // A lamp on the player's tile, as the square's light file would place it.
  SharedRef<PointLight> lamp = MakePointLight();
  ASSERT_TRUE(lamp);
  lamp->level = 0;
  lamp->x = x - static_cast<float>(squareX) * 32768.0f;
  lamp->z = z - static_cast<float>(squareY) * 32768.0f;
  lamp->y = player->tickPosition[1] + 200.0f;
  lamp->radius = 1024;
  for (int32_t r = 0; r < 3; ++r) lamp->spans.push_back(3u);
  SharedRef<PointLightNode> placed = MakeShared<PointLightNode>(lamp);
  placed->squareX = squareX;
  placed->squareY = squareY;
  square->lights.all.push_back(placed);
  square->ClassifyPointLights();
  square->GatherPointLights(world->Services().lightGrids, false, 1);
  auto* lighting = dynamic_cast<MapSquareLighting*>(square->lightGrid.get());
  ASSERT_NE(lighting, nullptr);
  ASSERT_TRUE(lighting->block);

  // The world frame's scene view gathers the lamp the camera sees with the
  // intensities of the light animation, and the ground of the square takes
  // the square's grid into its lit program.
  const SceneGeometryObject* ground = GroundObject(*square);
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        bool lampSeen = false;
        for (const auto& seen : lighting->block->visibleLights) {
          lampSeen = lampSeen || (std::fabs(seen[0] - x) < 1.0f && std::fabs(seen[2] - z) < 1.0f);
        }
        return lampSeen && lighting->block->intensities.size() > 1 &&
               ground->material.slots[kForwardPassId].effective.Has(kPointLighting);
      },
      60))
      << "intensities " << lighting->block->intensities.size() << ", visible lights "
      << lighting->block->visibleLights.size() << ", ground effective "
      << ground->material.slots[kForwardPassId].effective.Has(kPointLighting);
  EXPECT_EQ(ground->pointLights.get(), lighting->block.get());
  EXPECT_EQ(lighting->block->intensities.size(), lighting->factors.size());
  settings.Set(GraphicsSettingId::LightingQuality, lightingBefore);
}

}  // namespace
}  // namespace hlx
