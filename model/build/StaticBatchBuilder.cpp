/*
 * Combines placed models in two phases: AddModel plans which target mesh or billboard will absorb
 * each source one, copying in those that no target accepts, and MergeBuckets later joins the
 * geometry. Bucket i describes target renderable i, so the bucket vectors grow in step with the
 * target's lists. Because planned members are not merged yet, each bucket carries running totals
 * that include them, and the size limits are tested against these totals rather than the target's
 * current geometry. All AddModel calls come before MergeBuckets, which resets the buckets.
 */
#include "model/build/StaticBatchBuilder.h"

#include <algorithm>

namespace hlx {

namespace {

// A stage of 0 counts as not set, so it yields to the other value instead of winning as the
// minimum: 0 and 3 give 3, while 2 and 3 give 2.
uint8_t LowestStage(uint8_t target, uint8_t source) {
  if (target == 0) return source;
  if (source == 0) return target;
  return std::min(target, source);
}

// A box whose maximum lies below its minimum on some axis is invalid; a single point, with both
// equal, still passes.
bool ValidBox(const Aabb& b) { return b.max.x >= b.min.x && b.max.y >= b.min.y && b.max.z >= b.min.z; }

}  // namespace

// Starts the totals from what the mesh already holds, so its geometry must be set. The extra 1 on
// the slot totals matches the fields' initial value; without slot limits they stay at 1 and are
// not compared.
StaticBatchBucket<MeshRenderable> StaticBatchBuilder::MeshBucketFor(MeshRenderable& mesh, bool representative) const {
  StaticBatchBucket<MeshRenderable> bucket;
  bucket.target = &mesh;
  bucket.slotLimits = slotLimits_;
  bucket.indexTotal = static_cast<uint32_t>(mesh.geometry->indexLists[0].size());
  bucket.vertexTotal = mesh.geometry->VertexCount();
  if (slotLimits_) {
    bucket.groupTotal = static_cast<uint32_t>(mesh.geometry->groupMap.size()) + 1;
    bucket.textureTotal = static_cast<uint32_t>(mesh.geometry->textureMap.size()) + 1;
  }
  bucket.representative = representative ? &mesh : nullptr;
  bucket.members.reserve(256);
  return bucket;
}

// Works as for meshes, but also counts the third map, which mesh buckets leave at its initial 1.
StaticBatchBucket<BillboardRenderable> StaticBatchBuilder::BillboardBucketFor(BillboardRenderable& billboard,
                                                                             bool representative) const {
  StaticBatchBucket<BillboardRenderable> bucket;
  bucket.target = &billboard;
  bucket.slotLimits = slotLimits_;
  bucket.indexTotal = static_cast<uint32_t>(billboard.geometry->indices.size());
  bucket.vertexTotal = static_cast<uint32_t>(billboard.geometry->vertices.size());
  if (slotLimits_) {
    bucket.groupTotal = static_cast<uint32_t>(billboard.geometry->groupMap.size()) + 1;
    bucket.textureTotal = static_cast<uint32_t>(billboard.geometry->textureMap.size()) + 1;
    bucket.thirdTotal = static_cast<uint32_t>(billboard.geometry->thirdMap.size()) + 1;
  }
  bucket.representative = representative ? &billboard : nullptr;
  bucket.members.reserve(256);
  return bucket;
}

// Placement is first fit in target order, not best fit, so the order in which models are added
// affects the grouping.
void StaticBatchBuilder::AddModel(const RenderModel& source, BatchContext* context, bool modeFlag) {
  RenderModel& t = target_;
  t.buildStage = LowestStage(t.buildStage, source.buildStage);
  // The union starts from the source box, so a target whose own box is still invalid simply takes
  // over the source's bounds.
  Aabb box = source.bounds;
  if (ValidBox(t.bounds)) {
    box.ExtendPoint(t.bounds.min);
    box.ExtendPoint(t.bounds.max);
  }
  t.bounds = box;
  t.bounds.radius = -1.0f;
  t.mergedSourceKeys.push_back(static_cast<uint32_t>(source.sourceKey));
  for (const AnchorRef& a : source.tripleAnchors) t.tripleAnchors.push_back(a);
  for (const AnchorRef& a : source.pointAnchors) t.pointAnchors.push_back(a);

  ModelBuildSettings& settings = ModelBuildSettings::Get();
  // A nonzero selector on either side is enough to choose the second limit. The resulting layout
  // serves every mesh and billboard of this source.
  const int32_t limit = settings.batchLimits[(t.limitSelector != 0 || source.limitSelector != 0) ? 1 : 0].load();
  const BatchAtlasLayout layout = context != nullptr ? context->GetLayout(limit, modeFlag) : BatchAtlasLayout{};

  for (const MeshHandle& handle : source.meshes) {
    MeshRenderable& a = *handle;
    const ModelMesh& ga = *a.geometry;
    bool accepted = false;
    for (size_t i = 0; i < t.meshes.size() && !accepted; ++i) {
      // Meshes that were in the target before planning began get their bucket here, on first
      // visit. The reference below is taken only afterwards, because push_back may move the
      // buckets.
      if (meshBuckets_.size() <= i) meshBuckets_.push_back(MeshBucketFor(*t.meshes[i], t.drawTag != -1));
      auto& bucket = meshBuckets_[i];
      MeshRenderable& b = *t.meshes[i];
      if (!SameMaterialState(a, b)) continue;
      std::vector<MeshTextureBinding> bindings = b.textureBindings;
      bindings.insert(bindings.end(), a.textureBindings.begin(), a.textureBindings.end());
      // The full placement test runs only when the estimate fails. Without a context there is no
      // such test, so a failed estimate refuses the merge.
      if (!EstimateAtlasFit(layout, bindings) && (context == nullptr || !context->Fits(layout, bindings))) continue;
      // The sums are made in 64 bits so that they cannot wrap before the comparison. With 60000
      // indices planned, a mesh of 5535 still fits at exactly 65535, and one of 5536 is refused.
      const uint64_t indexTotal = uint64_t{bucket.indexTotal} + ga.indexLists[0].size();
      if (indexTotal > 65535 || uint64_t{bucket.vertexTotal} + ga.VertexCount() > 65536) continue;
      // Map sizes are added without looking for common entries, so an entry present in both counts
      // twice. A target with 20 groups starts at 21; a mesh with 35 brings it to 56 and is
      // accepted, one with 36 is not.
      if (bucket.slotLimits && (ga.groupMap.size() + bucket.groupTotal > 56 || ga.textureMap.size() + bucket.textureTotal > 32)) {
        continue;
      }
      if (bucket.representative == nullptr) bucket.representative = &a;
      bucket.indexTotal = static_cast<uint32_t>(indexTotal);
      bucket.vertexTotal += ga.VertexCount();
      if (bucket.slotLimits) {
        bucket.groupTotal += static_cast<uint32_t>(ga.groupMap.size());
        bucket.textureTotal += static_cast<uint32_t>(ga.textureMap.size());
      }
      // Only the pointer is stored; the totals above must be raised together with it, or later
      // meshes would be tested against too small a sum.
      bucket.members.push_back(&a);
      accepted = true;
    }
    if (accepted) continue;
    // No bucket took the mesh, so a copy joins the target. Its bucket must land at the same index
    // as the copy, which is why buckets for earlier meshes are filled in first.
    t.meshes.push_back(MeshRenderablePool::Acquire(a, &t, false));
    while (meshBuckets_.size() + 1 < t.meshes.size()) {
      meshBuckets_.push_back(MeshBucketFor(*t.meshes[meshBuckets_.size()], t.drawTag != -1));
    }
    // This bucket goes by the source's draw tag, not the target's. With a tag of -1 it starts
    // without a representative, and the first accepted member becomes it.
    meshBuckets_.push_back(MeshBucketFor(*t.meshes.back(), source.drawTag != -1));
  }

  for (const BillboardHandle& handle : source.billboards) {
    BillboardRenderable& a = *handle;
    const BillboardMesh& ga = *a.geometry;
    bool accepted = false;
    for (size_t i = 0; i < t.billboards.size() && !accepted; ++i) {
      if (billboardBuckets_.size() <= i) billboardBuckets_.push_back(BillboardBucketFor(*t.billboards[i], t.drawTag != -1));
      auto& bucket = billboardBuckets_[i];
      BillboardRenderable& b = *t.billboards[i];
      if (a.state.materialClass != b.state.materialClass || !SameBillboardState(a, b)) continue;
      // A result of 0 means the two can merge. The call sees only b as it stands, without the
      // members already planned for it, so the bucket totals are still checked below.
      if (b.CanMerge(a, false, bucket.slotLimits, layout, context) != 0) continue;
      const uint64_t indexTotal = uint64_t{bucket.indexTotal} + ga.indices.size();
      if (indexTotal > 65535 || uint64_t{bucket.vertexTotal} + ga.vertices.size() > 65536) continue;
      if (bucket.slotLimits && (ga.groupMap.size() + bucket.groupTotal > 56 || ga.textureMap.size() + bucket.textureTotal > 32 ||
                                ga.thirdMap.size() + bucket.thirdTotal > 10)) {
        continue;
      }
      if (bucket.representative == nullptr) bucket.representative = &a;
      bucket.indexTotal = static_cast<uint32_t>(indexTotal);
      bucket.vertexTotal += static_cast<uint32_t>(ga.vertices.size());
      if (bucket.slotLimits) {
        bucket.groupTotal += static_cast<uint32_t>(ga.groupMap.size());
        bucket.textureTotal += static_cast<uint32_t>(ga.textureMap.size());
        bucket.thirdTotal += static_cast<uint32_t>(ga.thirdMap.size());
      }
      bucket.members.push_back(&a);
      accepted = true;
    }
    if (accepted) continue;
    t.billboards.push_back(BillboardRenderablePool::Acquire(a, &t, false));
    while (billboardBuckets_.size() + 1 < t.billboards.size()) {
      billboardBuckets_.push_back(BillboardBucketFor(*t.billboards[billboardBuckets_.size()], t.drawTag != -1));
    }
    billboardBuckets_.push_back(BillboardBucketFor(*t.billboards.back(), source.drawTag != -1));
  }
}

// Members are merged in the order they were planned. The reset also clears the representative and
// the pointers into the placed models, so anything needed from a bucket must be read before this
// call.
void StaticBatchBuilder::MergeBuckets() {
  for (auto& bucket : meshBuckets_) {
    for (MeshRenderable* member : bucket.members) {
      if (member != bucket.target && bucket.target != nullptr) bucket.target->MergeFrom(*member, bucket.slotLimits != 0);
    }
    bucket.Reset();
  }
  for (auto& bucket : billboardBuckets_) {
    for (BillboardRenderable* member : bucket.members) {
      if (member != bucket.target && bucket.target != nullptr) bucket.target->MergeFrom(*member, bucket.slotLimits != 0);
    }
    bucket.Reset();
  }
}

}  // namespace hlx
