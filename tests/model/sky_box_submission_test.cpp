/*
 * Submits a sky box to a draw queue table and checks what comes out: which passes get an entry,
 * how the 64-bit key is laid out, and which features the chosen programs have. The host supplies
 * the current time, the view the passes, and the sky object its maps, models and transition
 * window, so all of these are set before Submit. The last test goes one step further and executes
 * the queue on a GL context, then reads a pixel back to see that the submitted fraction reached
 * the renderer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/RenderModel.h"
#include "model/draw/SkyBoxRenderObject.h"
#include "render/textures/GlTexture.h"
#include "tests/model/DrawTestHost.h"
#include "tests/render/GlTestSupport.h"

namespace hlx {
namespace {

using test::TestSceneHost;

RenderView SkyView(std::initializer_list<uint32_t> kinds) {
  RenderView view;
  for (uint32_t k : kinds) view.passes.push_back({k, 0, 0});
  view.passMask = 0x1FF;
  return view;
}

std::shared_ptr<RenderModel> SkyModel() {
  auto model = std::make_shared<RenderModel>();
  model->buildStage = 4;
  model->meshes.push_back(NewMeshRenderable(model.get()));
  // Requests every feature bit of this word, so a bit missing from the key afterwards was taken
  // out during submission.
  model->meshes.back()->state.slots[3].requested[1] = ~uint64_t{0};
  return model;
}

TEST(SkyBoxSubmission, NoRecordWithoutGlobalAlbedo) {
  TestSceneHost host;
  SkyBoxRenderObject sky;
  sky.maps[0] = std::make_shared<GlTexture2D>();
  FeatureSet features;
  // The map alone is not enough: with this feature disallowed, Submit leaves the table empty for
  // both passes.
  SetFeature(features.allowed, kFeatureTextureAlbedoGlobal, false);
  DrawQueueTable table;
  sky.Submit(table, host, SkyView({1, 3}), features);
  EXPECT_EQ(table.EntryCount(), 0u);
}

// The fraction is (now - start) / (end - start): 150 in the window 100 to 200 gives 0.5. Past the
// end it stays at 1 instead of growing to 2, and a window of zero length gives 0 rather than a
// division by zero.
TEST(SkyBoxSubmission, TransitionOrderAndFraction) {
  struct Case {
    int maps;
    bool secondModel;
    uint64_t start, end, now;
    bool transition;
    uint8_t topByte;
    float fraction;
  };
  const Case cases[] = {
      {2, false, 100, 200, 150, true, 8, 0.5f},   // two maps halfway: late
      {1, false, 100, 200, 300, false, 1, 1.0f},  // one map, window over: early
      {0, true, 50, 50, 70, true, 1, 0.0f},       // only a second sky model, no window
      {1, false, 100, 100, 150, true, 8, 0.0f},   // one map, no window: late
  };
  for (const Case& c : cases) {
    TestSceneHost host;
    host.now = c.now;
    SkyBoxRenderObject sky;
    sky.headerValue = 0x1234;
    for (int i = 0; i < c.maps; ++i) sky.maps[i] = std::make_shared<GlTexture2D>();
    if (c.secondModel) sky.models[1] = SkyModel();
    sky.transitionStart = c.start;
    sky.transitionEnd = c.end;
    DrawQueueTable table;
    // Four passes go in, but only kinds 1 and 3 receive an entry, hence the count of two below.
    sky.Submit(table, host, SkyView({0, 1, 2, 3}), FeatureSet{});
    ASSERT_EQ(table.EntryCount(), 2u);
    for (uint32_t kind : {1u, 3u}) {
      ASSERT_EQ(table.Queue(kind, 3).entries.size(), 1u);
      const DrawQueueEntry& entry = table.Queue(kind, 3).entries[0];
      EXPECT_EQ(entry.key >> 56, c.topByte) << c.maps << " maps, now " << c.now;
      // Bits 16 to 55 of the key: the lowest eight are set, the other 32 are clear. The top byte
      // holds the order and the low 16 bits the program id.
      EXPECT_EQ(entry.key & 0x00FFFFFFFFFF0000ull, 0x00000000FF0000ull);
      EXPECT_EQ(entry.key & 0xFFFF, sky.drawState.slots[kind].ProgramId());
      const auto* record = static_cast<const SkyBoxDrawRecord*>(entry.record);
      EXPECT_FLOAT_EQ(record->fraction, c.fraction);
      EXPECT_EQ(record->headerValue, 0x1234u);
      EXPECT_EQ(record->object, &sky);
      EXPECT_EQ(HasFeature(sky.drawState.slots[kind].key, kFeatureSkyboxTransition), c.transition);
    }
    if (c.secondModel) {
      EXPECT_NE(sky.models[1]->meshes[0]->state.slots[3].program, nullptr);
    }
  }
}

TEST(SkyBoxSubmission, SkyModelExposure) {
  for (float exposure : {0.0f, 2.0f}) {
    TestSceneHost host;
    SkyBoxRenderObject sky;
    sky.exposure = exposure;
    sky.models[0] = SkyModel();
    MeshRenderable& mesh = *sky.models[0]->meshes[0];
    // With both words fully requested, the missing features below, and tint at exposure 0, can
    // only come from submission clearing them.
    mesh.state.slots[3].requested[0] = ~uint64_t{0};
    DrawQueueTable table;
    sky.Submit(table, host, SkyView({3}), FeatureSet{});
    const uint64_t* key = mesh.state.slots[3].key;
    EXPECT_EQ(HasFeature(key, kFeatureTint), exposure != 0.0f);
    EXPECT_TRUE(HasFeature(key, kFeaturePushToFarplane));
    EXPECT_FALSE(HasFeature(key, kFeatureSsao));
    EXPECT_FALSE(HasFeature(key, kFeatureFogDistance));
    EXPECT_FALSE(HasFeature(key, kFeatureIrradianceLighting));
    for (float component : sky.models[0]->drawFields.tint) EXPECT_EQ(component, exposure);
    EXPECT_EQ(table.Queue(3, 3).entries.at(0).key >> 56, 1u);  // models draw first: early
  }
}

// Executes the sky-box records with a renderer that blends the two maps'
// colours (red to blue) by the record's fraction, on the GL context.
class ClearingSkyRenderer final : public DrawQueueRenderer {
 public:
  void DrawMeshRecord(const BatchDrawItem&, const QueueDrawArguments&) override {}
  void DrawSkyBoxRecord(const SkyBoxDrawRecord& record, const QueueDrawArguments&) override {
    ++draws;
    // Red fades out as blue fades in, so the pixel's colour reveals the fraction.
    context->ClearCurrent(1.0f - record.fraction, 0.0f, record.fraction, 1.0f);
  }
  QuadMeshDrawHost& QuadMeshHost() override { std::abort(); }
  RenderContext* context = nullptr;
  int draws = 0;
};

class SkyBoxGlTest : public test::GlTest {};

// Time 175 in the window 100 to 200 is a fraction of 0.75, so red is 0.25 * 255 = 63.75 and blue
// 0.75 * 255 = 191.25. The tolerance of 1 absorbs rounding.
TEST_F(SkyBoxGlTest, ExecutedRecordDrawsItsTransition) {
  RenderContext& context = ReadyMainContext();
  TestSceneHost host;
  host.now = 175;
  SkyBoxRenderObject sky;
  sky.maps[0] = std::make_shared<GlTexture2D>();
  sky.maps[1] = std::make_shared<GlTexture2D>();
  sky.transitionStart = 100;
  sky.transitionEnd = 200;
  DrawQueueTable table;
  sky.Submit(table, host, SkyView({3}), FeatureSet{});
  ClearingSkyRenderer renderer;
  renderer.context = &context;
  QueueDrawArguments args;
  args.renderer = &renderer;
  args.passKind = 3;
  table.ExecuteQueue(args, 3);
  // Waits until the clear has completed before the pixel is read.
  glFinish();
  EXPECT_EQ(renderer.draws, 1);
  EXPECT_EQ(sky.flags & kDrawExecutedFlag, kDrawExecutedFlag);
  const std::vector<uint8_t> pixel = ReadPixel(10, 10);
  EXPECT_NEAR(pixel[0], 64, 1);
  EXPECT_NEAR(pixel[2], 191, 1);
  table.ReleaseAll();
}

}  // namespace
}  // namespace hlx
