// The scene uniform buffers on Mesa: what the blocks upload (read back from
// the GL buffers), skipped identical uploads, device loss and restore, and
// the writers' formulas.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "lighting/blocks/ViewDrawListCache.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"
#include "tests/lighting/LightingTestHost.h"
#include "tests/render/GlTestSupport.h"

namespace hlx::test {
namespace {

// Reads the whole buffer back from GL, size / 4 floats for a size in bytes. The vector starts at
// -1, so a read that fails shows up as -1 and cannot pass for the zeros some blocks upload. The
// uniform buffer target is left unbound afterwards.
std::vector<float> Floats(const BlockUniformBuffer& buffer) {
  std::vector<float> values(buffer.size / 4, -1.0f);
  glBindBuffer(GL_UNIFORM_BUFFER, buffer.buffer.name);
  glGetBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(buffer.size), values.data());
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  return values;
}

// Sums three entry points that can write into an existing buffer, so the tests need not know which
// one an upload takes. A glBufferData call is not part of the sum.
uint64_t Uploads() {
  return GlCallCounter::Count(GlFunctionId::MapBufferRange) + GlCallCounter::Count(GlFunctionId::MapBuffer) +
         GlCallCounter::Count(GlFunctionId::BufferSubData);
}

using SceneUniformBufferTest = GlTest;

// The block stores reciprocals first, then the size itself: (2, 4) becomes 1/2, 1/4, 2, 4. Before
// SetSize the buffer already has storage with four zeros, so a shader reading it early gets
// defined values.
TEST_F(SceneUniformBufferTest, ViewportScaleHoldsZerosUntilItsSizeIsSet) {
  ReadyMainContext();
  if (!device->capabilities.hasUniformBuffers) GTEST_SKIP() << "no uniform buffers";
  LightingTestHost host;
  ViewportLookupScaleBlock lookup(&host);
  ASSERT_TRUE(lookup.Initialise());
  EXPECT_EQ(Floats(lookup.buffer), (std::vector<float>{0, 0, 0, 0}));
  lookup.SetSize(2.0f, 4.0f);
  EXPECT_EQ(Floats(lookup.buffer), (std::vector<float>{0.5f, 0.25f, 2.0f, 4.0f}));
  // Counting starts after the first SetSize, so the sum covers just the repeated call with the
  // same size.
  GlCallCounter::Install();
  lookup.SetSize(2.0f, 4.0f);
  EXPECT_EQ(Uploads(), 0u) << "an identical image records no upload";
  GlCallCounter::Uninstall();
}

// Follows two blocks through release and re-creation of their buffers. The sun block writes its
// content again by itself during CreateDeviceObjects, while the clip plane is checked after its
// next SetPlane.
TEST_F(SceneUniformBufferTest, DeviceLossAndRestoreRefillOnTheNextUpload) {
  ReadyMainContext();
  if (!device->capabilities.hasUniformBuffers) GTEST_SKIP() << "no uniform buffers";
  LightingTestHost host;
  EffectDefineSet set;
  set.Place(kClipPlane, std::make_unique<ClipPlaneBlock>(&host), true);
  set.Place(kSunlightDirectLighting, std::make_unique<SunlightBlock>(&host), true);
  set.Enable(kClipPlane);
  set.Enable(kSunlightDirectLighting);
  auto* clip = set.BlockAs<ClipPlaneBlock>(kClipPlane);
  auto* sun = set.BlockAs<SunlightBlock>(kSunlightDirectLighting);
  const float plane[4] = {0.0f, 1.0f, 0.0f, -5.0f};
  clip->SetPlane(plane);
  EXPECT_EQ(Floats(clip->buffer), (std::vector<float>{0.0f, 1.0f, 0.0f, -5.0f}));
  // Snapshot taken before the release, since the GL copy is gone once the buffer is deleted.
  const std::vector<float> sunBefore = Floats(sun->state.buffer);
  EXPECT_EQ(sunBefore[11], 1.0f) << "uDummy";

  set.ReleaseDeviceObjects();
  EXPECT_EQ(clip->buffer.buffer.name, 0u);
  EXPECT_EQ(sun->state.buffer.buffer.name, 0u);
  set.CreateDeviceObjects();
  ASSERT_NE(clip->buffer.buffer.name, 0u);
  EXPECT_EQ(Floats(sun->state.buffer), sunBefore) << "the sun refills its buffer on restore";
  // The counter goes in after CreateDeviceObjects, so the sun's own refill is not counted. The
  // plane is deliberately the same as before the loss: if the comparison with the last image
  // outlived the old buffer, this call would be skipped and the new buffer would stay without the
  // plane.
  GlCallCounter::Install();
  clip->SetPlane(plane);
  EXPECT_EQ(Uploads(), 1u) << "the first upload after a restore is never skipped";
  GlCallCounter::Uninstall();
  EXPECT_EQ(Floats(clip->buffer), (std::vector<float>{0.0f, 1.0f, 0.0f, -5.0f}));
}

// Applies the shadow block first to a program with both the deferred and the plain shadow effect,
// then to one with the plain effect alone. The deferred effect wins in the first, which must leave
// both binding lists empty.
TEST_F(SceneUniformBufferTest, ProgramsWithDeferredShadowsGetNoShadowBindings) {
  ReadyMainContext();
  LightingTestHost host;
  SunlightShadowsBlock shadows(&host);
  if (!shadows.IsSupported()) GTEST_SKIP() << "shader tier below 3";
  ASSERT_TRUE(shadows.Initialise());
  ProgramVariant deferred;
  deferred.effects.Set(kDeferredShadows);
  deferred.effects.Set(kSunlightShadows);
  PipelineState state;
  RenderContext& context = *device->MainContext();
  shadows.Apply(state, context, deferred);
  EXPECT_TRUE(state.GetRenderState().uniformBuffers.empty());
  EXPECT_TRUE(state.GetRenderState().uniformBuffers2.empty());
  ProgramVariant plain;
  plain.effects.Set(kSunlightShadows);
  shadows.Apply(state, context, plain);
  // The same state served the deferred program before, so a size of exactly 1 in each list shows
  // that both entries come from the plain program.
  ASSERT_EQ(state.GetRenderState().uniformBuffers.size(), 1u);
  EXPECT_EQ(state.GetRenderState().uniformBuffers[0].bindingPoint, 6u);
  ASSERT_EQ(state.GetRenderState().uniformBuffers2.size(), 1u);
  EXPECT_EQ(state.GetRenderState().uniformBuffers2[0].bindingPoint, 2u);
  EXPECT_EQ(host.units.size(), 2u) << "units of keys 5 and 6";
  // Configure uploads the identity as the sun's view until the scene view writes it.
  shadows.Configure(0);
  // This test skips on the shader tier and not on missing uniform buffers, so the readback needs
  // its own check. The first 16 floats are the view matrix; anything behind them is not compared.
  if (device->capabilities.hasUniformBuffers) {
    const std::vector<float> view = Floats(shadows.viewBuffer);
    EXPECT_EQ(std::vector<float>(view.begin(), view.begin() + 16),
              std::vector<float>(Matrix::kIdentity.m, Matrix::kIdentity.m + 16));
  }
  // Level 0 has two cascades, yet the atlas is laid out as two regions of 1024 per side, which
  // gives 2048.
  EXPECT_EQ(shadows.settings.cascadeCount, 2);
  EXPECT_EQ(shadows.atlasSize.side, 2048);
  state.Release();
}

TEST(SceneUniformWriters, DepthConstantsFogParametersAndShadowQuality) {
  // A GL perspective with near 1 and far 100, looking down −z (row vectors).
  Matrix projection;
  // With n = 1 and f = 100, m[10] is -101/99 and m[14] is -200/99. Both distances can be recovered
  // from these two: m[14] / (m[10] - 1) = 1 and m[14] / (m[10] + 1) = 100.
  const float n = 1.0f;
  const float f = 100.0f;
  projection.m[0] = 1.0f;
  projection.m[5] = 1.0f;
  projection.m[10] = (f + n) / (n - f);
  projection.m[11] = -1.0f;
  projection.m[14] = 2.0f * f * n / (n - f);
  projection.m[15] = 0.0f;
  float params[4];
  // The writer is given the projection alone, without near or far. Expected are f * n = 100, f - n
  // = 99, the far distance negated, and -1, the same value as m[11]. Tolerances are needed because
  // the distances pass through rounded quotients.
  ViewTransformsBlock::ZBufferParams(projection, params);
  EXPECT_NEAR(params[0], 100.0f, 1e-3f);
  EXPECT_NEAR(params[1], 99.0f, 1e-3f);
  EXPECT_NEAR(params[2], -100.0f, 1e-3f);
  EXPECT_NEAR(params[3], -1.0f, 1e-4f);

  LightingTestHost host;
  DistanceFogBlock fog(&host);
  fog.colour.Settle({0.5f, 0.25f, 1.0f, 1.0f});
  fog.distances.Settle({1000.0f, 5000.0f});
  fog.density.Settle(2.0f);
  fog.falloff.Settle(2.0f);
  fog.fourth.Settle(0.5f);
  // The image is compared after Update, not straight after the Settle calls. fogParams[0] is the
  // reciprocal of the fog's span, 1 / (5000 - 1000) = 0.00025, and fogParams[1] is the end
  // distance unchanged.
  fog.Update(10);
  EXPECT_FLOAT_EQ(fog.image.fogColour[0], 0.25f);
  EXPECT_FLOAT_EQ(fog.image.fogColour[3], 0.5f);
  EXPECT_FLOAT_EQ(fog.image.fogParams[0], 1.0f / 4000.0f);
  EXPECT_FLOAT_EQ(fog.image.fogParams[1], 5000.0f);
  EXPECT_FLOAT_EQ(fog.image.fogParams[2], 0.04f * 2.0f);
  EXPECT_FLOAT_EQ(fog.image.fogParams[3], 0.5f);
  EXPECT_EQ(fog.evaluatedDistances[0], 1000.0f);

  // The set holds no blocks here, so requests are recorded without one. Going from 2 to 0 must
  // also withdraw the high define, because the quality defines exclude each other.
  EffectDefineSet set;
  SetShadowQuality(set, 2);
  EXPECT_TRUE(set.IsRequested(kSunlightShadowsQualityHigh));
  SetShadowQuality(set, 0);
  EXPECT_TRUE(set.IsRequested(kSunlightShadowsQualityLow));
  EXPECT_FALSE(set.IsRequested(kSunlightShadowsQualityHigh));
  EXPECT_FALSE(set.IsRequested(kTranslucentShadows));
}

TEST(TextureFeatureBlocks, ViewportMapSourcesAndStippleRange) {
  LightingTestHost host;
  ViewDrawListCache views;
  ViewportMapBlock map(&host, &views);
  SharedRef<GlTexture> own = MakeShared<GlTexture2D>();
  map.cache.entries.push_back({0, own, 0});
  map.sourceId = 0;
  EXPECT_EQ(map.SourceTexture(), own.get());
  // An id of -3 leads to view 0's draw list and not to the cache, where the texture found a moment
  // ago still sits. The result is null both before the list exists and after, as long as its
  // target has no texture.
  map.sourceId = -3;
  EXPECT_EQ(map.SourceTexture(), nullptr) << "view 0 has no draw list yet";
  views.Get(0);
  EXPECT_EQ(map.SourceTexture(), nullptr) << "its output target has no texture";
  map.sourceId = 5;
  EXPECT_EQ(map.SourceTexture(), nullptr);
  // Three sources in rising precedence: the previous cube while no fade is running, the cube
  // target during a fade, and the override texture, which wins even though the fade fields still
  // describe a running fade.
  GlobalEnvironmentMappingBlock environment(&host);
  auto current = std::make_shared<GlTextureCube>();
  environment.fade.previous = current;
  EXPECT_EQ(environment.ExposedTexture(), current.get());
  environment.fade.start = 10;
  environment.fade.end = 20;
  environment.fade.facesRendered = true;
  EXPECT_EQ(environment.ExposedTexture(), nullptr) << "mid-fade: the cube target, which has no texture here";
  auto forced = std::make_shared<GlTextureCube>();
  environment.fade.overrideTexture = forced;
  EXPECT_EQ(environment.ExposedTexture(), forced.get());
}

}  // namespace
}  // namespace hlx::test

namespace hlx::test {
namespace {

// Level 5 selects the low quality define and level 3 the ultra one, so the number is not a plain
// ascending scale. Scattering-only output is on by default, as the first text shows without
// setting it. msaa stays true throughout: switching scattering-only off is what lets the MSAA
// define through.
TEST_F(SceneUniformBufferTest, VolumetricMarchTextFollowsLevelAndSwitches) {
  ReadyMainContext();
  LightingTestHost host;
  VolumetricScatteringBlock block(&host);
  block.level = 5;
  block.msaa = true;
  const std::string text = block.MarchFragmentText();
  // The searched text includes the line end, so a longer define that merely begins with the same
  // name would not match.
  EXPECT_NE(text.find("#define SUNLIGHT_SHADOWS_QUALITY_LOW\n"), std::string::npos);
  EXPECT_EQ(text.find("#define MSAA\n"), std::string::npos) << "scattering-only output never gets MSAA";
  EXPECT_NE(text.find("#define OUTPUT_SCATTERING_ONLY 1\n"), std::string::npos);
  EXPECT_NE(text.find("vec2 DITHER_SIZE = vec2(4.0);"), std::string::npos);
  EXPECT_NE(text.find("vec2 INV_DITHER_SIZE = vec2(0.25);"), std::string::npos);
  EXPECT_NE(text.find("UNIFORM_BUFFER_BEGIN(SunlightShadows)"), std::string::npos);
  block.level = 3;
  block.outputScatteringOnly = false;
  const std::string ultra = block.MarchFragmentText();
  EXPECT_NE(ultra.find("#define SUNLIGHT_SHADOWS_QUALITY_ULTRA\n"), std::string::npos);
  EXPECT_NE(ultra.find("#define MSAA\n"), std::string::npos);
  EXPECT_EQ(ultra.find("#define OUTPUT_SCATTERING_ONLY"), std::string::npos) << "the file tests the name; only the define switches it on";
}

}  // namespace
}  // namespace hlx::test

namespace hlx::test {
namespace {

TEST_F(SceneUniformBufferTest, ReflectionMapSizesFollowTheLevel) {
  ReadyMainContext();
  if (device->capabilities.shaderLevel <= 2) GTEST_SKIP() << "no reflection map on this tier";
  LightingTestHost host;
  ReflectionMapBlock reflection(&host);
  ASSERT_TRUE(reflection.Initialise());
  struct Case {
    int32_t level;
    int32_t side;
  };
  // The side doubles from 512 per level up to 2048, and level 5 gets the same side as level 2. One
  // block runs through all cases, so each Configure must replace the target of the one before.
  for (const Case c : {Case{0, 512}, Case{1, 1024}, Case{2, 2048}, Case{5, 2048}}) {
    reflection.Configure(c.level);
    ASSERT_TRUE(reflection.target) << c.level;
    EXPECT_EQ(reflection.target->width, c.side) << c.level;
    EXPECT_EQ(reflection.size[0], c.side);
    EXPECT_EQ(reflection.sizeTail, 16);
  }
  // The 2048 is left from level 5, the last case. A filled size pair therefore does not tell that
  // a target exists; the target itself has to be tested.
  reflection.Configure(-1);
  EXPECT_FALSE(reflection.target) << "-1 only releases";
  EXPECT_EQ(reflection.size[0], 2048) << "the size pair stays";
}

}  // namespace
}  // namespace hlx::test
