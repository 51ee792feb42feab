// The map squares' ground in the running client: once the world has built
// the squares around the player, every world frame the main view's
// submission turns each visible square's level meshes into scene geometry
// objects (uploaded once, kept with their meshes) whose records fill the
// main view's draw lists and are drawn by its forward pass. The ground of a
// square whose underlay names a material carries the material atlas that
// holds the material's texture (tools/defgen/groundtextures.py: a 64 x 64
// checker of two earth tones), read back from the atlas texture.
#include <cstdlib>

#include "app/ClientApplication.h"
#include "app/boot/FrameRenderer.h"
#include "app/init/renderer/MaterialContextWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/world/WorldWiring.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/scene/Scene.h"
#include "render/gl/GlFunctions.h"
#include "render/passes/RenderPassBase.h"
#include "renderer/objects/MapSquareGeometry.h"
#include "renderer/views/SceneView.h"
#include "scene/mapsquare/MapSquareSceneNode.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/GroundTexture.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

TEST_F(HostCensus, EveryWorldFrameTheVisibleSquaresGroundSubmitsDrawRecords) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  auto submitted = [holder] {
    return holder->CurrentSceneView() != nullptr && holder->CurrentSceneView()->renderObjects.lastGeometryObjects > 0 &&
           holder->CurrentSceneView()->renderObjects.lastRecords > 0;
  };
  ASSERT_TRUE(Client().RunUntil(submitted, 180)) << "no world frame submitted a square's ground";
  const RenderObjectList& objects = holder->CurrentSceneView()->renderObjects;
  const uint64_t before = objects.submissions;
  ASSERT_TRUE(Client().RunUntil([&] { return objects.submissions > before + 2; }, 30));
  EXPECT_TRUE(submitted()) << "the ground keeps submitting frame after frame";

  // Each submitting square's meshes hold their uploaded objects.
  Scene* scene = holder->CurrentSceneView()->scene;
  ASSERT_NE(scene, nullptr);
  int32_t withObjects = 0;
  for (const VisibleEntry& entry : scene->viewState.visible) {
    auto* node = dynamic_cast<MapSquareSceneNode*>(entry.component);
    if (node == nullptr) continue;
    for (const auto& mesh : node->levelMeshes) {
      if (!mesh || !mesh->renderObject) continue;
      auto* object = static_cast<SceneGeometryObject*>(mesh->renderObject.get());
      EXPECT_TRUE(object->HasGeometry());
      EXPECT_GT(object->triangleCount, 0);
      ++withObjects;
    }
  }
  EXPECT_GT(withObjects, 0);

  // The main draw's forward pass draws the ground's records.
  auto drawn = [holder] {
    Scene* current = holder->CurrentSceneView() != nullptr ? holder->CurrentSceneView()->scene : nullptr;
    if (current == nullptr) return false;
    for (const VisibleEntry& entry : current->viewState.visible) {
      auto* node = dynamic_cast<MapSquareSceneNode*>(entry.component);
      if (node == nullptr) continue;
      for (const auto& mesh : node->levelMeshes) {
        if (!mesh || !mesh->renderObject) continue;
        if ((static_cast<SceneGeometryObject*>(mesh->renderObject.get())->flags & kDrawExecutedFlag) != 0) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(Client().RunUntil(drawn, 30)) << "no square's ground record was drawn by the main view's passes";
}

using test::kGroundMaterial;
using test::kGroundTexture;

TEST_F(HostCensus, TheTexturedUnderlaysGroundCarriesTheAtlasWithItsMaterialsTexture) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  ASSERT_TRUE(Inside(App()).rendering.materialContext && Inside(App()).rendering.materialContext->Loaded())
      << "the material table never loaded";
  // The ground is textured with texturing on, once its squares are built again.
  ASSERT_NO_FATAL_FAILURE(test::TurnTexturingOn(App(), Client()));
  // The ground material's record answers the squares' scene requests.
  MapSquareMaterialContext* ground = Inside(App()).rendering.materialContext->GroundMaterials();
  ASSERT_GT(ground->MaterialCount(), kGroundMaterial);
  const MapSquareMaterialRecord record = ground->Material(kGroundMaterial);
  EXPECT_TRUE(record.inUse);
  EXPECT_EQ(record.textureId, kGroundMaterial);
  EXPECT_FALSE(ground->Material(7).inUse) << "the table's absent record";
  // The texture mode is the value the "Texturing" setting applied: on (1 or 2).
  ASSERT_TRUE(Inside(App()).rendering.frameRenderer && Inside(App()).clientSettings.graphicsSettings);
  EXPECT_EQ(ground->TextureMode(), Inside(App()).clientSettings.graphicsSettings->Value(GraphicsSettingId::Texturing));
  EXPECT_TRUE(ground->TextureMode() == 1 || ground->TextureMode() == 2) << ground->TextureMode();

  // Whether `accept` takes a visible square's level-0 ground object.
  auto anyVisibleGround = [&](const auto& accept) {
    Scene* scene = holder->CurrentSceneView() != nullptr ? holder->CurrentSceneView()->scene : nullptr;
    if (scene == nullptr) return false;
    for (const VisibleEntry& entry : scene->viewState.visible) {
      auto* node = dynamic_cast<MapSquareSceneNode*>(entry.component);
      if (node == nullptr || node->levelMeshes.empty() || !node->levelMeshes[0]) continue;
      const auto* object = static_cast<SceneGeometryObject*>(node->levelMeshes[0]->renderObject.get());
      if (object != nullptr && accept(*object)) return true;
    }
    return false;
  };
  // A visible square's level-0 ground object holds the atlas lease of its materials.
  SharedRef<MaterialLease> lease;
  auto leased = [&] {
    return anyVisibleGround([&](const SceneGeometryObject& object) {
      if (!object.atlas || !object.atlas->atlas) return false;
      lease = object.atlas;
      EXPECT_GT(object.atlasGridSize, 0.0f);
      return true;
    });
  };
  ASSERT_TRUE(Client().RunUntil(leased, 120)) << "no square's ground carries a material atlas";
  // Its triangles of one material (all of the test world's ground) go first
  // in their runs, and the lit pass builds the one-lookup variant of its
  // program, which draws them once ready.
  auto singleReady = [&] {
    return anyVisibleGround([&](const SceneGeometryObject& object) {
      if (!object.atlas || object.runs.empty()) return false;
      int32_t singles = 0;
      for (const GeometryGroupRange& run : object.runs) singles += run.singleMaterialTriangles;
      EXPECT_EQ(singles, object.triangleCount) << "the test world's ground is of one material";
      return object.single.Ready() && object.single.program->effects.Has(kTerrainSingleMaterial) &&
             object.material.slots[kForwardPassId].Ready();
    });
  };
  EXPECT_TRUE(Client().RunUntil(singleReady, 60)) << "no textured ground's single-material variant became ready";
  MaterialTextureAtlas& atlas = *lease->atlas;
  const MaterialTextureAtlas::Material* material = atlas.FindMaterial(kGroundMaterial);
  ASSERT_NE(material, nullptr) << "the lease's atlas does not hold the ground's material";
  EXPECT_EQ(material->textureIds[0], kGroundTexture);
  EXPECT_GE(material->slot, 4) << "a slot of its own, past the four defaults";
  const MaterialTextureAtlas::Tile* tile = atlas.FindTile(kGroundTexture);
  ASSERT_NE(tile, nullptr);
  ASSERT_EQ(tile->size, 64);

  // The tile's texels in the atlas texture: the checker's squares of 16.
  auto checker = [&] { return test::AtlasTileHoldsGroundChecker(atlas, *tile); };
  EXPECT_TRUE(Client().RunUntil(checker, 30)) << "the atlas tile does not hold the ground texture's checker";
}

// The post-processing colour remaps are encoded-image textures: the image
// archive's sprite files, of which the texture manager keeps the first
// image. Sprite 2 of the test world is a true-colour set of one 2 x 1
// image (tools/defgen/sprites.py).
TEST_F(HostCensus, AColourRemapTextureIsTheFirstImageOfItsSpriteFile) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  std::shared_ptr<GlTexture> remap;
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        remap = holder->RemapTexture(2, false);
        return remap != nullptr;
      },
      60))
      << "the remap texture of sprite 2 never loaded";
  EXPECT_EQ(remap->width, 2);
  EXPECT_EQ(remap->height, 1);
  uint8_t texels[8] = {};
  Gl().BindTexture(GL_TEXTURE_2D, remap->name);
  Gl().GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  Gl().BindTexture(GL_TEXTURE_2D, 0);
  const uint8_t want[8] = {10, 20, 30, 40, 50, 60, 70, 80};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(texels[i], want[i]) << "byte " << i;
  // A sprite id the archive does not hold gives no texture.
  EXPECT_FALSE(Client().RunUntil([&] { return holder->RemapTexture(4000, false) != nullptr; }, 5));
}

}  // namespace
}  // namespace hlx
