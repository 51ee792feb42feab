// The texture manager's material side: leases on material texture atlases
// and the per-frame service of every registered atlas.
#include <algorithm>

#include "render/texman/TextureManager.h"

namespace hlx {

MaterialRecord TextureManager::MaterialRecordFor(int32_t materialId, uint8_t direct) const {
  MaterialRecord record;
  record.direct = direct;
  if (materialId == -1) return record;
  static const MaterialDefinition kNone;
  const MaterialDefinition& definition =
      materialDefinitions_ != nullptr ? materialDefinitions_->Resolve(materialId) : kNone;
  record.materialId = definition.materialId;
  ResolveMaterialTextures(definition, GetTexturingMode(), record.textureIds, record.sizes);
  return record;
}

SharedRef<MaterialLease> TextureManager::AcquireMaterialsById(const std::vector<int32_t>& materialIds,
                                                              const AtlasGroup& group, uint8_t direct) {
  std::vector<MaterialRecord> records;
  records.reserve(materialIds.size());
  for (int32_t id : materialIds) records.push_back(MaterialRecordFor(id, direct));
  return AcquireMaterials(records, group);
}

SharedRef<MaterialLease> TextureManager::AcquireMaterials(const std::vector<MaterialRecord>& records,
                                                          const AtlasGroup& group) {
  if (records.empty()) return SharedRef<MaterialLease>();
  SharedRef<MaterialTextureAtlas> chosen;
  int32_t chosenIndex = -1;
  // 1. An atlas that holds every material in use already: lookups only.
  for (const AtlasEntry& entry : atlases_) {
    if (!entry.second || &entry.second->Group() != &group) continue;
    const bool all = std::all_of(records.begin(), records.end(), [&](const MaterialRecord& r) {
      const MaterialTextureAtlas::Material* m = entry.second->FindMaterial(r.materialId);
      return m != nullptr && (r.materialId < 0 || m->useCount >= 1);
    });
    if (all) {
      chosen = entry.second;
      chosenIndex = entry.first;
      break;
    }
  }
  // 2. The first atlas of the group that takes them.
  if (!chosen) {
    for (const AtlasEntry& entry : atlases_) {
      if (!entry.second || &entry.second->Group() != &group) continue;
      if (entry.second->RegisterMaterials(records)) {
        chosen = entry.second;
        chosenIndex = entry.first;
        break;
      }
    }
  }
  // 3. A new atlas under the smallest free index.
  if (!chosen) {
    int32_t index = 0;
    for (const AtlasEntry& entry : atlases_) {
      if (entry.first != index) break;
      ++index;
    }
    SharedRef<MaterialTextureAtlas> atlas =
        MakeShared<MaterialTextureAtlas>(this, index, group, atlasConfig_, materialDefinitions_);
    atlas->InitDefaults();
    atlas->Rebuild();
    const bool registered = atlas->RegisterMaterials(records);
    auto at = std::lower_bound(atlases_.begin(), atlases_.end(), index,
                               [](const AtlasEntry& e, int32_t i) { return e.first < i; });
    atlases_.insert(at, AtlasEntry{index, atlas});
    // Even a fresh atlas cannot hold them: no lease that would name absent materials.
    if (!registered) return SharedRef<MaterialLease>();
    chosen = atlas;
    chosenIndex = index;
  }
  SharedRef<MaterialLease> lease = MakeShared<MaterialLease>(chosen, chosenIndex, records);
  for (const MaterialRecord& record : records) chosen->AddMaterialUse(record);
  return lease;
}

void TextureManager::ServiceAtlas(MaterialTextureAtlas& atlas) {
  if (atlas.AtlasTexture().name == 0) return;
  // 1. Placeholder blocks owed since before the settings texture existed.
  if (atlas.SettingsTexture().name != 0) {
    while (!atlas.pendingSlotWrites.empty()) {
      const int32_t u = atlas.pendingSlotWrites.back();
      atlas.pendingSlotWrites.pop_back();
      atlas.WritePlaceholder(u < 0 ? -u : u, u < 0);
    }
  }
  // 2. Tile images whose data has arrived.
  if (atlas.pendingFlag) {
    for (auto it = atlas.pendingTileLoads.begin(); it != atlas.pendingTileLoads.end();) {
      const DataRef& data = GetTextureData(kTexture2D, static_cast<uint32_t>(it->first), atlas.FormatClass());
      if (!data) {
        ++it;
        continue;
      }
      atlas.UploadTileImage(it->first, *data, it->second != 0);
      atlas.recentUploads[it->first] = 0;
      it = atlas.pendingTileLoads.erase(it);
    }
    if (atlas.pendingTileLoads.empty()) atlas.pendingFlag = false;
  }
  // 3. Slots whose textures are resident and settled (no upload within 4 frames).
  for (auto it = atlas.slotTable.begin(); it != atlas.slotTable.end();) {
    const MaterialTextureAtlas::Material* material = atlas.FindMaterial(it->first);
    bool ready = material != nullptr;
    for (int32_t t = 0; ready && t < 3; ++t) {
      const int32_t id = material->textureIds[t];
      auto recent = atlas.recentUploads.find(id);
      if (atlas.pendingTileLoads.count(id) != 0 || (recent != atlas.recentUploads.end() && recent->second <= 4)) {
        ready = false;
      }
    }
    if (!ready) {
      ++it;
      continue;
    }
    atlas.UploadSlotBlock(material->slot, it->second.words, material->direct != 0);
    it = atlas.slotTable.erase(it);
  }
  // 4.
  atlas.ReleaseUnusedTiles();
}

void TextureManager::ReleaseAtlasStagingBuffers() {
  for (AtlasEntry& entry : atlases_) {
    if (!entry.second) continue;
    // The staged textures' own release drops their staging records first.
    entry.second->AtlasTexture().Release();
    entry.second->SettingsTexture().Release();
  }
}

void TextureManager::RebuildMaterialAtlases() {
  for (AtlasEntry& entry : atlases_) {
    if (entry.second) entry.second->Rebuild();
  }
}

void TextureManager::ServiceMaterialAtlases() {
  for (size_t i = 0; i < atlases_.size();) {
    SharedRef<MaterialTextureAtlas>& atlas = atlases_[i].second;
    if (!atlas) {
      atlases_.erase(atlases_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ServiceAtlas(*atlas);
    // Kept while a lease holds it or it holds more than its four defaults.
    if (atlas.UseCount() > 1 || atlas->UsedSlots() > 4) {
      ++i;
    } else {
      atlases_.erase(atlases_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

}  // namespace hlx
