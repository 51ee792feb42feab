#include "world/update/LocationBlock.h"

#include <algorithm>

#include "core/memory/FixedPool.h"
#include "world/update/MapCellGrid.h"

namespace hlx {

int32_t LocationBlock::ChooseSlot(const LocationPlacement& p, const LocationSlotInfo& info,
                                  const MapAreaTileFlags& tiles, int32_t squareX, int32_t squareY) {
  const int32_t c = info.slotClass;
  if (c <= 4) return c == 3 ? 2 : c == 1 ? 0 : c;
  if (info.slotOverride == 1) return 0;
  const int32_t k = p.type;
  if (k == 0 || k == 1 || k == 2 || k == 3 || k == 9 || k == 23) return 2;
  if (k == 22 || k == 24 || (k >= 4 && k <= 8)) return 0;
  if (k >= 12 && k <= 21) return 2;
  int32_t a = info.sizeX;
  int32_t b = info.sizeY;
  if ((p.rotation & 1) != 0) std::swap(a, b);
  const int64_t area = static_cast<int64_t>(a) * b;
  if (info.slotOverride == 2) return area == 1 ? 0 : 2;
  // The footprint and a one-tile border, clipped; the exclusive end 63
  // leaves the square's last row and column out.
  const int32_t px = p.x;
  const int32_t py = p.y;
  const int32_t txEnd = std::min(px + a + 1, 63);
  const int32_t tyEnd = std::min(py + b + 1, 63);
  for (int32_t tx = std::max(px - 1, 0); tx < txEnd; ++tx) {
    for (int32_t ty = std::max(py - 1, 0); ty < tyEnd; ++ty) {
      const int32_t flags = tiles.GetTileFlags(p.level, squareX * 64 + tx, squareY * 64 + ty);
      if (flags != -1 && (flags & 4) == 0) return area == 1 ? 0 : 2;
    }
  }
  return 0;
}

void LocationBlock::Construct(const LocationDefinitionSource& definitions, const MapAreaTileFlags& tiles,
                              int32_t sx, int32_t sy, int32_t bx0, int32_t by0, int32_t bx1, int32_t by1,
                              const LocationPlacementList& placements) {
  squareX = sx;
  squareY = sy;
  x0 = bx0;
  y0 = by0;
  x1 = bx1;
  y1 = by1;
  levelMark = 6;
  for (auto& slot : slots) slot.instances.clear();
  boundsMax[0] = static_cast<float>((x1 - x0 + 1) * 512);
  boundsMax[1] = 32768.0f;
  boundsMax[2] = static_cast<float>((y1 - y0 + 1) * 512);
  standalone.reserve(placements.size());
  for (const SharedRef<LocationPlacement>& p : placements) {
    if (!p || !p->definition) continue;
    const int32_t px = p->x;
    const int32_t py = p->y;
    if (px < x0 || px > x1 || py < y0 || py > y1) continue;
    LocationSlotInfo info;
    definitions.SlotInfo(*p->definition, info);
    if (info.standalone) {
      standalone.push_back(p);
      continue;
    }
    const int32_t s = ChooseSlot(*p, info, tiles, squareX, squareY);
    p->levelSlot = static_cast<uint8_t>(s);
    LocationSlotInstance instance;
    instance.placement = p;
    instance.roofLevel = MapAreaLocationLoader::FootprintLevel(definitions, *p->definition, tiles, p->level,
                                                               squareX * 64 + px, squareY * 64 + py, p->rotation);
    slots[static_cast<size_t>(s)].instances.push_back(std::move(instance));
  }
}

float LocationBlock::GetWorldFlagValue(uint32_t worldFlags, const MapCellGrid& cells) const {
  if ((worldFlags & kWorldFlagSquareBusy) != 0) {
    const MapSquareNode* node = cells.GetCell(squareX, squareY).node.get();
    if (levelWanted != 0 || node == nullptr || node->busy == 0) return 0.0f;
  }
  return (worldFlags & kWorldFlagLit) != 0 ? 10.0f : 0.0f;
}

int32_t LocationTypeLayer(int32_t type) {
  if (type <= 3 || type == 23) return 0;
  if (type <= 8 || type == 24) return 1;
  if (type <= 21) return 2;
  return 3;
}

namespace {

bool LocationCornerType(int32_t type) { return type == 23 || type == 24; }

SharedRef<BlockLocationEntity> MakeLocationEntity() { return FixedPool<BlockLocationEntity, BlockLocationEntity::kPoolSlots>::Acquire(); }

}  // namespace

void LocationBlock::MakeStandaloneEntities() {
  for (const SharedRef<LocationPlacement>& p : standalone) {
    SharedRef<BlockLocationEntity> entity = MakeLocationEntity();
    if (!entity) continue;
    entity->definitionId = p->id;
    entity->level = p->level;
    entity->tileX = squareX * 64 + p->x;
    entity->tileY = squareY * 64 + p->y;
    entity->blockTileX = p->x - x0;
    entity->blockTileY = p->y - y0;
    entity->type = p->type;
    entity->rotation = p->rotation;
    entity->isType2 = p->type == 2;
    for (int i = 0; i < 4; ++i) entity->attributes.orientation[i] = p->orientation[i];
    for (int i = 0; i < 3; ++i) entity->attributes.translation[i] = p->translation[i];
    for (int i = 0; i < 3; ++i) entity->attributes.scale[i] = p->scale[i];
    entity->decorationOffset = p->decorationOffset;
    entity->levelWanted = 0;
    standaloneEntities.push_back(std::move(entity));
  }
}

bool LocationBlock::MatchesSpot(const LocationChangeRecord& change, const BlockLocationEntity& entity, bool withRotation) {
  if (entity.level != change.level || entity.tileX != change.tileX || entity.tileY != change.tileY) return false;
  if (LocationTypeLayer(entity.type) != LocationTypeLayer(change.type)) return false;
  if (LocationCornerType(entity.type) != LocationCornerType(change.type)) return false;
  return !withRotation || entity.rotation == change.rotation;
}

BlockLocationEntity* LocationBlock::FindOnSpot(const LocationChangeRecord& change, bool standaloneOnly) const {
  for (const auto& entity : standaloneEntities) {
    if (!entity->hidden && MatchesSpot(change, *entity, false)) return entity.get();
  }
  if (standaloneOnly) return nullptr;
  for (const auto& entity : extraEntities) {
    if (!entity->hidden && MatchesSpot(change, *entity, false)) return entity.get();
  }
  return nullptr;
}

SharedRef<BlockLocationEntity> LocationBlock::ShowHiddenEntity(const LocationChangeRecord& change) {
  for (const auto& entity : standaloneEntities) {
    if (!entity->hidden || entity->definitionId != change.definitionId || !MatchesSpot(change, *entity, true)) continue;
    entity->hidden = false;
    ++entity->animationRestarts;
    return entity;
  }
  return {};
}

bool LocationBlock::RemoveExtraEntity(const LocationChangeRecord& change, const BlockLocationEntity* excluded, bool strict) {
  for (auto it = extraEntities.begin(); it != extraEntities.end(); ++it) {
    const BlockLocationEntity& entity = **it;
    if (&entity == excluded || !MatchesSpot(change, entity, false)) continue;
    if (strict && entity.modelInPlace && !entity.changeRecord) continue;
    extraEntities.erase(it);
    return true;
  }
  return false;
}

void LocationBlock::HideOnSpot(const LocationChangeRecord& change) {
  BlockLocationEntity* entity = FindOnSpot(change, true);
  if (entity != nullptr) entity->hidden = true;
}

SharedRef<BlockLocationEntity> LocationBlock::ApplyChange(const LocationChangeRecord& change) {
  if (change.definitionId != -1) return AddLocation(change);
  RemoveExtraEntity(change, nullptr, true);
  if (!RemoveExtraEntity(change, nullptr, false)) HideOnSpot(change);
  return {};
}

SharedRef<BlockLocationEntity> LocationBlock::RestoreSpot(const LocationChangeRecord& change) {
  SharedRef<BlockLocationEntity> shown = ShowHiddenEntity(change);
  while (RemoveExtraEntity(change, nullptr, false)) {
  }
  ++changeNotifications;
  return shown;
}

SharedRef<BlockLocationEntity> LocationBlock::AddLocation(const LocationChangeRecord& change) {
  // 1-2. What stands on the spot gives the decoration value and attributes.
  const BlockLocationEntity* existing = FindOnSpot(change, false);
  int32_t decoration = -1;
  LocationTransformAttributes attributes;
  if (existing != nullptr) {
    const bool decorationType = (change.type >= 4 && change.type <= 8) || change.type == 24;
    if (decorationType) decoration = existing->DecorationValue();
    attributes = change.ownAttributes != 0 ? change.attributes : existing->Attributes();
  }
  // 3. A hidden location of the same definition comes back.
  if (change.newEntity == 0) {
    SharedRef<BlockLocationEntity> shown = ShowHiddenEntity(change);
    if (shown) {
      RemoveExtraEntity(change, nullptr, false);
      return shown;
    }
  }
  // 4. An unfinished or changed entity on the spot gives way.
  RemoveExtraEntity(change, nullptr, true);
  // 5-7. The new entity, with its own copy of the change.
  SharedRef<BlockLocationEntity> entity = MakeLocationEntity();
  if (!entity) return {};
  auto copy = MakeShared<LocationChangeRecord>(change);
  copy->definitionId = -1;
  entity->definitionId = change.definitionId;
  entity->level = change.level;
  entity->changeRecord = copy;
  entity->isType2 = change.type == 2;
  entity->type = change.type;
  entity->rotation = change.rotation;
  entity->tileX = change.tileX;
  entity->tileY = change.tileY;
  entity->blockTileX = (change.tileX & 63) - x0;
  entity->blockTileY = (change.tileY & 63) - y0;
  entity->attributes = attributes;
  entity->fadedIn = true;  // changed locations appear without a fade
  entity->decorationOffset = decoration;
  entity->levelWanted = 0;
  extraEntities.push_back(entity);
  // 8.
  ++changeNotifications;
  return entity;
}

int32_t LocationBlock::LevelPriority(int32_t level) {
  if (level <= 1) return 32768;
  if (level <= 3) return 16384;
  return level == 4 ? 4096 : 0;
}

void LocationBlock::DropLevel(int32_t level) {
  LocationLevelSlot& slot = slots[static_cast<size_t>(level)];
  slot.models.clear();
  slot.built = 0;
  slot.jobInFlight = 0;
  if (slot.job) {
    slot.job->Cancel();
    slot.job.Reset();
  }
  std::erase_if(batchEntities, [level](const SharedRef<BlockLocationEntity>& e) { return e->batchLevel == level; });
}

bool LocationBlock::UpdateEntities(std::vector<SharedRef<BlockLocationEntity>>& list, LocationEntityUpdater* entities) {
  // A copy: an update may change the list.
  const std::vector<SharedRef<BlockLocationEntity>> copy = list;
  bool all = true;
  for (const SharedRef<BlockLocationEntity>& entity : copy) {
    if (entity->levelBuilt != entity->levelWanted) {
      if (entities != nullptr) {
        entities->UpdateEntity(*this, *entity);
      } else {
        entity->levelBuilt = entity->levelWanted;
      }
    }
    if (entity->levelBuilt != 0) all = false;
  }
  return all;
}

bool LocationBlock::BuildLevels(LocationLevelRequests* requests, LocationEntityUpdater* entities, bool keepLevels) {
  if (registered == 0) {
    registered = 1;
    ++loadedRegionReports;
  }
  const int32_t w = levelWanted;
  if (levelBuilt == w) return true;
  bool levelsOK = true;
  for (int32_t f = 4; f >= 0; --f) {
    LocationLevelSlot& slot = slots[static_cast<size_t>(f)];
    if (f < w) {
      if (!keepLevels) {
        DropLevel(f);
        levelMark = static_cast<uint8_t>(std::max<int32_t>(levelMark, f));
      }
      continue;
    }
    if (slot.instances.empty() || slot.built != 0) continue;
    if (slot.jobInFlight != 0 && slot.job) {
      LocationLevelJob& job = *slot.job;
      if (job.ErrorSet()) {
        slot.job.Reset();
        slot.jobInFlight = 0;
        levelsOK = false;
      } else if (!job.Complete()) {
        levelsOK = false;
      } else if (job.ResultCode() == 0) {
        slot.models = job.batches;
        slot.built = 1;
        for (auto& entity : job.entities) {
          entity->batchLevel = static_cast<uint8_t>(f);
          batchEntities.push_back(entity);
        }
        slot.job.Reset();
        slot.jobInFlight = 0;
        ++loadedRegionReports;
      } else {
        // The level stands without a batch; the block may still complete.
        slot.job.Reset();
        slot.jobInFlight = 0;
      }
      continue;
    }
    if (requests == nullptr) continue;  // nothing can merge here: the level stands without a batch
    SharedRef<LocationLevelJob> job = requests->StartLevel(*this, f, slot, LevelPriority(f));
    if (job && !job->ErrorSet()) {
      slot.job = job;
      slot.jobInFlight = 1;
    }
    levelsOK = false;
  }
  if (!levelsOK) return false;
  bool entitiesOK = UpdateEntities(batchEntities, entities);
  bool ok = UpdateEntities(extraEntities, entities);
  if (standaloneEntities.empty()) MakeStandaloneEntities();
  const bool standaloneCurrent = UpdateEntities(standaloneEntities, entities);
  if (!ok && standaloneEntities.empty()) entitiesOK = false;
  if (!ok) entitiesOK = false;
  if (!standaloneCurrent || !entitiesOK) return false;
  levelBuilt = static_cast<uint8_t>(w);
  levelMark = static_cast<uint8_t>(w);
  return true;
}

float LocationBlock::Readiness(uint64_t viewFlags) const {
  if (levelWanted != levelBuilt) return 0.0f;
  for (const SharedRef<BlockLocationEntity>& e : standaloneEntities) {
    if (e && e->levelBuilt != e->levelWanted) return 0.0f;
  }
  const bool parts = (viewFlags & 0x8) != 0;
  const bool textures = (viewFlags & 0x10) != 0;
  float s = 1.0f;
  if (parts) {
    bool all = true;
    for (const LocationLevelSlot& slot : slots) {
      for (const SharedRef<BlockLocationBatch>& b : slot.models) all = all && b && b->partsReady != 0;
    }
    for (const SharedRef<BlockLocationEntity>& e : batchEntities) all = all && e && e->levelBuilt == e->levelWanted;
    if (all) s = 2.0f;
  }
  if (textures) {
    bool all = true;
    for (const LocationLevelSlot& slot : slots) {
      for (const SharedRef<BlockLocationBatch>& b : slot.models) all = all && b && b->texturesReady != 0;
    }
    if (all) s += 1.0f;
  }
  return s / (1.0f + (parts ? 1.0f : 0.0f) + (textures ? 1.0f : 0.0f));
}

}  // namespace hlx
