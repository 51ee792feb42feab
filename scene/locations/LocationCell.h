// LocationCell and SquareLocationCells: the locations standing on a block of
// tiles of one map square, and the square's table of cells.
//
// A cell holds full locations in three lists (placement and group lists from
// the square's own scene, the added list from server changes) and merged
// static locations in five batch groups. Scene-built locations are never
// deleted: a change hides them, and undoing the change shows them again.
// Added locations are removed for good. The cell's transform node is the
// parent of every location's. The square owns its cells. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "scene/locations/LocationBatch.h"

namespace hlx {

// The box of an area clear: level and world position bounds.
struct LocationBox {
  int32_t level = 0;
  float x = 0, y = 0, z = 0;
};

// What a set left standing in its cell: the square's own location shown
// again (`added` empty), or the location the change made, with the cell's
// own reference to it from its added list.
struct CellPlacement {
  Location* location = nullptr;  // null: nothing stands for the change
  SharedRef<LocationEntity> added;
};

class LocationCell : public SceneNode {
 public:
  static constexpr int32_t kBatchGroups = 5;

  LocationCell(SharedRef<SceneOwner> owner, int32_t firstTileX, int32_t firstTileY);
  ~LocationCell() override;

  // Whether the location of a list entry is the one the change addresses.
  static bool Matches(const SpawnedLocation& change, LocationEntity& location, bool checkRotation);

  Location* FindLocation(const SpawnedLocation& change, bool skipAdded);
  bool RemoveAddedLocation(const SpawnedLocation& change, const Location* except, bool skipSceneBuilt);
  Location* RestoreLocation(const SpawnedLocation& change);
  bool HideLocation(const SpawnedLocation& change);
  // Adds (or restores) the location a change asks for; the new or restored one.
  CellPlacement AddLocation(const SpawnedLocation& change);
  // The area clear: added locations in the box go, hidden ones come back.
  void ClearBox(const LocationBox& max, const LocationBox& min);

  int32_t firstTileX = 0;
  int32_t firstTileY = 0;
  void* variantContext[2] = {nullptr, nullptr};
  std::vector<SharedRef<Location>> placementList;
  std::vector<SharedRef<LocationEntity>> addedList;
  std::vector<SharedRef<Location>> groupList;
  std::array<std::vector<SharedRef<LocationBatch>>, kBatchGroups> batchGroups;

 private:
  void EraseAdded(size_t index);
};

// Shows every hidden entity of a list whose level and world position lie in the box.
template <typename List>
void ShowHiddenLocationsInBox(List& list, const LocationBox& max, const LocationBox& min);

// A square's cells: 8 x 8 cells of 8 tiles (small-cell mode) or 4 x 4 of 16.
class SquareLocationCells {
 public:
  SquareLocationCells(SharedRef<SceneOwner> owner, TransformNode* squareTransform, bool smallCells);
  ~SquareLocationCells();
  SquareLocationCells(const SquareLocationCells&) = delete;
  SquareLocationCells& operator=(const SquareLocationCells&) = delete;

  int32_t CellSize() const { return smallCells_ ? 8 : 16; }
  // The slot of the cell holding tile (tx, ty) of the square (0-63); the
  // shared empty slot outside the table.
  LocationCell** GetLocationCell(int32_t tx, int32_t ty);
  // Every cell released, detached and deleted; the table emptied.
  void ClearCells();
  const std::vector<std::vector<LocationCell*>>& Rows() const { return rows_; }
  // Gives every cell the world area of its tiles in square (squareX,
  // squareY) as its bounds, over every height, so that the cell detail
  // measures the camera's horizontal distance to it.
  void SetSquareBounds(int32_t squareX, int32_t squareY);

 private:
  bool smallCells_ = false;
  TransformNode* squareTransform_ = nullptr;  // not owned
  std::vector<std::vector<LocationCell*>> rows_;
};

// SpawnedLocation::ApplyToCell: the change's action on one cell. Answers the
// location a set added or restored (none for a removal, an animation, or
// when nothing could be made).
CellPlacement ApplyLocationChangeToCell(const SharedRef<SpawnedLocation>& change, LocationCell& cell);

}  // namespace hlx
