// The "Texturing" setting in the running client: its range comes from the
// device's feature level, which is the shader level the capability
// detection read from the GL context's shading-language version; the value
// it applies is the process-wide texturing mode that the material atlases,
// the material registration and the map squares' scene requests read, from
// the settings' load at boot and on every change after it; and the change
// callback sets the material flags beside it. Turning texturing off or on
// builds the scenes of the squares the world keeps around its focus again,
// and the ground they bring back carries its textures.
#include <map>
#include <utility>

#include "app/ClientApplication.h"
#include "app/boot/FrameRenderer.h"
#include "app/init/ClientInit.h"
#include "app/init/renderer/MaterialContextWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/world/WorldWiring.h"
#include "render/atlas/MaterialDefinition.h"
#include "render/gl/RenderDevice.h"
#include "renderer/objects/MapSquareGeometry.h"
#include "scene/mapsquare/MapReadiness.h"
#include "scene/mapsquare/MapSquareSceneNode.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/GroundTexture.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

TEST_F(HostCensus, TheDevicesShaderLevelIsTheFeatureLevelThatBoundsTexturing) {
  const RenderDevice* device = RenderDevice::Get();
  ASSERT_NE(device, nullptr);
  const GpuCapabilities& caps = device->capabilities;
  // Mesa's software device reports a shading language of 4.50: the modern
  // level, not the legacy level 2 (below 1.30).
  EXPECT_GE(caps.glslMajorVersion * 100 + caps.glslMinorVersion, 130) << caps.shadingLanguageText;
  EXPECT_EQ(caps.shaderLevel, 3) << caps.shadingLanguageText;
  ASSERT_TRUE(Inside(App()).rendering.frameRenderer && Inside(App()).clientSettings.graphicsSettings);
  EXPECT_EQ(Inside(App()).rendering.frameRenderer->Capabilities().featureLevel, caps.shaderLevel);
  // A device of any level but 2 offers texturing off and on; the
  // uncompressed value 2 is never offered.
  const Setting& texturing = Inside(App()).clientSettings.graphicsSettings->Get(GraphicsSettingId::Texturing);
  EXPECT_EQ(texturing.Minimum(), 0);
  EXPECT_EQ(texturing.Maximum(), 1);
}

// The census's benchmark test checks the value the load gave before any
// change; here the value is whatever the changes since left.
TEST_F(HostCensus, TheTexturingModeIsTheSettingsValue) {
  ASSERT_TRUE(Inside(App()).rendering.frameRenderer && Inside(App()).clientSettings.graphicsSettings &&
              Inside(App()).rendering.materialContext);
  const Setting& texturing = Inside(App()).clientSettings.graphicsSettings->Get(GraphicsSettingId::Texturing);
  EXPECT_EQ(GetTexturingMode(), texturing.GetValue());
  EXPECT_EQ(Inside(App()).rendering.materialContext->GroundMaterials()->TextureMode(), texturing.GetValue());
}

TEST_F(HostCensus, EveryTexturingChangeSetsTheModeAndTheMaterialFlags) {
  ASSERT_TRUE(Inside(App()).rendering.frameRenderer && Inside(App()).clientSettings.graphicsSettings &&
              Inside(App()).rendering.materialContext);
  ASSERT_NO_FATAL_FAILURE(test::TurnTexturingOn(App(), Client()));
  Setting& texturing = Inside(App()).clientSettings.graphicsSettings->Get(GraphicsSettingId::Texturing);
  FrameRenderer& host = *Inside(App()).rendering.frameRenderer;
  const int before = texturing.GetValue();
  ASSERT_EQ(before, 1);
  // An assignment as a script makes it (no force), then back.
  for (const int value : {0, before}) {
    SCOPED_TRACE(value);
    texturing.SetValue(value, &host, &host);
    ASSERT_EQ(texturing.GetValue(), value);
    EXPECT_EQ(GetTexturingMode(), value);
    EXPECT_EQ(Inside(App()).rendering.materialContext->GroundMaterials()->TextureMode(), value);
    const MaterialFlags flags = GetMaterialFlags();
    EXPECT_FALSE(flags.first);
    EXPECT_EQ(flags.second, value == 1);
    EXPECT_EQ(flags.third, value == 1);
  }
  // Values out of the device's range are clamped into it, mode and all.
  texturing.SetValue(2, &host, &host);
  EXPECT_EQ(texturing.GetValue(), 1);
  EXPECT_EQ(GetTexturingMode(), 1);
  // Turning ground blending off turns texturing off with it.
  Setting& blending = Inside(App()).clientSettings.graphicsSettings->Get(GraphicsSettingId::GroundBlending);
  ASSERT_TRUE(Client().RunUntil([&] {
    blending.SetValue(0, &host, &host);
    return blending.GetValue() == 0;
  }, 60)) << "the ground-blending guard holds while a square near the focus is being built";
  EXPECT_EQ(texturing.GetValue(), 0);
  EXPECT_EQ(GetTexturingMode(), 0);
  // Texturing on again takes ground blending along, once the squares that
  // texturing off sent to be built again are built (until then the guard
  // holds ground blending where it is).
  LoadedSquareMap* map = Inside(App()).clientMembers && Inside(App()).clientMembers->world
                             ? Inside(App()).clientMembers->world->Get()
                             : nullptr;
  ASSERT_TRUE(Client().RunUntil([&] { return AreRequiredSquaresReady(map); }, 120));
  texturing.SetValue(1, &host, &host);
  EXPECT_EQ(blending.GetValue(), 1);
  EXPECT_EQ(GetTexturingMode(), 1);
}

// The squares' scene nodes as the world lists them around its focus.
std::map<std::pair<int32_t, int32_t>, MapSquareSceneNode*> RequiredScenes(LoadedSquareMap& map) {
  std::map<std::pair<int32_t, int32_t>, MapSquareSceneNode*> nodes;
  for (const auto& square : map.RequiredSquares()) {
    nodes[square] = dynamic_cast<MapSquareSceneNode*>(map.SceneNodeOf(square.first, square.second));
  }
  return nodes;
}

TEST_F(HostCensus, TurningTexturingOffAndOnBuildsTheSquaresScenesAgainWithTheGroundsTextures) {
  ASSERT_TRUE(Inside(App()).rendering.frameRenderer && Inside(App()).clientSettings.graphicsSettings &&
              Inside(App()).rendering.materialContext);
  FrameRenderer& host = *Inside(App()).rendering.frameRenderer;
  World* world = Inside(App()).clientMembers && Inside(App()).clientMembers->world
                     ? Inside(App()).clientMembers->world->Get()
                     : nullptr;
  ASSERT_NE(world, nullptr);
  ASSERT_EQ(host.CurrentWorld(), static_cast<SettingsWorld*>(world)) << "the settings' world is the client's world";
  LoadedSquareMap* map = world;
  ASSERT_NO_FATAL_FAILURE(test::TurnTexturingOn(App(), Client()));
  Setting& texturing = Inside(App()).clientSettings.graphicsSettings->Get(GraphicsSettingId::Texturing);
  const int before = texturing.GetValue();
  ASSERT_EQ(before, 1);
  Setting& blending = Inside(App()).clientSettings.graphicsSettings->Get(GraphicsSettingId::GroundBlending);
  ASSERT_EQ(blending.GetValue(), 1);

  for (const int value : {0, before}) {
    SCOPED_TRACE(value);
    const auto nodes = RequiredScenes(*map);
    ASSERT_FALSE(nodes.empty());
    struct Built {
      int32_t requests = 0;
      uint64_t fadeStart = 0;  // when its scene came in
      bool drawn = false;
    };
    std::map<MapSquareSceneNode*, Built> was;
    for (const auto& [square, node] : nodes) {
      ASSERT_NE(node, nullptr) << square.first << "," << square.second;
      was[node] = {node->requestsMade, node->fadeStart, node->HasLevelMeshes()};
    }
    texturing.SetValue(value, &host, &host);
    ASSERT_EQ(GetTexturingMode(), value);
    for (const auto& [square, node] : nodes) {
      EXPECT_EQ(node->stage, MapSquareSceneNode::kStageRebuild) << square.first << "," << square.second;
      EXPECT_FALSE(node->request) << "no request of the old setting runs on";
      EXPECT_EQ(node->HasLevelMeshes(), was[node].drawn) << "the old scene is drawn meanwhile";
    }
    EXPECT_FALSE(AreRequiredSquaresReady(map)) << "the squares count as being built";
    // Ground blending holds while they are.
    blending.SetValue(0, &host, &host);
    EXPECT_EQ(blending.GetValue(), 1);
    EXPECT_EQ(texturing.GetValue(), value);

    ASSERT_TRUE(Client().RunUntil([&] { return AreRequiredSquaresReady(map); }, 120)) << "built again";
    for (const auto& [square, node] : RequiredScenes(*map)) {
      auto at = was.find(node);
      ASSERT_NE(at, was.end()) << "the same nodes, built again: " << square.first << "," << square.second;
      EXPECT_GT(node->requestsMade, at->second.requests) << "a new scene request";
      if (at->second.drawn) {
        EXPECT_GT(node->fadeStart, at->second.fadeStart) << "whose scene replaced the old one and fades in";
      }
    }
  }

  // With texturing on again, the rebuilt ground carries the ground material's
  // texture: the drawn ground object's atlas holds the checker.
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr);
  SharedRef<MaterialLease> lease;
  auto leased = [&] {
    for (const auto& [square, node] : RequiredScenes(*map)) {
      if (node == nullptr || node->levelMeshes.empty() || !node->levelMeshes[0]) continue;
      const auto* object = static_cast<SceneGeometryObject*>(node->levelMeshes[0]->renderObject.get());
      if (object == nullptr || !object->atlas || !object->atlas->atlas) continue;
      if (object->atlas->atlas->FindMaterial(test::kGroundMaterial) == nullptr) continue;
      lease = object->atlas;
      return true;
    }
    return false;
  };
  ASSERT_TRUE(Client().RunUntil(leased, 120)) << "no rebuilt square's ground carries the ground material's atlas";
  MaterialTextureAtlas& atlas = *lease->atlas;
  const MaterialTextureAtlas::Material* material = atlas.FindMaterial(test::kGroundMaterial);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->textureIds[0], test::kGroundTexture);
  const MaterialTextureAtlas::Tile* tile = atlas.FindTile(test::kGroundTexture);
  ASSERT_NE(tile, nullptr);
  EXPECT_TRUE(Client().RunUntil([&] { return test::AtlasTileHoldsGroundChecker(atlas, *tile); }, 30))
      << "the atlas tile does not hold the ground texture's checker";
}

}  // namespace
}  // namespace hlx
