// Walking from one area into another through the scene view's environment
// step on Mesa: the sun and the fog the passes bind (read back from their
// uniform buffers), the colour-grading tables and the exposure of the
// post-process settings stand halfway between the two areas at the middle of the window
// and at the new area's at its end. The frame clock is the test's. A view
// without a sky box takes a new area's environment at once, and the view's
// floor level picks the area's record of that floor.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/state/SceneEnvironment.h"
#include "model/draw/SkyBoxRenderObject.h"
#include "postfx/PostEffects.h"
#include "postfx/PostProcessChain.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/views/SceneView.h"
#include "tests/renderer/SceneRendererGlTest.h"
#include "world/update/MapSquareNode.h"

namespace hlx::test {
namespace {

std::vector<float> BufferFloats(const BlockUniformBuffer& buffer) {
  std::vector<float> values(buffer.size / 4, -1.0f);
  glBindBuffer(GL_UNIFORM_BUFFER, buffer.buffer.name);
  glGetBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(buffer.size), values.data());
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  return values;
}

SharedRef<EnvironmentRecord> AreaRecord(uint32_t sun, uint32_t fog, int32_t table) {
  SharedRef<EnvironmentRecord> r = MakeShared<EnvironmentRecord>();
  r->sunColour = sun;
  r->lightFactors[1] = 1.0f;
  r->fogColour = fog;
  r->pairList[0] = EnvironmentPair{table, 1.0f};
  return r;
}

class SceneEnvironmentBlendGlTest : public SceneRendererGlTest {
 protected:
  void SetUp() override {
    SceneRendererGlTest::SetUp();
    if (HasFatalFailure()) return;
    StartRenderer();
    if (HasFatalFailure()) return;
    sceneView = std::make_unique<SceneView>(renderer.get());
    // The world frame's view always holds the sky pass's object.
    sceneView->renderObjects.skyBox = &skyBox;
    // The fog define on, as the graphics settings switch it: its block then
    // has the uniform buffer the world programs bind.
    renderer->effectDefines.Set(kFogDistance, true);
    // Square (2, 3): the areas of column 0 are A's, the others B's.
    square.chunkTable.assign(4 * 64, b);
    for (size_t row = 0; row < 8; ++row) square.chunkTable[row] = a;
  }
  void TearDown() override {
    sceneView.reset();
    SceneRendererGlTest::TearDown();
  }

  // One frame of the scene view's environment step at `now` with the camera
  // in area column `column`.
  void Frame(uint64_t now, int32_t column) {
    host.now = now;
    const float x = 2 * 32768.0f + static_cast<float>(column) * 4096.0f + 100.0f;
    const float z = 3 * 32768.0f + 100.0f;
    SceneView::UpdateEnvironment(*sceneView, &square, 2, 3, renderer->effectDefines, x, z, 10000.0f, now);
  }

  // The colour of a colour word as the scene's lighting takes it.
  void Expected(uint32_t word, float out[3]) { SceneEnvironment::Colour(word, sceneView->environment.linearLighting, out); }

  static constexpr uint32_t kSunA = 0xFF200000u, kSunB = 0x2040FF00u;
  static constexpr uint32_t kFogA = 0x10305000u, kFogB = 0xD0A07000u;
  const SharedRef<EnvironmentRecord> a = AreaRecord(kSunA, kFogA, 11);
  const SharedRef<EnvironmentRecord> b = [] {
    SharedRef<EnvironmentRecord> r = AreaRecord(kSunB, kFogB, 22);
    r->timed[2].endValue = 0.95f;  // A keeps the exposure key 0.55
    r->flagD = false;
    return r;
  }();
  SquareEnvironment square;
  SkyBoxRenderObject skyBox;
  std::unique_ptr<SceneView> sceneView;
};

TEST_F(SceneEnvironmentBlendGlTest, TheSunFogAndGradingBlendOverTheWindow) {
  auto* fog = renderer->effectDefines.BlockAs<DistanceFogBlock>(kFogDistance);
  auto* sun = renderer->effectDefines.BlockAs<SunlightBlock>(kSunlightDirectLighting);
  ASSERT_NE(fog, nullptr);
  ASSERT_NE(sun, nullptr);
  const bool buffers = DeviceHasUniformBuffers();
  ASSERT_TRUE(!buffers || (fog->buffer.buffer.name != 0 && sun->state.buffer.buffer.name != 0));

  // In A long enough for its transition from the renderer's defaults to end.
  Frame(1000, 0);
  Frame(20000, 0);
  ASSERT_EQ(sceneView->environment.applied.get(), a.get());

  float sunA[3], sunB[3], fogA[3], fogB[3];
  Expected(kSunA, sunA);
  Expected(kSunB, sunB);
  Expected(kFogA, fogA);
  Expected(kFogB, fogB);
  struct Moment {
    uint64_t now;
    float t;  // share of B
  };
  // Into B at 30000: the window runs to 35000.
  const Moment moments[] = {{30000, 0.0f}, {31250, 0.25f}, {32500, 0.5f}, {35000, 1.0f}, {36000, 1.0f}};
  for (const Moment& m : moments) {
    Frame(m.now, 1);
    ASSERT_EQ(sceneView->environment.applied.get(), b.get());
    for (int i = 0; i < 3; ++i) {
      const float fogValue = fogA[i] + (fogB[i] - fogA[i]) * m.t;
      const float sunValue = sunA[i] + (sunB[i] - sunA[i]) * m.t;
      EXPECT_NEAR(fog->evaluatedColour[i], fogValue, 1e-5f) << "fog " << i << " at " << m.now;
      EXPECT_NEAR(sun->state.image.sunColour[i], sunValue, 1e-5f) << "sun " << i << " at " << m.now;
      if (buffers) {
        // What the passes bind: the fog colour at half strength, the sun's
        // colour after its direction and ambient colour.
        EXPECT_NEAR(BufferFloats(fog->buffer)[static_cast<size_t>(i)], fogValue * 0.5f, 1e-5f) << m.now;
        EXPECT_NEAR(BufferFloats(sun->state.buffer)[static_cast<size_t>(8 + i)], sunValue, 1e-5f) << m.now;
      }
    }
    // The grading tables: A's fading out, B's fading in, then B's alone.
    const ColourRemap* remaps = renderer->postSettings.Top().colourGrading.remaps;
    if (m.now < 35001) {
      EXPECT_EQ(remaps[0].textureId, 11) << m.now;
      EXPECT_NEAR(remaps[0].weight, 1.0f - m.t, 1e-6f) << m.now;
      EXPECT_EQ(remaps[1].textureId, 22) << m.now;
      EXPECT_NEAR(remaps[1].weight, m.t, 1e-6f) << m.now;
    } else {
      EXPECT_EQ(remaps[0].textureId, 22);
      EXPECT_FLOAT_EQ(remaps[0].weight, 1.0f);
      EXPECT_EQ(remaps[1].textureId, -1);
    }
    // The exposure key the chain runs with.
    const PostChainSettings& chain = renderer->postSettings.Top().chain;
    EXPECT_NEAR(chain.exposureKey.At(m.now), 0.55f + 0.4f * m.t, 1e-5f) << m.now;
    EXPECT_NEAR(renderer->postChain.settings.exposureKey.At(m.now), 0.55f + 0.4f * m.t, 1e-5f) << m.now;
    EXPECT_FALSE(chain.eyeAdaptation) << "B's switch";
    if (auto* toneMap = renderer->postChain.Find<ToneMapBloomEffect>(kEffectKindToneMapBloom)) {
      EXPECT_FLOAT_EQ(toneMap->settings.remaps[0].weight, remaps[0].weight) << "the effect grades with them";
      EXPECT_EQ(toneMap->settings.remaps[1].textureId, remaps[1].textureId);
    }
  }
  // Both tables were asked of the client's textures.
  auto asked = [&](int32_t id) {
    return std::any_of(host.remapRequests.begin(), host.remapRequests.end(),
                       [&](const std::pair<int32_t, bool>& r) { return r.first == id; });
  };
  EXPECT_TRUE(asked(11));
  EXPECT_TRUE(asked(22));
}

TEST_F(SceneEnvironmentBlendGlTest, AChangeWithinTheWindowStartsFromTheValueReached) {
  auto* fog = renderer->effectDefines.BlockAs<DistanceFogBlock>(kFogDistance);
  ASSERT_NE(fog, nullptr);
  Frame(1000, 0);
  Frame(20000, 0);
  Frame(30000, 1);
  Frame(32500, 1);  // halfway to B
  float halfway[3];
  for (int i = 0; i < 3; ++i) halfway[i] = fog->evaluatedColour[i];
  // Back into A: a whole new window from the halfway colour.
  Frame(32500, 0);
  Frame(35000, 0);
  float fogA[3];
  Expected(kFogA, fogA);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(fog->evaluatedColour[i], halfway[i] + (fogA[i] - halfway[i]) * 0.5f, 1e-5f);
  const ColourRemap* remaps = renderer->postSettings.Top().colourGrading.remaps;
  // Table 11 stood at 0.5 and comes back at half the way to 1; table 22 goes.
  EXPECT_EQ(remaps[0].textureId, 11);
  EXPECT_NEAR(remaps[0].weight, 0.75f, 1e-6f);
  EXPECT_EQ(remaps[1].textureId, 22);
  EXPECT_NEAR(remaps[1].weight, 0.25f, 1e-6f);
  Frame(37501, 0);
  EXPECT_EQ(remaps[0].textureId, 11);
  EXPECT_FLOAT_EQ(remaps[0].weight, 1.0f);
  EXPECT_EQ(remaps[1].textureId, -1);
}

TEST_F(SceneEnvironmentBlendGlTest, WithoutASkyBoxANewAreaAppliesAtOnce) {
  auto* fog = renderer->effectDefines.BlockAs<DistanceFogBlock>(kFogDistance);
  ASSERT_NE(fog, nullptr);
  Frame(1000, 0);
  Frame(20000, 0);
  sceneView->renderObjects.skyBox = nullptr;
  Frame(30000, 1);
  ASSERT_EQ(sceneView->environment.applied.get(), b.get());
  float fogB[3];
  Expected(kFogB, fogB);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(fog->evaluatedColour[i], fogB[i], 1e-6f) << "no window to fade over";
}

TEST_F(SceneEnvironmentBlendGlTest, TheViewsFloorLevelPicksThatFloorsAreaRecord) {
  // Only the ground floor's first column is A's; above it, B's.
  struct Case {
    int32_t level;
    const EnvironmentRecord* expected;
  };
  const Case cases[] = {{0, a.get()}, {1, b.get()}, {2, b.get()}, {0, a.get()}};
  uint64_t now = 1000;
  for (const Case& c : cases) {
    sceneView->environment.level = c.level;
    Frame(now, 0);
    now += 10000;
    EXPECT_EQ(sceneView->environment.applied.get(), c.expected) << "floor " << c.level;
  }
}

}  // namespace
}  // namespace hlx::test
