// Combining models: appending part models and giving seam vertices one group.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "model/RenderModel.h"

namespace hlx {

namespace {

struct PositionKey {
  float x, y, z;
  bool operator==(const PositionKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct PositionHash {
  size_t operator()(const PositionKey& k) const {
    auto part = [](float v, float scale) {
      const float product = v * scale;
      // Out-of-range products hash as 0 instead of overflowing the conversion.
      return (product > -9.2e18f && product < 9.2e18f) ? static_cast<int64_t>(product) : int64_t{0};
    };
    return static_cast<size_t>(part(k.x, 73856096.0f) ^ part(k.y, 19349652.0f) ^ part(k.z, 83492792.0f));
  }
};

// What every append takes from its source besides meshes, billboards and
// anchors: the lower build stage and the merged bounds.
void MergeStageAndBounds(RenderModel& target, const RenderModel& source) {
  if (target.buildStage == 0) {
    target.buildStage = source.buildStage;
  } else if (source.buildStage != 0) {
    target.buildStage = std::min(target.buildStage, source.buildStage);
  }
  const Aabb& b = source.bounds;
  if (b.max.x >= b.min.x && b.max.y >= b.min.y && b.max.z >= b.min.z) {
    target.bounds.Merge(b);
    target.bounds.radius = -1.0f;
  }
}

}  // namespace

void RenderModel::Append(const RenderModel& source) {
  MergeStageAndBounds(*this, source);
  for (const MeshHandle& mesh : source.meshes) {
    meshes.push_back(MeshRenderablePool::Acquire(*mesh, this, false));
  }
  for (const BillboardHandle& bb : source.billboards) {
    billboards.push_back(BillboardRenderablePool::Acquire(*bb, this, false));
  }
  for (const AnchorRef& a : source.tripleAnchors) tripleAnchors.push_back(a);
  for (const AnchorRef& a : source.pointAnchors) pointAnchors.push_back(a);
  modelIds.insert(modelIds.end(), source.modelIds.begin(), source.modelIds.end());
}

void RenderModel::AppendTakingOver(RenderModel& source) {
  MergeStageAndBounds(*this, source);
  // A decoded part's renderable holds nothing a copy would leave behind (no
  // GPU state, pose or player yet): moving its handle is the copy without
  // a second renderable to make and the first to free.
  for (MeshHandle& mesh : source.meshes) {
    mesh->owner = this;
    meshes.push_back(std::move(mesh));
  }
  source.meshes.clear();
  for (const BillboardHandle& bb : source.billboards) {
    billboards.push_back(BillboardRenderablePool::Acquire(*bb, this, false));
  }
  for (AnchorRef& a : source.tripleAnchors) tripleAnchors.push_back(std::move(a));
  for (AnchorRef& a : source.pointAnchors) pointAnchors.push_back(std::move(a));
  source.tripleAnchors.clear();
  source.pointAnchors.clear();
  modelIds.insert(modelIds.end(), source.modelIds.begin(), source.modelIds.end());
}

void RenderModel::UnifySeamGroups() {
  bool any = false;
  for (const MeshHandle& mesh : meshes) any = any || mesh->geometry->nextGroupSlot > 1;
  if (!any) return;
  std::unordered_map<PositionKey, uint16_t, PositionHash> seen;
  for (MeshHandle& mesh : meshes) {
    ModelMesh& g = *mesh->geometry;
    uint16_t slotToId[256];
    bool slotKnown[256] = {};
    for (int i = 0; i < 256; ++i) slotToId[i] = kNoId;
    for (const SlotMapEntry& e : g.groupMap) {
      const uint8_t slot = static_cast<uint8_t>(e.slot);
      if (!slotKnown[slot]) {
        slotKnown[slot] = true;
        slotToId[slot] = e.id;
      }
    }
    for (VertexPosition& p : g.positions) {
      const PositionKey key{p.x, p.y, p.z};
      auto it = seen.find(key);
      if (it == seen.end()) {
        seen.emplace(key, p.groupSlot == 0 ? kNoId : slotToId[p.groupSlot]);
        continue;
      }
      const uint16_t id = it->second;
      if (id == kNoId) {
        p.groupSlot = 0;
        continue;
      }
      const uint16_t slot = FindSlot(g.groupMap, id);
      if (slot != 0) {
        p.groupSlot = static_cast<uint8_t>(slot);
      } else if (g.nextGroupSlot <= 55) {
        bool overflow = false;
        p.groupSlot = static_cast<uint8_t>(FindOrInsertSlot(g.groupMap, id, g.nextGroupSlot, overflow));
      }
    }
  }
}

}  // namespace hlx
