// A model component with an animation id: the finished model waits for the
// animation's state (the old model stays shown meanwhile), then the set
// plays on the drawn model and steps with every draw, and the sprite --
// drawn the client's way, through the scene renderer's model records with
// the bones of the posed copy -- shows the frame it stands at.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include "interface/ComponentClasses.h"
#include "interface/ModelComponentSources.h"
#include "model/RenderModel.h"
#include "render/targets/GlobalRTManager.h"
#include "renderer/passes/SpritePass.h"
#include "tests/interface/ModelSourcesTestSupport.h"
#include "tests/model/ModelFileWriter.h"
#include "tests/renderer/SceneSpriteParts.h"
#include "tests/text/Renderer2DFixture.h"
#include "tests/world/SequenceTestData.h"
#include "world/mapsquare/EntityModelSet.h"

namespace hlx {
namespace {

class AnimatedSources final : public test::NoModelSources {
 public:
  // No renderer here: no particles.
  ParticleContext* Particles() override { return nullptr; }
  const AssetStatus& GetModelFile(int32_t, std::vector<uint8_t>&) override { return kAssetFailed; }
  const AssetStatus& GetDefinitionModel(int32_t, int32_t, SharedRef<RenderModel>& model) override {
    model = MakeShared<RenderModel>();
    model->buildStage = 4;
    return kAssetDone;
  }
  SequenceAssetSource* Sequences() override { return &sequences; }
  AssetWorkerPool* Workers() override { return &pool; }
  int32_t AnimationTick() override { return tick; }
  uint64_t AnimationClockNs() override { return static_cast<uint64_t>(tick) * 20000000u; }

  test::TestSequenceSource sequences;
  AssetWorkerPool pool{nullptr, nullptr, 1};
  int32_t tick = 0;
};

TEST(ModelComponentAnimation, TheBuildWaitsForTheAnimationThenPlaysIt) {
  AnimatedSources sources;
  ModelComponentServices services;
  services.sources = &sources;
  ModelComponent component(nullptr, 0);
  component.modelKind = 2;
  component.modelId = 42;
  component.animationId = 3;
  sources.sequences.ready = false;
  ASSERT_TRUE(component.UpdateModel(services));
  EXPECT_FALSE(component.drawnModel) << "no state yet: the build does not complete";
  EXPECT_TRUE(component.modelDirty);
  ASSERT_TRUE(component.modelSet);
  // Another animation id while waiting: the set of the old one is not waited for.
  component.animationId = 1;
  ASSERT_TRUE(component.UpdateModel(services));
  ASSERT_TRUE(component.modelSet);
  EXPECT_EQ(component.modelSet->sequenceId, 1);
  component.animationId = 3;
  sources.sequences.ready = true;
  ASSERT_TRUE(test::PumpUntil(sources.pool, [&] {
    component.UpdateModel(services);
    return !component.modelDirty;
  }));
  ASSERT_TRUE(component.drawnModel);
  ASSERT_TRUE(component.previousModelSet);
  EXPECT_FALSE(component.modelSet);
  EXPECT_EQ(component.previousModelSet->sequenceId, 3);
  ASSERT_TRUE(component.previousModelSet->state);

  // Every draw steps the animation to the tick (frames of 2 ticks).
  ASSERT_TRUE(component.AnimateDrawnModel(sources));
  ASSERT_TRUE(component.animationPlayer);
  EXPECT_EQ(component.animationPlayer->slots[AnimationPlayer::kRequestedPrimary].sequence,
            component.previousModelSet->state->sequence);
  sources.tick = 5;
  component.AnimateDrawnModel(sources);
  EXPECT_EQ(component.previousModelSet->CurrentFrame(), 2);

  // Without an animation id nothing waits and nothing plays.
  ModelComponent still(nullptr, 0);
  still.modelKind = 2;
  still.modelId = 43;
  ASSERT_TRUE(still.UpdateModel(services));
  EXPECT_TRUE(still.drawnModel);
  EXPECT_FALSE(still.AnimateDrawnModel(sources));
  sources.pool.Stop();
}

// A cube of side 64 standing on its base, every vertex in bone group 0 --
// the one bone the test animations move.
std::vector<uint8_t> BoneCubeBytes() {
  test::ModelFileWriter writer;
  test::MeshSpec mesh;
  mesh.flags = 0x01 | 0x08;
  for (int x : {-32, 32}) {
    for (int y : {0, 64}) {
      for (int z : {-32, 32}) {
        mesh.positions.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z)});
      }
    }
  }
  const uint16_t quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  std::vector<uint16_t> triangles;
  for (const auto& q : quads) triangles.insert(triangles.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
  mesh.faces = static_cast<uint16_t>(triangles.size() / 3);
  mesh.colours.assign(mesh.faces, 0x2A5F);
  mesh.lists = {triangles};
  mesh.groups.assign(mesh.positions.size(), 0);
  writer.meshes.push_back(mesh);
  return writer.Bytes();
}

// The animation clock the player's sample tasks read on the thread pool:
// 20 ms a tick, set by the test between draws.
std::atomic<uint64_t> gPoseTestClockNs{0};
uint64_t PoseTestClock() { return gPoseTestClockNs.load(); }

// Sequence 7 moves bone 0 along x: frame base 10 of one translation slot,
// frames of 2 ticks at x = 100, 200, 300 and 100 again.
class AnimatedFileSources final : public test::NoModelSources {
 public:
  // No renderer here: no particles.
  ParticleContext* Particles() override { return nullptr; }
  AnimatedFileSources() {
    test::AnimBytes base;
    base.U16(1).U8(1).U8(0xEE).U8(0xEE).U8(0xEE).Smart(1).Smart(0);
    base.U16(1).U8(1).U16(0xFFFF);
    base.Matrix(test::kIdentity16).F32(1).F32(2).F32(3);
    base.U16(1).U16(0);
    test::SequenceTestFiles& files = sequences.files;
    files.files[{AnimationFileSource::kBaseArchive, 10, 0}] = base.bytes;
    files.groupIds[6] = {0, 1, 2};
    const int32_t xs[3] = {100, 200, 300};
    for (uint32_t f = 0; f < 3; ++f) {
      test::AnimBytes frame;
      frame.U8(0).U16(10).U16(1).U8(0x01).SignedSmart(xs[f]);
      files.files[{AnimationFileSource::kFrameArchive, 6, f}] = frame.bytes;
    }
    sequences.sequences[7] = {{6u << 16 | 0u, 6u << 16 | 1u, 6u << 16 | 2u, 6u << 16 | 0u}, {2, 2, 2, 2}, 2};
  }
  const AssetStatus& GetModelFile(int32_t, std::vector<uint8_t>& bytes) override {
    bytes = BoneCubeBytes();
    return kAssetDone;
  }
  SequenceAssetSource* Sequences() override { return &sequences; }
  AssetWorkerPool* Workers() override { return &pool; }
  int32_t AnimationTick() override { return tick; }
  uint64_t AnimationClockNs() override { return PoseTestClock(); }
  ClockFunction AnimationClock() override { return &PoseTestClock; }

  test::TestSequenceSource sequences;
  AssetWorkerPool pool{nullptr, nullptr, 1};
  int32_t tick = 0;
};

class ModelComponentPoseTest : public test::Renderer2DTest {
 protected:
  void SetUp() override {
    test::Renderer2DTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    parts.SetUp(context);
    drawer.SetInner(parts.drawer.get());
  }
  void TearDown() override {
    component.drawnModel.Reset();
    component.drawnSource.Reset();
    component.requestModel.Reset();
    sources.pool.Stop();
    parts.TearDown();
    targets.ReleaseGpuObjects();
    test::Renderer2DTest::TearDown();
  }
  // The columns of row y the drawn cube covers: first and last lit column.
  std::pair<int32_t, int32_t> LitColumns(int32_t y) {
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < kWidth; ++x) {
      const std::vector<uint8_t> rgba = At(x, y);
      if (rgba[0] == 0 && rgba[1] == 0 && rgba[2] == 0) continue;
      if (first < 0) first = x;
      last = x;
    }
    return {first, last};
  }

  test::SceneSpriteParts parts;
  test::AnswerKeepingDrawer drawer;
  AnimatedFileSources sources;
  GlobalRTManager targets;
  ModelComponent component{nullptr, 0};
};

TEST_F(ModelComponentPoseTest, TheSpriteShowsTheFrameTheAnimationStandsAt) {
  ModelComponentServices services;
  services.sources = &sources;
  services.context = context;
  services.targets = &targets;
  services.drawer = &drawer;
  services.postPass = parts.postPass.get();
  services.view = parts.view.get();
  services.renderer2D = renderer.get();
  services.viewport[2] = kWidth;
  services.viewport[3] = kHeight;
  renderer->UpdateViewport(true);
  component.modelKind = 1;
  component.modelId = 1;
  component.width = 24;
  component.height = 24;
  component.zoom = 1024;  // 64 units are 8 pixels
  component.animationId = 7;

  // A draw of `shown`, made again while the drawer waits for the model's
  // programs (as every frame of the client draws the component again);
  // false when the model never drew.
  auto drawnThrough = [&](ModelComponent& shown) {
    for (int attempt = 0; attempt < 4000; ++attempt) {
      drawer.last = nullptr;
      ClearWindow(0, 0, 0);
      shown.DrawWith(services, 8, 8);
      if (drawer.last != nullptr && !IsPending(*drawer.last)) return IsDone(*drawer.last);
      context->Finish();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  };
  gPoseTestClockNs = 0;
  // The first draws build the model and wait for the animation's state.
  ASSERT_TRUE(test::PumpUntil(sources.pool, [&] {
    ClearWindow(0, 0, 0);
    component.DrawWith(services, 8, 8);
    return component.drawnModel && component.previousModelSet && component.previousModelSet->state;
  }));
  // Draws at the first tick from `tick` on that shows `frame`.
  auto drawAt = [&](int32_t tick, int32_t frame) {
    for (sources.tick = tick; sources.tick < tick + 20; ++sources.tick) {
      gPoseTestClockNs = static_cast<uint64_t>(sources.tick) * 20000000u;
      if (!drawnThrough(component)) return false;
      if (component.previousModelSet->CurrentFrame() == frame) return true;
    }
    return false;
  };
  // The cube's middle row, whichever side of its base the camera puts it.
  ASSERT_TRUE(drawAt(0, 0));
  const int32_t row = LitColumns(24).first >= 0 ? 24 : 16;
  const std::pair<int32_t, int32_t> first = LitColumns(row);
  ASSERT_GE(first.first, 0) << "the cube is drawn";
  ASSERT_TRUE(parts.renderer->spritePass);
  EXPECT_GT(parts.renderer->spritePass->lastRun.queued, 0u) << "by the renderer's sprite pass";

  // The next frame moves the bone at least 100 units further along x: 12
  // pixels the same way (the player may already blend towards the frame after).
  ASSERT_TRUE(drawAt(sources.tick, 1));
  const std::pair<int32_t, int32_t> second = LitColumns(row);
  ASSERT_GE(second.first, 0);

  // The same model unposed stands 100 units back from the first frame.
  ModelComponent still{nullptr, 0};
  still.modelKind = 1;
  still.modelId = 1;
  still.width = still.height = 24;
  still.zoom = 1024;
  ASSERT_TRUE(drawnThrough(still));
  const std::pair<int32_t, int32_t> unposed = LitColumns(row);
  still.drawnModel.Reset();
  still.drawnSource.Reset();
  ASSERT_GE(unposed.first, 0);

  const int32_t toFirst = first.first - unposed.first;
  const int32_t toSecond = second.first - first.first;
  EXPECT_GE(std::abs(toFirst), 11) << unposed.first << " -> " << first.first;
  EXPECT_LE(std::abs(toFirst), 14) << unposed.first << " -> " << first.first;
  EXPECT_GE(std::abs(toSecond), 11) << first.first << " -> " << second.first;
  EXPECT_GT(toFirst * toSecond, 0) << "both frames move the same way";
}

}  // namespace
}  // namespace hlx
