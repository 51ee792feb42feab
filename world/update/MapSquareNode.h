// MapSquareNode and MapSquareGround: what the world keeps of one map square
// near the focus: its detail levels, region layout, map volumes, ground
// (terrain and water meshes built by a TerrainBuildRequest on the asset
// workers) and location placements.
//
// Owned by the square's MapCell through a shared reference (the world's
// focusSquare may keep it a little longer). The ground owns its request and
// result; while a replacement ground builds, the previous ground stays and
// answers tile queries. Main thread only; the request's result is read only
// after its state says finished.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/SharedRef.h"
#include "model/build/SceneBuildSettings.h"
#include "world/mapsquare/EnvironmentRecord.h"
#include "world/mapsquare/LocationFile.h"
#include "world/mapsquare/MapVolume.h"
#include "world/mapsquare/TerrainBuildRequest.h"
#include "world/update/EnvironmentProbeQueue.h"
#include "world/update/LocationBlock.h"
#include "world/update/MapRegionLayout.h"
#include "world/update/PointLightLists.h"

namespace hlx {

class MapCellGrid;
class MapSquareSceneNode;
struct MapSquareWaterData;

inline constexpr uint8_t kLevelNothingBuilt = 6;

class MapSquareGround {
 public:
  ~MapSquareGround();
  // The tile's flag byte (tile inside the square, 0-63), -1 outside the table.
  int32_t TileFlags(int32_t level, int32_t tileX, int32_t tileY) const;
  bool Complete() const { return levelBuilt == levelWanted; }

  uint8_t levelWanted = 0;
  uint8_t levelBuilt = kLevelNothingBuilt;
  SharedRef<TerrainBuildRequest> request;
  SharedRef<AssetObject> result;  // SceneBuildResult; empty when the square has no terrain
  bool hasTerrain = false;
};

// The lighting of a square: one environment record for a plain square, or
// a table of records per chunk (levels 0-3, chunk x 0-7, chunk y 0-7) for a
// region square, whose chunks come from other squares.
struct SquareEnvironment {
  SharedRef<EnvironmentRecord> environment;
  std::vector<SharedRef<EnvironmentRecord>> chunkTable;  // empty, or 4 x 8 x 8 entries
  bool Known() const { return static_cast<bool>(environment) || !chunkTable.empty(); }
  // The record of a chunk of the square (the table's entry, else the square's).
  const SharedRef<EnvironmentRecord>& At(int32_t level, int32_t chunkX, int32_t chunkY) const;
};

class MapSquareNode {
 public:
  MapSquareNode(int32_t x, int32_t y, SharedRef<MapRegionLayout> layout);
  ~MapSquareNode();
  // Drops everything built: ground (and previous ground), volumes, placements.
  void Teardown();
  void ReleasePreviousGround() { previousGround.reset(); }
  // Ground becomes the previous ground (an older previous ground is dropped).
  void KeepGroundAsPrevious();
  // Rebuilds all, own and the eight outgoing light lists from the lights'
  // footprints; lights wholly outside the square are detached.
  void ClassifyPointLights();
  // Rebuilds the light grid from own and incoming lights (through `context`,
  // when given); with `propagate`, marks the neighbours this square's lights
  // reach as dirty. Neighbours are found in `grid`.
  void GatherPointLights(PointLightGridBuilder* context, bool propagate, int32_t tick);
  // The location block holding a tile of the square (0-63), or null when
  // the tile is outside the square or its blocks are not built.
  LocationBlock* BlockAt(int32_t tileX, int32_t tileY) const;
  // Builds the grid of location blocks over the placements: 4 x 4 blocks
  // of 16 tiles, or 8 x 8 blocks of one chunk for a region square.
  void BuildLocationBlocks(const LocationDefinitionSource& definitions, const MapAreaTileFlags& tiles);
  // One level-build call over every block: `finished` is cleared while a
  // block is not current (a block that wants a coarser level than 0 waits
  // until `allSquaresReady`); answers whether every block that wants level 0
  // has it (then a busy node counts as finished).
  bool BuildLocationBlockLevels(LocationLevelRequests* requests, LocationEntityUpdater* entities,
                                bool allSquaresReady, bool keepLevels, bool& finished);
  // Empties the light lists and takes the square's key out of the incoming lights.
  void ReleasePointLights();

  int32_t squareX;
  int32_t squareY;
  // The detail level the focus asks of the square, and the one its last
  // finished build reached (kLevelNothingBuilt: none yet). While they
  // differ the world builds the square again at every update.
  uint8_t levelWanted = 0;
  uint8_t levelBuilt = kLevelNothingBuilt;
  // The square's build state.
  bool terrainOnly = false;       // the square is built with its ground only
  bool blockLevelsDirty = false;  // the blocks' wanted levels are to be chosen again
  bool locationsLoaded = false;   // the placements and the grid of location blocks exist
  uint8_t groundBlending = 1;     // the world's ground-blending setting the square was built with
  // The settings the square's last finished build ran under: a square whose
  // stamp no longer matches the world's settings is built again.
  SceneBuildStamp builtUnder;
  bool busy = false;      // a build step ran and is not finished
  bool finished = false;  // the last build step finished
  SharedRef<MapRegionLayout> layout;
  SquareEnvironment environment;
  SquareEnvironment previousEnvironment;  // kept while a new layout's records load
  std::unique_ptr<MapSquareGround> ground;
  std::unique_ptr<MapSquareGround> previousGround;
  std::vector<MapVolume> volumes;
  std::vector<uint16_t> volumeIds;
  bool volumesLoaded = false;  // the list is complete, its definitions copied in
  std::vector<MapVolume> previousVolumes;
  LocationPlacementList placements;
  std::vector<SharedRef<LocationBlock>> blocks;  // column-major, blockSide x blockSide
  int32_t blockSide = 0;
  AmbientTransition ambient;  // the lighting of the models standing on the square
  SharedRef<MapSquareSceneNode> sceneNode;  // the square's static scene, once its ground is built
  // The detail level the renderer's water of the square last reached.
  uint8_t waterLevel = kLevelNothingBuilt;
  // The square's reflecting water surfaces (null: none known).
  std::shared_ptr<const MapSquareWaterData> water;

  // Point lights (the grid answers the neighbours; it outlives the node).
  MapCellGrid* grid = nullptr;
  MapSquarePointLights lights;
  bool lightsReady = false;  // the square's light file is read and its lights placed
  bool lightsDirty = false;  // a light the square draws changed: its grid is gathered again
  int32_t lastGatherTick = 0;
  int32_t tickStamp = 0;
  int32_t crossingLightCount = 0;
  SharedRef<PointLightGrid> lightGrid;
};

}  // namespace hlx
