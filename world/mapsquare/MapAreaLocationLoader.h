// MapAreaLocationLoader: the location placements of a map area (one square,
// or a region assembled from 8 x 8-tile chunks of several squares), with
// their definitions resolved, decorations given their wall's offset, the
// lowest supporting level found and positions made final.
//
// The world update makes a fresh loader for every attempt and calls Build
// once; false means "try again in a later frame" (files or definitions still
// loading) and leaves the output list untouched. Within an attempt the order
// is fixed: files, definitions, decorations, lower levels, output.
//
// What the loader needs of the layers above it comes through two narrow
// interfaces that the world implements: LocationDefinitionSource (the
// definition manager's location lookups and the footprint of a definition)
// and MapAreaTileFlags (the world's tile flags).
//
// Bounds: a region cell naming a square the layout does not list is
// skipped. Ownership: placements are shared references from the placement
// pool; the loader releases its own lists when it is done or destroyed.
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "cache/ArchiveInfo.h"
#include "cache/ArchiveSet.h"
#include "world/mapsquare/LocationFile.h"
#include "world/mapsquare/SceneBuildJob.h"

namespace hlx {

// What the location blocks read of a location definition to sort its
// placements: kept on its own, the slot class and override, and its size.
struct LocationSlotInfo {
  bool standalone = false;
  uint8_t slotClass = 5;     // 4 or below chooses the slot directly
  uint8_t slotOverride = 0;  // 1: slot 0; 2: by footprint area
  int32_t sizeX = 1;
  int32_t sizeY = 1;
};

class LocationDefinitionSource {
 public:
  virtual ~LocationDefinitionSource() = default;
  // Whether the definition manager is ready and serves location definitions.
  virtual bool Ready() const = 0;
  // The definition of `id`, or empty while it loads (asking starts the load).
  virtual DefinitionRef<Definition> Lookup(int32_t id) = 0;
  // Size in tiles and wall decoration offset of a location definition.
  virtual void Footprint(const Definition& definition, int32_t& sizeX, int32_t& sizeY,
                         int16_t& decorationOffset) const = 0;
  // The slot fields of a location definition; by default only its footprint.
  virtual void SlotInfo(const Definition& definition, LocationSlotInfo& info) const {
    int16_t offset = 0;
    Footprint(definition, info.sizeX, info.sizeY, offset);
  }
};

class MapAreaTileFlags {
 public:
  virtual ~MapAreaTileFlags() = default;
  // Flag bit 0x2 of the tile on level 1.
  virtual bool IsBridgeTile(int32_t worldX, int32_t worldY) const = 0;
  virtual bool IsRoofTile(int32_t level, int32_t worldX, int32_t worldY) const = 0;
  // The tile's flags, -1 outside the loaded area.
  virtual int32_t GetTileFlags(int32_t level, int32_t worldX, int32_t worldY) const = 0;
};

class MapAreaLocationLoader {
 public:
  MapAreaLocationLoader(int32_t squareX, int32_t squareY, const TerrainRegionLayout* layout)
      : squareX_(squareX), squareY_(squareY), layout_(layout) {}

  bool Build(LocationPlacementList& output, ArchiveSet& cache, const ArchiveInfo& archive,
             LocationDefinitionSource& definitions, const MapAreaTileFlags& tiles);

  // The lowest level below `level` whose tiles around the footprint are
  // roofed (plus one on a bridge), or 255.
  static uint8_t FootprintLevel(const LocationDefinitionSource& definitions, const Definition& definition,
                                const MapAreaTileFlags& tiles, int32_t level, int32_t worldX, int32_t worldY,
                                int32_t rotation);

  bool Finished() const { return finished_; }

 private:
  int32_t squareX_;
  int32_t squareY_;
  const TerrainRegionLayout* layout_;
  bool finished_ = false;
  bool filesLoaded_ = false;
  std::vector<LocationPlacementList> squareLists_;
  WallTileTable walls_;
  DecorationList decorations_;
};

}  // namespace hlx
