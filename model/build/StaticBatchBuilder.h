// StaticBatchBuilder and StaticBatchBucket: the plan of a map-square scene
// build that collects placed models into one model with few meshes.
//
// The scene-build job owns one builder per combined model. Each bucket
// stands for one mesh of the target; its members are meshes of the placed
// models (not owned; the placed models must outlive the merge), which the
// job merges into the bucket's target once every model is added. Runs on the
// job's thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "model/RenderModel.h"

namespace hlx {

template <typename Renderable>
struct StaticBatchBucket {
  Renderable* target = nullptr;
  uint8_t slotLimits = 0;
  uint32_t indexTotal = 0;
  uint32_t vertexTotal = 0;
  uint32_t groupTotal = 1;
  uint32_t textureTotal = 1;
  uint32_t thirdTotal = 1;
  Renderable* representative = nullptr;
  std::vector<Renderable*> members;

  void Reset() { *this = StaticBatchBucket{}; }
};

class StaticBatchBuilder {
 public:
  StaticBatchBuilder(RenderModel& target, bool slotLimits) : target_(target), slotLimits_(slotLimits ? 1 : 0) {}

  // Plans the meshes of one placed model: each joins the first bucket that
  // accepts it, or is copied into the target with a bucket of its own.
  void AddModel(const RenderModel& source, BatchContext* context, bool modeFlag);
  // Merges every bucket's members into its target, then resets the buckets.
  void MergeBuckets();

  RenderModel& Target() { return target_; }
  std::vector<StaticBatchBucket<MeshRenderable>>& MeshBuckets() { return meshBuckets_; }
  std::vector<StaticBatchBucket<BillboardRenderable>>& BillboardBuckets() { return billboardBuckets_; }

 private:
  StaticBatchBucket<MeshRenderable> MeshBucketFor(MeshRenderable& mesh, bool representative) const;
  StaticBatchBucket<BillboardRenderable> BillboardBucketFor(BillboardRenderable& billboard, bool representative) const;

  RenderModel& target_;
  uint8_t slotLimits_;
  std::vector<StaticBatchBucket<MeshRenderable>> meshBuckets_;
  std::vector<StaticBatchBucket<BillboardRenderable>> billboardBuckets_;
};

}  // namespace hlx
