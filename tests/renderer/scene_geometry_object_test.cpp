// Scene render objects on Mesa: a map square built by the scene-build job
// from a terrain file becomes a SceneGeometryObject whose records, filed by
// submission, the forward pass draws in the ground's colours; the records'
// queues, priorities and the shadow-pass rule; material slots that prepare a
// program variant once per define mask, finish a parallel link through one
// "PreRender" task and skip draws until the program is ready.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "camera/WorldViewFrame.h"
#include "render/device/DeviceReset.h"
#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "render/gl/RenderContext.h"
#include "render/shaders/SharedProgramCache.h"
#include "render/textures/RenderTarget.h"
#include "render/views/ViewMatrices.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/objects/GroundVertexLayouts.h"
#include "renderer/objects/MapSquareGeometry.h"
#include "renderer/objects/RenderObjectList.h"
#include "renderer/objects/SceneGeometryObject.h"
#include "renderer/passes/ForwardPass.h"
#include "renderer/passes/SceneDrawContext.h"
#include "renderer/views/MainViewPasses.h"
#include "tests/render/GlTestSupport.h"
#include "tests/renderer/MinimapFlatScenes.h"
#include "tests/renderer/SceneRendererGlTest.h"
#include "tests/world/TerrainTestData.h"
#include "world/mapsquare/MapSquareSceneRequest.h"
#include "world/mapsquare/SceneBuildJob.h"

namespace hlx::test {
namespace {

constexpr uint64_t kBuild = 0x0000000065A1B2C3ull;
// A green ground colour (hue, saturation, lightness packed as the map file does).
constexpr uint16_t kGreenHsl = (21 << 10) | (7 << 7) | 64;

// Fixture for the tests that need a live renderer. The members are the mesh and the values it is
// tied to: the mesh is given the address of `fade`, so that float has to outlive the mesh, and a
// test can change the fading by writing to it.
class SceneGeometryObjectTest : public SceneRendererGlTest {
 protected:
  void SetUp() override {
    SceneRendererGlTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so it has to be asked for
    // here before the renderer is started on top of it.
    if (HasFatalFailure()) return;
    host.now = 1000;
    StartRenderer(4, kBuild);
    if (HasFatalFailure()) return;
    mesh = test::FlatSquareLevelMesh(kGreenHsl);
    ASSERT_NE(mesh, nullptr) << "the scene-build job built no ground";
    // The square at map square (1, 1).
    world[12] = 32768.0f;
    // Elements 12 to 14 hold the translation. A square is 32768 units wide, so map square (1, 1)
    // starts at 32768 in x and z and its centre is at 32768 + 16384.
    world[14] = 32768.0f;
    mesh->worldMatrix = world;
    mesh->fade = &fade;
  }
  void TearDown() override {
    // The mesh goes before the base class tears down, so that what it owns is released while the
    // renderer and the context are still there.
    mesh.reset();
    SceneRendererGlTest::TearDown();
  }

  // A view from high above the square's centre, looking down on it, with
  // the given passes (ids only: submission reads nothing else).
  RenderView ViewFromAbove(std::initializer_list<uint32_t> passIds) {
    RenderView view;
    RenderView::Reset(view);
    Matrix look;
    const Vector3 eye(32768.0f + 16384.0f, 12000.0f, 32768.0f + 16000.0f);
    // The eye is 12000 units up and 384 units short of the centre in z, which looks almost
    // straight down. The up vector is +z because +y would be nearly parallel to the line of sight.
    LookAtMatrix(look, eye, Vector3(32768.0f + 16384.0f, 0.0f, 32768.0f + 16384.0f), Vector3(0.0f, 0.0f, 1.0f), 0.0f);
    ViewMatrices camera;
    ViewMatrices::FromViewProjection(camera, look, WorldViewFrame::Perspective(1.0f, 1.0f, 50.0f, 100000.0f));
    RenderView::SetCamera(view, camera);
    // Each id goes into both the pass list and the mask; ids {0, 1, 2, 3, 4, 8} set the bits
    // 0x11F. An id has to be below 32 to fit the mask. An empty list leaves the view without
    // passes, for tests that then add a real pass with AddPass.
    for (uint32_t id : passIds) {
      ViewPass pass;
      pass.kind = id;
      view.passes.push_back(pass);
      view.passMask |= 1u << id;
    }
    return view;
  }

  std::unique_ptr<MapSquareLevelMesh> mesh;
  float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Zero means no fading; the record test below sets -0.5 for a square that is fading in.
  float fade = 0.0f;
};

TEST_F(SceneGeometryObjectTest, ASquaresGroundDrawsThroughItsRecordInTheGroundsColours) {
  SceneGeometryObject* object = GeometryObjectOf(*mesh);
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->HasGeometry());
  // 64 by 64 tiles of two triangles each make 8192 triangles.
  EXPECT_EQ(object->triangleCount, 64 * 64 * 2);
  EXPECT_TRUE(mesh->vertexRecords.empty()) << "the records moved into the object";
  // A second call must hand back the same object, since the vertex records have already been moved
  // out and a new object would have nothing to take.
  EXPECT_EQ(GeometryObjectOf(*mesh), object) << "one object per mesh";
  ASSERT_TRUE(renderer->forwardPass);
  ASSERT_TRUE(renderer->forwardTarget);

  // The ground colour the build gave the vertices.
  ASSERT_FALSE(object->geometry.bufferA.name == 0);
  RenderTarget& target = *renderer->forwardTarget;
  EffectDefineSet& defines = renderer->effectDefines;
  // The defines are enabled before anything is submitted, because submission prepares the material
  // slot's program for a mask of these features.
  defines.Enable(kViewTransforms);
  defines.Enable(kSunlightDirectLighting);

  RenderView view = ViewFromAbove({});
  // The real pass is added to a view made with no ids, since entries that carry an id alone are
  // enough for submission but not for drawing.
  RenderView::AddPass(view, renderer->forwardPass.get());
  view.target = &target;
  view.clearFlags = RenderView::kClearColour | RenderView::kClearDepth;
  const Viewport full{0, 0, static_cast<int32_t>(target.width), static_cast<int32_t>(target.height), 0.0f, 1.0f};
  view.viewports.push_back(full);
  DrawQueueTable lists;
  RenderObjectList objects;
  objects.AddPersistent(object);
  objects.AddPersistent(object);
  EXPECT_EQ(objects.persistentB.size(), 1u) << "an object is listed once";
  renderer->forwardPass->SetEnabled(true);
  // The program may finish over a few frames; each frame submits afresh.
  std::vector<uint8_t> pixel;
  // Twenty frames bound the wait for a slow link. ReleaseAll runs only after the loop, so the
  // checks for exactly one record also show that records do not pile up from frame to frame.
  for (int frame = 0; frame < 20; ++frame) {
    context->BeginFrame();
    objects.SubmitView(lists, *renderer, view, defines, nullptr, 0);
    ASSERT_EQ(objects.lastRecords, 1u) << "one record for the forward pass";
    ASSERT_EQ(lists.Queue(kForwardPassId, 0).Size(), 1u);
    DrawViewPasses(view, renderer.get(), lists, defines, 0);
    glFinish();
    // The read framebuffer is bound straight through GL, not through the context's cache. The
    // cached bind to nullptr after the read moves off the target before the frame ends.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer.load());
    pixel = ReadPixel(static_cast<int>(target.width / 2), static_cast<int>(target.height / 2));
    context->cache.BindFramebuffer(nullptr);
    context->EndFrame();
    // Readiness is tested after the pixel was read, so the loop ends with the colour of the frame
    // in which the program was ready, not of one whose draw was skipped.
    if (object->material.slots[kForwardPassId].Ready()) break;
  }
  lists.ReleaseAll();
  ASSERT_TRUE(object->material.slots[kForwardPassId].Ready()) << "the ground's lit program never became ready";
  EXPECT_NE(object->flags & kDrawExecutedFlag, 0u) << "the pass drew the object's record";
  // Green ground: green leads both other channels.
  EXPECT_GT(pixel[1], pixel[0] + 10) << int(pixel[0]) << "," << int(pixel[1]) << "," << int(pixel[2]);
  // The margin of 10 out of 255 makes a grey or black pixel fail, where all channels are nearly
  // equal, without tying the test to an exact lit colour.
  EXPECT_GT(pixel[1], pixel[2] + 10) << int(pixel[0]) << "," << int(pixel[1]) << "," << int(pixel[2]);
  RenderView::Release(view);
}

// A ground showing a viewport map makes it the viewport-map block's source
// and marks its cache entry used each time its record draws; a secondary
// view's map (id -3 and below) stamps that view's draw list instead.
TEST_F(SceneGeometryObjectTest, AGroundShowingAViewportMapMarksItUsedWhenDrawn) {
  SceneGeometryObject* object = GeometryObjectOf(*mesh);
  ASSERT_NE(object, nullptr);
  // The id is set before the first submission so that the slot's effective mask takes in the
  // viewport-map feature, which is checked once the program is ready.
  object->viewportMapId = 5;
  EffectDefineSet& defines = renderer->effectDefines;
  defines.Enable(kViewTransforms);
  defines.Set(kViewportmap, true);
  // Setting a feature does not guarantee it stays requested: where the device cannot do it the
  // test is skipped, not failed.
  if (!defines.IsRequested(kViewportmap)) GTEST_SKIP() << "no viewport maps on this device";
  auto* maps = defines.BlockAs<ViewportMapBlock>(kViewportmap);
  ASSERT_NE(maps, nullptr);
  // The entry carries the same id as the object, 5, and a last use of 0, so a later value above 0
  // must come from the draw.
  maps->cache.entries.push_back(ViewportMapCache::Entry{5, {}, 0});
  RenderTarget& target = *renderer->forwardTarget;
  RenderView view = ViewFromAbove({});
  RenderView::AddPass(view, renderer->forwardPass.get());
  view.target = &target;
  view.clearFlags = RenderView::kClearColour | RenderView::kClearDepth;
  view.viewports.push_back(
      Viewport{0, 0, static_cast<int32_t>(target.width), static_cast<int32_t>(target.height), 0.0f, 1.0f});
  DrawQueueTable lists;
  RenderObjectList objects;
  objects.AddPersistent(object);
  renderer->forwardPass->SetEnabled(true);
  // Submits and draws until the program is ready, false after 20 frames. The records are released
  // before readiness is tested, so the early return leaves none queued. Once the slot is ready a
  // further call draws a single frame, which is enough to pick up a changed map id.
  auto drawFrames = [&]() {
    for (int frame = 0; frame < 20; ++frame) {
      context->BeginFrame();
      objects.SubmitView(lists, *renderer, view, defines, nullptr, 0);
      DrawViewPasses(view, renderer.get(), lists, defines, 0);
      glFinish();
      context->EndFrame();
      lists.ReleaseAll();
      if (object->material.slots[kForwardPassId].Ready()) return true;
    }
    return false;
  };
  ASSERT_TRUE(drawFrames()) << "the ground's program with the viewport map never became ready";
  ASSERT_TRUE(object->material.slots[kForwardPassId].effective.Has(kViewportmap));
  EXPECT_EQ(maps->sourceId, 5) << "the drawn map is the block's source";
  ASSERT_EQ(maps->cache.entries.size(), 1u);
  EXPECT_GT(maps->cache.entries[0].lastUseMs, 0) << "the draw marked the entry used";
  if (maps->views != nullptr) {
    // Secondary views count down from -3, so id -3 is view 0 and -4 is view 1, the index looked up
    // below.
    object->viewportMapId = -4;
    ASSERT_TRUE(drawFrames());
    EXPECT_EQ(maps->sourceId, -4);
    EXPECT_NE(maps->views->Find(1), nullptr) << "secondary view 1's draw list was asked for";
  }
  RenderView::Release(view);
}

TEST_F(SceneGeometryObjectTest, RecordsGoToTheirPassesSubListsWithTheirPriorities) {
  SceneGeometryObject* object = GeometryObjectOf(*mesh);
  ASSERT_NE(object, nullptr);
  EffectDefineSet& defines = renderer->effectDefines;
  RenderView view = ViewFromAbove({0, 1, 2, 3, 4, 8});
  DrawQueueTable lists;
  // Reads the priority back out of a queue's sort key, or -1 unless the queue holds exactly one
  // record. Sort modes up to 3 keep the priority in the top byte, so a key of 0x04 followed by
  // seven other bytes gives 4; the other modes keep it in bits 24 to 31.
  auto priority = [&lists](uint32_t pass, uint32_t subList) -> int {
    const DrawQueue& queue = lists.Queue(pass, subList);
    if (queue.Size() != 1) return -1;
    const uint32_t mode = queue.sortMode;
    const uint64_t key = queue.entries[0].key;
    return mode <= 3 ? static_cast<int>(key >> 56) : static_cast<int>((key >> 24) & 0xFF);
  };

  // A flat level-0 square is lower than 1850 units: no shadow-pass record.
  object->flags |= kReachedPassZero;
  // The flag was set by hand just before, so finding it clear afterwards proves that Submit resets
  // it when no shadow-pass record is made.
  object->Submit(lists, *renderer, view, defines);
  EXPECT_EQ(lists.Queue(0, 0).Size(), 0u);
  EXPECT_EQ(object->flags & kReachedPassZero, 0u);
  struct Case {
    uint32_t pass, subList;
    int priority;
  };
  for (const Case& c : {Case{1, 0, 4}, Case{2, 0, 4}, Case{3, 0, 4}, Case{4, 0, 4}, Case{8, 0, 4}}) {
    EXPECT_EQ(priority(c.pass, c.subList), c.priority) << "pass " << c.pass;
  }
  // The queues have to be emptied between submissions, or the next one would leave two records in
  // a queue and the helper would return -1.
  lists.ReleaseAll();

  // Fading in: sub-list 3, priority 1 in passes 1 and 3, 4 in 2 and 8; pass 4
  // keeps sub-list 0. Level 1 reaches the shadow pass at any height.
  fade = -0.5f;
  object->fade = &fade;
  // Level 1 lifts the height rule, so the same flat square that was refused above now gets a
  // record in pass 0.
  object->level = 1;
  object->Submit(lists, *renderer, view, defines);
  for (const Case& c : {Case{0, 0, 4}, Case{1, 3, 1}, Case{2, 3, 4}, Case{3, 3, 1}, Case{4, 0, 4}, Case{8, 3, 4}}) {
    EXPECT_EQ(priority(c.pass, c.subList), c.priority) << "pass " << c.pass;
  }
  EXPECT_NE(object->flags & kReachedPassZero, 0u);
  // The shadow pass reads the position stream, every other pass the full vertex.
  auto* shadow = static_cast<GeometryDrawRecord*>(lists.Queue(0, 0).entries[0].record);
  // The queues hold records by a general pointer; the cast is valid because this object is the
  // only one submitted to them.
  auto* forward = static_cast<GeometryDrawRecord*>(lists.Queue(3, 3).entries[0].record);
  EXPECT_EQ(shadow->vertices.layout, &GroundPositionLayout());
  EXPECT_EQ(forward->vertices.layout, &GroundVertexLayout());
  // The record's translation is the square's 32768 plus 16383, so a stored coordinate of 0 lands
  // at 49151 in the world. The object's own matrix does not contain the second part.
  EXPECT_FLOAT_EQ(forward->matrix[12], 32768.0f + 16383.0f) << "records put back the positions' offset";
  EXPECT_FLOAT_EQ(forward->matrix[14], 32768.0f + 16383.0f);
  EXPECT_FLOAT_EQ(forward->fade, -0.5f);
  auto* reflection = static_cast<GeometryDrawRecord*>(lists.Queue(4, 0).entries[0].record);
  // Pass 4 ignores the object's fade of -0.5, which fits its record staying in sub-list 0.
  EXPECT_FLOAT_EQ(reflection->fade, 0.0f);
  // The square's own matrix has no height, so the whole 100 is added for this pass.
  EXPECT_FLOAT_EQ(reflection->matrix[13], 100.0f);
  lists.ReleaseAll();

  // A tall level-0 object reaches the shadow pass too; at 1849 units it does not.
  object->level = 0;
  // The limit is inclusive: 1849 gives no record and 1850 gives one. Only the bounds are changed,
  // which shows that the rule reads them and not the vertices. The level must be back at 0, since
  // level 1 passes at any height.
  for (const auto& [height, expected] : {std::pair{1849.0f, 0u}, std::pair{1850.0f, 1u}}) {
    object->boundsMax[1] = object->boundsMin[1] + height;
    object->Submit(lists, *renderer, view, defines);
    EXPECT_EQ(lists.Queue(0, 0).Size(), expected) << height;
    lists.ReleaseAll();
  }

  // A view without any of the object's passes gets nothing.
  RenderView other = ViewFromAbove({5, 6});
  object->Submit(lists, *renderer, other, defines);
  EXPECT_EQ(lists.EntryCount(), 0u);
  RenderView::Release(view);
  RenderView::Release(other);
}

TEST_F(SceneGeometryObjectTest, TheRecordPoolLendsTwoHundredFiftySixThenTheHeap) {
  SceneGeometryObject* object = GeometryObjectOf(*mesh);
  ASSERT_NE(object, nullptr);
  const int32_t before = GeometryDrawRecordsInUse();
  std::vector<GeometryDrawRecord*> records;
  // One more record than the pool has slots forces the last one onto the heap.
  for (int i = 0; i < GeometryDrawRecord::kPoolSlots + 1; ++i) {
    records.push_back(GeometryDrawRecord::Acquire(*object, Obb{}, 0.0f, object->geometry.bindingA));
  }
  // The counter stops at the number of slots: the heap record is not counted.
  EXPECT_EQ(GeometryDrawRecordsInUse(), GeometryDrawRecord::kPoolSlots);
  for (GeometryDrawRecord* record : records) record->Release();
  // Releasing the heap record must not lower the counter either, or it would end one below where
  // it began.
  EXPECT_EQ(GeometryDrawRecordsInUse(), before);
}

TEST_F(SceneGeometryObjectTest, MaterialSlotsPrepareOneVariantPerMaskAndSkipDrawsUntilReady) {
  EffectDefineSet& defines = renderer->effectDefines;
  ProgramCache& cache = renderer->programCache;
  MaterialSlot first;
  MaterialSlot second;
  EffectMask plain;
  plain.Set(kViewTransforms);
  EffectMask fogged = plain;
  fogged.Set(kFogDistance);
  first.effective = plain;
  // Prepare takes the mask from the slot's `effective` field. The remaining arguments stay the
  // same throughout the test, so the mask alone decides which variant comes back.
  first.Prepare(defines, cache, &renderer->threadPool, 5, GroundVertexLayout(), 3, 3);
  ASSERT_NE(first.program, nullptr);
  EXPECT_TRUE(first.Ready());
  // The count is taken with the plain variant already built, so the fogged one may add exactly one
  // entry however often the masks are switched.
  const size_t entries = cache.Entries().size();
  second.effective = plain;
  second.Prepare(defines, cache, &renderer->threadPool, 5, GroundVertexLayout(), 3, 3);
  EXPECT_EQ(second.program, first.program) << "one variant per mask";
  // Switching masks and back reuses both variants.
  first.effective = fogged;
  first.Prepare(defines, cache, &renderer->threadPool, 5, GroundVertexLayout(), 3, 3);
  // This reference lets the later switch back be compared with the very same variant, and serves
  // the failed-program case at the end.
  const std::shared_ptr<ProgramVariant> foggedVariant = first.program;
  EXPECT_NE(foggedVariant, second.program);
  first.effective = plain;
  first.Prepare(defines, cache, &renderer->threadPool, 5, GroundVertexLayout(), 3, 3);
  EXPECT_EQ(first.program, second.program);
  first.effective = fogged;
  first.Prepare(defines, cache, &renderer->threadPool, 5, GroundVertexLayout(), 3, 3);
  EXPECT_EQ(first.program, foggedVariant);
  EXPECT_EQ(cache.Entries().size(), entries + 1) << "no variant built twice";
  // The slots hold different programs at this point, fogged and plain, so their sort ids must
  // differ too.
  EXPECT_NE(first.SortId(), second.SortId());

  // A program whose link the driver finishes in parallel: the first
  // preparation after completion posts exactly one "PreRender" task; the
  // program is ready once it has run.
  ProgramVariant& variant = *second.program;
  // The finished variant is put back by hand into the state of a link still under way. Only the
  // plain variant is touched; the slot `first` holds the fogged one by now.
  variant.ready = 0;
  variant.program.status.store(ShaderProgram::kLinkPending);
  // Later checks are made against this starting value, so tasks posted earlier do not matter.
  const uint32_t posted = PreRenderTasksPosted();
  // Without a pool to finish it the program stays pending and undrawn.
  second.Prepare(defines, cache, nullptr, 5, GroundVertexLayout(), 3, 3);
  EXPECT_EQ(PreRenderTasksPosted(), posted);
  EXPECT_EQ(variant.program.State(), ShaderProgram::kLinkPending);
  EXPECT_FALSE(second.Ready()) << "nothing draws before the program is finished";
  second.Prepare(defines, cache, &renderer->threadPool, 5, GroundVertexLayout(), 3, 3);
  EXPECT_EQ(PreRenderTasksPosted(), posted + 1);
  // The task runs on a pool thread and may or may not have finished by the time Prepare looks, so
  // both outcomes are accepted.
  if (!second.Ready()) {
    // The task had not run yet: once it has, the next preparation finishes.
    ASSERT_EQ(variant.program.State(), kProgramFinishPosted);
    // Waiting on a future without shared state is undefined, hence the check first. The wait
    // leaves the future valid for the next Prepare, which `get` would not.
    ASSERT_TRUE(variant.program.pendingBuild.valid());
    variant.program.pendingBuild.wait();
    second.Prepare(defines, cache, &renderer->threadPool, 5, GroundVertexLayout(), 3, 3);
  }
  EXPECT_TRUE(second.Ready());
  EXPECT_EQ(variant.program.State(), ShaderProgram::kLinked);
  // The second preparation must only collect the finished task; posting another would raise the
  // count to two.
  EXPECT_EQ(PreRenderTasksPosted(), posted + 1) << "one task per completed link";

  // A failed program never becomes ready.
  MaterialSlot failed;
  failed.program = foggedVariant;
  failed.effective = fogged;
  // The variant was ready until now, so the flag has to be cleared for the check to show that
  // Prepare does not set it again after a failure.
  foggedVariant->ready = 0;
  foggedVariant->program.status.store(ShaderProgram::kFailed);
  failed.Prepare(defines, cache, &renderer->threadPool, 5, GroundVertexLayout(), 3, 3);
  EXPECT_FALSE(failed.Ready());
}

TEST_F(SceneGeometryObjectTest, ARecordWhoseProgramIsNotReadyDrawsNothing) {
  SceneGeometryObject* object = GeometryObjectOf(*mesh);
  ASSERT_NE(object, nullptr);
  EffectDefineSet& defines = renderer->effectDefines;
  RenderView view = ViewFromAbove({3});
  DrawQueueTable lists;
  // Submitting both queues the record and prepares the slot, and the slots are indexed by pass id.
  // That is why slot 3 has a program before anything is drawn.
  object->Submit(lists, *renderer, view, defines);
  ASSERT_EQ(lists.Queue(3, 0).Size(), 1u);
  MaterialSlot& slot = object->material.slots[3];
  ASSERT_NE(slot.program, nullptr);
  // Readiness is withdrawn when the record is already in the queue, so the skip has to happen in
  // Draw and not in Submit.
  slot.program->ready = 0;
  const int32_t drawsBefore = context->cache.frame.drawCalls;
  PipelineState state;
  SceneDrawContext scene{renderer.get(), &defines, &view, kForwardPassId};
  lists.Queue(3, 0).entries[0].record->Draw(MakePassArguments(state, scene));
  EXPECT_EQ(context->cache.frame.drawCalls, drawsBefore) << "a program that is not ready skips the draw";
  slot.program->ready = 1;
  // The same record is drawn again: a skipped draw does not use it up, and it goes through as soon
  // as the program is ready.
  lists.Queue(3, 0).entries[0].record->Draw(MakePassArguments(state, scene));
  EXPECT_EQ(context->cache.frame.drawCalls, drawsBefore + 1);
  state.Release();
  lists.ReleaseAll();
  RenderView::Release(view);
}

TEST_F(SceneGeometryObjectTest, TheGroundComesBackAfterADeviceReset) {
  SceneGeometryObject* object = GeometryObjectOf(*mesh);
  ASSERT_NE(object, nullptr);
  ASSERT_TRUE(renderer->forwardPass);
  EffectDefineSet& defines = renderer->effectDefines;
  defines.Enable(kViewTransforms);
  defines.Enable(kSunlightDirectLighting);
  renderer->forwardPass->SetEnabled(true);
  // Draws the ground with a view, queues and object list made anew on each call, and reads the
  // renderer's target afresh, so nothing set up before the reset is reused after it. The frame
  // loop is needed both times, since the program may have to become ready again.
  auto drawFrame = [&] {
    RenderTarget& target = *renderer->forwardTarget;
    RenderView view = ViewFromAbove({});
    RenderView::AddPass(view, renderer->forwardPass.get());
    view.target = &target;
    view.clearFlags = RenderView::kClearColour | RenderView::kClearDepth;
    const Viewport full{0, 0, static_cast<int32_t>(target.width), static_cast<int32_t>(target.height), 0.0f, 1.0f};
    view.viewports.push_back(full);
    DrawQueueTable lists;
    RenderObjectList objects;
    objects.AddPersistent(object);
    std::vector<uint8_t> pixel;
    for (int frame = 0; frame < 20; ++frame) {
      context->BeginFrame();
      objects.SubmitView(lists, *renderer, view, defines, nullptr, 0);
      DrawViewPasses(view, renderer.get(), lists, defines, 0);
      glFinish();
      glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer.load());
      pixel = ReadPixel(static_cast<int>(target.width / 2), static_cast<int>(target.height / 2));
      context->cache.BindFramebuffer(nullptr);
      context->EndFrame();
      lists.ReleaseAll();
      if (object->material.slots[kForwardPassId].Ready()) break;
    }
    RenderView::Release(view);
    return pixel;
  };
  const std::vector<uint8_t> before = drawFrame();
  // Without this check two equally empty frames would pass the comparison at the end.
  ASSERT_GT(before[1], before[0] + 10);
  ASSERT_TRUE(DeviceReset(*context, context->Desc()));
  // A GL debug callback is part of the context's state, so it is installed again after the reset.
  InstallErrorCallback();
  ASSERT_TRUE(object->HasGeometry()) << "the kept streams were uploaded again";
  // The buffer name is read from the object after the reset; glIsBuffer is true only for a buffer
  // that exists in the current context.
  EXPECT_EQ(glIsBuffer(object->geometry.bufferA.name), GL_TRUE);
  EXPECT_EQ(glIsBuffer(object->geometry.bufferB.name), GL_TRUE);
  EXPECT_EQ(drawFrame(), before) << "the same ground, pixel for pixel";
}

TEST_F(SceneGeometryObjectTest, TheRenderersSharedObjectsGoWithADeviceReset) {
  std::shared_ptr<OcclusionQuerySet> kept = renderer->sharedObjects.Take();
  // One reference belongs to the renderer's list and one to `kept`.
  EXPECT_EQ(kept.use_count(), 2);
  renderer->sharedObjects.OnDeviceReset(0);
  EXPECT_TRUE(renderer->sharedObjects.Entries().empty());
  // The reset drops the list's reference alone, so the count falls from 2 to 1 and the object
  // lives on until its holder lets go.
  EXPECT_EQ(kept.use_count(), 1) << "the entity's own reference keeps the object";
}

// Triangle records for the single-material ordering: each triangle's id in
// every record of both streams, and its provoking (last) vertex naming one
// material three times (`single`) or three materials.
struct TriangleStreams {
  std::vector<uint8_t> vertices;
  std::vector<uint8_t> positions;
  // Appends three records to each stream. Only the last corner gets material bytes, because the
  // ordering reads them from the provoking vertex.
  void Add(uint8_t id, bool single) {
    for (int corner = 0; corner < 3; ++corner) {
      uint8_t record[SceneGeometry::kStreamARecord] = {};
      record[0] = id;
      if (corner == 2) {
        // All three slots name the pair (5, 1): bytes 5, 1 twice, then 5, 0 and 1, 0 as
        // little-endian 16-bit values.
        const uint8_t slots[8] = {5, 1, 5, 1, 5, 0, 1, 0};  // slots 1 and 2, then slot 3 as two 16-bit values
        std::memcpy(record + 8, slots, 8);
        // Byte 10 is the third material byte, so slot 2 becomes (6, 1) while the other two stay
        // (5, 1).
        if (!single) record[10] = 6;  // slot 2 differs
        // The three scales must agree as well for the triangle to count as one material.
        record[20] = record[21] = record[22] = 8;
      }
      vertices.insert(vertices.end(), record, record + sizeof(record));
      // A position record is 8 bytes and carries the id and the corner, so the test can tell
      // whether a triangle moved whole and with its corners in order.
      positions.insert(positions.end(), {id, uint8_t(corner), 0, 0, 0, 0, 0, 0});
    }
  }
  // Lists the triangle ids in stream order, reading the first byte of every third record.
  std::vector<int> Order() const {
    std::vector<int> ids;
    for (size_t at = 0; at < vertices.size(); at += 3 * SceneGeometry::kStreamARecord) ids.push_back(vertices[at]);
    return ids;
  }
};

TEST(SingleMaterialOrder, EachRunPutsItsSingleMaterialTrianglesFirstAndBothStreamsMoveAlike) {
  TriangleStreams streams;
  // A stretch no group covers (0, 1), group 7 (2 .. 5), group 3 (6 .. 7).
  const bool single[] = {false, true, false, true, false, true, true, false};
  for (uint8_t id = 0; id < 8; ++id) streams.Add(id, single[id]);
  // A scale apart makes a triangle of three materials too.
  streams.vertices[(7 * 3 + 2) * SceneGeometry::kStreamARecord + 21] = 9;
  std::unordered_map<int32_t, GeometryGroupRange> groups;
  // A range is a first vertex and a triangle count: {6, 4} covers vertices 6 to 17, triangles 2 to
  // 5, and {18, 2} covers triangles 6 and 7. Vertices 0 to 5 belong to no group and form a run of
  // their own.
  groups[7] = GeometryGroupRange{6, 4};
  groups[3] = GeometryGroupRange{18, 2};
  const std::vector<GeometryGroupRange> runs =
      OrderSingleMaterialTrianglesFirst(streams.vertices, streams.positions, groups, 8);
  // Each run is sorted on its own and keeps the order within both halves. Triangles 0, 1 become 1,
  // 0; in 2 to 5 the single ones 3 and 5 come before 2 and 4; 6 and 7 already stand right.
  EXPECT_EQ(streams.Order(), (std::vector<int>{1, 0, 3, 5, 2, 4, 6, 7}));
  EXPECT_EQ(groups[7].singleMaterialTriangles, 2);
  EXPECT_EQ(groups[3].singleMaterialTriangles, 1);
  ASSERT_EQ(runs.size(), 3u);
  const int32_t want[3][3] = {{0, 2, 1}, {6, 4, 2}, {18, 2, 1}};
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].firstVertex, want[i][0]) << i;
    EXPECT_EQ(runs[i].triangleCount, want[i][1]) << i;
    EXPECT_EQ(runs[i].singleMaterialTriangles, want[i][2]) << i;
  }
  // Eight triangles make 24 vertices. The corner check matters because a triangle with turned
  // corners would have another provoking vertex and so other materials.
  for (size_t v = 0; v < 24; ++v) {
    EXPECT_EQ(streams.positions[v * 8], streams.vertices[v * SceneGeometry::kStreamARecord]) << "vertex " << v;
    EXPECT_EQ(streams.positions[v * 8 + 1], v % 3) << "vertex " << v << " keeps its corner";
  }
}

TEST(SingleMaterialOrder, NothingMovesWhereTheRangesCannotBeTrusted) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, GeometryGroupRange>> groups;
    int32_t triangles;
    bool dropPosition;
  };
  // The streams hold 4 triangles, 12 vertices. {0, 3} ends at vertex 9 and overlaps {6, 2}; {6, 3}
  // would need 15 vertices; 4 is not a multiple of 3; 5 triangles need 15 vertices; and the last
  // case cuts the positions down to one record.
  const Case cases[] = {
      {"overlapping groups", {{1, {0, 3}}, {2, {6, 2}}}, 4, false},
      {"a group past the range", {{1, {6, 3}}}, 4, false},
      {"a group off a triangle's start", {{1, {4, 1}}}, 4, false},
      {"streams shorter than the count", {}, 5, false},
      {"a position stream of another length", {}, 4, true},
  };
  for (const Case& c : cases) {
    TriangleStreams streams;
    // Triangles 1 and 3 are the single ones and stand behind mixed ones, so an ordering that went
    // ahead would change the bytes.
    for (uint8_t id = 0; id < 4; ++id) streams.Add(id, id % 2 == 1);
    if (c.dropPosition) streams.positions.resize(8);
    std::unordered_map<int32_t, GeometryGroupRange> groups(c.groups.begin(), c.groups.end());
    // A stale count of 5 is planted to show that a refused call still resets it to 0; a leftover
    // would describe an order the stream does not have.
    for (auto& entry : groups) entry.second.singleMaterialTriangles = 5;
    const std::vector<uint8_t> before = streams.vertices;
    EXPECT_TRUE(OrderSingleMaterialTrianglesFirst(streams.vertices, streams.positions, groups, c.triangles).empty())
        << c.what;
    EXPECT_EQ(streams.vertices, before) << c.what;
    for (const auto& entry : groups) EXPECT_EQ(entry.second.singleMaterialTriangles, 0) << c.what;
  }
  // No triangle of one material: no runs, the range is drawn in one.
  TriangleStreams mixed;
  for (uint8_t id = 0; id < 3; ++id) mixed.Add(id, false);
  std::unordered_map<int32_t, GeometryGroupRange> none;
  // An empty result therefore means either refused ranges or nothing to put first.
  EXPECT_TRUE(OrderSingleMaterialTrianglesFirst(mixed.vertices, mixed.positions, none, 3).empty());
}

TEST(TextureAnimationClock, WrapsIntoOneCycle) {
  struct Case {
    float in, out;
  };
  // A cycle is 65535 long and its end counts as 0: -1 becomes 65534, 131070 is two whole cycles
  // and gives 0, and 100000 - 65535 leaves 34465. Times already inside the cycle, such as 12.5,
  // pass unchanged.
  for (const Case& c : {Case{-1.0f, 65534.0f}, Case{65535.0f, 0.0f}, Case{131070.0f, 0.0f}, Case{100000.0f, 34465.0f},
                        Case{12.5f, 12.5f}}) {
    EXPECT_FLOAT_EQ(WrapTextureAnimationTime(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace hlx::test

namespace hlx::test {
namespace {

TEST(RendererStaticState, ARenderObjectWithoutAModelMatrixReadsTheIdentity) {
  SceneGeometryObject object;
  object.boundsMin[0] = -1.0f;
  object.boundsMax[0] = 3.0f;
  // With the identity in place of a matrix the box is that of the bounds: -1 to 3 in x has its
  // centre at 1 and a half extent of 2.
  const Obb box = object.OrientedBox(nullptr);
  EXPECT_FLOAT_EQ(box.centre.x, 1.0f);
  EXPECT_FLOAT_EQ(box.halfExtents.x, 2.0f);
}

}  // namespace
}  // namespace hlx::test
