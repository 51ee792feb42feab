// SortMeshes: both mesh lists ordered by class and draw byte, then
// neighbours with equal material state merged within the batch limits.
#include <algorithm>

#include "model/RenderModel.h"

namespace hlx {

// Decides whether two meshes can be drawn as one. The state must match exactly, floats included,
// since the merged mesh keeps a single set.
bool SameMaterialState(const MeshRenderable& a, const MeshRenderable& b) {
  if (a.geometry->mergeGroup != b.geometry->mergeGroup) return false;
  // Bit 10 marks a mesh that is not drawn, so such a mesh never joins a drawn one.
  const uint64_t bits = 1u | (1u << 7) | (1u << 8) | (1u << 10);
  if ((a.state.meshFlags & bits) != (b.state.meshFlags & bits)) return false;
  if (a.state.stateValue != b.state.stateValue || a.state.materialClass != b.state.materialClass) return false;
  if (a.state.parameters != b.state.parameters || a.secondParameters != b.secondParameters) return false;
  for (int i = 0; i < 4; ++i) {
    if (a.materialScalars[i] != b.materialScalars[i]) return false;
  }
  if (a.state.parameter != b.state.parameter) return false;
  // The alpha reference counts only for class 1; other classes may differ in it and still merge.
  return a.state.materialClass != 1 || a.state.alphaReference == b.state.alphaReference;
}

// Does not compare the material class, so the caller has to do that first.
bool SameBillboardState(const BillboardRenderable& a, const BillboardRenderable& b) {
  return a.state.parameters == b.state.parameters && a.state.alphaReference == b.state.alphaReference &&
         a.billboardParameters[0] == b.billboardParameters[0] && a.billboardParameters[1] == b.billboardParameters[1] &&
         (a.state.meshFlags & 1) == (b.state.meshFlags & 1);
}

namespace {

// Orders by class, then puts renderables without records first, then goes by the first record's
// draw byte. Two without records compare as equal, and that case must return before record 0 is
// read.
template <typename Renderable>
bool SortsBefore(const Renderable& a, const Renderable& b) {
  if (a.state.materialClass != b.state.materialClass) return a.state.materialClass < b.state.materialClass;
  if (a.drawRecords.empty() != b.drawRecords.empty()) return a.drawRecords.empty();
  if (a.drawRecords.empty()) return false;
  return a.drawRecords[0].drawByte < b.drawRecords[0].drawByte;
}

// Ids found in both maps need one slot in the merged mesh, not two. Counts of 40 and 20 make 60,
// which fits with 5 shared ids (55) but not with 3 (57).
bool GroupsFit(const ModelMesh& a, const ModelMesh& b) {
  const uint32_t sum = uint32_t{a.nextGroupSlot} + b.nextGroupSlot;
  if (sum <= 56) return true;
  if (a.groupMap.empty() || b.groupMap.empty()) return false;
  uint32_t shared = 0;
  for (const SlotMapEntry& e : a.groupMap) {
    if (FindSlot(b.groupMap, e.id) != 0) ++shared;
  }
  return sum - shared <= 56;
}

}  // namespace

// Sorting brings candidates together, then each mesh takes in the later ones that match. The sort
// is not stable, so equal entries may change places.
void RenderModel::SortMeshes(BatchContext* context) {
  std::sort(meshes.begin(), meshes.end(), [](const MeshHandle& a, const MeshHandle& b) { return SortsBefore(*a, *b); });
  std::sort(billboards.begin(), billboards.end(),
            [](const BillboardHandle& a, const BillboardHandle& b) { return SortsBefore(*a, *b); });

  ModelBuildSettings& settings = ModelBuildSettings::Get();
  // The settings are read once, so every pair is judged by the same limit and layout.
  const int32_t limit = settings.batchLimits[limitSelector == 0 ? 0 : 1].load();
  const bool modeFlag = (settings.modeBytes[0].load() != 0 || settings.modeBytes[1].load() != 0) &&
                        settings.graphicsModelSwitch.load() != 2;
  const BatchAtlasLayout layout = context != nullptr ? context->GetLayout(limit, modeFlag) : BatchAtlasLayout{};

  for (size_t i = 0; i + 1 < meshes.size(); ++i) {
    // j advances only when nothing was merged, since erasing moves the next mesh into its place.
    // The limits are tested again for each candidate because a grows with every merge.
    for (size_t j = i + 1; j < meshes.size();) {
      MeshRenderable& a = *meshes[i];
      MeshRenderable& b = *meshes[j];
      const ModelMesh& ga = *a.geometry;
      const ModelMesh& gb = *b.geometry;
      // Tested apart from SameMaterialState, which would also refuse: another merge group is
      // merely skipped, whereas a state mismatch ends the search for class 2.
      if (ga.mergeGroup != gb.mergeGroup) {
        ++j;
        continue;
      }
      if (!SameMaterialState(a, b)) {
        // A class 2 mesh does not merge past a neighbour with different state, so the order
        // between them holds. Other classes look further.
        if (a.state.materialClass == 2) break;
        ++j;
        continue;
      }
      // 65536 vertices is the most that 16-bit indices can address.
      if (ga.indexLists[0].size() + gb.indexLists[0].size() > 65535 ||
          uint32_t{ga.nextTextureSlot} + gb.nextTextureSlot > 32 || !GroupsFit(ga, gb) ||
          ga.VertexCount() + gb.VertexCount() > 65536) {
        ++j;
        continue;
      }
      std::vector<MeshTextureBinding> bindings = a.textureBindings;
      bindings.insert(bindings.end(), b.textureBindings.begin(), b.textureBindings.end());
      // The context is asked only when the estimate says no; without a context the estimate
      // decides alone.
      if (!EstimateAtlasFit(layout, bindings) && (context == nullptr || !context->Fits(layout, bindings))) {
        ++j;
        continue;
      }
      a.MergeFrom(b, true);
      meshes.erase(meshes.begin() + static_cast<std::ptrdiff_t>(j));
    }
  }

  for (size_t i = 0; i + 1 < billboards.size(); ++i) {
    for (size_t j = i + 1; j < billboards.size();) {
      BillboardRenderable& a = *billboards[i];
      BillboardRenderable& b = *billboards[j];
      if (a.state.materialClass != b.state.materialClass || !SameBillboardState(a, b)) {
        if (a.state.materialClass == 2) break;
        ++j;
        continue;
      }
      // A result of 0 means the two can merge.
      if (a.CanMerge(b, true, true, layout, context) == 0) {
        a.MergeFrom(b, true);
        billboards.erase(billboards.begin() + static_cast<std::ptrdiff_t>(j));
      } else {
        ++j;
      }
    }
  }
}

}  // namespace hlx
