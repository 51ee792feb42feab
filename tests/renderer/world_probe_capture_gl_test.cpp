// The world's environment probes on Mesa, through the frame's own step
// (WorldProbeCapture::Update): one square of flat grey ground, captured face
// by face from above its centre. A face drawn while the ground's program is
// still being built is drawn again on later frames until the program is
// ready, and the capture then holds the same faces as one drawn with every
// program ready; a failed build is not waited for; a build that never
// finishes holds the capture for at most the redraw limit.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <vector>

#include "core/threads/ThreadPool.h"
#include "render/gl/RenderDevice.h"
#include "render/shaders/ShaderProgram.h"
#include "render/textures/TextureFormat.h"
#include "renderer/objects/MaterialSlot.h"
#include "renderer/views/WorldProbeCapture.h"
#include "scene/node/AmbientLightingTask.h"
#include "tests/renderer/FlatGroundSceneGlTest.h"
#include "world/mapsquare/EnvironmentRecord.h"
#include "world/update/MapSquareNode.h"
#include "world/update/World.h"

namespace hlx::test {
namespace {

constexpr uint64_t kProbeBuild = 0x0000000065A1B2D7ull;
// The faces in the strip: +X, -X, +Y, -Y (down, onto the ground), +Z, -Z.
constexpr int kDownFace = 3;
constexpr int kUpFace = 2;

class WorldProbeCaptureGlTest : public FlatGroundSceneGlTest {
 protected:
  void SetUp() override {
    FlatGroundSceneGlTest::SetUp();
    if (HasFatalFailure()) return;
    StartFlatGround(kProbeBuild);
    if (HasFatalFailure()) return;
    world = std::make_unique<World>(WorldServices{}, 0, 0, 20, 20, 0, 0);
    const float focus[3] = {kGroundCentre, 0.0f, kGroundCentre};
    world->Update(1, focus, 0);
    MapSquareNode* node = world->Cells().GetCell(1, 1).node.get();
    ASSERT_NE(node, nullptr) << "the focus square is loaded";
    // The ground the view draws is the fixture's own object; the square
    // only has to hold a ground and an environment to be captured. Only it
    // is captured: the squares around it hold none.
    for (auto& row : world->Cells().rows) {
      for (MapCell& cell : row) {
        if (cell.node) cell.node->ground.reset();
      }
    }
    node->ground = std::make_unique<MapSquareGround>();
    node->environment.environment = EnvironmentRecord::Default();
    renderer->effectDefines.Enable(kIrradianceLighting);
    // The client's own pool reduces the faces to lighting.
    pool.Start(2);
    capture = std::make_unique<WorldProbeCapture>(*renderer, pool);
  }
  void TearDown() override {
    // A finishing step left posted would hold the program's release.
    Finish(true);
    capture.reset();
    world.reset();
    FlatGroundSceneGlTest::TearDown();
  }

  ViewMatrices Camera() const override { return ViewMatrices(); }

  void Frame() {
    context->BeginFrame();
    capture->Update(*world, *sceneView, kGroundCentre, kGroundCentre, 0, now, frameNumber++);
    glFinish();
    context->cache.BindFramebuffer(nullptr);
    context->EndFrame();
    // The frame's end, as the client's present tells it: the read-back
    // ring counts its copies down.
    if (RenderDevice* device = RenderDevice::Get()) device->NotifyFrameListeners();
    now += 16;
  }
  // Frames until the square's lighting is in (at most `limit`); the faces
  // of that capture.
  std::shared_ptr<const CubeFaceImages> CaptureSquare(int limit = 120) {
    const uint64_t applied = capture->resultsApplied;
    for (int i = 0; i < limit && capture->resultsApplied == applied; ++i) {
      // A lighting task posted is waited for: the frames do not race it.
      for (std::future<AmbientLightingResult>& task : capture->manager.pendingTasks) {
        if (task.valid()) task.wait();
      }
      Frame();
    }
    if (capture->resultsApplied == applied) return nullptr;
    const WorldProbeCapture::EvaluatedCapture evaluated = capture->LastEvaluated();
    EXPECT_EQ(evaluated.x, 1);
    EXPECT_EQ(evaluated.y, 1);
    return evaluated.faces;
  }
  // The square is captured again from the next frame on.
  void Recapture() { ASSERT_TRUE(world->probes.RequestRefresh()); }

  // The ground's lit program, as the capture's faces draw with it, put back
  // into the state of a build whose finishing step is posted and has not
  // run yet.
  ProgramVariant& HoldGroundProgram() {
    MaterialSlot& slot = groundObject->material.slots[kForwardPassId];
    EXPECT_TRUE(slot.Ready());
    ProgramVariant& variant = *slot.program;
    finish_ = std::promise<bool>();
    finishOpen_ = true;
    variant.ready = 0;
    variant.program.pendingBuild = finish_.get_future().share();
    variant.program.status.store(kProgramFinishPosted);
    return variant;
  }
  // The posted step has run: the next preparation finishes the link.
  void Finish(bool ran) {
    if (!finishOpen_) return;
    finishOpen_ = false;
    finish_.set_value(ran);
  }

  static std::vector<uint8_t> FaceTexel(const CubeFaceImages& faces, int face, int x, int y) {
    const CpuImage& image = faces.faces[face];
    const uint8_t* p = image.data + static_cast<size_t>(y) * static_cast<size_t>(image.rowPitch) +
                       static_cast<size_t>(x) * 4u;
    return {p[0], p[1], p[2], p[3]};
  }
  static std::vector<uint8_t> FaceBytes(const CubeFaceImages& faces, int face) {
    // The faces lie side by side in one strip: a face's row is its width of
    // texels, one strip row apart.
    const CpuImage& image = faces.faces[face];
    std::vector<uint8_t> bytes;
    for (int32_t row = 0; row < image.height; ++row) {
      const uint8_t* p = image.data + static_cast<size_t>(row) * static_cast<size_t>(image.rowPitch);
      bytes.insert(bytes.end(), p, p + static_cast<size_t>(image.width) * 4u);
    }
    return bytes;
  }
  // A first capture with every program ready: the faces every later one
  // must match.
  std::shared_ptr<const CubeFaceImages> ReferenceCapture() {
    std::shared_ptr<const CubeFaceImages> faces = CaptureSquare();
    if (faces == nullptr) {
      ADD_FAILURE() << "the square's capture never came back (faces drawn " << capture->facesDrawn
                    << ", read back " << capture->capturesRead << ", lighting tasks "
                    << capture->manager.pendingTasks.size() << ")";
      return nullptr;
    }
    const CpuImage& down = faces->faces[kDownFace];
    EXPECT_EQ(down.format, faces->faces[kUpFace].format);
    EXPECT_EQ(TextureFormatBits(down.format), 32u) << "four bytes a texel";
    const int mid = down.width / 2;
    EXPECT_NE(FaceTexel(*faces, kDownFace, mid, mid), FaceTexel(*faces, kUpFace, mid, mid))
        << "the face looking down shows the ground, the one looking up does not";
    return faces;
  }

  ThreadPool pool;
  std::unique_ptr<World> world;
  std::unique_ptr<WorldProbeCapture> capture;
  uint64_t now = 1000;
  int32_t frameNumber = 500;

 private:
  std::promise<bool> finish_;
  bool finishOpen_ = false;
};

TEST_F(WorldProbeCaptureGlTest, AFaceDrawnWhileItsProgramBuildsIsDrawnAgainUntilTheProgramIsReady) {
  const std::shared_ptr<const CubeFaceImages> reference = ReferenceCapture();
  ASSERT_NE(reference, nullptr);
  ASSERT_EQ(capture->facesRedrawn, 0u) << "every program was ready";

  ProgramVariant& variant = HoldGroundProgram();
  Recapture();
  const uint64_t drawn = capture->facesDrawn;
  constexpr int kHeld = 8;
  for (int i = 0; i < kHeld; ++i) Frame();
  EXPECT_EQ(capture->facesDrawn, drawn) << "no face is kept while the ground's program builds";
  EXPECT_EQ(capture->facesRedrawn, static_cast<uint64_t>(kHeld)) << "the first face is drawn again every frame";
  ASSERT_FALSE(world->probes.queue.empty());
  EXPECT_EQ(world->probes.queue.front().x, 1);
  EXPECT_EQ(world->probes.queue.front().y, 1);
  EXPECT_EQ(world->probes.queue.front().face, EnvironmentProbeManager::kFirstFace) << "the first face waits";
  size_t queued = 0;
  for (const ProbeQueueEntry& entry : world->probes.queue) queued += entry.x == 1 && entry.y == 1 ? 1 : 0;
  EXPECT_EQ(queued, 6u);
  EXPECT_EQ(capture->capturesRead, 1u) << "only the reference went to read-back";

  Finish(true);
  const std::shared_ptr<const CubeFaceImages> faces = CaptureSquare();
  ASSERT_NE(faces, nullptr) << "the capture goes on once the program is ready";
  EXPECT_EQ(variant.ready, 1);
  EXPECT_EQ(capture->facesDrawn, drawn + 6);
  EXPECT_EQ(capture->facesRedrawn, static_cast<uint64_t>(kHeld));
  for (int face = 0; face < 6; ++face) {
    EXPECT_EQ(FaceBytes(*faces, face), FaceBytes(*reference, face)) << "face " << face << " holds the ground's pixels";
  }
}

TEST_F(WorldProbeCaptureGlTest, TheCapturesLightingIsTheLightingTasksResultForTheSquare) {
  const std::shared_ptr<const CubeFaceImages> faces = ReferenceCapture();
  ASSERT_NE(faces, nullptr);
  const WorldProbeCapture::EvaluatedCapture evaluated = capture->LastEvaluated();
  // The result is keyed by the square under the current source record.
  const std::shared_ptr<AmbientTextureRecord> record = capture->CurrentEnvironment();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(evaluated.textureRecord, record);
  EXPECT_EQ(evaluated.hash, AmbientHashCombine(AmbientHashCombine(record->Hash(), 1), 1));
  const auto* source = dynamic_cast<const WorldProbeCapture::SourceRecord*>(record.get());
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->set.get(), world->probes.source.get());
  // Its block is what the task makes of the read-back faces, and is cached.
  AmbientLightingTask again;
  again.cubeMap = faces;
  auto environment = std::make_shared<AmbientEnvironment>();
  again.environment = environment;
  again.textureRecord = record;
  again.frameTime = [] { return uint64_t{0}; };
  const AmbientLightingResult direct = again.Run();
  ASSERT_EQ(direct.built, 1);
  EXPECT_EQ(std::memcmp(&direct.ambient, &evaluated.lighting, sizeof(AmbientLighting)), 0);
  ASSERT_FALSE(world->probes.cache.empty());
  EXPECT_EQ(std::memcmp(&world->probes.cache.back().values, &evaluated.lighting, sizeof(AmbientLighting)), 0);
  // The task blended the square's probe cell; the square took that blend.
  const std::shared_ptr<AmbientProbeCell> cell = capture->GetCell(1, 1);
  ASSERT_NE(cell, nullptr);
  const AmbientTransition blend = cell->ReadTransition();
  const AmbientTransition& square = world->Cells().GetCell(1, 1).node->ambient;
  EXPECT_EQ(blend.endTime - blend.startTime, 750u);
  EXPECT_EQ(square.startTime, blend.startTime);
  EXPECT_EQ(square.endTime, blend.endTime);
  EXPECT_EQ(std::memcmp(&square.start, &blend.start, sizeof(AmbientLighting)), 0);
  EXPECT_EQ(std::memcmp(&square.end, &evaluated.lighting, sizeof(AmbientLighting)), 0);
  EXPECT_LE(blend.startTime, now) << "started at a frame's time";
}

TEST_F(WorldProbeCaptureGlTest, AFailedBuildIsNotWaitedFor) {
  const std::shared_ptr<const CubeFaceImages> reference = ReferenceCapture();
  ASSERT_NE(reference, nullptr);
  MaterialSlot& slot = groundObject->material.slots[kForwardPassId];
  ProgramVariant& variant = *slot.program;
  variant.ready = 0;
  variant.program.status.store(ShaderProgram::kFailed);
  ASSERT_TRUE(slot.BuildFailed());
  ASSERT_FALSE(slot.Building());

  Recapture();
  const uint64_t drawn = capture->facesDrawn;
  const std::shared_ptr<const CubeFaceImages> faces = CaptureSquare(20);
  ASSERT_NE(faces, nullptr);
  EXPECT_EQ(capture->facesRedrawn, 0u) << "a failed build never becomes ready: nothing waits for it";
  EXPECT_EQ(capture->facesDrawn, drawn + 6);
  const int mid = faces->faces[kDownFace].width / 2;
  EXPECT_NE(FaceTexel(*faces, kDownFace, mid, mid), FaceTexel(*reference, kDownFace, mid, mid))
      << "the face is kept without the failed program's ground";
  EXPECT_EQ(FaceBytes(*faces, kUpFace), FaceBytes(*reference, kUpFace));

  // The program back as it was, for the fixture's teardown.
  variant.program.status.store(ShaderProgram::kLinked);
  variant.ready = 1;
}

TEST_F(WorldProbeCaptureGlTest, ABuildThatNeverFinishesHoldsTheCaptureForAtMostTheRedrawLimit) {
  EXPECT_GT(WorldProbeCapture::kFaceRedrawLimit, 0u);
  const std::shared_ptr<const CubeFaceImages> reference = ReferenceCapture();
  ASSERT_NE(reference, nullptr);
  capture->faceRedrawLimit = 3;
  HoldGroundProgram();
  Recapture();
  const uint64_t drawn = capture->facesDrawn;
  const std::shared_ptr<const CubeFaceImages> faces = CaptureSquare(40);
  ASSERT_NE(faces, nullptr) << "the capture is not held for ever";
  EXPECT_EQ(capture->facesRedrawn, 3u) << "the first face waits out the limit, the faces after it do not wait again";
  EXPECT_EQ(capture->facesDrawn, drawn + 6);
  EXPECT_FALSE(groundObject->material.slots[kForwardPassId].Ready());

  // Once the build has finished, a face drawn with every program ready
  // makes the faces after it wait again.
  Finish(true);
  Recapture();
  const std::shared_ptr<const CubeFaceImages> again = CaptureSquare();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(capture->facesRedrawn, 3u);
  EXPECT_EQ(FaceBytes(*again, kDownFace), FaceBytes(*reference, kDownFace));
  HoldGroundProgram();
  Recapture();
  for (int i = 0; i < 2; ++i) Frame();
  EXPECT_EQ(capture->facesRedrawn, 5u) << "waiting again after a complete face";
}

}  // namespace
}  // namespace hlx::test
