// LocationBlock: one rectangle of a map square's tiles whose location
// placements are drawn together. At construction it takes from the square's
// placement list every placement inside its rectangle and sorts it into one
// of six per-detail-level slots (0 to 5), or into the standalone list when
// its definition asks to be handled on its own.
//
// A block shares its placements with the square's list (shared references);
// instance records are its own. Its location entities are the scene's
// LocationEntity objects, and the same objects stand in the square's
// location cells (standalone ones in a cell's placement list, those a merge
// made in its group list, those a change added in its added list), so a
// cell lookup finds, hides and shows exactly what the block holds; its
// merged batches stand in the cells' batch groups. The rectangle is inclusive at both ends and
// lies inside the square (0-63). Main thread only, like the world update
// that builds and reads it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/containers/SharedRef.h"
#include "world/mapsquare/LocationFile.h"
#include "world/mapsquare/MapAreaLocationLoader.h"
#include "scene/locations/LocationBatch.h"
#include "scene/locations/LocationChangeQueue.h"
#include "scene/locations/LocationCell.h"

namespace hlx {

class MapCellGrid;

struct LocationSlotInstance {
  SharedRef<LocationPlacement> placement;
  uint64_t order = 0x8000000000000000ull;  // not yet placed in a merged batch
  uint8_t roofLevel = 255;
  uint8_t mark = 255;
};

// A running merge of one level's placements (on the asset workers).
class LocationLevelJob {
 public:
  virtual ~LocationLevelJob() = default;
  virtual bool Complete() const = 0;
  virtual bool ErrorSet() const = 0;
  virtual int32_t ResultCode() const = 0;  // 0: the batches and entities are there
  virtual void Cancel() {}

  std::vector<SharedRef<LocationBatch>> batches;    // the merged models of the level
  std::vector<SharedRef<LocationEntity>> entities;  // placements that stay separate
};

struct LocationLevelSlot {
  std::vector<LocationSlotInstance> instances;
  SharedRef<LocationLevelJob> job;
  std::vector<SharedRef<LocationBatch>> models;
  uint8_t jobInFlight = 0;
  uint8_t built = 0;
};

class LocationBlock;

// The merge side of the level build: prepares a level's entries (models,
// ground heights, contours) and, once every entry is ready and the workers
// admit work of `priority`, starts the level's merge. Empty while anything
// waits, when the workers have no room, or when the merge failed at once.
class LocationLevelRequests {
 public:
  virtual ~LocationLevelRequests() = default;
  virtual SharedRef<LocationLevelJob> StartLevel(LocationBlock& block, int32_t level, LocationLevelSlot& slot,
                                                 int32_t priority) = 0;
};

// Brings one location entity towards its wanted level (definition, model,
// placement on the ground); the entity is current when both levels agree.
class LocationEntityUpdater {
 public:
  virtual ~LocationEntityUpdater() = default;
  virtual void UpdateEntity(LocationBlock& block, LocationEntity& entity) = 0;
};

class LocationBlock {
 public:
  LocationBlock() = default;
  // Its entities leave the cells they were registered in.
  ~LocationBlock();
  LocationBlock(const LocationBlock&) = delete;
  LocationBlock& operator=(const LocationBlock&) = delete;
  LocationBlock(LocationBlock&&) = default;

  static constexpr int32_t kSlots = 6;
  static constexpr int32_t kSceneKind = 9;
  static constexpr uint32_t kWorldFlagLit = 4;
  static constexpr uint32_t kWorldFlagSquareBusy = 32;

  // Takes the placements of `placements` inside [x0, x1] x [y0, y1] of square
  // (squareX, squareY); `tiles` answers the roof tests.
  void Construct(const LocationDefinitionSource& definitions, const MapAreaTileFlags& tiles, int32_t squareX,
                 int32_t squareY, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 const LocationPlacementList& placements);
  // The slot (0-5) of a placement with the given slot fields.
  static int32_t ChooseSlot(const LocationPlacement& p, const LocationSlotInfo& info, const MapAreaTileFlags& tiles,
                            int32_t squareX, int32_t squareY);
  // The block's answer to the world-flag value query: with the busy bit set,
  // 0.0 unless the block wants level 0 and its square is present and busy;
  // otherwise 10.0 with the lit bit, else 0.0.
  float GetWorldFlagValue(uint32_t worldFlags, const MapCellGrid& cells) const;

  // Merge request priority of a level: 0-1 32768, 2-3 16384, 4 4096, above 0.
  static int32_t LevelPriority(int32_t level);
  // Brings the block towards levelWanted: starts and collects the merges of
  // the levels it needs (4 down to levelWanted), drops the finer ones
  // (unless keepLevels), updates its entities. True when the block is current.
  // `requests` null: no merge can run, so levels stand without batches;
  // `entities` null: entities need nothing more than their wanted level.
  bool BuildLevels(LocationLevelRequests* requests, LocationEntityUpdater* entities, bool keepLevels);
  // Loading progress 0-1 of a block: 0 until its levels agree and its own
  // entities are current; then the stages the view flags ask for (0x8: the
  // merged models' animated parts, 0x10: their textures) count as thirds or
  // halves.
  float Readiness(uint64_t viewFlags) const;
  // Drops the batch of a level and the batch entities its merge made.
  void DropLevel(int32_t level);
  // Runs the entity update over a list; true when every entity has level 0.
  bool UpdateEntities(std::vector<SharedRef<LocationEntity>>& list, LocationEntityUpdater* entities);

  // One entity per standalone placement, appended to standaloneEntities.
  void MakeStandaloneEntities();
  // A location added at run time: the entity now standing for the change (a
  // hidden one of the same definition shown again, or `made` -- the entity
  // the change's cell added, else a new one -- in the extra-entity list), or
  // empty when none could be made.
  SharedRef<LocationEntity> AddLocation(const SpawnedLocation& change, const SharedRef<LocationEntity>& made = {});

  // The entity stands on the change's spot (same level, world tile and
  // layer, both or neither extended; with rotation, the same rotation).
  static bool MatchesSpot(const SpawnedLocation& change, const LocationEntity& entity, bool withRotation);
  // The first visible standalone entity on the spot, else (unless
  // standaloneOnly) the first visible extra entity there; or null.
  LocationEntity* FindOnSpot(const SpawnedLocation& change, bool standaloneOnly) const;
  // The first hidden standalone entity of the change's definition on its
  // spot (rotation included), shown again; or empty.
  SharedRef<LocationEntity> ShowHiddenEntity(const SpawnedLocation& change);
  // Removes the first extra entity other than `excluded` on the spot (when
  // strict, only one whose model is not in place or that a change made).
  bool RemoveExtraEntity(const SpawnedLocation& change, const LocationEntity* excluded, bool strict);
  // Hides the location standing on the spot: a visible standalone entity
  // there, else the first shown record of a merged batch on the spot's layer.
  void HideOnSpot(const SpawnedLocation& change);
  // A change of the block's spot: removal (id -1) or AddLocation.
  SharedRef<LocationEntity> ApplyChange(const SpawnedLocation& change, const SharedRef<LocationEntity>& made = {});
  // A change that puts the square's own location back: a hidden one of the
  // change's definition is shown again (a standalone entity, else the
  // hidden merged records of its id and rotation there) and every extra
  // entity on the spot goes; the entity shown, or empty.
  SharedRef<LocationEntity> RestoreSpot(const SpawnedLocation& change);

  // The server's zone clear of the 8 x 8 tiles from world tile (zoneX,
  // zoneY) on `level`: the locations that changes added there go (from the
  // block and from their cells' added lists), and the square's own
  // locations there that changes hid show again, standalone and merged
  // alike. True when anything changed.
  bool ClearZone(int32_t level, int32_t zoneX, int32_t zoneY);

  // Enters every entity of the block in the location cell of its tile
  // (standalone ones in the placement list, merged ones in the group list,
  // added ones in the added list), and the merged batches of slots 0-4 in
  // the batch group of their slot in every cell the block covers, once
  // each: for cells made after the block. Dropping a level, and the
  // block's end, take its batches out of the cells again.
  void RegisterInCells();

  // The scene the block's entities stand in (their owner world) and the
  // location cells they are registered in (null: none).
  SharedRef<SceneOwner> scene;
  LocationCellSource* cells = nullptr;

  uint8_t levelMark = 6;
  uint8_t levelWanted = 0;
  uint8_t levelBuilt = 6;
  int32_t squareX = 0, squareY = 0;
  int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  float boundsMax[3] = {0.0f, 0.0f, 0.0f};  // local bounds; the minimum is 0
  LocationPlacementList standalone;
  std::array<LocationLevelSlot, kSlots> slots;
  std::vector<SharedRef<LocationEntity>> standaloneEntities;
  std::vector<SharedRef<LocationEntity>> extraEntities;
  std::vector<SharedRef<LocationEntity>> batchEntities;
  uint8_t registered = 0;
  int32_t loadedRegionReports = 0;  // the block joined the regions loaded since the last tick
  int32_t changeNotifications = 0;

 private:
  LocationCell* CellOf(const LocationEntity& entity) const;
  // The cells the block's rectangle touches, each once.
  std::vector<LocationCell*> CellsOfRectangle() const;
  void EnterCellBatchGroups(int32_t slot);
  void LeaveCellBatchGroups(int32_t slot);
  SharedRef<LocationEntity> MakeEntity(int32_t level, int32_t id, const LocationShapePlacement& placement,
                                       int32_t tileX, int32_t tileY) const;
};

}  // namespace hlx
