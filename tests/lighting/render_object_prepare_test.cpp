// The scene render object preparation: boxes from descriptions, requests run
// on the real asset worker pool, and the fixed pools behind them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "assets/pool/AssetWorkerPool.h"
#include "lighting/scene/SceneRenderObjectPrepare.h"

namespace hlx {
namespace {

// The position is fixed at x 1234 and z 5678, and only the height varies. The box tests below
// expect x and z extents centred on zero, so just the height moves a box.
SceneRenderObjectDesc Desc(float height, int32_t sx, int32_t sy, int32_t sz, const float q[4]) {
  SceneRenderObjectDesc d;
  d.x = 1234;
  d.y = height;
  d.z = 5678;
  d.sizeX = sx;
  d.sizeY = sy;
  d.sizeZ = sz;
  for (int i = 0; i < 4; ++i) d.rotation[i] = q[i];
  return d;
}

TEST(SceneRenderObjectPrepare, BoxesFollowTheRotatedHalfSizes) {
  const float identity[4] = {0, 0, 0, 1};
  float mn[4], mx[4];
  // Half of 4, 2, 6 is 2, 1, 3. With no rotation x runs from -2 to 2 and z from -3 to 3, while y
  // is shifted by the height 10 to give 9 to 11.
  SceneRenderObjectBox(Desc(10, 4, 2, 6, identity), mn, mx);
  EXPECT_FLOAT_EQ(mn[0], -2);
  EXPECT_FLOAT_EQ(mn[1], 9);
  EXPECT_FLOAT_EQ(mn[2], -3);
  // The fourth components are not extents: the minimum carries 0 and the maximum carries -1,
  // whatever the sizes are.
  EXPECT_FLOAT_EQ(mn[3], 0);
  EXPECT_FLOAT_EQ(mx[0], 2);
  EXPECT_FLOAT_EQ(mx[1], 11);
  EXPECT_FLOAT_EQ(mx[2], 3);
  EXPECT_FLOAT_EQ(mx[3], -1);
  // A quarter turn about the vertical axis exchanges the x and z extents.
  const float turned[4] = {0, std::sqrt(0.5f), 0, std::sqrt(0.5f)};
  // The half sizes 2 and 3 change places, so x now reaches 3 and z reaches 2, while y keeps 9 to
  // 11. The rotation goes through square roots, hence the tolerance instead of exact matches.
  SceneRenderObjectBox(Desc(10, 4, 2, 6, turned), mn, mx);
  EXPECT_NEAR(mx[0], 3, 1e-5);
  EXPECT_NEAR(mx[2], 2, 1e-5);
  EXPECT_NEAR(mn[1], 9, 1e-5);
  EXPECT_NEAR(mx[1], 11, 1e-5);
}

// Runs the pool until the request has finished.
void RunToEnd(AssetWorkerPool& pool, const SharedRef<AssetRequest>& request) {
  pool.Submit(request);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The calling thread has to keep updating the pool while it waits. The 30 second limit turns a
  // request that never finishes into a failed assertion instead of a hang.
  while (request->State() != kAssetStateFinished && std::chrono::steady_clock::now() < limit) {
    pool.Update();
    std::this_thread::yield();
  }
  ASSERT_EQ(request->State(), kAssetStateFinished);
}

TEST(SceneRenderObjectPrepare, RequestsRunOnTheAssetWorkers) {
  AssetWorkerPool pool(nullptr, nullptr, 2);
  const float identity[4] = {0, 0, 0, 1};
  auto descs = MakeShared<SceneRenderObjectDescList>();
  descs->descs.push_back(Desc(10, 4, 2, 6, identity));
  descs->descs.push_back(Desc(-5, 8, 8, 8, identity));
  auto request = MakeShared<SceneRenderObjectPrepareRequest>(32780, 50, 51, 2, descs);
  ASSERT_TRUE(request->Payload());
  EXPECT_EQ(request->Payload()->squareX, 50);
  EXPECT_EQ(request->Payload()->level, 2);
  EXPECT_EQ(request->Payload()->value, 64);
  EXPECT_EQ(request->kind, 40);
  RunToEnd(pool, request);
  EXPECT_EQ(request->Error(), kAssetErrorNone);
  // The result is held through a more general type, so the cast relies on this kind of request
  // producing exactly this list. Entries keep the order of the descriptions.
  auto* list = static_cast<PreparedSceneRenderObjectList*>(request->result.get());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->entries.size(), 2u);
  EXPECT_FLOAT_EQ(list->entries[0].boxMin[1], 9);
  EXPECT_EQ(list->entries[0].desc.x, 1234);
  EXPECT_EQ(list->entries[0].ready, 1);
  EXPECT_TRUE(list->entries[0].listA.empty());
  // The second description is a cube of 8 at height -5, so its half size 4 gives a maximum x of 4
  // and a minimum y of -5 - 4 = -9.
  EXPECT_FLOAT_EQ(list->entries[1].boxMax[0], 4);
  EXPECT_FLOAT_EQ(list->entries[1].boxMin[1], -9);

  // No descriptions: an empty list, not an empty result.
  auto empty = MakeShared<SceneRenderObjectPrepareRequest>(32772, 1, 1, 0, MakeShared<SceneRenderObjectDescList>());
  RunToEnd(pool, empty);
  EXPECT_EQ(empty->Error(), kAssetErrorNone);
  ASSERT_TRUE(empty->result);
  EXPECT_TRUE(static_cast<PreparedSceneRenderObjectList*>(empty->result.get())->entries.empty());
  // A list reference that is empty prepares nothing either.
  auto none = MakeShared<SceneRenderObjectPrepareRequest>(32772, 1, 1, 0, SharedRef<SceneRenderObjectDescList>());
  RunToEnd(pool, none);
  ASSERT_TRUE(none->result);
  pool.Stop();
}

TEST(SceneRenderObjectPrepare, AJobWithoutInputLeavesNoResult) {
  SceneRenderObjectPrepareJob job;
  EXPECT_EQ(job.GetKind(), 40);
  // A null input still counts as done, but it leaves the result unset. That differs from an empty
  // description list, which yields a list with no entries.
  EXPECT_TRUE(IsDone(job.Run(nullptr)));
  EXPECT_FALSE(job.result);
}

TEST(SceneRenderObjectPrepare, InputsComeFromAPoolOf32ThenTheHeap) {
  // Slots may already be taken when the test starts, so the loop fills only the remainder and the
  // last check compares with this count instead of zero.
  const int32_t before = PrepareInputPoolInUse();
  auto descs = MakeShared<SceneRenderObjectDescList>();
  std::vector<SharedRef<SceneRenderObjectPrepareRequest>> requests;
  for (int32_t i = before; i < kPrepareInputSlots; ++i) {
    requests.push_back(MakeShared<SceneRenderObjectPrepareRequest>(1, 0, 0, 0, descs));
  }
  EXPECT_EQ(PrepareInputPoolInUse(), kPrepareInputSlots);
  auto extra = MakeShared<SceneRenderObjectPrepareRequest>(1, 0, 0, 0, descs);
  ASSERT_TRUE(extra->Payload()) << "the 33rd input comes from the heap";
  // Releasing the heap input must not touch the slot count, which stays at the full 32.
  extra.Reset();
  EXPECT_EQ(PrepareInputPoolInUse(), kPrepareInputSlots);
  // A released slot is the next one handed out.
  ASSERT_FALSE(requests.empty());
  // The address is kept only for comparison. The vector holds the sole reference to that request,
  // so removing it gives the slot back.
  const void* freed = requests.back()->Payload().get();
  requests.pop_back();
  EXPECT_EQ(PrepareInputPoolInUse(), kPrepareInputSlots - 1);
  auto again = MakeShared<SceneRenderObjectPrepareRequest>(1, 0, 0, 0, descs);
  EXPECT_EQ(again->Payload().get(), freed);
  // Without a payload the request fails its poll.
  again.Reset();
  // Both the reused slot and the vector's requests have to be released before the count can return
  // to its starting value.
  requests.clear();
  EXPECT_EQ(PrepareInputPoolInUse(), before);
}

}  // namespace
}  // namespace hlx
