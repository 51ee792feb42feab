// The client on a device the software-rasteriser rule names, as a player on
// a machine without a GPU gets it (the other suites of this program count no
// device as one): the ground's material atlas is uploaded decoded, and as
// none of the test world's ground materials has a data texture, the ground's
// draws are given the flat data tile's value in place of looking it up.
#include <GL/glew.h>

#include "lighting/blocks/FeatureIds.h"
#include "render/atlas/MaterialTextureAtlas.h"
#include "render/gl/GpuCapabilities.h"
#include "render/gl/RenderDevice.h"
#include "render/textures/TextureFormat.h"
#include "renderer/core/SceneRenderer.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/VisibleGround.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

class SoftwareDeviceWorld : public HostCensus {
 protected:
  static void SetUpTestSuite() {
    OverrideSoftwareRasteriserRule(1);
    StartClient(test::TestWorldMotion::kMoving);
  }
  static void TearDownTestSuite() {
    HostCensus::TearDownTestSuite();
    OverrideSoftwareRasteriserRule(0);
  }
};

// The test world's ground is of single-material triangles: the lit
// program's single-material variants (with the sun's shadow and without)
// draw it.
TEST_F(SoftwareDeviceWorld, TheGroundsDecodedAtlasGivesItsDrawsTheFlatDataValueInPlaceOfItsLookup) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  EXPECT_TRUE(App().MainContext() != nullptr && RenderDevice::Get()->capabilities.softwareRasteriser);
  const auto readyGround = [&] {
    for (const SceneGeometryObject* object : test::VisibleGroundObjects(*holder)) {
      if (object->single.Ready() || object->singleUnshadowed.Ready()) return true;
    }
    return false;
  };
  ASSERT_TRUE(Client().RunUntil(readyGround, 180)) << "no world frame prepared a square's ground program";
  const uint64_t before = holder->CurrentSceneView()->renderObjects.submissions;
  ASSERT_TRUE(Client().RunUntil([&] { return holder->CurrentSceneView()->renderObjects.submissions > before + 2; }, 30));
  int32_t looking = 0, given = 0;
  for (const SceneGeometryObject* object : test::VisibleGroundObjects(*holder)) {
    if (object->atlas && object->atlas->atlas) {
      EXPECT_FALSE(IsCompressedFormat(object->atlas->atlas->AtlasTexture().formatIndex)) << "the atlas is not decoded";
    }
    for (const MaterialSlot* slot : {&object->single, &object->singleUnshadowed}) {
      if (!slot->Ready() || slot->program == nullptr || !slot->effective.Has(kHdrScale)) continue;
      const GLuint program = slot->program->program.glName;
      const GLint onlyFlat = glGetUniformLocation(program, "uAtlasOnlyFlatData");
      ++looking;
      if (onlyFlat < 0) continue;
      GLfloat flag = 0.0f, value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      glGetUniformfv(program, onlyFlat, &flag);
      glGetUniformfv(program, glGetUniformLocation(program, "uAtlasFlatData"), value);
      // The flat normal's blue is full.
      if (flag == 1.0f && value[2] > 0.9f) ++given;
    }
  }
  ASSERT_GT(looking, 0) << "no single-material ground program reads a data texel";
  EXPECT_GT(given, 0) << "no ground draw was given the flat data value";
}

// The test world's lights reach a few tiles of the square under the
// camera: the rest of its ground is drawn by the lit programs' twins without
// the point lights. The lowest lighting quality draws no point lights at
// all, so the test asks for the next one while it runs.
TEST_F(SoftwareDeviceWorld, TheGroundNoPointLightReachesIsDrawnWithoutTheLightsLoop) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  ASSERT_TRUE(Inside(App()).clientSettings.graphicsSettings);
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  const int lighting = settings.Value(GraphicsSettingId::LightingQuality);
  if (lighting < 1) settings.Set(GraphicsSettingId::LightingQuality, 1);
  const auto spared = [&] {
    for (const SceneGeometryObject* object : test::VisibleGroundObjects(*holder)) {
      const MaterialSlot& lit = object->material.slots[kForwardPassId];
      if (lit.effective.Has(kPointLighting) && object->trianglesNoLightReached > 0 &&
          object->trianglesNoLightReached < object->triangleCount) {
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(Client().RunUntil(spared, 120))
      << "no lit ground draw split its triangles between the lights' reach and the rest";
  settings.Set(GraphicsSettingId::LightingQuality, lighting);
}

}  // namespace
}  // namespace hlx
