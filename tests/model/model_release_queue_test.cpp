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
