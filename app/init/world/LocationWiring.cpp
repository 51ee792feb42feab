#include "app/init/world/LocationWiring.h"

#include "world/update/World.h"

namespace hlx {

ClientLocations::~ClientLocations() {
  queue.pending.clear();
  queue.Clear();
  squares_.clear();
}

SharedRef<SpawnedLocation> ClientLocations::ChangeOf(const SpawnedLocation& r) {
  // The scene's own copy: it empties what it forgets (Detach) without
  // touching the packets' record.
  SharedRef<SpawnedLocation> c = SpawnedLocationPool::Acquire();
  if (c) *c = r;
  return c;
}

void ClientLocations::FollowArea(int32_t baseX, int32_t baseY, int32_t size) {
  if (baseX == baseX_ && baseY == baseY_ && size == size_) return;
  baseX_ = baseX;
  baseY_ = baseY;
  size_ = size;
  const int32_t x0 = baseX >> 6, x1 = (baseX + size) >> 6, y0 = baseY >> 6, y1 = (baseY + size) >> 6;
  for (auto it = squares_.begin(); it != squares_.end();) {
    const auto [sx, sy] = it->first;
    const bool keep = sx >= x0 && sx <= x1 && sy >= y0 && sy <= y1;
    it = keep ? std::next(it) : squares_.erase(it);
  }
  TransformNode* root = world_ ? world_->RootTransform() : nullptr;
  for (int32_t sx = x0; sx <= x1; ++sx) {
    for (int32_t sy = y0; sy <= y1; ++sy) {
      auto& cells = squares_[{sx, sy}];
      if (cells) continue;
      cells = std::make_unique<SquareLocationCells>(world_, root, false);
      cells->SetSquareBounds(sx, sy);
      for (auto& row : cells->Rows()) {
        for (LocationCell* cell : row) cell->stage = cell->stageTarget = 0;
      }
      // A square the world built already brings its locations into its new cells.
      if (blocks_ != nullptr) blocks_->RegisterSquareLocations(sx, sy);
    }
  }
  queue.PruneToArea(baseX, baseY, size);
}

LocationCell* ClientLocations::FindCell(int32_t tileX, int32_t tileY) {
  auto it = squares_.find({tileX >> 6, tileY >> 6});
  if (it == squares_.end()) return nullptr;
  return *it->second->GetLocationCell(tileX & 63, tileY & 63);
}

SquareLocationCells* ClientLocations::SquareCells(int32_t squareX, int32_t squareY) {
  auto it = squares_.find({squareX, squareY});
  return it == squares_.end() ? nullptr : it->second.get();
}

void ClientLocations::ChangeBlock(const SpawnedLocation& c, bool restore, const SharedRef<LocationEntity>& added) {
  if (blocks_ == nullptr) return;
  // A location the cell added for a set stands in the block too (the cell's
  // own reference); one it showed again (the square's own) puts the block's
  // spot back as well. Only a set of a definition can put one back; a
  // removal always hides.
  blocks_->ApplyLocationChange(c, restore && c.id != -1, added);
}

void ClientLocations::Tick(EntityWorld& packets, World* blocks) {
  mapLoaded_ = packets.mapLoaded;
  blocks_ = blocks;
  // Without a world there are no blocks to clear; one made later builds its
  // squares without the forgotten changes.
  for (const LocationKey& zone : clearedZones_) {
    if (blocks != nullptr) blocks->ClearLocationZone(zone.level, zone.x, zone.y);
  }
  clearedZones_.clear();
  if (mapLoaded_) FollowArea(packets.mapBaseX, packets.mapBaseY, packets.mapSizeTiles);
  queue.areaKind = packets.objects.locations.areaState;
  // The packets' own list keeps its records; the scene takes its copies.
  for (const auto& record : packets.objects.locations.pending) {
    if (record) queue.Append(ChangeOf(*record));
  }
  blocks_ = blocks;
  queue.Process(*this);
  blocks_ = nullptr;
}

void ClientLocations::ReplayInRegions(const LoadedRegionList& regions, World* blocks) {
  if (queue.applied.empty()) return;
  for (const LoadedRegion& r : regions.records) queue.MarkForReplay(r.x, r.z, r.width, r.height);
  blocks_ = blocks;
  queue.ReplayMarked(*this);
  blocks_ = nullptr;
}

void ClientLocations::ZoneCleared(int32_t level, int32_t x, int32_t y) {
  if (size_ >= 0) queue.PruneToArea(baseX_, baseY_, size_);
  LocationKey min, max;
  min.level = max.level = level;
  min.x = x;
  min.y = y;
  max.x = x + 8;
  max.y = y + 8;
  queue.RemoveInBox(min, max);
  LocationBox boxMin, boxMax;
  boxMin.level = boxMax.level = level;
  boxMin.x = static_cast<float>(x * 512);
  boxMin.z = static_cast<float>(y * 512);
  boxMax.x = static_cast<float>((x + 8) * 512 - 1);
  boxMax.z = static_cast<float>((y + 8) * 512 - 1);
  // Zones are 8-tile aligned, so one cell holds the whole zone.
  if (LocationCell* cell = FindCell(x, y)) cell->ClearBox(boxMax, boxMin);
  clearedZones_.push_back(min);
}

}  // namespace hlx
