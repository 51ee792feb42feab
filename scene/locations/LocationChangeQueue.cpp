/*
 * Holds location changes until the cell they fall on can take them, then applies them and
 * remembers them for replay. Changes wait in arrival order in the pending list; Process tries each
 * against its cell and passes the ready ones to Apply, which compares them with the square's own
 * scene. Those that differ from it are kept in the applied map by place, so that after a rebuild
 * MarkForReplay and then ReplayMarked can put them back. Entries forgotten by the map are detached
 * first, because other holders share the same record.
 */
#include "scene/locations/LocationChangeQueue.h"

#include <algorithm>

namespace hlx {

LocationChangeQueue::LocationChangeQueue() { pending.reserve(256); }

LocationChangeQueue::~LocationChangeQueue() {
  pending.clear();
  applied.clear();
}

// A customised set replaces plain sets still waiting for the same place; other pending changes
// keep their order. A null change is ignored.
void LocationChangeQueue::Append(const SharedRef<SpawnedLocation>& change) {
  if (!change) return;
  if (change->action == SpawnedLocation::kSetCustomised) {
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [&](const SharedRef<SpawnedLocation>& p) {
                                   return p->action == SpawnedLocation::kSet && SamePlace(*p, *change);
                                 }),
                  pending.end());
  }
  pending.push_back(change);
}

// At cell stage 0 everything may go. Before that, animations wait, a removal needs something to
// remove, and a set over a standing location waits until that one has reached its target stage.
bool LocationChangeQueue::IsReady(LocationCell& cell, const SpawnedLocation& c) const {
  if (cell.stage == 0) return true;
  if (c.action == SpawnedLocation::kAnimate) return false;
  if (Location* found = cell.FindLocation(c, false)) {
    if (c.action == SpawnedLocation::kRemove) return true;
    return found->stage == found->stageTarget;
  }
  if (c.action != SpawnedLocation::kSet && c.action != SpawnedLocation::kSetCustomised) return false;
  // A removal waiting anywhere in the queue for this place holds the set back, so that the set is
  // not applied first and then removed.
  for (const SharedRef<SpawnedLocation>& p : pending) {
    if (p->action == SpawnedLocation::kRemove && SamePlace(*p, c)) return false;
  }
  // On empty ground a wall decoration still waits for stage 0; AddLocation would take its
  // placement tag from a location standing there.
  return c.Layer() != LocationLayer::kWallDecoration;
}

void LocationChangeQueue::Hand(const SharedRef<SpawnedLocation>& ref, LocationCell& cell, LocationCellSource& cells,
                               bool restore) {
  const SpawnedLocation& c = *ref;
  CellPlacement placed;
  if (restore) {
    // Showing the original again is not enough: each added location at this place is removed too,
    // hence the loop.
    placed.location = cell.RestoreLocation(c);
    while (cell.RemoveAddedLocation(c, nullptr, false)) {
    }
  } else {
    placed = ApplyLocationChangeToCell(ref, cell);
  }
  // A new animation concerns the scene's entity only; the block has no animation of its own to change.
  if (c.action == SpawnedLocation::kAnimate) return;
  // A restore, or a set the cell met by showing the square's own location
  // again, has the block show its own again too.
  const bool ownShown = restore || (placed.location != nullptr && !placed.added);
  cells.ChangeBlock(c, ownShown, placed.added);
}

void LocationChangeQueue::Apply(const SharedRef<SpawnedLocation>& ref, LocationCell& cell, LocationCellSource& cells) {
  const SpawnedLocation& c = *ref;
  if (c.action == SpawnedLocation::kAnimate) {
    Hand(ref, cell, cells, false);
    return;
  }
  // Unchanged means that the change asks for what the square's own scene already shows. Added
  // locations are left out of the comparison. For example, a set with the same id but rotation 2
  // instead of 1 is a change, and a removal where nothing stands is not.
  bool unchanged = true;
  if (!c.payload) {
    if (Location* l = cell.FindLocation(c, true)) {
      const LocationDefinitionRef& d = l->GetDefinitionRef();
      const int32_t id = d ? d->id : -1;
      if (id == c.id) {
        if (id != -1) {
          unchanged = l->GetRotation() == c.placement.rotation && l->GetShape() == c.placement.shape;
        }
      } else {
        unchanged = false;
      }
    } else {
      unchanged = c.id == -1;
    }
  } else {
    unchanged = false;
  }
  const LocationKey key = LocationKey::Of(c);
  if (c.action >= 2 && c.action <= 4) {
    auto range = applied.equal_range(key);
    // The newest change replaces what was remembered for its place. This happens before the
    // unchanged case returns, so going back to the original scene leaves nothing to replay.
    for (auto it = range.first; it != range.second; ++it) it->second->Detach();
    applied.erase(range.first, range.second);
  }
  if (c.action < 2 || c.action > 4) return;
  if (unchanged) {
    Hand(ref, cell, cells, true);
    return;
  }
  Hand(ref, cell, cells, false);
  // Just applied: only a later rebuild of its region marks it again.
  ref->reapply = 0;
  if (recordDuplicates == 0 && applied.count(key) != 0) return;
  // A change outside the area has been applied but is not remembered, except in area kinds 6 and
  // 7.
  if (areaKind != 6 && areaKind != 7 && !InArea(c)) return;
  applied.emplace(key, ref);
}

void LocationChangeQueue::Process(LocationCellSource& cells) {
  if (!cells.HasCurrentMap() || pending.empty()) return;
  for (size_t i = 0; i < pending.size();) {
    // A reference of its own keeps the record alive when its queue entry is erased.
    SharedRef<SpawnedLocation> c = pending[i];
    LocationCell* cell = cells.FindCell(c->x, c->y);
    if (cell != nullptr && IsReady(*cell, *c)) {
      Apply(c, *cell, cells);
      // Applying never appends, but look the entry up again to be safe.
      auto it = std::find_if(pending.begin(), pending.end(),
                             [&](const SharedRef<SpawnedLocation>& p) { return p.get() == c.get(); });
      if (it != pending.end()) pending.erase(it);
      // The following entry has moved into slot i, so the index is not advanced. An entry that is
      // not ready stays, without holding up those behind it.
      continue;
    }
    if (areaKind != 6 && areaKind != 7 && !InArea(*c)) {
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
}

void LocationChangeQueue::MarkForReplay(int32_t x, int32_t y, int32_t width, int32_t height) {
  // Added in 64 bits so that a large start plus width cannot overflow. Both ends count: x 3200
  // with width 64 marks 3200 to 3264.
  const int64_t x1 = static_cast<int64_t>(x) + width;
  const int64_t y1 = static_cast<int64_t>(y) + height;
  for (auto& entry : applied) {
    SpawnedLocation& c = *entry.second;
    if (c.x >= x && c.x <= x1 && c.y >= y && c.y <= y1) c.reapply = 1;
  }
}

// Calls Hand directly instead of Apply, which would detach and erase entries of the map this loop
// is walking. A change without a cell loses its mark and waits for the next MarkForReplay.
void LocationChangeQueue::ReplayMarked(LocationCellSource& cells) {
  for (auto& entry : applied) {
    const SharedRef<SpawnedLocation>& change = entry.second;
    if (change->reapply == 0) continue;
    change->reapply = 0;
    LocationCell* cell = cells.FindCell(change->x, change->y);
    if (cell == nullptr) continue;
    if (IsReady(*cell, *change)) {
      Hand(change, *cell, cells, false);
    } else {
      change->reapply = 1;  // the cell is still being built
    }
  }
}

// Pending changes survive. Zero bounds mean that no area is set, which PruneToArea tests for.
void LocationChangeQueue::OnClientStateChanged(int32_t, int32_t) {
  Clear();
  minX = maxX = minY = maxY = 0;
}

void LocationChangeQueue::Clear() {
  for (auto& entry : applied) entry.second->Detach();
  applied.clear();
}

// Erases all entries under a key. Callers pick entries by key alone, so those sharing a key have
// all been detached before this.
void LocationChangeQueue::ForgetKeys(const std::vector<LocationKey>& keys) {
  for (const LocationKey& k : keys) applied.erase(k);
}

void LocationChangeQueue::PruneToArea(int32_t baseX, int32_t baseY, int32_t size) {
  // Kind 7 grows its area instead of moving it: 3200 to 3264 followed by base 3264 and size 64
  // becomes 3200 to 3328. The first call after a reset sets the bounds plainly.
  if (areaKind == 7 && (minX != 0 || maxX != 0 || minY != 0 || maxY != 0)) {
    minX = std::min(minX, baseX);
    minY = std::min(minY, baseY);
    maxX = std::max(maxX, baseX + size);
    maxY = std::max(maxY, baseY + size);
    return;
  }
  minX = baseX;
  maxX = baseX + size;
  minY = baseY;
  maxY = baseY + size;
  if (areaKind == 6 || areaKind == 7) return;
  // Keys are collected first because erasing inside the loop would invalidate its iterator.
  std::vector<LocationKey> drop;
  for (auto& entry : applied) {
    const LocationKey& k = entry.first;
    if (k.x < minX || k.x > maxX || k.y < minY || k.y > maxY) {
      entry.second->Detach();
      drop.push_back(k);
    }
  }
  ForgetKeys(drop);
}

// Levels include both ends, while x and y exclude the maximum: 3200 to 3264 takes tile 3263 but
// not 3264. The unsigned comparison turns a negative coordinate into a very large one. Layer and
// extended class are not considered.
void LocationChangeQueue::RemoveInBox(const LocationKey& min, const LocationKey& max) {
  std::vector<LocationKey> drop;
  for (auto& entry : applied) {
    const LocationKey& k = entry.first;
    const uint32_t x = static_cast<uint32_t>(k.x), y = static_cast<uint32_t>(k.y);
    if (k.level < min.level || k.level > max.level) continue;
    if (x < static_cast<uint32_t>(min.x) || x >= static_cast<uint32_t>(max.x)) continue;
    if (y < static_cast<uint32_t>(min.y) || y >= static_cast<uint32_t>(max.y)) continue;
    entry.second->Detach();
    drop.push_back(k);
  }
  ForgetKeys(drop);
}

}  // namespace hlx

