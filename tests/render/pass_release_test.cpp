/*
 * Checks that passes, lists and batch resources let go of what they hold, and that releasing again
 * does no harm. Shared pointers expose leftover references through their use counts, listed
 * objects log their own release, and vertex layouts owned by the tests show whether they were
 * emptied through the pointers handed out. Inner blocks set the moment of destruction, so the
 * results can be read afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/batch/BatchDrawResources.h"
#include "render/gl/RenderDevice.h"
#include "render/passes/PassDrawState.h"
#include "render/resources/VertexLayout.h"

namespace hlx {
namespace {

// One attribute is enough to give the layout a stream, so a later count of 0 proves that it was
// emptied.
VertexLayout FilledLayout() {
  VertexLayout layout;
  VertexAttribute attributes[1];
  VertexAttribute::Init(attributes[0], 0, "aPos", 0, 0, 0, 0);
  layout.SetAttributes(attributes);
  return layout;
}

TEST(PassRelease, ReleasingTwiceLeavesTheSameEmptyState) {
  VertexLayout layout = FilledLayout();
  SingleStatePass pass;
  pass.block.layout = &layout;
  pass.block.programId = 12;
  pass.block.counters[1] = 3;
  pass.block.words[0] = 9;
  auto state = std::make_shared<int>(5);
  pass.block.state = state;
  // The second round runs on the already emptied pass and must find the same values.
  for (int round = 0; round < 2; ++round) {
    pass.ReleaseGpuObjects();
    EXPECT_EQ(pass.block.programId, -1);
    EXPECT_EQ(pass.block.counters[1], 0u);
    EXPECT_EQ(pass.block.words[0], 0u);
    EXPECT_EQ(pass.block.state, nullptr);
    // Only the test's own reference is left, although the pass is still alive.
    EXPECT_EQ(state.use_count(), 1);
    EXPECT_EQ(layout.streamCount, 0);
    EXPECT_EQ(layout.key, 0u);
  }
  ReferenceListHolder holder;
  auto shared = std::make_shared<int>(1);
  // One entry takes four references, so the count goes from 5 back to 1 when the list is emptied.
  holder.entries.push_back({{shared, shared, shared, shared}});
  holder.ReleaseGpuObjects();
  EXPECT_TRUE(holder.entries.empty());
  EXPECT_EQ(shared.use_count(), 1);
}

// Deletes itself in Release, so it must be created with new and released once. The log is borrowed
// and has to outlive the object.
struct ListedObject final : public ListedRenderObject {
  explicit ListedObject(std::vector<int>* log, int id) : log(log), id(id) {}
  void Release() override {
    log->push_back(id);
    delete this;
  }
  std::vector<int>* log;
  int id;
};

TEST(PassRelease, BucketSetReleasesFromTheLastBucket) {
  std::vector<int> log;
  {
    RenderListBucketSet set;
    set.Bucket(0, 0).push_back({new ListedObject(&log, 1), 0});
    set.Bucket(0, 9).push_back({new ListedObject(&log, 2), 0});
    set.Bucket(8, 3).push_back({new ListedObject(&log, 3), 0});
    // A null entry must be skipped when the set is destroyed.
    set.Bucket(8, 3).push_back({nullptr, 0});
  }
  // Bucket (8, 3) goes first, then (0, 9), then (0, 0): the reverse of the filling order.
  EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
  { RenderListBucketSet empty; }  // all buckets empty: only storage goes
}

TEST(BatchDrawResources, FrameListenerLifetimeAndRelease) {
  RenderDevice& device = RenderDevice::Create();
  VertexLayout batchLayout = FilledLayout();
  VertexLayoutRegistry::Instance().Register(batchLayout);
  {
    BatchDrawResources resources(&batchLayout);
    EXPECT_TRUE(resources.listenerRegistered);
    EXPECT_EQ(resources.stagingCount, BatchDrawResources::kStagingVertices);
    EXPECT_EQ(resources.staging[8191].words[4], 0u);
    EXPECT_EQ(resources.slots[0], -1);
    resources.itemA.state = std::make_shared<int>(1);
    resources.ReleaseGpuObjects();  // the renderer lets go first; destruction then releases nothing twice
    EXPECT_EQ(resources.itemA.state, nullptr);
    EXPECT_EQ(VertexLayoutRegistry::Instance().Find(batchLayout.key), nullptr);
    // A frame end that arrives after the release must still be harmless.
    resources.OnFrameEnd();
  }
  // Comes after the inner block, so the resources are destroyed while their device still exists.
  RenderDevice::Destroy();
  // Without a device the listener never registers and leaves nothing behind.
  BatchDrawResources lone(nullptr);
  EXPECT_FALSE(lone.listenerRegistered);
  (void)device;
}

TEST(BatchDrawResources, StaticLayoutOwnerEmptiesItsLayouts) {
  VertexLayout third = FilledLayout();
  VertexLayout fourth = FilledLayout();
  // Rules out a layout that was empty from the start, which would let the checks below pass
  // without any release.
  ASSERT_NE(third.streamCount, 0);
  { StaticLayoutOwner owner(&third, &fourth); }
  EXPECT_EQ(third.streamCount, 0);
  EXPECT_EQ(fourth.streamCount, 0);
  EXPECT_EQ(fourth.strides[0], 0u);
}

}  // namespace
}  // namespace hlx
