// Instances of one shared model on the thread with the content sink: an
// instance let go of leaves its storage to the shared model, the next one is
// made in it without the heap and shows only what a fresh copy shows, the
// shared model keeps a bounded number, and what it kept holds nothing of it
// once it goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "assets/pool/AssetWorkerPool.h"
#include "core/threads/WorkerRegistry.h"
#include "model/jobs/ModelReleaseQueue.h"
#include "tests/core/ThreadAllocationWatch.h"
#include "tests/model/ModelSpriteFixture.h"

namespace hlx {
namespace {

// A model of the test world's generator as a definition or a look leaves
// it for its entities: decoded, with its bounds and bone centres.
SharedRef<RenderModel> SharedLook(int32_t id) {
  ByteBuffer buffer;
  test::ModelFileWriter::Fill(buffer, test::GeneratedModelBytes(id));
  SharedRef<RenderModel> model = MakePooledModel();
  EXPECT_TRUE(model->Decode(buffer));
  model->ComputeBounds();
  model->ComputeBoneCentres();
  return model;
}

SharedRef<RenderModel> InstanceOf(const SharedRef<RenderModel>& shared) {
  SharedRef<RenderModel> instance = MakePooledModel();
  instance->BecomeInstanceOf(shared);
  return instance;
}

// The player an entity poses its instance with, as far as the model sees it.
class OwnerPlayer : public ModelAnimationPlayer {
 public:
  int32_t updates = 0;
  void Update(int32_t tick, const BoneCentre*, uint64_t, const float*) override {
    ++updates;
    requestedTick = tick;
  }
};

// The three test-world models whose renderables differ most: a skinned mesh
// with anchors, billboards with bone groups, three meshes one of them posed.
struct Look {
  const char* name;
  int32_t id;
};
constexpr Look kLooks[] = {{"skinned mesh and anchors", 4}, {"billboards", 5}, {"a figure of three meshes", 22}};

class ModelInstances : public ::testing::Test {
 protected:
  WorkerRegistry registry;
  AssetWorkerPool pool{nullptr, nullptr, 1, &registry};
  ModelReleaseQueue queue{pool};  // this thread's content sink while the test runs
};

TEST_F(ModelInstances, ActorsOfOneLookLeavingAndComingAreMadeInKeptStorageWithoutTheHeap) {
  for (const Look& look : kLooks) {
    SCOPED_TRACE(look.name);
    SharedRef<RenderModel> shared = SharedLook(look.id);
    ASSERT_FALSE(shared->meshes.empty() && shared->billboards.empty());
    std::vector<SharedRef<RenderModel>> crowd;
    crowd.reserve(3);
    // Three arrive and are posed (which sizes their poses), then leave.
    const auto round = [&](int32_t tick) {
      for (int32_t i = 0; i < 3; ++i) crowd.push_back(InstanceOf(shared));
      for (const SharedRef<RenderModel>& instance : crowd) instance->UpdateAnimation(tick, 0);
      crowd.clear();
    };
    round(1);
    EXPECT_EQ(shared->KeptInstanceCount(), 3u) << "each one that left left its storage";
    queue.Flush();
    const bool counted = test::ThreadAllocationWatch::Supported();
    test::ThreadAllocationWatch watch;
    watch.PrintStacks(4);
    if (counted) watch.Start();
    for (int32_t tick = 2; tick < 6; ++tick) round(tick);
    const uint64_t allocations = counted ? watch.Stop() : 0;
    EXPECT_EQ(allocations, 0u) << "heap allocations of four rounds of three arrivals and departures";
    EXPECT_EQ(shared->KeptInstanceCount(), 3u);
    EXPECT_EQ(queue.Pending(), 0u) << "an instance that left its storage needs no worker";
  }
}

TEST_F(ModelInstances, AnInstanceMadeInKeptStorageShowsOnlyItsNewOwnersState) {
  for (const Look& look : kLooks) {
    SCOPED_TRACE(look.name);
    SharedRef<RenderModel> shared = SharedLook(look.id);
    OwnerPlayer firstPlayer;
    firstPlayer.state = 0;
    {
      // The first owner poses, places, fades, tints and outlines its instance.
      SharedRef<RenderModel> first = InstanceOf(shared);
      first->SetAnimationPlayer(&firstPlayer);
      first->UpdateAnimation(1, 0);
      for (MeshHandle& mesh : first->meshes) {
        for (BoneMatrix& bone : mesh->pose.boneMatrices) bone.m[9] = 77.0f;
        std::fill(mesh->pose.colour.begin(), mesh->pose.colour.end(), 0.5f);
        mesh->materialItems.push_back(MaterialItem{});
        mesh->secondReference = std::make_shared<int>(3);
        mesh->words[0] = 9;
        mesh->state.slots[2].state = std::make_shared<PassState>();
      }
      for (BillboardHandle& billboard : first->billboards) {
        for (BoneMatrix& bone : billboard->pose.boneMatrices) bone.m[9] = 77.0f;
        std::fill(billboard->pose.texture.begin(), billboard->pose.texture.end(), 0.25f);
      }
      Matrix placement = Matrix::kIdentity;
      placement.At(3, 0) = 512.0f;
      first->SetTransform(placement);
      first->StartFade(100, 500, -1.0f, 0.0f);
      std::fill(std::begin(first->highlightColour), std::end(first->highlightColour), 0.8f);
      first->highlightMode = 1.0f;
      std::fill(std::begin(first->pulseColour), std::end(first->pulseColour), 0.6f);
      first->pulseStrength = 1.0f;
    }
    ASSERT_EQ(shared->KeptInstanceCount(), 1u);
    SharedRef<RenderModel> next = InstanceOf(shared);
    EXPECT_EQ(shared->KeptInstanceCount(), 0u) << "the next one was made in the kept storage";
    // What the same model's instance shows when made without kept storage.
    RenderModel fresh;
    fresh.Copy(*shared, 2);

    EXPECT_EQ(next->instanceOf.get(), shared.get());
    EXPECT_EQ(std::memcmp(next->matrices, fresh.matrices, sizeof fresh.matrices), 0) << "not the first owner's place";
    EXPECT_EQ(next->drawFields.fade, fresh.drawFields.fade);
    EXPECT_EQ(next->animated.endTime, fresh.animated.endTime) << "no fade of the first owner";
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(next->highlightColour[i], 0.0f) << "no tint of the first owner";
      EXPECT_EQ(next->pulseColour[i], 0.0f) << "no outline flash of the first owner";
    }
    EXPECT_EQ(next->highlightMode, 0.0f);
    EXPECT_EQ(next->pulseStrength, 0.0f);
    EXPECT_EQ(next->tripleAnchors.size(), fresh.tripleAnchors.size());
    EXPECT_EQ(next->pointAnchors.size(), fresh.pointAnchors.size());
    ASSERT_EQ(next->boneCentres.size(), fresh.boneCentres.size());
    ASSERT_EQ(next->meshes.size(), fresh.meshes.size());
    ASSERT_EQ(next->billboards.size(), fresh.billboards.size());
    for (size_t i = 0; i < next->meshes.size(); ++i) {
      SCOPED_TRACE(i);
      const MeshRenderable& mine = *next->meshes[i];
      const MeshRenderable& copy = *fresh.meshes[i];
      EXPECT_EQ(mine.owner, next.get());
      EXPECT_EQ(mine.geometry.get(), shared->meshes[i]->geometry.get()) << "the shared geometry";
      EXPECT_EQ(mine.player, nullptr) << "not posed by the first owner's player";
      EXPECT_EQ(mine.lastTick, copy.lastTick);
      EXPECT_TRUE(mine.materialItems.empty());
      EXPECT_FALSE(mine.secondReference);
      EXPECT_EQ(mine.words[0], 0u);
      EXPECT_EQ(mine.drawRecords.size(), copy.drawRecords.size());
      EXPECT_EQ(mine.tagRuns.size(), copy.tagRuns.size());
      EXPECT_EQ(mine.textureBindings.size(), copy.textureBindings.size());
      EXPECT_EQ(mine.state.stateKey[0], copy.state.stateKey[0]);
      EXPECT_EQ(mine.state.stateKey[1], copy.state.stateKey[1]);
      EXPECT_EQ(mine.state.passMask, copy.state.passMask);
      for (uint32_t s = 0; s < GpuBufferSet::kPassSlots; ++s) {
        EXPECT_EQ(mine.state.slots[s].state, copy.state.slots[s].state) << "pass states as the model's";
      }
      for (const BoneMatrix& bone : mine.pose.boneMatrices) {
        EXPECT_EQ(std::memcmp(bone.m, BoneMatrix{}.m, sizeof bone.m), 0) << "no pose of the first owner";
      }
      for (float c : mine.pose.colour) EXPECT_EQ(c, 0.0f);
    }
    for (size_t i = 0; i < next->billboards.size(); ++i) {
      SCOPED_TRACE(i);
      const BillboardRenderable& mine = *next->billboards[i];
      EXPECT_EQ(mine.owner, next.get());
      EXPECT_EQ(mine.player, nullptr);
      EXPECT_EQ(mine.drawRecords.size(), fresh.billboards[i]->drawRecords.size());
      for (const BoneMatrix& bone : mine.pose.boneMatrices) {
        EXPECT_EQ(std::memcmp(bone.m, BoneMatrix{}.m, sizeof bone.m), 0);
      }
      for (size_t t = 0; t < mine.pose.texture.size(); ++t) {
        EXPECT_EQ(mine.pose.texture[t], t % 8 == 2 || t % 8 == 3 ? 1.0f : 0.0f) << "texture groups at defaults";
      }
    }
    // The new owner's player poses it, and only that one.
    OwnerPlayer nextPlayer;
    nextPlayer.state = 0;
    next->SetAnimationPlayer(&nextPlayer);
    const int32_t firstUpdates = firstPlayer.updates;
    next->UpdateAnimation(2, 0);
    EXPECT_EQ(firstPlayer.updates, firstUpdates);
    for (const MeshHandle& mesh : next->meshes) {
      if (mesh->player != nullptr) {
        EXPECT_EQ(mesh->player, &nextPlayer);
      }
    }
    if (look.id == 22) {
      EXPECT_GT(nextPlayer.updates, 0) << "the figure's posed mesh follows its own player";
    }
  }
}

TEST_F(ModelInstances, ASharedModelKeepsItsBoundAndWhatItKeptHoldsNothingOfItOnceItGoes) {
  std::vector<std::weak_ptr<ModelMesh>> geometry;  // the first build's, which kept instances shared
  {
    SharedRef<RenderModel> shared = SharedLook(22);
    for (const MeshHandle& mesh : shared->meshes) geometry.push_back(mesh->geometry);
    std::vector<SharedRef<RenderModel>> crowd;
    for (size_t i = 0; i < RenderModel::kKeptInstanceBound + 4; ++i) crowd.push_back(InstanceOf(shared));
    const int32_t inAll = RenderModel::KeptInstancesInAll();
    crowd.clear();
    EXPECT_EQ(shared->KeptInstanceCount(), RenderModel::kKeptInstanceBound);
    EXPECT_EQ(RenderModel::KeptInstancesInAll(), inAll + static_cast<int32_t>(RenderModel::kKeptInstanceBound));

    // Made anew (a look built again in the same model): the kept storage
    // lets go of it and waits in the spare storage.
    shared->Init();
    EXPECT_EQ(shared->KeptInstanceCount(), 0u);
    EXPECT_EQ(RenderModel::KeptInstancesInAll(), inAll + static_cast<int32_t>(RenderModel::kKeptInstanceBound));
    ByteBuffer buffer;
    test::ModelFileWriter::Fill(buffer, test::GeneratedModelBytes(22));
    ASSERT_TRUE(shared->Decode(buffer));
    for (const MeshHandle& mesh : shared->meshes) geometry.push_back(mesh->geometry);
    for (int32_t i = 0; i < 2; ++i) crowd.push_back(InstanceOf(shared));
    EXPECT_EQ(RenderModel::KeptInstancesInAll(), inAll + static_cast<int32_t>(RenderModel::kKeptInstanceBound) - 2)
        << "made in the spare storage";
    for (const SharedRef<RenderModel>& instance : crowd) {
      for (size_t m = 0; m < instance->meshes.size(); ++m) {
        EXPECT_EQ(instance->meshes[m]->geometry.get(), shared->meshes[m]->geometry.get()) << "the new build's";
      }
    }
    crowd.clear();
    EXPECT_EQ(shared->KeptInstanceCount(), 2u);

    // Another model of the same look (reloaded elsewhere) takes none of them.
    SharedRef<RenderModel> reloaded = SharedLook(22);
    SharedRef<RenderModel> other = InstanceOf(reloaded);
    EXPECT_EQ(shared->KeptInstanceCount(), 2u);
    ASSERT_EQ(other->meshes.size(), reloaded->meshes.size());
    for (size_t i = 0; i < other->meshes.size(); ++i) {
      EXPECT_EQ(other->meshes[i]->geometry.get(), reloaded->meshes[i]->geometry.get());
    }
  }
  // Released: its own renderables went to the sink and the workers free
  // them; what it kept waits in the spare storage and holds none of its
  // geometry, of the first build or the second.
  EXPECT_GT(RenderModel::KeptInstancesInAll(), 0);
  queue.Flush();
  const auto anyHeld = [&] {
    return std::any_of(geometry.begin(), geometry.end(), [](const std::weak_ptr<ModelMesh>& g) { return !g.expired(); });
  };
  for (int32_t tick = 0; tick < 20000000 && anyHeld(); ++tick) {
    pool.Update();
    std::this_thread::yield();
  }
  EXPECT_FALSE(anyHeld()) << "kept storage still holds the geometry of a model that went";
}

// Players of a look whose model was let go of (its last player left, the
// look's cache made room) and built again: the new model's instances are
// made in the storage the old one's left, without the heap.
TEST_F(ModelInstances, TheInstancesOfALookBuiltAgainAreMadeInTheStorageItsLastModelKept) {
  for (const Look& look : kLooks) {
    SCOPED_TRACE(look.name);
    std::vector<SharedRef<RenderModel>> crowd;
    crowd.reserve(4);
    {
      SharedRef<RenderModel> first = SharedLook(look.id);
      for (int32_t i = 0; i < 4; ++i) crowd.push_back(InstanceOf(first));
      for (const SharedRef<RenderModel>& instance : crowd) instance->UpdateAnimation(1, 0);
      crowd.clear();
    }
    queue.Flush();
    SharedRef<RenderModel> again = SharedLook(look.id);
    const int32_t spare = RenderModel::KeptInstancesInAll();
    const bool counted = test::ThreadAllocationWatch::Supported();
    test::ThreadAllocationWatch watch;
    watch.PrintStacks(4);
    if (counted) watch.Start();
    for (int32_t i = 0; i < 4; ++i) crowd.push_back(InstanceOf(again));
    for (const SharedRef<RenderModel>& instance : crowd) instance->UpdateAnimation(2, 0);
    const uint64_t allocations = counted ? watch.Stop() : 0;
    EXPECT_EQ(allocations, 0u) << "heap allocations of four instances of the look built again";
    EXPECT_EQ(RenderModel::KeptInstancesInAll(), spare - 4);
    for (const SharedRef<RenderModel>& instance : crowd) {
      EXPECT_EQ(instance->instanceOf.get(), again.get());
      for (size_t m = 0; m < instance->meshes.size(); ++m) {
        EXPECT_EQ(instance->meshes[m]->geometry.get(), again->meshes[m]->geometry.get());
        EXPECT_EQ(instance->meshes[m]->owner, instance.get());
      }
    }
    // They leave their storage to the look built again, in the list room
    // its last model kept its instances in.
    if (counted) watch.Start();
    crowd.clear();
    const uint64_t leaving = counted ? watch.Stop() : 0;
    EXPECT_EQ(leaving, 0u) << "heap allocations of the four leaving";
    EXPECT_EQ(again->KeptInstanceCount(), 4u);
  }
}

// All shared models together keep no more than their common bound: the
// looks past it keep nothing until another look lets some go.
TEST_F(ModelInstances, AllSharedModelsTogetherKeepNoMoreThanTheirCommonBound) {
  const size_t perLook = RenderModel::kKeptInstanceBound;
  const size_t looks = static_cast<size_t>(RenderModel::kKeptInstancesInAll) / perLook + 2;
  std::vector<SharedRef<RenderModel>> shared;
  std::vector<SharedRef<RenderModel>> crowd;
  for (size_t l = 0; l < looks; ++l) {
    shared.push_back(SharedLook(8));
    for (size_t i = 0; i < perLook; ++i) crowd.push_back(InstanceOf(shared.back()));
  }
  crowd.clear();
  EXPECT_EQ(RenderModel::KeptInstancesInAll(), RenderModel::kKeptInstancesInAll);
  size_t kept = 0;
  for (const SharedRef<RenderModel>& look : shared) kept += look->KeptInstanceCount();
  EXPECT_EQ(kept, static_cast<size_t>(RenderModel::kKeptInstancesInAll));
  EXPECT_EQ(shared.back()->KeptInstanceCount(), 0u) << "the last look found the common bound full";
  // A released look's storage waits in the spare storage, still within the
  // bound; the last look's next instance is made in it, and keeps it.
  shared.front().Reset();
  EXPECT_EQ(RenderModel::KeptInstancesInAll(), RenderModel::kKeptInstancesInAll);
  crowd.push_back(InstanceOf(shared.back()));
  EXPECT_EQ(RenderModel::KeptInstancesInAll(), RenderModel::kKeptInstancesInAll - 1);
  crowd.clear();
  EXPECT_EQ(shared.back()->KeptInstanceCount(), 1u);
  EXPECT_EQ(RenderModel::KeptInstancesInAll(), RenderModel::kKeptInstancesInAll);
  shared.clear();
  EXPECT_EQ(RenderModel::KeptInstancesInAll(), RenderModel::kKeptInstancesInAll) << "no more than the bound";
}

// The spare storage lives as long as the content sink it came by.
TEST(ModelInstanceStorage, GoesWhenTheThreadsContentSinkEnds) {
  WorkerRegistry registry;
  AssetWorkerPool pool(nullptr, nullptr, 1, &registry);
  {
    ModelReleaseQueue queue(pool);
    SharedRef<RenderModel> shared = SharedLook(22);
    std::vector<SharedRef<RenderModel>> crowd;
    for (int32_t i = 0; i < 3; ++i) crowd.push_back(InstanceOf(shared));
    crowd.clear();
    shared.Reset();
    EXPECT_EQ(RenderModel::KeptInstancesInAll(), 3);
  }
  EXPECT_EQ(RenderModel::KeptInstancesInAll(), 0);
}

// The shared model an instance was its last holder of goes at that
// instance's release, on the releasing thread, not later on the worker that
// destroys the instance's shell.
TEST_F(ModelInstances, AnInstanceLetsGoOfItsSharedModelWhereItIsReleased) {
  const struct {
    const char* name;
    size_t others;  // instances let go of before: a full bound keeps no more
  } cases[] = {{"storage kept", 0}, {"bound full", RenderModel::kKeptInstanceBound}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SharedRef<RenderModel> shared = SharedLook(22);
    std::vector<SharedRef<RenderModel>> before;
    for (size_t i = 0; i < c.others; ++i) before.push_back(InstanceOf(shared));
    before.clear();
    SharedRef<RenderModel> instance = InstanceOf(shared);
    const WeakRef<RenderModel> watched(shared);
    shared.Reset();
    ASSERT_FALSE(watched.Expired()) << "the instance holds it";
    instance.Reset();
    EXPECT_TRUE(watched.Expired());
  }
}

}  // namespace
}  // namespace hlx
