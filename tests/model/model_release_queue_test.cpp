// Models released on the main thread leave their meshes, billboards and
// anchors to the asset workers: a worker frees them, except renderables that
// hold GL objects, which come back and are freed on the main thread. Without
// a queue (or once it ends) a model frees its content at once.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "assets/pool/AssetWorkerPool.h"
#include "core/threads/WorkerRegistry.h"
#include "model/jobs/ModelReleaseQueue.h"
#include "tests/core/ThreadAllocationWatch.h"

namespace hlx {
namespace {

// Notes the thread that frees it.
struct FreedOn {
  std::thread::id id;
  bool Seen() const { return id != std::thread::id(); }
};

std::shared_ptr<TextureSet> WatchedTextureSet(FreedOn& freed) {
  return std::shared_ptr<TextureSet>(new TextureSet, [&freed](TextureSet* set) {
    freed.id = std::this_thread::get_id();
    delete set;
  });
}

std::shared_ptr<PassState> WatchedPassState(FreedOn& freed) {
  return std::shared_ptr<PassState>(new PassState, [&freed](PassState* state) {
    freed.id = std::this_thread::get_id();
    delete state;
  });
}

// A model with one plain mesh, one mesh with a pass state (as a drawn mesh
// has), one billboard and an anchor; the two meshes tell where they go.
SharedRef<RenderModel> ModelWithContent(FreedOn& plainMesh, FreedOn& drawnMesh) {
  SharedRef<RenderModel> model = MakeShared<RenderModel>();
  model->meshes.push_back(NewMeshRenderable(model.get()));
  model->meshes.back()->textureSet = WatchedTextureSet(plainMesh);
  model->meshes.push_back(NewMeshRenderable(model.get()));
  model->meshes.back()->state.slots[2].state = WatchedPassState(drawnMesh);
  model->billboards.push_back(NewBillboardRenderable(model.get()));
  model->pointAnchors.push_back(NewAnchor());
  return model;
}

TEST(ModelReleaseQueue, WorkersFreeReleasedContentAndTheMainThreadWhatHoldsGlObjects) {
  const std::thread::id main = std::this_thread::get_id();
  WorkerRegistry registry;
  AssetWorkerPool pool(nullptr, nullptr, 2, &registry);
  const int32_t meshesBefore = MeshRenderablePool::Get().inUse();
  const int32_t anchorsBefore = ModelAnchorPool::Get().inUse();
  std::vector<FreedOn> plain(3), drawn(3);
  {
    ModelReleaseQueue queue(pool);
    std::vector<SharedRef<RenderModel>> models;
    for (size_t i = 0; i < plain.size(); ++i) models.push_back(ModelWithContent(plain[i], drawn[i]));
    models[0].Reset();      // the last reference
    models[1]->Init();      // made anew: its old content goes too
    models[2].Reset();
    EXPECT_EQ(queue.Pending(), 3u);
    EXPECT_TRUE(models[1]->meshes.empty());
    for (const FreedOn& f : plain) EXPECT_FALSE(f.Seen());
    queue.Flush();
    EXPECT_EQ(queue.Pending(), 0u);
    for (int32_t tick = 0; tick < 20000000 && !drawn.back().Seen(); ++tick) {
      pool.Update();
      std::this_thread::yield();
    }
  }
  for (size_t i = 0; i < plain.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(plain[i].Seen());
    EXPECT_NE(plain[i].id, main);
    ASSERT_TRUE(drawn[i].Seen());
    EXPECT_EQ(drawn[i].id, main);
  }
  EXPECT_EQ(MeshRenderablePool::Get().inUse(), meshesBefore);
  EXPECT_EQ(ModelAnchorPool::Get().inUse(), anchorsBefore);
}

// A material set that notes the thread that frees it.
class WatchedMaterialSet final : public MaterialTextureSet {
 public:
  explicit WatchedMaterialSet(FreedOn& freed) : freed_(freed) {}
  ~WatchedMaterialSet() override { freed_.id = std::this_thread::get_id(); }
  bool Serves(int32_t) const override { return false; }
  int16_t LookupPackedIndex(int32_t) const override { return 0; }
  std::shared_ptr<MaterialTextureSet> JoinedWith(const MaterialTextureSet&) const override { return nullptr; }

 private:
  FreedOn& freed_;
};

// What a pooled model holds that only the main thread may let go of.
struct MainOnlyWatch {
  FreedOn textureSet, materialSet, attached, derived;
};

SharedRef<RenderModel> PooledModelWithContent(FreedOn& plainMesh, FreedOn& drawnMesh, MainOnlyWatch& watch) {
  SharedRef<RenderModel> model = MakePooledModel();
  model->meshes.push_back(NewMeshRenderable(model.get()));
  model->meshes.back()->textureSet = WatchedTextureSet(plainMesh);
  model->meshes.push_back(NewMeshRenderable(model.get()));
  model->meshes.back()->state.slots[2].state = WatchedPassState(drawnMesh);
  model->textureSets.push_back(WatchedTextureSet(watch.textureSet));
  model->materialSets.push_back(std::make_shared<WatchedMaterialSet>(watch.materialSet));
  model->attached = std::shared_ptr<void>(new int(1), [&watch](void* p) {
    watch.attached.id = std::this_thread::get_id();
    delete static_cast<int*>(p);
  });
  model->derived = std::shared_ptr<void>(new int(2), [&watch](void* p) {
    watch.derived.id = std::this_thread::get_id();
    delete static_cast<int*>(p);
  });
  model->serial = 7;
  model->buildStage = 3;
  model->modelIds = {1, 2, 3};
  return model;
}

void ExpectFreedOn(const MainOnlyWatch& watch, std::thread::id thread) {
  for (const FreedOn* f : {&watch.textureSet, &watch.materialSet, &watch.attached, &watch.derived}) {
    ASSERT_TRUE(f->Seen());
    EXPECT_EQ(f->id, thread);
  }
}

// A pooled model's last release on the main thread leaves the whole model
// to a worker, which destroys it and makes the next one in its slot; its
// texture sets, material sets and attached or derived objects go at once,
// on the main thread. At the queue's end a model not yet handed to a
// worker is made again here.
TEST(ModelReleaseQueue, APooledModelIsMadeAgainOnAWorkerAndWhatOnlyTheMainThreadMayFreeStaysThere) {
  const std::thread::id main = std::this_thread::get_id();
  WorkerRegistry registry;
  AssetWorkerPool pool(nullptr, nullptr, 1, &registry);
  const int32_t modelsBefore = RenderModelPool::Get().inUse();
  FreedOn plain, drawn, lastPlain, lastDrawn;
  MainOnlyWatch watch, lastWatch;
  RenderModel* lastShell = nullptr;
  {
    ModelReleaseQueue queue(pool);
    SharedRef<RenderModel> model = PooledModelWithContent(plain, drawn, watch);
    ASSERT_TRUE(RenderModelPool::Get().Holds(model.get()));
    RenderModel* shell = model.get();
    model.Reset();
    // Left whole for the worker but for what only this thread may free.
    EXPECT_EQ(queue.Pending(), 1u);
    EXPECT_EQ(shell->serial, 7);
    ExpectFreedOn(watch, main);
    EXPECT_FALSE(plain.Seen());
    EXPECT_EQ(RenderModelPool::Get().inUse(), modelsBefore + 1);
    queue.Flush();
    // The drawn mesh comes back to this thread with the job, after the shell.
    for (int32_t tick = 0; tick < 20000000 && !drawn.Seen(); ++tick) {
      pool.Update();
      std::this_thread::yield();
    }
    ASSERT_TRUE(plain.Seen());
    EXPECT_NE(plain.id, main);
    EXPECT_EQ(drawn.id, main);
    // Made again: the state a new pooled model has.
    EXPECT_EQ(shell->serial, -1);
    EXPECT_EQ(shell->buildStage, 0);
    EXPECT_TRUE(shell->meshes.empty());
    EXPECT_TRUE(shell->modelIds.empty());
    EXPECT_TRUE(shell->textureSets.empty());
    EXPECT_EQ(RenderModelPool::Get().inUse(), modelsBefore);

    SharedRef<RenderModel> last = PooledModelWithContent(lastPlain, lastDrawn, lastWatch);
    lastShell = last.get();
    last.Reset();
    EXPECT_EQ(lastShell->serial, 7);
  }
  EXPECT_EQ(lastShell->serial, -1);
  EXPECT_EQ(lastPlain.id, main);
  EXPECT_EQ(lastDrawn.id, main);
  ExpectFreedOn(lastWatch, main);
  EXPECT_EQ(RenderModelPool::Get().inUse(), modelsBefore);
}

// Rounds of pooled models taken, filled and let go of on the main thread
// while six workers destroy and make again the last round's in their slots:
// every model taken is a made one, and every slot comes back.
TEST(ModelReleaseQueue, PooledModelsComeBackMadeWhileSixWorkersMakeThemAgain) {
  WorkerRegistry registry;
  AssetWorkerPool pool(nullptr, nullptr, 6, &registry);
  const int32_t modelsBefore = RenderModelPool::Get().inUse();
  constexpr size_t kModels = 3 * ModelReleaseQueue::kModelsPerJob;
  {
    ModelReleaseQueue queue(pool);
    std::vector<SharedRef<RenderModel>> models;
    for (int32_t round = 0; round < 8; ++round) {
      for (size_t i = 0; i < kModels; ++i) {
        SharedRef<RenderModel> model = MakePooledModel();
        ASSERT_TRUE(model);
        EXPECT_EQ(model->serial, -1);
        EXPECT_TRUE(model->meshes.empty());
        EXPECT_TRUE(model->modelIds.empty());
        model->serial = round;
        model->modelIds.assign(8, static_cast<uint32_t>(i));
        model->meshes.push_back(NewMeshRenderable(model.get()));
        models.push_back(std::move(model));
      }
      models.clear();
      queue.Flush();
      pool.Update();
    }
  }
  // The queue's end let go of the last batch here; a stopped pool drops
  // the jobs no worker ran, which make their shells again on this thread.
  pool.Stop();
  EXPECT_EQ(RenderModelPool::Get().inUse(), modelsBefore);
}

// Models are released every few ticks in a crowd: a batch whose job ended
// leaves its lists, emptied, to the next batch, and the job and its request
// come from pools, so that once one batch went round the next release and
// its hand-over take nothing from the heap.
TEST(ModelReleaseQueue, ABatchAfterOneThatEndedTakesNothingFromTheHeap) {
  const std::thread::id main = std::this_thread::get_id();
  WorkerRegistry registry;
  AssetWorkerPool pool(nullptr, nullptr, 1, &registry);
  ModelReleaseQueue queue(pool);
  const bool counted = test::ThreadAllocationWatch::Supported();
  test::ThreadAllocationWatch watch;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    FreedOn plain, drawn;
    SharedRef<RenderModel> model = ModelWithContent(plain, drawn);
    if (counted && round > 0) watch.Start();
    model.Reset();
    queue.Flush();
    const uint64_t allocations = counted && round > 0 ? watch.Stop() : 0;
    EXPECT_EQ(allocations, 0u) << "heap allocations of a release and its hand-over";
    // The drawn mesh comes back to this thread with the job, whose end keeps the batch.
    for (int32_t tick = 0; tick < 20000000 && !drawn.Seen(); ++tick) {
      pool.Update();
      std::this_thread::yield();
    }
    EXPECT_NE(plain.id, main);
    EXPECT_EQ(drawn.id, main);
    EXPECT_EQ(queue.Pending(), 0u);
  }
}

TEST(ModelReleaseQueue, FullBatchGoesAtOnceAndTheQueueEndFreesTheRestHere) {
  const std::thread::id main = std::this_thread::get_id();
  WorkerRegistry registry;
  AssetWorkerPool pool(nullptr, nullptr, 1, &registry);
  std::vector<FreedOn> plain(ModelReleaseQueue::kModelsPerJob + 1), drawn(plain.size());
  {
    ModelReleaseQueue queue(pool);
    for (size_t i = 0; i < plain.size(); ++i) ModelWithContent(plain[i], drawn[i]).Reset();
    // The first kModelsPerJob went to a worker when the batch filled.
    EXPECT_EQ(queue.Pending(), 1u);
    // An empty model starts no batch of its own.
    MakeShared<RenderModel>().Reset();
    EXPECT_EQ(queue.Pending(), 1u);
  }
  // The queue's end freed the last one here, before the pool had a job for it.
  EXPECT_EQ(plain.back().id, main);
  for (int32_t tick = 0; tick < 20000000 && !drawn.front().Seen(); ++tick) {
    pool.Update();
    std::this_thread::yield();
  }
  EXPECT_NE(plain.front().id, main);
  EXPECT_EQ(drawn.front().id, main);
}

TEST(ModelReleaseQueue, WithoutAQueueContentIsFreedAtOnceAndAnEndedQueueGivesBackThePreviousSink) {
  const std::thread::id main = std::this_thread::get_id();
  WorkerRegistry registry;
  AssetWorkerPool pool(nullptr, nullptr, 1, &registry);
  // Declared before the queues, whose ends free what they hold.
  std::vector<FreedOn> plain(3), drawn(3);
  ModelWithContent(plain[0], drawn[0]).Reset();
  EXPECT_EQ(plain[0].id, main);
  EXPECT_EQ(drawn[0].id, main);

  ModelReleaseQueue outer(pool);
  {
    ModelReleaseQueue inner(pool);
    ModelWithContent(plain[1], drawn[1]).Reset();
    EXPECT_EQ(inner.Pending(), 1u);
    EXPECT_EQ(outer.Pending(), 0u);
  }
  EXPECT_EQ(plain[1].id, main);
  ModelWithContent(plain[2], drawn[2]).Reset();
  EXPECT_EQ(outer.Pending(), 1u);
  EXPECT_EQ(RenderModel::SetContentSink(&outer), &outer);
}

}  // namespace
}  // namespace hlx
