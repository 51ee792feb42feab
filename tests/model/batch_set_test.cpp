/*
 * Exercises a batch set from construction to filing. The tests put instances straight into the
 * set's buckets and call Submit, which measures view depths, sorts each usable bucket and passes
 * the set to a filer. That filer is replaced by one that counts its calls, so the tests see
 * whether a set was filed without building any draws. The set's pass mask is 0xB from
 * construction, so a view with mask 0x8 sees it and one with 0x4 does not.
 */
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "model/draw/BatchSet.h"
#include "model/draw/DrawProgram.h"
#include "model/draw/DrawQueueTable.h"

namespace hlx {
namespace {

// Stands in for the filer that would queue draws; the queue table, view and features handed to it
// are ignored.
struct CountingFiler final : public BatchSetFiler {
  void FileBatchSet(BatchSet& set, DrawQueueTable&, const RenderView&, const FeatureSet&) override {
    ++filed;
    last = &set;
  }
  int filed = 0;
  BatchSet* last = nullptr;
};

RenderView BatchView() {
  RenderView view;  // identity: the signed view depth is z
  view.passMask = 0x8;
  return view;
}

// Appends one bucket per call, so the order of the calls fixes the bucket indices the tests read
// back.
void AddInstances(BatchSet& set, std::initializer_list<float> zs, uint8_t skip = 0) {
  BatchBucket bucket;
  bucket.skip = skip;
  for (float z : zs) {
    BatchInstance instance;
    instance.z = z;
    instance.data[0] = z;  // travels with its instance through the sort
    bucket.instances.push_back(instance);
  }
  set.buckets.push_back(std::move(bucket));
}

TEST(BatchSet, FeatureBits) {
  uint64_t words[2];
  const uint32_t list[] = {50, 66};
  // Feature numbers run on across two 64-bit words: 50 is bit 50 of the first, and 66 is bit 66 -
  // 64 = 2 of the second.
  MakeFeatureBits(list, 2, words);
  EXPECT_EQ(words[0], 1ull << 50);
  EXPECT_EQ(words[1], 1ull << 2);
  const uint32_t ignored[] = {99, 127};
  // Although 99 and 127 would fit as bits 35 and 63 of the second word, neither may set a bit.
  MakeFeatureBits(ignored, 2, words);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0u);
  MakeFeatureBits(nullptr, 0, words);
  EXPECT_EQ(words[0] | words[1], 0u);
}

TEST(BatchSet, ConstructionRegistersOnceAndSetsItems) {
  RenderObjectRegistry owner;
  alignas(BatchSet) unsigned char storage[sizeof(BatchSet)];
  owner.objects.push_back(storage);  // already listed before it is built
  auto* set = new (storage) BatchSet(&owner);
  EXPECT_EQ(owner.objects.size(), 1u);
  EXPECT_EQ(set->drawState.passMask, 0xBu);
  EXPECT_EQ(set->flags, 5u);
  EXPECT_FLOAT_EQ(set->parameter, 200.0f);
  const uint64_t* item3 = set->drawState.slots[3].requested;
  EXPECT_FALSE(HasFeature(item3, kFeatureZa7Material));  // flags 2: bit 0 clear
  EXPECT_TRUE(HasFeature(item3, 66));
  EXPECT_TRUE(HasFeature(item3, kFeatureRefraction));
  EXPECT_TRUE(HasFeature(item3, kFeatureHdrScale));
  EXPECT_FALSE(HasFeature(set->drawState.slots[0].requested, kFeatureHdrScale));
  EXPECT_TRUE(HasFeature(set->drawState.slots[1].requested, 73));
  EXPECT_EQ(set->drawState.slots[2].requested[0], 0u);
  // The list is now the storage followed by this set, so removing the first entry must fill its
  // gap with the last.
  BatchSet other(&owner);
  // Placement new means nothing destroys this set by itself; the explicit call is what takes it
  // off the owner's list.
  set->~BatchSet();
  ASSERT_EQ(owner.objects.size(), 1u);  // the last entry moved into its place
  EXPECT_EQ(owner.objects[0], &other);
}

TEST(BatchSet, SubmitSortsFarToNearAndFiles) {
  RenderObjectRegistry owner;
  BatchSet set(&owner);
  AddInstances(set, {5.0f, -12.0f, 3.0f});
  AddInstances(set, {100.0f}, 1);  // skipped: neither sorted nor measured
  for (int i = 0; i < 12; ++i) AddInstances(set, {1.0f});  // buckets beyond the built-in four
  CountingFiler filer;
  DrawQueueTable queues;
  set.Submit(queues, filer, BatchView(), FeatureSet{});
  EXPECT_EQ(filer.filed, 1);
  const auto& instances = set.buckets[0].instances;
  // Depth is stored as a magnitude: z = -12 gives 12 and sorts ahead of 5 and 3, while data[0]
  // still holds -12, proving the whole instance moved.
  EXPECT_FLOAT_EQ(instances[0].depth, 12.0f);
  EXPECT_FLOAT_EQ(instances[0].data[0], -12.0f);
  EXPECT_FLOAT_EQ(instances[1].depth, 5.0f);
  EXPECT_FLOAT_EQ(instances[2].depth, 3.0f);
  EXPECT_FLOAT_EQ(set.depthMin, 1.0f);
  EXPECT_FLOAT_EQ(set.depthMax, 12.0f);
  EXPECT_FLOAT_EQ(set.buckets[1].instances[0].depth, 0.0f);
  EXPECT_TRUE(set.buckets.OnHeap());
}

TEST(BatchSet, NothingUsableFilesNothing) {
  RenderObjectRegistry owner;
  struct Case {
    std::vector<float> zs;
    uint8_t skip;
    uint8_t disabled;
  };
  // In turn: instances with zero depth, a skipped bucket, and a disabled set.
  const Case cases[] = {{{0.0f, 0.0f}, 0, 0}, {{4.0f}, 1, 0}, {{4.0f}, 0, 1}};
  for (const Case& c : cases) {
    BatchSet set(&owner);
    BatchBucket bucket;
    bucket.skip = c.skip;
    for (float z : c.zs) {
      BatchInstance instance;
      instance.z = z;
      bucket.instances.push_back(instance);
    }
    set.buckets.push_back(std::move(bucket));
    set.disabled = c.disabled;
    set.depthMin = 7.0f;  // a disabled set keeps what it had
    CountingFiler filer;
    DrawQueueTable queues;
    set.Submit(queues, filer, BatchView(), FeatureSet{});
    EXPECT_EQ(filer.filed, 0);
    // Submit resets the range before measuring, so with nothing measured the minimum stays at
    // FLT_MAX. A disabled set is left before that reset and keeps 7.
    EXPECT_FLOAT_EQ(set.depthMin, c.disabled ? 7.0f : FLT_MAX);
  }
  BatchSet unseen(&owner);
  AddInstances(unseen, {4.0f});
  RenderView view = BatchView();
  view.passMask = 0x4;
  CountingFiler filer;
  DrawQueueTable queues;
  unseen.Submit(queues, filer, view, FeatureSet{});
  EXPECT_EQ(filer.filed, 0);
}

}  // namespace
}  // namespace hlx
