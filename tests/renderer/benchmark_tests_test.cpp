// The GPU benchmark's sphere mesh against hand-computed vertices and
// indices, the per-frame accounting of its tests, the state lists of the
// state-change test, and each of the five tests drawing on Mesa into the
// 2048 x 2048 target with its pixels read back and a result recorded.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/pipeline/DefaultRenderStates.h"
#include "render/textures/RenderTarget.h"
#include "renderer/benchmark/BenchmarkSphere.h"
#include "renderer/benchmark/BenchmarkTests.h"
#include "tests/render/GlTestSupport.h"

namespace hlx::test {
namespace {

struct FixedRateHost final : BenchmarkTestHost {
  float FrameRate() override { return rate; }
  uint64_t NowMs() override { return now; }
  float rate = 57.9f;
  uint64_t now = 12345;
};

float FloatAt(const std::vector<uint8_t>& bytes, uint64_t offset) {
  float value = 0.0f;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

TEST(BenchmarkSphere, VerticesAndIndicesFollowTheRings) {
  EXPECT_EQ(kSphereVertexCount, 3542u);
  EXPECT_EQ(kSphereIndexCount, 21240u);
  std::vector<uint32_t> indices(kSphereIndexCount, 0xFFFFFFFFu);
  GenerateSphereIndices(indices.data());
  EXPECT_EQ((std::vector<uint32_t>{indices[0], indices[1], indices[2]}), (std::vector<uint32_t>{0, 2, 1}));
  EXPECT_EQ((std::vector<uint32_t>{indices[21237], indices[21238], indices[21239]}),
            (std::vector<uint32_t>{3541, 3481, 3482}));
  // The last north-cap triangle wraps to slice 0; the first band starts at ring 1.
  EXPECT_EQ((std::vector<uint32_t>{indices[177], indices[178], indices[179]}), (std::vector<uint32_t>{0, 1, 60}));
  EXPECT_EQ((std::vector<uint32_t>{indices[180], indices[181], indices[182]}), (std::vector<uint32_t>{1, 2, 62}));
  EXPECT_EQ((std::vector<uint32_t>{indices[183], indices[184], indices[185]}), (std::vector<uint32_t>{1, 62, 61}));
  for (uint32_t index : indices) ASSERT_LT(index, kSphereVertexCount);
  GenerateSphereIndices(nullptr);  // no destination: nothing happens

  constexpr uint32_t kStride = 20;
  std::vector<uint8_t> vertices(uint64_t{kSphereVertexCount} * kStride);
  GenerateSpherePositions(vertices.data(), vertices.data() + 12, kStride);
  struct Case {
    uint32_t vertex;
    float x, y, z, s, t;
  };
  const Case cases[] = {
      {0, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f},
      {1, 0.0523360f, 0.9986295f, 0.0f, 0.5261680f, 0.9993148f},   // ring 1, slice 0: sin 3, cos 3
      {61, 0.1045285f, 0.9945219f, 0.0f, 0.5522642f, 0.9972610f},  // ring 2, slice 0: sin 6, cos 6
      {1 + 60 * 29 + 15, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f},            // ring 30 (90 degrees), slice 15 (90 degrees)
      {3541, 0.0f, -1.0f, 0.0f, 0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    const uint64_t at = uint64_t{c.vertex} * kStride;
    EXPECT_NEAR(FloatAt(vertices, at), c.x, 1e-5f) << c.vertex;
    EXPECT_NEAR(FloatAt(vertices, at + 4), c.y, 1e-5f) << c.vertex;
    EXPECT_NEAR(FloatAt(vertices, at + 8), c.z, 1e-5f) << c.vertex;
    EXPECT_NEAR(FloatAt(vertices, at + 12), c.s, 1e-5f) << c.vertex;
    EXPECT_NEAR(FloatAt(vertices, at + 16), c.t, 1e-5f) << c.vertex;
  }
}

TEST(BenchmarkSphere, OnlyTheAskedDestinationsAreWritten) {
  // Positions only, 28-byte vertices: bytes 12 to 27 keep their fill.
  std::vector<uint8_t> vertices(uint64_t{kSphereVertexCount} * 28, 0xAB);
  GenerateSpherePositions(vertices.data(), nullptr, 28);
  for (uint32_t v = 0; v < kSphereVertexCount; ++v) {
    for (uint32_t b = 12; b < 28; ++b) ASSERT_EQ(vertices[uint64_t{v} * 28 + b], 0xAB) << v;
  }
  EXPECT_EQ(FloatAt(vertices, 4), 1.0f);
  // The second attribute alone leaves the positions alone.
  std::vector<uint8_t> second(uint64_t{kSphereVertexCount} * 8, 0xCD);
  std::vector<uint8_t> before = second;
  GenerateSpherePositions(nullptr, second.data(), 8);
  EXPECT_NE(second, before);
  EXPECT_EQ(FloatAt(second, 0), 0.5f);
  EXPECT_EQ(FloatAt(second, 4), 1.0f);
  GenerateSpherePositions(nullptr, nullptr, 8);  // nothing to write

  std::vector<uint8_t> textured(uint64_t{3} * 76 + 1, 0x11);
  ClearVertices(textured.data(), 3);
  for (uint64_t b = 0; b < 3 * 76; ++b) ASSERT_EQ(textured[b], 0) << b;
  EXPECT_EQ(textured[3 * 76], 0x11);
}

TEST(BenchmarkAccounting, SlowFramesAreSkippedUpToFiveAndTheDurationEndsTheTest) {
  FixedRateHost host;
  BenchmarkPrograms programs;
  FillRateTest test(host, programs);
  EXPECT_EQ(test.state, BenchmarkTest::kStateIdle);
  EXPECT_EQ(test.durationSeconds, 2);
  BenchmarkRecord record;
  record.key = test.id;
  // Seven frames of 0.6 s: five are skipped, the sixth and seventh count.
  int32_t frame = 0;
  int32_t state = 0;
  for (; frame < 7; ++frame) state = test.Accumulate(record, 0.6f, 0.001f);
  EXPECT_EQ(state, BenchmarkTest::kStateRunning);
  EXPECT_EQ(record.skippedFrames, 5);
  EXPECT_NEAR(record.elapsed, 1.2f, 1e-5f);
  EXPECT_EQ(record.name, 256);
  EXPECT_EQ(record.frameRate, 57) << "the frame rate is truncated";
  EXPECT_NEAR(record.drawSeconds, 0.007f, 1e-6f);
  // Then 0.016 s frames until the state says done: the frame that ends the
  // test is the first that starts with at least 2 s counted.
  while (state != BenchmarkTest::kStateDone && frame < 200) {
    const float before = record.elapsed;
    state = test.Accumulate(record, 0.016f, 0.0f);
    if (state == BenchmarkTest::kStateDone) EXPECT_GE(before, 2.0f);
    else EXPECT_LT(before, 2.0f);
    ++frame;
  }
  EXPECT_EQ(state, BenchmarkTest::kStateDone);
  EXPECT_EQ(record.state, 2);
  EXPECT_EQ(test.state, 2);
  EXPECT_EQ(frame, 7 + 51);  // 1.2 s + 50 x 0.016 s = 2.0 s, then one more
}

TEST(BenchmarkAccounting, ExactlyTheDurationEndsTheTest) {
  FixedRateHost host;
  BenchmarkPrograms programs;
  TextureUploadTest test(host, programs);
  BenchmarkRecord record;
  EXPECT_EQ(test.Accumulate(record, 0.5f, 0.0f), 0) << "half a second is not a skipped frame";
  EXPECT_EQ(test.Accumulate(record, 0.5f, 0.0f), 0);
  EXPECT_EQ(test.Accumulate(record, 0.5f, 0.0f), 0);
  EXPECT_EQ(test.Accumulate(record, 0.5f, 0.0f), 0);
  EXPECT_EQ(record.elapsed, 2.0f);
  EXPECT_EQ(test.Accumulate(record, 0.5f, 0.0f), 2);
  EXPECT_EQ(record.skippedFrames, 0);
}

TEST(BenchmarkStateChange, IterationsCycleTheTargetsAndTheStateLists) {
  FixedRateHost host;
  BenchmarkPrograms programs;
  StateChangeTest test(host, programs);
  const DefaultRenderStates& presets = DefaultRenderStates::Get();
  // Without a device the lists fill but the GPU objects cannot be made.
  EXPECT_FALSE(test.Initialise());
  ASSERT_EQ(test.depthStates.size(), 5u);
  ASSERT_EQ(test.rasterStates.size(), 4u);
  ASSERT_EQ(test.blendStates.size(), 10u);
  const StateChangeTest::Iteration seventh = test.IterationStates(7);
  EXPECT_EQ(seventh.target, 2);
  EXPECT_EQ(test.viewports[seventh.target].width, 8);
  EXPECT_EQ(seventh.depth, &presets.depthStencil[4]) << "D5";
  EXPECT_EQ(seventh.blend, &presets.blend[9]) << "B10";
  EXPECT_EQ(seventh.raster, &presets.raster[3]) << "R4";
  const StateChangeTest::Iteration first = test.IterationStates(0);
  EXPECT_EQ(first.depth, &presets.depthStencil[0]);
  EXPECT_EQ(first.blend, &presets.blend[0]);
  EXPECT_EQ(first.raster, &presets.raster[0]);
  EXPECT_EQ(test.indexCount, 0) << "no buffers: nothing is drawn";
  test.Shutdown();
  EXPECT_TRUE(test.depthStates.empty());
}

class BenchmarkGlTest : public GlTest {
 protected:
  // Reads the target's pixels (RGBA8) over the given square.
  static std::vector<uint8_t> ReadTarget(RenderTarget& target, int32_t size) {
    std::vector<uint8_t> pixels(uint64_t(size) * size * 4, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer.load());
    glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels;
  }

  // One frame of a test as the runner drives it: clear, draw, account.
  BenchmarkRecord RunFrame(BenchmarkTestSet& set, BenchmarkTest& test, RenderContext& context) {
    set.ClearTarget();
    test.Draw(host.now);
    context.Finish();
    BenchmarkRecord record;
    record.key = test.id;
    test.Accumulate(record, 0.016f, 0.001f);
    return record;
  }

  FixedRateHost host;
};

TEST_F(BenchmarkGlTest, EachTestDrawsIntoTheTargetAndRecordsAResult) {
  RenderContext& context = ReadyMainContext();
  BenchmarkTestSet set(host);
  ASSERT_TRUE(set.RecreateTarget(2048, 2048));
  ASSERT_NE(set.Target(), nullptr);
  EXPECT_EQ(set.Create(999), nullptr) << "an unknown id makes no test";
  constexpr int32_t kOrder[5] = {256, 260, 259, 258, 261};
  std::vector<std::unique_ptr<BenchmarkTest>> tests;
  for (int32_t id : kOrder) {
    std::unique_ptr<BenchmarkTest> test = set.Create(id);
    ASSERT_NE(test, nullptr) << id;
    EXPECT_EQ(test->id, id);
    ASSERT_TRUE(test->Initialise()) << id;
    test->viewportWidth = 2048;
    test->viewportHeight = 2048;
    tests.push_back(std::move(test));
  }
  RenderTarget& target = *set.Target();

  // Fill rate: five quads of alpha 0.1 over black leave 1 - 0.9^5 of white.
  BenchmarkRecord fill = RunFrame(set, *tests[0], context);
  std::vector<uint8_t> pixels = ReadTarget(target, 2048);
  const uint64_t middle = (uint64_t{1024} * 2048 + 1024) * 4;
  EXPECT_NEAR(pixels[middle], 104, 3);
  EXPECT_NEAR(pixels[middle + 1], 104, 3);
  EXPECT_EQ(fill.name, 256);
  EXPECT_EQ(fill.frameRate, 57);
  EXPECT_EQ(fill.state, 0);

  // The arithmetic program covers the whole target.
  BenchmarkRecord alu = RunFrame(set, *tests[1], context);
  pixels = ReadTarget(target, 2048);
  uint64_t coloured = 0;
  for (uint64_t p = 0; p < pixels.size(); p += 4) coloured += (pixels[p] | pixels[p + 1] | pixels[p + 2]) != 0 ? 1 : 0;
  EXPECT_GT(coloured, uint64_t{2048} * 2048 * 9 / 10);
  EXPECT_EQ(alu.name, 260);

  // State changes: the spheres lie behind the camera, so the small targets
  // stay as cleared.
  auto& changes = static_cast<StateChangeTest&>(*tests[2]);
  for (auto& small : changes.targets) {
    ASSERT_TRUE(small);
    context.Clear(small.get(), 0.0f, 0.0f, 1.0f, 1.0f);
  }
  EXPECT_EQ(changes.indexCount, 21240);
  EXPECT_EQ(changes.vertexStride, 28);
  BenchmarkRecord state = RunFrame(set, changes, context);
  std::vector<uint8_t> small = ReadTarget(*changes.targets[4], 32);
  EXPECT_EQ((std::vector<uint8_t>(small.begin(), small.begin() + 4)), (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(state.name, 259);

  // Texture upload: the zero buffer replaces what the texture held.
  auto& upload = static_cast<TextureUploadTest&>(*tests[3]);
  std::vector<uint8_t> ones(uint64_t{1024} * 1024 * 4, 0x7F);
  upload.texture.UpdateRegion(0, 0, 0, 1024, 1024, 7, ones.data());
  BenchmarkRecord uploaded = RunFrame(set, upload, context);
  std::vector<uint8_t> texels(ones.size(), 0xFF);
  glBindTexture(GL_TEXTURE_2D, upload.texture.name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(texels, std::vector<uint8_t>(ones.size(), 0));
  EXPECT_EQ(uploaded.name, 258);

  // Textured spheres: green texels tinted by (1, g, b), on a capable device.
  auto& textured = static_cast<TexturedSphereTest&>(*tests[4]);
  EXPECT_EQ(textured.vertexStride, 76);
  const bool weak = IsWeakBenchmarkDevice();
  BenchmarkRecord spheres = RunFrame(set, textured, context);
  pixels = ReadTarget(target, 2048);
  uint64_t green = 0;
  uint64_t other = 0;
  for (uint64_t p = 0; p < pixels.size(); p += 4) {
    if (pixels[p + 1] != 0) ++green;
    if (pixels[p] != 0 || pixels[p + 2] != 0) ++other;
  }
  if (weak) {
    EXPECT_EQ(green, 0u);
  } else {
    EXPECT_GT(green, 1000u);
  }
  EXPECT_EQ(other, 0u);
  textured.OnFinished(spheres);
  EXPECT_EQ(spheres.frameRate, weak ? 10 : 57);

  for (auto& test : tests) test->Shutdown();
  EXPECT_EQ(textured.indexCount, 0);
  EXPECT_EQ(textured.textures[0].name, 0u);
  tests.clear();
  set.ReleaseTarget();
  EXPECT_EQ(set.Target(), nullptr);
}

TEST_F(BenchmarkGlTest, AWeakDeviceDrawsNoTexturedSpheresAndScoresTen) {
  RenderContext& context = ReadyMainContext();
  device->capabilities.isGl41OrLater = false;
  device->capabilities.glMajorVersion = 3;
  ASSERT_TRUE(IsWeakBenchmarkDevice());
  BenchmarkTestSet set(host);
  ASSERT_TRUE(set.RecreateTarget(256, 256));
  std::unique_ptr<BenchmarkTest> test = set.Create(TexturedSphereTest::kId);
  ASSERT_TRUE(test->Initialise());
  test->viewportWidth = 256;
  test->viewportHeight = 256;
  BenchmarkRecord record = RunFrame(set, *test, context);
  const std::vector<uint8_t> pixels = ReadTarget(*set.Target(), 256);
  uint64_t drawn = 0;
  for (uint64_t p = 0; p < pixels.size(); p += 4) drawn += (pixels[p] | pixels[p + 1] | pixels[p + 2]) != 0 ? 1 : 0;
  EXPECT_EQ(drawn, 0u) << "the target stays as cleared";
  test->OnFinished(record);
  EXPECT_EQ(record.frameRate, 10);
}

TEST_F(BenchmarkGlTest, DeviceLossReleasesTheGpuObjectsAndTheResetMakesThemAgain) {
  ReadyMainContext();
  BenchmarkTestSet set(host);
  ASSERT_TRUE(set.RecreateTarget(64, 64));
  std::unique_ptr<BenchmarkTest> test = set.Create(StateChangeTest::kId);
  ASSERT_TRUE(test->Initialise());
  auto& changes = static_cast<StateChangeTest&>(*test);
  EXPECT_NE(changes.vertexBuffer.name, 0u);
  test->OnDeviceReset(0);
  EXPECT_EQ(changes.vertexBuffer.name, 0u);
  EXPECT_EQ(changes.indexCount, 0);
  EXPECT_FALSE(changes.targets[0]);
  test->OnDeviceReset(1);
  EXPECT_NE(changes.vertexBuffer.name, 0u);
  EXPECT_EQ(changes.indexCount, 21240);
  EXPECT_TRUE(changes.targets[4]);
  // The set's target: its GL objects go and come back at its size, in the
  // same object the tests draw into.
  RenderTarget* target = set.Target();
  ASSERT_NE(target, nullptr);
  set.ReleaseTargetObjects();
  EXPECT_EQ(set.Target(), target);
  EXPECT_EQ(target->framebuffer.load(), 0u);
  EXPECT_TRUE(target->colourTextures.empty());
  ASSERT_TRUE(set.RemakeTargetObjects());
  EXPECT_EQ(set.Target(), target);
  EXPECT_NE(target->framebuffer.load(), 0u);
  ASSERT_EQ(target->colourTextures.size(), 1u);
  EXPECT_EQ(static_cast<int64_t>(target->colourTextures[0]->desc.width), 64);
  set.ReleaseTarget();
  EXPECT_FALSE(set.RemakeTargetObjects()) << "no target, nothing to make";
}

}  // namespace
}  // namespace hlx::test
