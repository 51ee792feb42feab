/*
 * Holds the placed locations of one rectangle of a map square, partly merged into batches per
 * level slot and partly as entities of their own. Construct sorts placements into slots and a
 * standalone list; BuildLevels, called until it returns true, requests the merge jobs, takes over
 * their results and then brings the entities up to date. ApplyChange, RestoreSpot and ClearZone
 * later hide, replace or bring back single locations. Batches and entities are also listed in the
 * map cells they stand in, so whatever joins or leaves the block must join or leave those lists
 * too.
 */
#include "world/update/LocationBlock.h"

#include <algorithm>

#include "world/update/MapCellGrid.h"

namespace hlx {

int32_t LocationBlock::ChooseSlot(const LocationPlacement& p, const LocationSlotInfo& info,
                                  const MapAreaTileFlags& tiles, int32_t squareX, int32_t squareY) {
  const int32_t c = info.slotClass;
  // Classes 0 to 4 decide alone: 3 becomes 2, 1 becomes 0, and 0, 2 and 4 stay. The paths below
  // give only 0 or 2, so slots 1 and 3 are not chosen for these classes.
  if (c <= 4) return c == 3 ? 2 : c == 1 ? 0 : c;
  if (info.slotOverride == 1) return 0;
  const int32_t k = p.type;
  if (k == 0 || k == 1 || k == 2 || k == 3 || k == 9 || k == 23) return 2;
  if (k == 22 || k == 24 || (k >= 4 && k <= 8)) return 0;
  if (k >= 12 && k <= 21) return 2;
  // Types 10, 11 and those above 24 get this far; for them the footprint and the tiles around it
  // decide.
  int32_t a = info.sizeX;
  int32_t b = info.sizeY;
  // An odd rotation is a quarter turn, so a 1 by 3 location covers 3 by 1 tiles.
  if ((p.rotation & 1) != 0) std::swap(a, b);
  const int64_t area = static_cast<int64_t>(a) * b;
  if (info.slotOverride == 2) return area == 1 ? 0 : 2;
  // The footprint and a one-tile border, clipped; the exclusive end 63
  // leaves the square's last row and column out.
  const int32_t px = p.x;
  const int32_t py = p.y;
  // With px 10 and a 2, tx runs from 9 to 12: the two covered tiles and one on either side.
  const int32_t txEnd = std::min(px + a + 1, 63);
  const int32_t tyEnd = std::min(py + b + 1, 63);
  for (int32_t tx = std::max(px - 1, 0); tx < txEnd; ++tx) {
    for (int32_t ty = std::max(py - 1, 0); ty < tyEnd; ++ty) {
      const int32_t flags = tiles.GetTileFlags(p.level, squareX * 64 + tx, squareY * 64 + ty);
      // One known tile without bit 4 settles the slot by area. Tiles reporting -1 are passed over,
      // so slot 0 below means that no examined tile with flags lacked the bit.
      if (flags != -1 && (flags & 4) == 0) return area == 1 ? 0 : 2;
    }
  }
  return 0;
}

// The rectangle is inclusive at both ends and in square-local tiles. Slots are refilled from the
// placements, while models, jobs and entities come later from BuildLevels.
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
  // The last tile belongs to the block, hence the + 1: tiles 0 to 7 give 8 * 512 = 4096.
  boundsMax[0] = static_cast<float>((x1 - x0 + 1) * 512);
  boundsMax[1] = 32768.0f;
  boundsMax[2] = static_cast<float>((y1 - y0 + 1) * 512);
  standalone.reserve(placements.size());
  for (const SharedRef<LocationPlacement>& p : placements) {
    if (!p || !p->definition) continue;
    const int32_t px = p->x;
    const int32_t py = p->y;
    // The list may hold placements of the whole square; a block keeps those whose own tile lies
    // inside its rectangle, even if their footprint reaches beyond it.
    if (px < x0 || px > x1 || py < y0 || py > y1) continue;
    LocationSlotInfo info;
    definitions.SlotInfo(*p->definition, info);
    // Standalone locations get no slot and never enter a merge request; MakeStandaloneEntities
    // turns them into entities once the levels are done.
    if (info.standalone) {
      standalone.push_back(p);
      continue;
    }
    const int32_t s = ChooseSlot(*p, info, tiles, squareX, squareY);
    // The choice is written back to the shared placement, so other holders of it see the slot too.
    p->levelSlot = static_cast<uint8_t>(s);
    LocationSlotInstance instance;
    instance.placement = p;
    instance.roofLevel = MapAreaLocationLoader::FootprintLevel(definitions, *p->definition, tiles, p->level,
                                                               squareX * 64 + px, squareY * 64 + py, p->rotation);
    slots[static_cast<size_t>(s)].instances.push_back(std::move(instance));
  }
}

// Gives 10 only when the lit flag is set. If the busy flag is set as well, the block must also
// want level 0 and its square's node must exist and be busy.
float LocationBlock::GetWorldFlagValue(uint32_t worldFlags, const MapCellGrid& cells) const {
  if ((worldFlags & kWorldFlagSquareBusy) != 0) {
    const MapSquareNode* node = cells.GetCell(squareX, squareY).node.get();
    if (levelWanted != 0 || node == nullptr || !node->busy) return 0.0f;
  }
  return (worldFlags & kWorldFlagLit) != 0 ? 10.0f : 0.0f;
}

namespace {

// The entity's place in its cell's lists; every list keeps one entry per entity.
template <typename List, typename Ref>
void EnterList(List& list, const Ref& entity) {
  // Compares by object, so entering the same entity or batch twice is harmless; RegisterInCells
  // and AddLocation rely on that.
  for (const auto& held : list) {
    if (held.get() == entity.get()) return;
  }
  list.emplace_back(entity);
}

template <typename List, typename Object>
void LeaveList(List& list, const Object* object) {
  // Does nothing when the object is not listed, so callers need not check first.
  std::erase_if(list, [object](const auto& held) { return held.get() == object; });
}

// A location merged into one of the block's batches is hidden (or shown
// again) by the flags of its batch record: the merged model is not rebuilt,
// its drawing leaves the record's part out. Hiding takes the first record
// on the change's spot and layer; showing takes the hidden ones of the
// change's id and rotation there. True when a record changed.
bool SetMergedSpotHidden(std::array<LocationLevelSlot, LocationBlock::kSlots>& slots, const SpawnedLocation& change,
                         bool hide) {
  bool changed = false;
  for (LocationLevelSlot& slot : slots) {
    for (const SharedRef<LocationBatch>& batch : slot.models) {
      for (BatchedLocation& r : batch->records) {
        if (r.level != change.level || r.x != change.x || r.y != change.y) continue;
        if (LocationLayerOf(r.shape) != change.Layer() || IsExtendedShape(r.shape) != change.Extended()) continue;
        // The first map speaks for all of them, because hiding and showing below write the flag to
        // every map of the batch. A record without an entry counts as visible.
        const KeyedFlagEntry* held = batch->maps[0].Find(r.key);
        const bool hidden = held != nullptr && (held->flagsA & LocationFlagMap::kHidden) != 0;
        if (hide) {
          if (hidden) continue;
          for (LocationFlagMap& map : batch->maps) batch->SetRecordFlags(map, r, LocationFlagMap::kHidden);
          // Hiding stops after one record. If two stand on the same spot and layer, a second call
          // skips the hidden one and takes the next, whereas showing goes on through all matches.
          return true;
        }
        if (!hidden || r.id != change.id || r.rotation != change.placement.rotation) continue;
        for (LocationFlagMap& map : batch->maps) batch->ClearRecordFlags(map, r, LocationFlagMap::kHidden);
        changed = true;
      }
    }
  }
  return changed;
}

}  // namespace

// Takes everything the block entered out of the cells again, which would otherwise go on listing
// its batches and entities. The grid must therefore outlive the block, and this has to run while
// slots still hold their models.
LocationBlock::~LocationBlock() {
  if (cells == nullptr) return;
  for (int32_t s = 0; s < kSlots; ++s) LeaveCellBatchGroups(s);
  for (const auto& e : standaloneEntities) {
    if (LocationCell* cell = cells->FindCell(e->x, e->y)) LeaveList(cell->placementList, e.get());
  }
  for (const auto& e : batchEntities) {
    if (LocationCell* cell = cells->FindCell(e->x, e->y)) LeaveList(cell->groupList, e.get());
  }
  for (const auto& e : extraEntities) {
    if (LocationCell* cell = cells->FindCell(e->x, e->y)) LeaveList(cell->addedList, e.get());
  }
}

// Collects each cell under the rectangle once. The result is empty without a grid or for an
// inverted rectangle, so callers can loop over it unchecked.
std::vector<LocationCell*> LocationBlock::CellsOfRectangle() const {
  std::vector<LocationCell*> found;
  if (cells == nullptr || x1 < x0 || y1 < y0) return found;
  // Cells are 8 or 16 tiles and aligned like the blocks, so a step of the
  // smaller size plus the far edge meets every cell the rectangle touches.
  constexpr int32_t kStep = 8;
  const auto visit = [&](int32_t tx, int32_t ty) {
    LocationCell* cell = cells->FindCell(squareX * 64 + tx, squareY * 64 + ty);
    if (cell != nullptr && std::find(found.begin(), found.end(), cell) == found.end()) found.push_back(cell);
  };
  // The clamp to x1 makes the far edge the last stop, and the break there ends the loop. Tiles 0
  // to 20 are visited at 0, 8, 16 and 20; the 20 may hit a cell already found, which visit filters
  // out.
  for (int32_t tx = x0;; tx = std::min(tx + kStep, x1)) {
    for (int32_t ty = y0;; ty = std::min(ty + kStep, y1)) {
      visit(tx, ty);
      if (ty == y1) break;
    }
    if (tx == x1) break;
  }
  return found;
}

// A slot's merged batches stand in the batch group of the same index in
// every cell the block covers, so a cell lookup, hide, restore or area clear
// reaches the records the block draws. The records themselves carry their
// tiles, so a cell only ever acts on those standing on its own tiles.
void LocationBlock::EnterCellBatchGroups(int32_t slot) {
  // A slot without a batch group of its own in the cells is left out here and in
  // LeaveCellBatchGroups alike, so the two stay symmetrical.
  if (slot < 0 || slot >= LocationCell::kBatchGroups) return;
  const std::vector<SharedRef<LocationBatch>>& models = slots[static_cast<size_t>(slot)].models;
  if (models.empty()) return;
  for (LocationCell* cell : CellsOfRectangle()) {
    for (const SharedRef<LocationBatch>& batch : models) {
      if (batch) EnterList(cell->batchGroups[static_cast<size_t>(slot)], batch);
    }
  }
}

// Finds what to remove through the slot's current models, so it has to be called before they are
// cleared or replaced. Afterwards the old batches could no longer be traced and would stay in the
// cells.
void LocationBlock::LeaveCellBatchGroups(int32_t slot) {
  if (slot < 0 || slot >= LocationCell::kBatchGroups) return;
  const std::vector<SharedRef<LocationBatch>>& models = slots[static_cast<size_t>(slot)].models;
  if (models.empty()) return;
  for (LocationCell* cell : CellsOfRectangle()) {
    for (const SharedRef<LocationBatch>& batch : models) LeaveList(cell->batchGroups[static_cast<size_t>(slot)], batch.get());
  }
}

// Enters everything the block holds at this moment. It may be repeated, since entries already
// present are kept single, but without a grid it does nothing and has to be called again once
// cells is set.
void LocationBlock::RegisterInCells() {
  if (cells == nullptr) return;
  for (int32_t s = 0; s < kSlots; ++s) EnterCellBatchGroups(s);
  for (const auto& e : standaloneEntities) {
    if (LocationCell* cell = CellOf(*e)) EnterList(cell->placementList, SharedRef<Location>(e));
  }
  for (const auto& e : batchEntities) {
    if (LocationCell* cell = CellOf(*e)) EnterList(cell->groupList, SharedRef<Location>(e));
  }
  for (const auto& e : extraEntities) {
    if (LocationCell* cell = CellOf(*e)) EnterList(cell->addedList, e);
  }
}

LocationCell* LocationBlock::CellOf(const LocationEntity& e) const {
  return cells != nullptr ? cells->FindCell(e.x, e.y) : nullptr;
}

SharedRef<LocationEntity> LocationBlock::MakeEntity(int32_t level, int32_t id, const LocationShapePlacement& placement,
                                                    int32_t tileX, int32_t tileY) const {
  // The last two arguments are relative to the block: world tile 3210 is tile 10 of its square
  // (3210 & 63), and with x0 at 8 that gives 2.
  return LocationEntity::Create(scene, level, id, placement, tileX, tileY, (tileX & 63) - x0, (tileY & 63) - y0);
}

void LocationBlock::MakeStandaloneEntities() {
  for (const SharedRef<LocationPlacement>& p : standalone) {
    LocationShapePlacement placement;
    placement.shape = p->type;
    placement.rotation = p->rotation;
    for (int i = 0; i < 4; ++i) placement.transform.rotation[i] = p->orientation[i];
    for (int i = 0; i < 3; ++i) placement.transform.translation[i] = p->translation[i];
    for (int i = 0; i < 3; ++i) placement.transform.scale[i] = p->scale[i];
    SharedRef<LocationEntity> entity = MakeEntity(p->level, p->id, placement, squareX * 64 + p->x, squareY * 64 + p->y);
    // A placement that yields no entity is skipped. If none yields one the list stays empty, and
    // BuildLevels tries again on its next pass.
    if (!entity) continue;
    entity->placementTag = p->decorationOffset;
    entity->levelWanted = 0;
    if (LocationCell* cell = CellOf(*entity)) EnterList(cell->placementList, SharedRef<Location>(entity));
    standaloneEntities.push_back(std::move(entity));
  }
}

// Compares level, tile, layer and the extended property, but not the id: a change replaces
// whatever stands in its layer. Callers that need the same location check the id themselves.
bool LocationBlock::MatchesSpot(const SpawnedLocation& change, const LocationEntity& entity, bool withRotation) {
  if (entity.level != change.level || entity.x != change.x || entity.y != change.y) return false;
  if (LocationLayerOf(entity.placement.shape) != change.Layer()) return false;
  if (IsExtendedShape(entity.placement.shape) != change.Extended()) return false;
  return !withRotation || entity.placement.rotation == change.placement.rotation;
}

// Looks at visible entities only, the standalone ones before the added ones. Merged locations are
// not found here, which is why HideOnSpot falls back to the batch records.
LocationEntity* LocationBlock::FindOnSpot(const SpawnedLocation& change, bool standaloneOnly) const {
  for (const auto& entity : standaloneEntities) {
    if (entity->hidden == 0 && MatchesSpot(change, *entity, false)) return entity.get();
  }
  if (standaloneOnly) return nullptr;
  for (const auto& entity : extraEntities) {
    if (entity->hidden == 0 && MatchesSpot(change, *entity, false)) return entity.get();
  }
  return nullptr;
}

// Only standalone entities can come back this way, and only with the same id and rotation; a
// different rotation counts as another location. An empty result tells the caller to look
// elsewhere or make a new entity.
SharedRef<LocationEntity> LocationBlock::ShowHiddenEntity(const SpawnedLocation& change) {
  for (const auto& entity : standaloneEntities) {
    if (entity->hidden == 0 || entity->id != change.id || !MatchesSpot(change, *entity, true)) continue;
    entity->Show();
    ++entity->animationRestarts;
    return entity;
  }
  return {};
}

// Removes at most one entity and reports whether it did, so callers can loop. With strict set, an
// entity whose model is in place and which carries no change record is spared; excluded protects
// an entity the caller is about to use.
bool LocationBlock::RemoveExtraEntity(const SpawnedLocation& change, const LocationEntity* excluded, bool strict) {
  for (auto it = extraEntities.begin(); it != extraEntities.end(); ++it) {
    LocationEntity& entity = **it;
    if (&entity == excluded || !MatchesSpot(change, entity, false)) continue;
    if (strict && entity.modelInPlace && !entity.changeRecord) continue;
    // The cell's list goes first, while the reference is still sure to be valid; the erase may
    // drop the last owner and also invalidates the iterator, hence the return.
    if (LocationCell* cell = CellOf(entity)) LeaveList(cell->addedList, &entity);
    extraEntities.erase(it);
    return true;
  }
  return false;
}

// Hides what the block was loaded with. Nothing is deleted, so ShowHiddenEntity or
// SetMergedSpotHidden can bring it back later.
void LocationBlock::HideOnSpot(const SpawnedLocation& change) {
  LocationEntity* entity = FindOnSpot(change, true);
  if (entity == nullptr) {
    SetMergedSpotHidden(slots, change, true);
    return;
  }
  entity->hidden = 1;
  if (entity->appliesTileContribution != 0 && entity->currentDefinition) entity->ApplyTileContribution(2);
}

// An id of -1 asks for removal, any other id for a new location.
SharedRef<LocationEntity> LocationBlock::ApplyChange(const SpawnedLocation& change,
                                                     const SharedRef<LocationEntity>& made) {
  if (change.id != -1) return AddLocation(change, made);
  RemoveExtraEntity(change, nullptr, true);
  // The original is hidden only if no added entity was left for this second call. One with a
  // change record goes in the strict call, and the original beneath it is then hidden; one the
  // strict call spares goes here, and the original is left alone.
  if (!RemoveExtraEntity(change, nullptr, false)) HideOnSpot(change);
  return {};
}

// Undoes changes on a spot: the original comes back, as an entity or else as merged records, and
// every added entity goes. The notification counts even if nothing was found.
SharedRef<LocationEntity> LocationBlock::RestoreSpot(const SpawnedLocation& change) {
  SharedRef<LocationEntity> shown = ShowHiddenEntity(change);
  if (!shown) SetMergedSpotHidden(slots, change, false);
  while (RemoveExtraEntity(change, nullptr, false)) {
  }
  ++changeNotifications;
  return shown;
}

// zoneX and zoneY are the zone's first world tile: 3200 covers 3200 to 3207. Added entities in the
// zone go, hidden ones of the block return. A repeated call finds nothing to do and returns false
// without a notification.
bool LocationBlock::ClearZone(int32_t level, int32_t zoneX, int32_t zoneY) {
  const auto inZone = [&](int32_t l, int32_t x, int32_t y) {
    return l == level && x >= zoneX && x < zoneX + 8 && y >= zoneY && y < zoneY + 8;
  };
  bool changed = false;
  std::erase_if(extraEntities, [&](const SharedRef<LocationEntity>& e) {
    if (!inZone(e->level, e->x, e->y)) return false;
    // The cell's own zone clear may have let it go already.
    if (LocationCell* cell = CellOf(*e)) LeaveList(cell->addedList, e.get());
    changed = true;
    return true;
  });
  for (std::vector<SharedRef<LocationEntity>>* list : {&standaloneEntities, &batchEntities}) {
    for (const SharedRef<LocationEntity>& e : *list) {
      if (e->hidden == 0 || !inZone(e->level, e->x, e->y)) continue;
      e->Show();
      changed = true;
    }
  }
  for (LocationLevelSlot& slot : slots) {
    for (const SharedRef<LocationBatch>& batch : slot.models) {
      for (BatchedLocation& r : batch->records) {
        if (!inZone(r.level, r.x, r.y)) continue;
        const KeyedFlagEntry* held = batch->maps[0].Find(r.key);
        if (held == nullptr || (held->flagsA & LocationFlagMap::kHidden) == 0) continue;
        for (LocationFlagMap& map : batch->maps) batch->ClearRecordFlags(map, r, LocationFlagMap::kHidden);
        changed = true;
      }
    }
  }
  if (changed) ++changeNotifications;
  return changed;
}

SharedRef<LocationEntity> LocationBlock::AddLocation(const SpawnedLocation& change,
                                                     const SharedRef<LocationEntity>& made) {
  // 1-2. What stands on the spot gives the decoration value and transform.
  const LocationEntity* existing = FindOnSpot(change, false);
  int32_t decoration = -1;
  LocationTransform transform;
  if (existing != nullptr) {
    if (change.Layer() == LocationLayer::kWallDecoration) decoration = existing->placementTag;
    transform = change.hasTransform != 0 ? change.placement.transform : existing->placement.transform;
  }
  // 3. A hidden location of the same definition comes back.
  if (!change.payload) {
    SharedRef<LocationEntity> shown = ShowHiddenEntity(change);
    if (shown) {
      // The returning location takes the spot back, so an added entity standing there has to go.
      RemoveExtraEntity(change, nullptr, false);
      return shown;
    }
  }
  // 4. An unfinished or changed entity on the spot gives way.
  RemoveExtraEntity(change, made.get(), true);
  // 5-7. The new entity, with its own copy of the change: the one the
  // change's cell made when there is one, so both hold the same location.
  SharedRef<LocationEntity> entity = made;
  if (!entity) {
    LocationShapePlacement placement = change.placement;
    placement.transform = transform;
    entity = MakeEntity(change.level, change.id, placement, change.x, change.y);
    if (!entity) return {};
    SharedRef<SpawnedLocation> copy = SpawnedLocationPool::Acquire();
    if (copy) {
      *copy = change;
      copy->id = -1;
    }
    entity->changeRecord = copy;
    entity->payload = change.payload;
    entity->appliesTileContribution = 1;
    entity->placementTag = decoration;
    if (LocationCell* cell = CellOf(*entity)) EnterList(cell->addedList, entity);
  }
  // Set for both cases: an entity passed in was made outside this block and needs its position
  // relative to this block's corner.
  entity->cellX = (change.x & 63) - x0;
  entity->cellY = (change.y & 63) - y0;
  entity->fadedIn = true;  // changed locations appear without a fade
  entity->levelWanted = 0;
  EnterList(extraEntities, entity);
  // 8.
  ++changeNotifications;
  return entity;
}

int32_t LocationBlock::LevelPriority(int32_t level) {
  if (level <= 1) return 32768;
  if (level <= 3) return 16384;
  return level == 4 ? 4096 : 0;
}

// Returns a level to its unbuilt state so that BuildLevels can request it afresh. The cells are
// left first, since that needs the models cleared on the next line.
void LocationBlock::DropLevel(int32_t level) {
  LocationLevelSlot& slot = slots[static_cast<size_t>(level)];
  LeaveCellBatchGroups(level);
  slot.models.clear();
  slot.built = 0;
  slot.jobInFlight = 0;
  if (slot.job) {
    // Cancelled before the reference is let go, as the block has no other handle on the job.
    slot.job->Cancel();
    slot.job.Reset();
  }
  // Entities that came with the batch carry its level and go with it; those of other levels stay.
  std::erase_if(batchEntities, [this, level](const SharedRef<LocationEntity>& e) {
    if (e->batchLevel != level) return false;
    if (LocationCell* cell = CellOf(*e)) LeaveList(cell->groupList, e.get());
    return true;
  });
}

// True only if every entity ends at level 0, which also holds for an empty list. Without an
// updater the wanted level is simply taken as built.
bool LocationBlock::UpdateEntities(std::vector<SharedRef<LocationEntity>>& list, LocationEntityUpdater* entities) {
  // A copy: an update may change the list.
  const std::vector<SharedRef<LocationEntity>> copy = list;
  bool all = true;
  for (const SharedRef<LocationEntity>& entity : copy) {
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

// Advances the block by one step without waiting for jobs, and returns true once it stands at
// levelWanted. Until then it has to be called again, and each call picks up the jobs that have
// finished since.
bool LocationBlock::BuildLevels(LocationLevelRequests* requests, LocationEntityUpdater* entities, bool keepLevels) {
  if (registered == 0) {
    registered = 1;
    ++loadedRegionReports;
  }
  const int32_t w = levelWanted;
  if (levelBuilt == w) return true;
  bool levelsOK = true;
  // Levels from w up to 4 are needed, those below w are not: with w at 2, levels 4, 3 and 2 are
  // built while 1 and 0 are dropped, unless keepLevels holds on to them.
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
        // Clearing the job and its flag lets the next call request this level again.
        slot.job.Reset();
        slot.jobInFlight = 0;
        levelsOK = false;
      } else if (!job.Complete()) {
        levelsOK = false;
      } else if (job.ResultCode() == 0) {
        // Any batches still held must leave the cells before models is overwritten, and the new
        // ones can enter only afterwards.
        LeaveCellBatchGroups(f);
        slot.models = job.batches;
        slot.built = 1;
        EnterCellBatchGroups(f);
        for (auto& entity : job.entities) {
          entity->batchLevel = static_cast<uint8_t>(f);
          if (LocationCell* cell = CellOf(*entity)) EnterList(cell->groupList, SharedRef<Location>(entity));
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
    // Even a job just started counts as open, so at least one more call is needed to collect it.
    levelsOK = false;
  }
  // Entities wait until no level is open, so the standalone ones are not created before then.
  if (!levelsOK) return false;
  bool entitiesOK = UpdateEntities(batchEntities, entities);
  bool ok = UpdateEntities(extraEntities, entities);
  if (standaloneEntities.empty()) MakeStandaloneEntities();
  const bool standaloneCurrent = UpdateEntities(standaloneEntities, entities);
  if (!ok && standaloneEntities.empty()) entitiesOK = false;
  if (!ok) entitiesOK = false;
  if (!standaloneCurrent || !entitiesOK) return false;
  // Stamped last: levelBuilt equal to levelWanted is what makes later calls return early and
  // Readiness rise above 0.
  levelBuilt = static_cast<uint8_t>(w);
  levelMark = static_cast<uint8_t>(w);
  return true;
}

// Gives 0 until the block is built and then a share of what the view asks for. Standalone entities
// are checked again because they can fall behind after the block was stamped.
float LocationBlock::Readiness(uint64_t viewFlags) const {
  if (levelWanted != levelBuilt) return 0.0f;
  for (const SharedRef<LocationEntity>& e : standaloneEntities) {
    if (e && e->levelBuilt != e->levelWanted) return 0.0f;
  }
  const bool parts = (viewFlags & 0x8) != 0;
  const bool textures = (viewFlags & 0x10) != 0;
  float s = 1.0f;
  if (parts) {
    bool all = true;
    for (const LocationLevelSlot& slot : slots) {
      // An empty slot counts as ready, a null batch does not.
      for (const SharedRef<LocationBatch>& b : slot.models) all = all && b && b->partsReady != 0;
    }
    for (const SharedRef<LocationEntity>& e : batchEntities) all = all && e && e->levelBuilt == e->levelWanted;
    if (all) s = 2.0f;
  }
  if (textures) {
    bool all = true;
    for (const LocationLevelSlot& slot : slots) {
      for (const SharedRef<LocationBatch>& b : slot.models) all = all && b && b->texturesReady != 0;
    }
    if (all) s += 1.0f;
  }
  // The block itself is one part and each requested flag adds another: with both flags and only
  // the parts ready, 2 / 3; with no flags, 1 / 1.
  return s / (1.0f + (parts ? 1.0f : 0.0f) + (textures ? 1.0f : 0.0f));
}

}  // namespace hlx
