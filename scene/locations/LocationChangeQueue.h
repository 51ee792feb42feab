// LocationChangeQueue: the server's location changes waiting for their cell,
// applied in arrival order once the cell is ready, and the map of applied
// changes kept so that a rebuilt region can have them again.
//
// One queue per client. Pending changes outside the loaded area are dropped
// (area kinds 6 and 7 keep everything); a change whose cell is not ready
// waits for a later tick. The applied map is an ordered multimap by layer,
// extended class, level, x and y; a change the map forgets is detached so
// its other holders see an empty change. When a region of the world is
// built anew, the remembered changes inside it are marked (their reapply
// byte) and applied to their cells again, a mark staying while its cell is
// still being built. Cells come from a LocationCellSource that the world
// implements; the same source hands every set, removal and replay to the
// world's location block of the change's tile, so the cells and the blocks
// always see the same changes in the same order. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "scene/locations/LocationCell.h"

namespace hlx {

class LocationCellSource {
 public:
  virtual ~LocationCellSource() = default;
  // False while no world map is current.
  virtual bool HasCurrentMap() = 0;
  // The cell of a world tile, or null when its square or cell is missing.
  virtual LocationCell* FindCell(int32_t tileX, int32_t tileY) = 0;
  // The cell table of a map square, or null when the square has none.
  virtual SquareLocationCells* SquareCells(int32_t squareX, int32_t squareY) = 0;
  // The block that holds the change's tile (the square's own locations and
  // their models) takes a set or removal too. `restore`: the cell showed
  // the square's own location again (a restore, or a set met by a hidden
  // one), so the block shows its own again instead of making a new one.
  // `added`: the location the change made in its cell, the cell's own
  // reference, for the block to hold the same object (empty: none made).
  virtual void ChangeBlock(const SpawnedLocation& change, bool restore, const SharedRef<LocationEntity>& added) = 0;
};

class LocationChangeQueue {
 public:
  using AppliedMap = std::multimap<LocationKey, SharedRef<SpawnedLocation>>;

  LocationChangeQueue();
  virtual ~LocationChangeQueue();

  // Appends a change; a customised set (action 4) first drops the pending
  // plain sets (action 2) of its place.
  void Append(const SharedRef<SpawnedLocation>& change);
  // Whether a change may be applied to its cell now.
  bool IsReady(LocationCell& cell, const SpawnedLocation& change) const;
  // The tick's pass over the pending changes.
  void Process(LocationCellSource& cells);
  // Marks the remembered changes whose tile lies in x..x+width, y..y+height
  // (world tiles, both ends inclusive) to be applied again.
  void MarkForReplay(int32_t x, int32_t y, int32_t width, int32_t height);
  // Applies every marked remembered change to its cell again and clears its
  // mark; a change whose cell is not ready keeps it for a later tick, one
  // whose cell is gone loses it.
  void ReplayMarked(LocationCellSource& cells);

  virtual void OnClientStateChanged(int32_t oldState, int32_t newState);
  virtual void Clear();
  // The loaded area from the map base and size (tiles); forgets what lies outside.
  virtual void PruneToArea(int32_t baseX, int32_t baseY, int32_t size);
  // Forgets the applied changes of a box: levels inclusive, x and y from min
  // (inclusive) to max (exclusive).
  void RemoveInBox(const LocationKey& min, const LocationKey& max);

  uint8_t recordDuplicates = 0;
  int32_t areaKind = 3;
  int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
  AppliedMap applied;
  std::vector<SharedRef<SpawnedLocation>> pending;

 private:
  bool InArea(const SpawnedLocation& c) const { return c.x >= minX && c.x <= maxX && c.y >= minY && c.y <= maxY; }
  void Apply(const SharedRef<SpawnedLocation>& change, LocationCell& cell, LocationCellSource& cells);
  // The one place a change reaches what it changes: its cell, then the block.
  static void Hand(const SharedRef<SpawnedLocation>& change, LocationCell& cell, LocationCellSource& cells,
                   bool restore);
  void ForgetKeys(const std::vector<LocationKey>& keys);
};

}  // namespace hlx
