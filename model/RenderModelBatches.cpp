// BuildBatches: material texture sets and packed material slots of a model.
#include <algorithm>
#include <cstring>
#include <map>

#include "definitions/types/GroundDefinitions.h"
#include "model/RenderModel.h"

namespace hlx {
namespace {

// Whether the material samples any texture: its explicit triple names one,
// or (without a triple) one of its texture flags is set.
bool BatchMaterialHasTextures(const MaterialEntry& e) {
  if (e.alternateMode) {
    return e.alternateTextures[0] != -1 || e.alternateTextures[1] != -1 || e.alternateTextures[2] != -1;
  }
  return e.secondTextureEnable != 0 || e.thirdEnableA != 0 || e.thirdEnableB != 0;
}

// The sort must come first because std::unique drops only neighbouring repeats: 7, 3, 7 becomes 3,
// 7, 7 and then 3, 7.
void SortUniqueIds(std::vector<int32_t>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// These are bits 4, 5 and 9 of meshFlags. ResolveMaterials sets them from the first record's
// material alone, and BuildBatches works them out again from all of a mesh's records.
constexpr uint64_t kBatchFlagSecondTextureB = 0x10;
constexpr uint64_t kBatchFlagSecondTextureA = 0x20;
constexpr uint64_t kBatchFlagTierGated = 0x200;

}  // namespace

// Quad records name two materials and both are gathered. Negative indices are kept like others,
// and `out` loses its earlier contents.
void RenderModel::CollectMaterialIds(std::vector<int32_t>& out, const RenderModel& model) {
  out.clear();
  for (const MeshHandle& mesh : model.meshes) {
    for (const DrawRecord& r : mesh->drawRecords) out.push_back(r.materialIndex);
  }
  for (const BillboardHandle& quad : model.billboards) {
    for (const DrawRecord& r : quad->drawRecords) {
      out.push_back(r.materialIndex);
      out.push_back(r.secondMaterialIndex);
    }
  }
  SortUniqueIds(out);
}

void RenderModel::BuildBatches(const MaterialTable& table, MaterialSetSource& sets, bool applyColours) {
  // 1. Every material item, triangle meshes first.
  std::vector<MaterialItem> items;
  size_t total = 0;
  for (const MeshHandle& mesh : meshes) total += mesh->materialItems.size();
  for (const BillboardHandle& quad : billboards) total += quad->materialItems.size();
  items.reserve(total);
  for (const MeshHandle& mesh : meshes) items.insert(items.end(), mesh->materialItems.begin(), mesh->materialItems.end());
  for (const BillboardHandle& quad : billboards) {
    items.insert(items.end(), quad->materialItems.begin(), quad->materialItems.end());
  }

  // 2-3. One atlas for the whole model when the estimate or a trial
  // registration in this thread's atlas says so.
  TextureAtlas& atlas = TextureAtlas::GetThreadAtlas(sets.ActiveAtlasConfig(), GetAtlasCategory(),
                                                     sets.CompressedAtlases());
  bool single = atlas.EstimateFits(items);
  // Tried only after the estimate has said no.
  if (!single) single = atlas.RegisterMaterials(items);

  // 4-6. The material texture sets.
  materialSets.clear();
  std::vector<int32_t> ids;
  if (single) {
    CollectMaterialIds(ids, *this);
    // A model without draw records gets no set, so step 7 must allow for an empty list.
    if (!ids.empty()) materialSets.push_back(sets.AcquireMaterialSet(GetAtlasCategory(), ids, itemTag));
  } else {
    materialSets.reserve(meshes.size() + billboards.size());
    // Quad sets go in before mesh sets, and step 7 takes the first set that serves an id, so a
    // material used by both kinds gets its slot from a quad's set. Renderables without ids add
    // nothing, so a position in materialSets is not a renderable's index.
    for (const BillboardHandle& quad : billboards) {
      ids.clear();
      for (const DrawRecord& r : quad->drawRecords) {
        ids.push_back(r.materialIndex);
        ids.push_back(r.secondMaterialIndex);
      }
      SortUniqueIds(ids);
      if (!ids.empty()) materialSets.push_back(sets.AcquireMaterialSet(GetAtlasCategory(), ids, itemTag));
    }
    for (const MeshHandle& mesh : meshes) {
      ids.clear();
      for (const DrawRecord& r : mesh->drawRecords) ids.push_back(r.materialIndex);
      SortUniqueIds(ids);
      if (!ids.empty()) materialSets.push_back(sets.AcquireMaterialSet(GetAtlasCategory(), ids, itemTag));
    }
  }

  // 7. Resolve every material once and find the slot of each textured one.
  CollectMaterialIds(ids, *this);
  MaterialColourTable materials;
  std::map<int32_t, int16_t> slots;
  for (int32_t id : ids) {
    const MaterialEntry& entry = ResolveMaterial(table, id);
    materials.emplace(id, entry);
    const MaterialTextureSet* serving = nullptr;
    if (single) {
      // The one set was acquired with every id of the model, so Serves need not be asked.
      serving = materialSets.empty() ? nullptr : materialSets.front().get();
    } else {
      for (const auto& set : materialSets) {
        if (set && set->Serves(id)) {
          serving = set.get();
          break;
        }
      }
    }
    // Untextured or unserved materials get no entry here, and slotOf then answers 0 for them.
    if (serving != nullptr && BatchMaterialHasTextures(entry)) slots.emplace(id, serving->LookupPackedIndex(id));
  }
  const auto slotOf = [&slots](int32_t id) -> int16_t {
    const auto it = slots.find(id);
    return it == slots.end() ? 0 : it->second;
  };

  // 8. Triangle meshes: flags from every record's material, then the slot
  // stamped into each vertex a record draws.
  for (MeshHandle& handle : meshes) {
    MeshRenderable& mesh = *handle;
    uint64_t& flags = mesh.state.meshFlags;
    // The loop below only adds bits, so without this a rebuild would keep flags from materials no
    // longer in use.
    flags &= ~(kBatchFlagSecondTextureB | kBatchFlagSecondTextureA | kBatchFlagTierGated);
    for (const DrawRecord& r : mesh.drawRecords) {
      // Each record's id was gathered by CollectMaterialIds above, so the entry is already in the
      // table.
      const MaterialEntry& e = materials[r.materialIndex];
      if (e.flagBits6to9[3] != 0) flags |= kBatchFlagTierGated;
      // Bit 0 is set by ResolveMaterials for a material in alternate mode, where the second
      // texture flags stay off.
      if ((flags & 1) == 0) {
        if (e.thirdEnableB != 0) flags |= kBatchFlagSecondTextureB;
        if (e.thirdEnableA != 0) flags |= kBatchFlagSecondTextureA;
      }
    }
    ModelMesh& g = *mesh.geometry;
    const std::vector<uint16_t>& list = g.indexLists[0];
    for (const DrawRecord& r : mesh.drawRecords) {
      const int16_t packed = slotOf(r.materialIndex);
      // Both ends are clamped to the index list: a range of 0 to 30 over 24 indices stops at 24, a
      // negative start becomes 0, and a reversed range runs no steps.
      const size_t end = std::min<size_t>(static_cast<size_t>(std::max(r.indexRanges[0].end, 0)), list.size());
      for (size_t p = static_cast<size_t>(std::max(r.indexRanges[0].first, 0)); p < end; ++p) {
        // The slot's two bytes are copied raw into the vertex's `unused` bytes. A vertex shared by
        // two records keeps the slot of the later one.
        if (list[p] < g.attributes.size()) std::memcpy(g.attributes[list[p]].unused, &packed, sizeof(packed));
      }
    }
    if (applyColours) mesh.ApplyMaterialColours(materials);
  }

  // 9. Quad meshes: the first material's slot, and optionally each quad's
  // colour (a quad owns six consecutive indices).
  const int32_t* palette = applyColours ? BuildHslPalette() : nullptr;
  for (BillboardHandle& handle : billboards) {
    BillboardRenderable& quad = *handle;
    BillboardMesh& g = *quad.geometry;
    for (const DrawRecord& r : quad.drawRecords) {
      // The second material was gathered for the texture set, but its slot is not written to the
      // vertices.
      const int16_t packed = slotOf(r.materialIndex);
      const size_t end = std::min<size_t>(static_cast<size_t>(std::max(r.indexRanges[0].end, 0)), g.indices.size());
      for (size_t p = static_cast<size_t>(std::max(r.indexRanges[0].first, 0)); p < end; ++p) {
        const uint16_t vertex = g.indices[p];
        if (vertex >= g.vertices.size()) continue;
        BillboardVertex& v = g.vertices[vertex];
        std::memcpy(v.pad, &packed, sizeof(packed));
        if (!applyColours) continue;
        // Index 13, for example, belongs to quad 2. The quad comes from the position in the index
        // list, not from the vertex number.
        const size_t q = p / 6;
        const uint32_t colour =
            palette != nullptr && q < g.quadColours.size() ? static_cast<uint32_t>(palette[g.quadColours[q]]) : 0;
        // Red is taken from bits 16 to 23, so 0x123456 is stored as 0x12, 0x34, 0x56 on any byte
        // order. A quad without a colour entry turns black, and one without an alpha entry is
        // opaque.
        const uint8_t rgba[4] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                                 static_cast<uint8_t>(colour), q < g.quadAlphas.size() ? g.quadAlphas[q] : uint8_t{0xFF}};
        std::memcpy(v.colour, rgba, sizeof(rgba));
      }
    }
  }

  // 10.
  buildStage = 3;
}

}  // namespace hlx
