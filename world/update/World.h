// World: the map squares around a focus position, kept built to the detail
// level their distance asks for.
//
// World::Update runs once per game tick (and while the world loads) at the
// focus: when the focus enters another chunk (or a rebuild is asked for) it
// lists the squares of the near rectangle nearest first and releases the
// squares that left it; every near square then gets one build step (map
// volumes, ground on the asset workers, location placements), which either
// completes or leaves the square Pending for the next call. Nothing blocks.
// ApplyRegionLayouts installs the packed chunk words of a region rebuild and
// sends every changed square back to be built again. The draw-distance
// setting reaches the world as its SettingsWorld: the index chooses the
// near-square radius and the highest detail level that gets locations.
//
// Ownership: the world owns its cell grid (and through it the square nodes),
// the near-square list and the installed packed region data; the services
// (cache, map archive, worker pool, definition sources) belong to the caller
// and outlive the world. Bounds: squares outside [minSquare, maxSquare] are
// never made. Threads: main thread only; ground requests run on the asset
// workers and are read after their state says finished.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "assets/pool/AssetWorkerPool.h"
#include "cache/ArchiveInfo.h"
#include "cache/ArchiveSet.h"
#include "core/containers/HashTable.h"
#include "model/node/TransformNode.h"
#include "scene/ground/SquareHeights.h"
#include "scene/node/RoofMask.h"
#include "scene/node/WorldMap.h"
#include "settings/SettingCallbacks.h"
#include "scene/mapsquare/MapReadiness.h"
#include "scene/mapsquare/SceneWalks.h"
#include "world/mapsquare/MapAreaLocationLoader.h"
#include "world/mapsquare/MapVolume.h"
#include "world/update/EnvironmentOverride.h"
#include "world/update/EnvironmentProbeQueue.h"
#include "world/update/LoadedRegionList.h"
#include "world/update/MapCellGrid.h"
#include "world/update/MapRegionLayout.h"
#include "world/update/MapSquareLightLoader.h"
#include "world/update/MapSquareNode.h"
#include "world/update/PointLightAnimation.h"
#include "world/update/SceneInstance.h"
#include "world/update/WorldViewState.h"

namespace hlx {

class MapSquareSceneRequester;
class SceneOwner;

// The ground definitions a square's build input needs; false while they load.
class GroundDefinitionSource {
 public:
  virtual ~GroundDefinitionSource() = default;
  virtual bool FillGroundDefinitions(SceneBuildInput& input) = 0;
};

// Hears grounds that finished building and grounds that go away (the GL side
// of the ground lives with the hearer, on the main thread).
class GroundListener {
 public:
  virtual ~GroundListener() = default;
  virtual void OnGroundBuilt(const MapSquareNode& node, const MapSquareGround& ground) = 0;
  virtual void OnGroundReleased(const MapSquareGround& ground) = 0;
};

// The renderer's side of the squares' water. Called by the world update on
// the main thread: UpdateSquareWater while a square's water has not reached
// the square's built detail level (levels 0 and 1 only), answering true
// once the square's water objects exist with their textures (or it has no
// water); ReleaseSquareWater when the square leaves the world.
class SquareWaterHost {
 public:
  virtual ~SquareWaterHost() = default;
  virtual bool UpdateSquareWater(const MapSquareNode& node, uint8_t level) = 0;
  virtual void ReleaseSquareWater(int32_t squareX, int32_t squareY) = 0;
  // The square's water surfaces as the planar reflection looks for them,
  // once its water is made (null: none).
  virtual std::shared_ptr<const MapSquareWaterData> ReflectingWater(int32_t squareX, int32_t squareY) const = 0;
};

struct WorldServices {
  ArchiveSet* cache = nullptr;
  const ArchiveInfo* mapArchive = nullptr;
  AssetWorkerPool* workers = nullptr;
  GroundDefinitionSource* groundDefinitions = nullptr;  // null: the input carries none
  DefaultMapVolumeSource* defaultVolume = nullptr;      // null: no default volume
  LocationDefinitionSource* locations = nullptr;        // null: squares load no placements
  GroundListener* groundListener = nullptr;
  LocationLevelRequests* locationMerges = nullptr;      // null: block levels stand without merged batches
  LocationEntityUpdater* locationEntities = nullptr;    // null: location entities need no models
  // The scene's location cells, where the blocks register their entities
  // for the cell lookups (null: none); it outlives the world.
  LocationCellSource* locationCells = nullptr;
  PointLightGridBuilder* lightGrids = nullptr;          // null: the lists are kept without a grid texture
  SquareWaterHost* water = nullptr;                     // null: the squares' water is not drawn
  // The scene-build side of the squares' scene nodes: with no requester the
  // world makes no scene nodes (nothing could build their scene).
  MapSquareSceneRequester* sceneRequests = nullptr;
  SharedRef<SceneOwner> sceneOwner;  // the world the scene nodes stand in
  // The renderer's side of the world's scene instances (null: the world
  // makes none, and AddSceneInstance refuses).
  SceneInstanceHost* sceneInstances = nullptr;
};

// A decoded map-region rebuild: the chunk grid [level][column][row] of packed
// chunk words (-1: no chunk), its first column at baseChunkX and first row at
// baseChunkY, with the rebuild mode (4: full rebuild, 5: update in place)
// and the region's size code.
struct RegionRebuild {
  int32_t rebuildMode = 4;
  int32_t sizeCode = 4;
  int32_t baseChunkX = 0;
  int32_t baseChunkY = 0;
  std::array<std::vector<std::vector<int32_t>>, 4> chunkGrid;
};

struct NearSquare {
  int32_t x = 0;
  int32_t y = 0;
  int32_t distance = 0;  // 0 within half a square of the focus, else Manhattan distance in squares
  int32_t edgeMask = 0;  // 1: y is nearY1, 2: x is nearX1, 4: y is nearY0, 8: x is nearX0
};

class World final : public GroundHeightQuery, public SettingsWorld, public LoadedSquareMap {
 public:
  // The environment record at a world position (x, z) on a level: the
  // chunk's record of a region square, else the square's; empty while the
  // square is not built or its record is pending.
  SharedRef<EnvironmentRecord> EnvironmentAt(int32_t x, int32_t z, int32_t level);
  // The environment of the loaded square under world point (x, z) (the one
  // it had while a new layout's records load), null outside the loaded area.
  const SquareEnvironment* SquareEnvironmentAt(int32_t x, int32_t z);
  static constexpr int32_t kSquareUnits = 32768;
  static constexpr int32_t kChunkUnits = 4096;

  World(const WorldServices& services, int32_t minSquareX, int32_t minSquareY, int32_t maxSquareX,
        int32_t maxSquareY, int32_t loadState, uint8_t drawDistanceIndex);
  ~World() override;
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // One step around `focus` (x, height, z); answers the loading percentage 0-100.
  int32_t Update(int32_t tick, const float focus[3], const uint64_t& viewFlags);
  // Installs a region's packed chunk words (empty: plain squares); true when a square changed.
  bool ApplyRegionLayouts(const SharedRef<PackedRegionData>& packedData, int32_t loadState, bool force);
  // The entry point of a map-region rebuild: the grid re-based onto the
  // world's squares (chunks outside the world are dropped), then installed.
  bool ApplyRegionRebuild(const RegionRebuild& region);
  void ReleaseSquare(MapCell& cell);
  // The detail settings of the world: the presets as distance limits, the
  // forced level as the mode (5: by distance), every target allowed.
  CellDetailSettings DetailSettings() const;
  // Detail level 0-5 of a square whose horizontal bounds are [minX, maxX] x
  // [minZ, maxZ]: the stage target the scene's cell-detail choice gives it,
  // 5 when it is out of range.
  uint8_t DetailLevel(float minX, float minZ, float maxX, float maxZ, const float focus[3]) const;

  const std::vector<NearSquare>& NearSquares() const { return nearSquares_; }
  // The services the world was made with.
  const WorldServices& Services() const { return services_; }
  // Whether the square's water stands as its built ground gives it: made
  // for the ground's detail level, or none to make (a level that draws no
  // water, no water host). A ground built anew drops the water made from
  // the old one until the host has made its own.
  bool SquareWaterMade(const MapSquareNode& node) const;
  MapCellGrid& Cells() { return cells_; }
  const TileFlagView& TileFlags() const { return tileFlags_; }

  // The built squares' ground heights as the scene asks for them (each
  // square's corner heights once its ground is built, the previous ones
  // while it is rebuilt), with the tile ground values its locations raise
  // and lower.
  WorldMap& GroundMap() { return groundMap_; }
  // The square's built ground into the ground map (its corner heights, or
  // a failed entry for a square without terrain); the ground build calls it.
  void PublishGroundHeights(const MapSquareNode& node);
  // Ground height of `level` at world (x, z) from the ground map,
  // interpolated between the corners of its tile; false while the square's
  // ground is not built (or the point lies outside the world).
  bool GroundHeightAt(int32_t level, int32_t x, int32_t z, int32_t& height) const override;
  // The heights of all four levels at (x, z): false unless all are known.
  bool GetGroundHeights(int32_t x, int32_t z, int32_t heights[4]) const;
  // The per-tick light refresh of the 3 x 3 squares around the focus square:
  // republishes the lights' output factors and gathers again the squares
  // whose lights changed.
  void RefreshPointLights(int32_t tick);
  // The scene's step of a game tick: the light refresh around the focus, the
  // release of the registered light nodes no square holds or lists, the
  // light animation of every built square's lights (frozen while bit 36 of
  // ownerFlags is set), then the per-tick operation of every scene node
  // under sceneRoot (null: none).
  void TickScene(uint32_t tick, uint64_t ownerFlags, TransformNode* sceneRoot);
  // The point-light step of a square's build once its light file is read:
  // one light node per light, found under its key in the light registry (a
  // square built again takes back the nodes it had) or made and registered;
  // then the square's lights are classified and gathered with propagation
  // on, and lightsReady is set.
  void PlaceSquareLights(MapSquareNode& node, const PointLightList& lights);
  // The light node registered under `key` (null: none).
  const PointLightNode* RegisteredLight(uint32_t key) const;
  uint64_t RegisteredLightCount() const { return lightRegistry_.Size(); }
  // Light nodes the tick let go of, released at the start of the next Update.
  size_t DeferredReleaseCount() const { return deferredReleases_.size(); }
  // SettingsWorld: forcedLevel is the minimum (5: none), the presets are the
  // view distances; a changed view distance chooses the near squares again.
  int MinimumDrawLevel() const override { return forcedLevel; }
  int DrawDistanceLevel() const override { return drawDistanceIndex; }
  void SetDrawDistanceLevel(int level) override;
  int ViewDistanceForLevel(int level) const override;
  void MarkViewDistanceChanged() override { rebuildRequested = true; }

  // LoadedSquareMap: the squares near the focus are the ones the map
  // requires; a square is loaded while its cell holds its node.
  bool HasMapData() override { return true; }
  void Range(int32_t& minX, int32_t& minY, int32_t& maxX, int32_t& maxY) override;
  const std::vector<std::pair<int32_t, int32_t>>& RequiredSquares() override;
  bool IsLoaded(int32_t squareX, int32_t squareY) override;
  SceneNode* SceneNodeOf(int32_t squareX, int32_t squareY) override;
  // A location change at run time, handed to the block that holds its tile:
  // the entity now standing there, or empty (a removal, or a square or
  // block that is not built: the change has nothing to act on). `restore`:
  // the change puts the square's own location back on its spot. `made`: the
  // entity the change's location cell added for it, which the block then
  // holds too (empty: the block makes its own).
  // The locations of square (squareX, squareY)'s blocks enter the scene's
  // location cells of their tiles (cells made after the square was built).
  void RegisterSquareLocations(int32_t squareX, int32_t squareY);
  SharedRef<LocationEntity> ApplyLocationChange(const SpawnedLocation& change, bool restore = false,
                                                const SharedRef<LocationEntity>& made = {});
  // The server's zone clear (the 8 x 8 tiles from world tile (x, y) on
  // `level`) in the blocks that hold the zone's tiles (LocationBlock::ClearZone).
  void ClearLocationZone(int32_t level, int32_t x, int32_t y);

  // Makes a scene instance through the services' host and makes it
  // current: the scene areas' shared render objects go first, the new
  // instance (empty when the host could make none) is appended, the current
  // index names it, and it takes its level factor from the world's settings
  // (the draw-distance level). Answers the instance; without a host nothing
  // changes and the answer is empty. The list keeps at most
  // kSceneInstanceLimit entries: a full list is emptied before the append.
  static constexpr size_t kSceneInstanceLimit = 16;
  std::shared_ptr<SceneInstance> AddSceneInstance();
  // The current instance (null: none, or the host could make none).
  SceneInstance* CurrentSceneInstance() const;
  const std::vector<std::shared_ptr<SceneInstance>>& SceneInstances() const { return sceneInstances_; }
  int32_t CurrentSceneInstanceIndex() const { return currentSceneInstance_; }
  // Empties the list (the renderer that made the instances is going).
  void ReleaseSceneInstances();

  int32_t minSquareX, minSquareY, maxSquareX, maxSquareY;
  int32_t nearX0 = 0, nearY0 = 0, nearX1 = -1, nearY1 = -1;
  // Every near square stood built after the last update (a square is not
  // ready while it is missing, or busy and not finished); until then the
  // blocks that want a coarser level than 0 wait.
  bool allSquaresReady = false;
  SharedRef<MapSquareNode> focusSquare;
  int32_t focusSquareX = 0, focusSquareY = 0;
  int32_t focusChunkX = -1, focusChunkY = -1;
  SharedRef<PackedRegionData> packedRegion;
  int32_t loadState;
  // The load states whose squares keep their location blocks and level
  // batches once built, also beyond the draw distance.
  static constexpr int32_t kFirstKeepingLoadState = 6;
  static constexpr int32_t kLastKeepingLoadState = 7;
  bool KeepsBuiltContent() const {
    return loadState >= kFirstKeepingLoadState && loadState <= kLastKeepingLoadState;
  }
  uint8_t groundBlending = 1;
  std::array<uint32_t, 5> presets{16384, 32768, 49152, 65536, 65536};
  uint8_t drawDistanceIndex;
  uint8_t forcedLevel = 5;
  // The near squares are chosen again and every one is built again at the
  // next update (a new view distance, or a region rebuild).
  bool rebuildRequested = false;
  bool keepLevels = false;  // built block levels stay when blocks want coarser ones
  int32_t loadingPercent = 0;
  uint64_t viewFlags = 0;
  bool environmentProbes = false;  // the renderer captures square environments
  uint64_t nowMs = 0;              // the frame clock, set by the caller before Update
  EnvironmentProbeManager probes{cells_, this};
  EnvironmentOverrideSlot environmentOverride;  // the server's pending override and its changed flag
  // How far the sun-shadow cascades lean towards the logarithmic split (0 to
  // 1, taken in fifths): the scene view scales the shadow settings' split
  // weight by it. 1 leaves the settings' weight as it is.
  float shadowSplit = 1.0f;
  LightDefinitionSource* lightDefinitions = nullptr;  // null: lights keep the parameters of their type
  WorldViewState view;  // written by the world view each frame
  // The upper-level tiles hidden this frame because roofs would cover the
  // player or the camera's line of sight (enabled: roof hiding is on).
  RoofMask roofMask;
  // When roof hiding is on, marks the roofed region connected to `tile` and
  // a ring around it on the levels above the tile's; a new generation
  // starts a new mask. The mask covers the 3 x 3 squares around the focus.
  void MarkRoofRegion(SceneOwner& tiles, int32_t generation, const RoofTile& tile);
  // One frame's roof hiding: the regions round the player (at level, focusX,
  // focusZ), the camera's look-at tile and eye tile, and every roof on the
  // line between the last two (only the first when stopAtFirst).
  void MarkRoofHiding(SceneOwner& tiles, int32_t generation, bool stopAtFirst, int32_t level, float focusX,
                      float focusZ, const float lookAt[3], const float eye[3]);
  // The settings a square's build depends on, refreshed from the fields
  // above at the start of every Update: integers (draw distance level,
  // forced level, the last two view-distance presets), flags (ground
  // blending, kept block levels) and the tiers (the first three presets).
  // No float setting enters a square's build, so those fields stay 0. A
  // square is built again once the stamp of its last build stops matching.
  SceneBuildSettings buildSettings;
  SceneBuildTiers buildTiers;
  void RefreshBuildSettings();
  LoadedRegionList loadedRegions;  // blocks loaded since the last tick
  void AddLoadedRegion(const LocationBlock& block) { loadedRegions.Add(block); }

  // Moves the volumes of source square `source` (records and their ids
  // from `first` on) onto the tiles of the region's chunks that take that
  // source's chunks; the ones no chunk takes are dropped.
  static void RelocateRegionVolumes(const MapRegionLayout& layout, int32_t source, std::vector<MapVolume>& records,
                                    std::vector<uint16_t>& ids, size_t first);

 private:
  void RebuildNearSquares(float x, float z);
  // Each near square's location cells choose their stage targets by their
  // distance from the focus, the square's edge mask keeping the cells of
  // the near rectangle's outer rows and columns out.
  void UpdateNearCellDetail(const float focus[3]);
  // One build step of a near square, its steps in this order: creation,
  // level, the up-to-date test, environment, map volumes, ground, then for
  // squares with more than ground point lights, locations and location
  // blocks, and the finish that marks it built at its level. Writes Done or
  // Pending into the cell.
  void BuildSquare(const NearSquare& e, MapCell& cell, bool chunkChanged, const float focus[3]);
  // Creation: the square's node, made the first time with its region
  // layout (when the world has packed region data).
  MapSquareNode& CreateSquareNode(const NearSquare& e, MapCell& cell);
  // Level: the detail level the focus asks of the square, stored as its wanted level.
  uint8_t ChooseSquareLevel(const NearSquare& e, MapSquareNode& node, const float focus[3]) const;
  // Nothing to do: the square is built at its level and nothing it was
  // built under changed (focus chunk, view distance, build settings).
  bool SquareUpToDate(const MapSquareNode& node, uint8_t level, bool chunkChanged, bool settingsChanged) const;
  // The square is busy from its first build step until a step finishes it.
  void BeginSquareBuild(MapSquareNode& node, bool blockLevelsChanged);
  // The steps after the environment: false while one of them waits.
  bool BuildSquareContent(const NearSquare& e, MapSquareNode& node, uint8_t level, const float focus[3]);
  // Finish: when done, the square is built at `level` under `stamp` and
  // its environment probe is queued; the cell is Done or Pending.
  void FinishSquareBuild(const NearSquare& e, MapCell& cell, MapSquareNode& node, uint8_t level,
                         const SceneBuildStamp& stamp, bool done);
  // Steps of a build: true when done, false while waiting.
  // Environment: the square's environment record (or chunk table); false
  // while a record is still pending.
  bool LoadEnvironment(MapSquareNode& node);
  bool LoadVolumes(MapSquareNode& node);
  bool BuildGround(MapSquareNode& node, int32_t distance);
  // Ground ready: the previous ground and volumes go, and a square without
  // volumes takes the default one.
  void ReleaseReplacedGround(MapSquareNode& node);
  // Point lights are drawn at the four finest levels within the draw distance.
  static constexpr uint8_t kCoarsestLitLevel = 3;
  bool LightsDrawnAt(uint8_t level) const { return level <= kCoarsestLitLevel && level <= drawDistanceIndex; }
  bool LoadPointLights(MapSquareNode& node);
  // Beyond the draw distance: the placements and blocks go.
  void DropLocationContent(MapSquareNode& node);
  bool LoadLocations(MapSquareNode& node);
  // Wanted levels of the square's blocks by their distance, then one level-build call.
  bool BuildBlocks(MapSquareNode& node, const float focus[3]);
  // A square left unfinished while its levels agree is made to differ.
  void ForceRebuildIfCurrent(MapSquareNode& node, uint8_t level);
  void DropGround(std::unique_ptr<MapSquareGround>& ground);
  // Makes the square's scene node once its ground is built, and advances its load.
  void UpdateSceneNode(const NearSquare& e, MapSquareNode& node);
  // What the square's scene requests are built from: its region layout's
  // squares and chunks, or nothing for a square showing its own ground.
  static SharedRef<AssetObject> SceneSourceOf(const MapSquareNode& node);
  // Brings the renderer's water of a square up to its built detail level.
  void UpdateSquareWater(MapSquareNode& node);
  void ReleaseSceneNode(MapSquareNode& node);

  WorldServices services_;
  std::vector<std::shared_ptr<SceneInstance>> sceneInstances_;
  int32_t currentSceneInstance_ = -1;
  bool sceneInstanceHostMissingSaid_ = false;
  MapCellGrid cells_;
  TileFlagView tileFlags_;
  mutable WorldMap groundMap_;  // its lookups keep no state; const for the height queries
  std::vector<NearSquare> nearSquares_;
  std::vector<std::pair<int32_t, int32_t>> requiredSquares_;  // RequiredSquares' answer
  std::vector<int32_t> reportsBefore_;  // reused by BuildBlocks
  // Every square's point-light nodes by light key: a light node outlives a
  // teardown of its square while a neighbour still lists it, and the square
  // built again takes it back. The tick releases the nodes that hang under
  // no square and that no square lists.
  HashTable<uint32_t, SharedRef<PointLightNode>, IntegerKeyHash, HeapHashAlloc> lightRegistry_;
  std::vector<SharedRef<PointLightNode>> deferredReleases_;
  std::vector<uint32_t> unusedLightKeys_;  // reused by TickScene
  // The scene tick's light release: the registered light nodes that nothing else holds go.
  void ReleaseUnusedLights();
  int32_t tick_ = 0;
};

}  // namespace hlx
