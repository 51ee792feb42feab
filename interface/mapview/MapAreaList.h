// MapAreaList and MapArea: the world map's areas, built once from the
// world-map archive (23) -- group 0 holds one details file per area (names,
// position, colour, rectangles), group 1 the matching geometry file (the map
// squares and chunks of the area) -- and each area's list of positions,
// loaded on first use from the positions archive (42) under the hash of the
// area's name.
//
// The list owns its areas through shared references; users (the map view
// state, the map components, the world-map script operations) look areas up
// by id or by a point without preparing again once the list is built. An
// entry stays empty when its two files could not be read.
//
// Bounds: every file is read through a bounded ByteBuffer; a cut or corrupt
// details or geometry file leaves its area empty, a cut position file gives
// an empty position list. Counts are at most 255 rectangles and 65535
// squares, chunks and positions, checked against the bytes left before any
// allocation. Threads: main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cache/CacheTokens.h"

namespace hlx {

class ByteBuffer;
class CacheManager;

struct MapAreaRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  // Grows the box to hold the rectangle (signed comparisons); a box with a
  // negative size starts "inverted" and takes the first rectangle's edges.
  void Union(const MapAreaRect& r);
  bool Contains(int32_t px, int32_t py) const {
    return px >= x && py >= y && int64_t{px} <= int64_t{x} + width && int64_t{py} <= int64_t{y} + height;
  }
};

// One rectangle entry: a kind (the lowest level it applies to) with the
// world-side first rectangle and the map-side second rectangle.
struct MapAreaRegion {
  int32_t kind = 0;
  MapAreaRect first, second;
};

// The area records of a map in definition order: world position to map
// position and back through the first record holding the point (bounds
// inclusive); false when none holds it. A world record applies from its
// kind's level up. Sums are taken in 64 bits, so hostile records cannot
// overflow; a result outside the 32-bit range counts as not held.
bool MapRegionsToMap(const std::vector<MapAreaRegion>& regions, int32_t level, int32_t x, int32_t y, int32_t& mapX,
                     int32_t& mapY);
bool MapRegionsToWorld(const std::vector<MapAreaRegion>& regions, int32_t mapX, int32_t mapY, int32_t& level,
                       int32_t& x, int32_t& y);

struct MapAreaPosition {
  int32_t x = 0, y = 0, level = 0;
  int32_t value = 0;  // the map element id
  uint8_t flag = 0;   // restricted
};

class MapArea {
 public:
  static constexpr uint32_t kDefaultColour = 0x000000FFu;
  static constexpr int32_t kChunkBoundsStart = 1600;
  static constexpr int32_t kTileBoundsStart = 12800;

  MapArea(CacheManager* cache, int32_t areaId) : cache(cache), id(areaId) {}

  // Reads the details and geometry files and computes the bounds; false
  // (the area is unusable) when either file is cut short.
  bool Decode(ByteBuffer& details, ByteBuffer& geometry);
  // Reads a position file into the position list; false when it is cut.
  bool DecodePositions(ByteBuffer& file);
  // Whether the positions are loaded (an area without a position group
  // counts as loaded with none).
  bool LoadPositions();

  // World position (level, x, y) to a map position; false when no
  // rectangle of the area holds it.
  bool ToMapPosition(int32_t level, int32_t x, int32_t y, int32_t& mapX, int32_t& mapY) const;
  // Map position to a world position through the first rectangle holding it.
  bool ToWorldPosition(int32_t mapX, int32_t mapY, int32_t& level, int32_t& x, int32_t& y) const;

  CacheManager* cache;
  int32_t id;
  std::string name;       // UTF-8
  std::string nameBytes;  // as stored (game character set); its hash finds the positions
  std::string secondName;
  std::vector<MapAreaRegion> rectangles;
  int32_t positionX = 0, positionY = 0, positionLevel = 0;
  uint32_t colour = kDefaultColour;
  uint8_t searchable = 1;
  int32_t value = -1;  // the zoom value of the area's view
  std::vector<std::array<int32_t, 7>> squares;
  std::vector<std::array<int32_t, 11>> chunks;
  int32_t geometryBytes[2] = {1, 1};
  MapAreaRect chunkBounds{kChunkBoundsStart, kChunkBoundsStart, -kChunkBoundsStart, -kChunkBoundsStart};
  MapAreaRect tileBounds{kTileBoundsStart, kTileBoundsStart, -kTileBoundsStart, -kTileBoundsStart};
  uint8_t positionsLoaded = 0;
  std::vector<MapAreaPosition> positions;
  MapAreaRect firstBounds{kTileBoundsStart, kTileBoundsStart, -kTileBoundsStart, -kTileBoundsStart};
  MapAreaRect secondBounds{kTileBoundsStart, kTileBoundsStart, -kTileBoundsStart, -kTileBoundsStart};
  int32_t centreX = 0, centreY = 0;
};

// h = 31 h + c over the bytes taken as signed, wrapping in 32 bits.
int32_t MapAreaNameHash(const std::string& bytes);

class MapAreaList {
 public:
  static constexpr uint32_t kWorldMapArchive = 23;
  static constexpr uint32_t kPositionArchive = 42;
  static constexpr int32_t kDetailsGroup = 0;
  static constexpr int32_t kGeometryGroup = 1;

  explicit MapAreaList(CacheManager* cache) : cache_(cache) {}

  // Builds the list once every file is in the local cache: Pending until
  // then (asking the cache for what is missing), Done once built (also for
  // an archive without areas). Callers call it while the list is empty.
  const AssetStatus& Prepare();
  bool Empty() const { return areas.empty(); }
  std::shared_ptr<MapArea> FindById(int32_t id) const;
  // The first searchable area with a first rectangle holding the point.
  std::shared_ptr<MapArea> FindAt(int32_t level, int32_t x, int32_t y) const;

  std::vector<std::shared_ptr<MapArea>> areas;  // one per details file; empty entries for unreadable ones

 private:
  CacheManager* cache_;
};

}  // namespace hlx
