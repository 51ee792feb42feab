// The sky-box command on Mesa: two solid cube maps blended by the fade
// factor and read back, a missing cube replaced by the other, a program that
// is not ready drawing nothing; the quad's projection and corners, and the
// sky models' fade values.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/ViewDrawListCache.h"
#include "model/RenderModel.h"
#include "lighting/state/SkyBoxDrawCommand.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/SceneShaderSources.h"
#include "render/textures/GlTexture.h"
#include "tests/render/GlTestSupport.h"

namespace hlx::test {
namespace {

// Right-handed GL projection stored by columns: m[11] = -1 makes clip w equal to -z, so points in
// front of the viewer have negative z. fovY is in radians, and nearZ and farZ are positive and
// must differ. With 1 and 1000, m[10] is about -1.002 and m[14] about -2.002, so z = -1 lands on
// depth -1 and z = -1000 on depth 1.
Matrix Perspective(float fovY, float aspect, float nearZ, float farZ) {
  Matrix m;
  const float f = 1.0f / std::tan(fovY * 0.5f);
  m.m[0] = f / aspect;
  m.m[5] = f;
  m.m[10] = (farZ + nearZ) / (nearZ - farZ);
  m.m[11] = -1.0f;
  m.m[14] = 2.0f * farZ * nearZ / (nearZ - farZ);
  m.m[15] = 0.0f;
  return m;
}

// Stands in for the real model drawing: it notes which model and which order object arrived, in
// call order. Both are kept as bare addresses, so compare them while the models and the sky state
// are still alive.
struct RecordingHost : SkyModelHost {
  void DrawSkyModel(PipelineState&, const SkyView&, int32_t, EffectDefineSet&, RenderModel& model,
                    const MeshOrder& order) override {
    drawn.push_back({&model, &order});
  }
  std::vector<std::pair<const RenderModel*, const MeshOrder*>> drawn;
};

TEST(SkyQuad, PixelProjectionScalesAndTranslates) {
  // The scales are 2/1280 and 2/720, and the -1 translations move the origin to the lower-left
  // corner. Pixel x = 1280 gives 1280 * 0.0015625 - 1 = 1, and y = 720 gives 1, so pixel y grows
  // upwards.
  const Matrix m = SkyQuad::PixelProjection(1280, 720);
  EXPECT_FLOAT_EQ(m.m[0], 0.0015625f);
  EXPECT_FLOAT_EQ(m.m[5], 0.0027777778f);
  EXPECT_EQ(m.m[10], 1.0f);
  EXPECT_EQ(m.m[12], -1.0f);
  EXPECT_EQ(m.m[13], -1.0f);
  EXPECT_EQ(m.m[15], 1.0f);
}

using SkyBoxTest = GlTest;

// The count 3 handed to InitFromSource is this array's length; change them together.
const char* const kSkyAttributes[] = {"aVertexPosition2D", "aVertexNormal", "aScatteringViewDirection"};

// All six faces share one 4x4 image of 64 bytes, so a sample has the same colour whatever the view
// direction. The pixels are local and freed on return, while the cube is drawn later.
std::unique_ptr<GlTextureCube> SolidCube(uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> pixels(4 * 4 * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = r;
    pixels[i + 1] = g;
    pixels[i + 2] = b;
    pixels[i + 3] = 255;
  }
  MipLevelData level{pixels.data(), pixels.size(), 0};
  const MipLevelData* faces[6] = {&level, &level, &level, &level, &level, &level};
  TextureDesc desc;
  desc.width = desc.height = 4;
  desc.format = 7;
  desc.levels = 1;
  auto cube = std::make_unique<GlTextureCube>();
  // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
  // returning void.
  EXPECT_TRUE(cube->AllocateCube(desc, faces));
  return cube;
}

TEST_F(SkyBoxTest, CubesBlendByTheFadeAndAMissingCubeIsReplaced) {
  RenderContext& context = ReadyMainContext();
  ASSERT_TRUE(context.BeginFrame());
  const EffectMask none;
  EffectMask requested;
  requested.Set(kSkyboxTransition);
  const auto vertexSource = MakeSceneSource(SceneSourceClass::SkyBoxVertex, none, none);
  const auto fragmentSource = MakeSceneSource(SceneSourceClass::SkyBoxFragment, none, requested);
  ProgramVariant variant;
  variant.effects = requested;
  ASSERT_TRUE(variant.program.InitFromSource(vertexSource->BuildSource(requested, nullptr),
                                             fragmentSource->BuildSource(requested, nullptr), kSkyAttributes, 3, 0))
      << variant.program.infoLog;

  const auto red = SolidCube(255, 0, 0);
  const auto blue = SolidCube(0, 0, 255);
  EffectDefineSet blocks;
  RecordingHost host;
  SkyQuad quad;
  SkyDrawState sky;
  // The slot has to match the view index 1 that the draw lambda passes to Execute.
  sky.variants[1] = &variant;
  sky.depthState = &DefaultRenderStates::Get().depthStencil[6];
  SkyView view;
  view.width = kWidth;
  view.height = kHeight;
  view.projection = Perspective(1.0f, 1.0f, 1.0f, 1000.0f);
  // Field of view, aspect and near plane equal those of view.projection; only the far plane
  // differs, 10 instead of 1000.
  const Matrix skyProjection = Perspective(1.0f, 1.0f, 1.0f, 10.0f);
  PipelineState drawTemplate;
  drawTemplate.GetRenderState().raster = &DefaultRenderStates::Get().raster[3];
  // Covers the whole target, so the centre pixel read back below lies inside the quad.
  const Viewport full{0, 0, kWidth, kHeight, 0.0f, 1.0f};
  drawTemplate.GetOutput().SetViewports(&full, 1);

  // Clears to green, a colour neither cube contains, so the green channel tells the outcome: 0
  // where the quad covered the pixel, 255 where nothing was drawn. Clearing depth as well keeps
  // one draw from affecting the next.
  auto draw = [&](GlTexture* first, GlTexture* second, float t) {
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    sky.cubes[0] = first;
    sky.cubes[1] = second;
    SkyBoxDrawCommand::Execute(host, context, drawTemplate, sky, quad, view, 1, blocks, t, skyProjection);
    glFinish();
    return ReadPixel(kWidth / 2, kHeight / 2);
  };

  // The fade weights the second cube: red is 255 * 0.75 = 191.25 and blue 255 * 0.25 = 63.75. The
  // tolerances absorb rounding.
  std::vector<uint8_t> pixel = draw(red.get(), blue.get(), 0.25f);
  EXPECT_NEAR(pixel[0], 191, 3);
  EXPECT_NEAR(pixel[1], 0, 2);
  EXPECT_NEAR(pixel[2], 64, 3);
  pixel = draw(red.get(), blue.get(), 1.0f);
  EXPECT_NEAR(pixel[0], 0, 2);
  EXPECT_NEAR(pixel[2], 255, 2);
  // Only the second cube: both samplers hold it.
  pixel = draw(nullptr, blue.get(), 0.0f);
  // A fade of 0 selects the first cube, which is the missing one, so blue here can only come from
  // the replacement.
  EXPECT_NEAR(pixel[0], 0, 2);
  EXPECT_NEAR(pixel[2], 255, 2);
  // No cube at all: the quad is not drawn.
  pixel = draw(nullptr, nullptr, 0.5f);
  EXPECT_EQ(pixel[1], 255);
  // A view index without a ready program draws nothing of the quad.
  sky.variants[1] = nullptr;
  // Both cubes are present again, which leaves the absent program as the only reason for the green
  // background to survive.
  pixel = draw(red.get(), blue.get(), 0.5f);
  EXPECT_EQ(pixel[1], 255);
  EXPECT_EQ(pixel[0], 0);

  // The corners: pixel positions in strip order.
  EXPECT_EQ(quad.vertices[0].pixel[1], static_cast<float>(kHeight));
  // The test never fills the corners itself; it reads what the quad holds after being passed to
  // Execute.
  EXPECT_EQ(quad.vertices[1].pixel[0], static_cast<float>(kWidth));
  EXPECT_EQ(quad.vertices[3].pixel[1], 0.0f);
  // Looking down −z, the top-left corner's cube direction points up and left, away from the viewer.
  EXPECT_LT(quad.vertices[0].direction[0], 0.0f);
  EXPECT_GT(quad.vertices[0].direction[1], 0.0f);
  // Negative z is in front, matching the w = -z of Perspective.
  EXPECT_LT(quad.vertices[0].viewRay[2], 0.0f) << "view rays reach the far plane in front";
  drawTemplate.Release();
  context.EndFrame();
}

// Runs without the GL fixture: no cube or program is assigned, so the results are the fade values
// written to the models and the calls the host records.
TEST(SkyBoxCommand, SkyModelsFadeAndDrawOnlyWhenLoaded) {
  RecordingHost host;
  // The sky state the command reads is the one the view's draw list keeps.
  ViewDrawListCache views;
  SharedRef<ViewDrawList> list = views.Get(3);
  ASSERT_TRUE(list);
  // A reference into the list, which the SharedRef above keeps alive for the whole test.
  SkyState& state = list->sky;
  auto previous = std::make_shared<RenderModel>();
  auto next = std::make_shared<RenderModel>();
  // An empty sky takes its first model at once, so the second call fills next and both slots are
  // occupied.
  state.SetModel(previous, 0, 1000);
  state.SetModel(next, 400, 1000);
  ASSERT_EQ(state.previous, previous);
  ASSERT_EQ(state.next, next);
  previous->buildStage = 4;
  next->buildStage = 3;  // still loading
  SkyDrawState sky;
  sky.sky = &state;
  EffectDefineSet blocks;
  SkyQuad quad;
  SkyView view;
  PipelineState drawTemplate;
  RenderContext context{RenderContextConfig{}};
  SkyBoxDrawCommand::Execute(host, context, drawTemplate, sky, quad, view, 0, blocks, 0.25f, Matrix{});
  // The previous model gets -t and the next one t - 1: with t = 0.25 these are -0.25 and -0.75.
  // The factor is the one passed to Execute, not one worked out from the state's times.
  EXPECT_EQ(previous->drawFields.fade, -0.25f);
  EXPECT_EQ(previous->animated.endValue, -0.25f);
  EXPECT_EQ(previous->animated.endTime, 0u);
  // The fade is written even though this model is still loading and is not drawn.
  EXPECT_EQ(next->drawFields.fade, -0.75f);
  EXPECT_EQ(next->animated.endValue, -0.75f);
  ASSERT_EQ(host.drawn.size(), 1u) << "the next model is still loading";
  EXPECT_EQ(host.drawn[0].first, previous.get());
  // Compared by address: the host must receive the state's own order object, not a copy with equal
  // entries.
  EXPECT_EQ(host.drawn[0].second, &state.previousOrder);
  // Once loaded, the next model is drawn with its own order.
  next->buildStage = 4;
  // Emptied so that the count of two below covers the second Execute alone.
  host.drawn.clear();
  SkyBoxDrawCommand::Execute(host, context, drawTemplate, sky, quad, view, 0, blocks, 0.5f, Matrix{});
  ASSERT_EQ(host.drawn.size(), 2u);
  EXPECT_EQ(host.drawn[1].first, next.get());
  EXPECT_EQ(host.drawn[1].second, &state.nextOrder);
  drawTemplate.Release();
}

}  // namespace
}  // namespace hlx::test
