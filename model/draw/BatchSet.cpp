/*
 * Builds the draw state of a batch set, keeps the set listed in its owner's registry while it
 * lives, and prepares its instances for drawing. The constructor turns three fixed feature lists
 * into requested bits for pass kinds 0, 1 and 3, and sets the pass mask that Submit later tests
 * against the view's. Submit stores a depth in the instances of every bucket not skipped, derives
 * the set's depth range from them, sorts and then passes the set to the filer.
 */
#include "model/draw/BatchSet.h"

#include <algorithm>
#include <cmath>

#include "model/draw/DrawProgram.h"
#include "model/draw/DrawQueueTable.h"

namespace hlx {

namespace {

constexpr uint32_t kBatchFeaturesKind0[] = {50, 66};
constexpr uint32_t kBatchFeaturesKind1[] = {50, 66, 27, 86, 46, 42, 48, 7, 73, 60};
constexpr uint32_t kBatchFeaturesKind3[] = {50, 66, 86, 46, 27, 28, 30, 31, 32, 33,
                                            42, 48, 55, 85, 7, 88, 75, 44, 60};

}  // namespace

// Must not be given the bucket itself, since instances is cleared before it is copied from. The
// source keeps its batch, model, skip and counts, so a nonzero countA there no longer means that
// arrayA is set.
BatchBucket& BatchBucket::operator=(BatchBucket&& other) noexcept {
  reference = std::move(other.reference);
  batch = other.batch;
  model = other.model;
  instances.clear();
  for (const BatchInstance& instance : other.instances) instances.push_back(instance);
  other.instances.clear();
  skip = other.skip;
  countA = other.countA;
  arrayA = std::move(other.arrayA);
  countB = other.countB;
  arrayB = std::move(other.arrayB);
  return *this;
}

void MakeFeatureBits(const uint32_t* list, size_t count, uint64_t words[2]) {
  words[0] = words[1] = 0;
  for (size_t i = 0; i < count; ++i) {
    // Feature 66 becomes bit 2 of word 1. The bound also keeps the word index at 0 or 1, the
    // highest accepted number being 98.
    if (list[i] < kFeatureCount) words[list[i] / 64] |= uint64_t{1} << (list[i] % 64);
  }
}

BatchSet::BatchSet(RenderObjectRegistry* registry) : owner(registry) {
  drawState.meshFlags = 2;
  drawState.materialClass = kMaterialOpaque;
  drawState.parameter = 1;
  drawState.alphaReference = 0;
  drawState.passMask = 0;
  const bool za7 = (drawState.meshFlags & 1) != 0;
  struct ItemList {
    uint32_t kind;
    const uint32_t* list;
    size_t count;
  };
  const ItemList items[] = {{3, kBatchFeaturesKind3, std::size(kBatchFeaturesKind3)},
                            {0, kBatchFeaturesKind0, std::size(kBatchFeaturesKind0)},
                            {1, kBatchFeaturesKind1, std::size(kBatchFeaturesKind1)}};
  for (const ItemList& item : items) {
    PassSlot& slot = drawState.slots[item.kind];
    MakeFeatureBits(item.list, item.count, slot.requested);
    // All three lists name feature 50, but meshFlags is 2, so bit 0 is clear, za7 is false and
    // this call takes the feature out again.
    SetFeature(slot.requested, kFeatureZa7Material, za7);
    drawState.passMask |= 1u << item.kind;
  }
  if (owner != nullptr) {
    std::vector<const void*>& list = owner->objects;
    if (std::find(list.begin(), list.end(), this) == list.end()) {
      if (list.size() == list.capacity()) list.reserve(list.empty() ? 1 : list.capacity() * 2);
      list.push_back(this);
    }
  }
}

BatchSet::~BatchSet() {
  for (PassSlot& slot : drawState.slots) slot.Clear();
  furtherReference.reset();
  if (owner != nullptr) {
    std::vector<const void*>& list = owner->objects;
    auto it = std::find(list.begin(), list.end(), this);
    // The last entry moves into the freed place, which spares shifting the rest but does not keep
    // the registry's order.
    if (it != list.end()) {
      *it = list.back();
      list.pop_back();
    }
  }
  for (std::shared_ptr<void>& entry : entries) entry.reset();
  std::vector<std::shared_ptr<void>>().swap(entries);
  for (BatchBucket& bucket : buckets) {
    if (bucket.countA != 0) bucket.arrayA.reset();
    if (bucket.countB != 0) bucket.arrayB.reset();
    bucket.instances.clear();
    bucket.reference.reset();
  }
  buckets.clear();
}

void BatchSet::Submit(DrawQueueTable& queues, BatchSetFiler& renderer, const RenderView& view,
                      const FeatureSet& features) {
  // 1. A disabled set, or one the view takes no pass of, leaves its state alone.
  if (disabled != 0 || (drawState.passMask & view.passMask) == 0) return;
  // An inverted range marks a set without usable depths; depthMin still at FLT_MAX after the loop
  // is what stops the submission below.
  depthMin = FLT_MAX;
  depthMax = -FLT_MAX;
  if (buckets.empty()) return;
  // 2. One dot product with the view's z row per instance.
  const float* m = view.viewMatrix.m;
  for (BatchBucket& bucket : buckets) {
    if (bucket.skip != 0) continue;
    for (size_t i = bucket.instances.size(); i-- > 0;) {
      BatchInstance& instance = bucket.instances[i];
      const float depth = std::fabs(m[2] * instance.x + m[6] * instance.y + m[10] * instance.z + m[14]);
      instance.depth = depth;
      // An instance at depth 0 does not widen the range, yet it stays in its bucket and is sorted
      // with the others.
      if (depth > 0.0f && depth != FLT_MAX) {
        depthMin = std::min(depthMin, depth);
        depthMax = std::max(depthMax, depth);
      }
    }
  }
  // 3. Nothing at a usable depth: nothing to sort or file.
  if (depthMin == FLT_MAX) return;
  for (BatchBucket& bucket : buckets) {
    if (bucket.skip != 0) continue;
    std::sort(bucket.instances.begin(), bucket.instances.end(),
              [](const BatchInstance& a, const BatchInstance& b) { return a.depth > b.depth; });
  }
  renderer.FileBatchSet(*this, queues, view, features);
}

}  // namespace hlx
