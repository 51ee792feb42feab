// MapSquareSceneRequest, MapSquareSceneInput and their construction: the
// request (job kind 30) that gathers everything a SceneBuildJob needs to
// build the static scene of one map square, or of a list of squares, and
// hands the built levels to the square's scene node.
//
// Poll runs in stages on the main thread, each done once and never
// repeated: fetch the squares' terrain files (group y << 7 | x, file 5),
// decode them and collect the tile definition ids per plane (first ids: the
// base layers, second ids: the layers over them), resolve those ids through
// the GroundTileDefinitionSource once the definitions are ready (collecting
// the material ids they name), rebuild the materials and request each
// plane's textures through the MapSquareMaterialContext, build the
// per-plane material index maps, and finally hand the payload's build input
// to the job. Finish turns the job's meshes into the MapSquareSceneResult
// the scene node reads, with the planes' texture sets attached.
//
// Ownership: the request owns its payload (`data`, from a pool of 32,
// the heap when full) and its four texture sets; the payload owns its
// files, definitions, materials and index maps and one share of the two
// construction references. Requests come from a pool of 32 as well.
//
// Bounds: squares outside x 0-127, y 0-255 fail the request; a terrain file
// with a plane byte of 4 or more, or one that ends inside a plane block,
// fails it (never a half-decoded square); ids of -1 from the data are not
// collected. A material id of -1, beyond the table or not in use takes the
// table's default record. A definition id that names no definition counts
// as resolved without one (waiting would never end). A build that leaves no
// mesh ends the request without a result.
//
// Threads: construction, Poll and Finish on the main thread; the job on
// one asset worker, reading only the build input handed over by Poll.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "assets/pool/AssetRequest.h"
#include "cache/ArchiveInfo.h"
#include "core/containers/SharedRef.h"
#include "scene/mapsquare/MapSquareSceneNode.h"
#include "world/mapsquare/SceneBuildJob.h"
#include "world/mapsquare/TerrainFile.h"

namespace hlx {

inline constexpr int32_t kMapSquareScenePlanes = kTerrainLevels;
inline constexpr int32_t kMapSquareSceneDefaultDetail = 6;
inline constexpr int32_t kMapSquareMaxX = 127;
inline constexpr int32_t kMapSquareMaxY = 255;

// The owner of a list of map squares built as one scene.
class MapSquareArea final : public AssetObject {
 public:
  std::vector<std::pair<int32_t, int32_t>> squares;
  // Where a region's chunks come from in those squares (empty: the squares'
  // own ground).
  SharedRef<TerrainRegionLayout> layout;
};

// What the creator hands the constructor.
struct MapSquareSceneConstruction {
  int32_t x = 0;
  int32_t y = 0;
  int32_t detail = kMapSquareSceneDefaultDetail;
  SharedRef<MapSquareArea> area;   // empty for a single square
  SharedRef<AssetObject> second;   // kept for the creator
  uint8_t flag = 1;
};

// The tile definitions of the ground, as the definition manager answers:
// Done with the definition and the material it names (-1: none), Pending
// while it loads, Failed when the id names none.
class GroundTileDefinitionSource {
 public:
  virtual ~GroundTileDefinitionSource() = default;
  virtual const AssetStatus& FirstTile(int32_t id, TerrainUnderlay& out, int32_t& materialId) = 0;
  virtual const AssetStatus& SecondTile(int32_t id, TerrainOverlay& out, int32_t& materialId) = 0;
};

struct MapSquareMaterialRecord {
  bool inUse = false;
  int32_t textureId = -1;
  uint8_t flagByte = 0;
  uint8_t cornerByte = 0;
  int32_t value = -1;
};

struct MapSquareTextureRecord {
  bool inUse = false;
  bool compound = false;
  bool overrideFlag = false;
  bool defaultSet = true;  // its texture set is the default set
  std::array<int32_t, 6> references{-1, -1, -1, 0, 0, 0};
  int32_t base = 0, detail = -1, secondary = -1;
  bool flagC = false, flagD = false, flagF = false;
};

struct MapSquareTextureDescriptor {
  int32_t textureId = -1;
  uint8_t zero = 0;
  std::array<int32_t, 6> references{-1, -1, -1, 0, 0, 0};
};

// The renderer's material context: the material table, the texture-material
// table, the texture mode and the texture manager's sets.
class MapSquareMaterialContext {
 public:
  virtual ~MapSquareMaterialContext() = default;
  virtual int32_t MaterialCount() const = 0;  // 0 while the table is empty
  // Records by index below the count; the default record at -1.
  virtual MapSquareMaterialRecord Material(int32_t index) const = 0;
  virtual int32_t TextureCount() const = 0;
  virtual MapSquareTextureRecord Texture(int32_t index) const = 0;
  virtual int32_t TextureMode() const = 0;
  virtual SharedRef<AssetObject> RequestTextures(const std::vector<MapSquareTextureDescriptor>& list) = 0;
  virtual uint16_t LookupPackedIndex(const AssetObject& set, int32_t textureId) const = 0;
};

// The descriptor of one material's texture record (see the table in the
// request's notes): `textureId` is the material record's texture id and
// `mode` the texture mode setting.
MapSquareTextureDescriptor MakeMapSquareTextureDescriptor(int32_t materialId, int32_t textureId,
                                                          const MapSquareTextureRecord& record, int32_t mode);

class MapSquareSceneInput final : public AssetObject {
 public:
  int32_t x = 0;
  int32_t y = 0;
  int32_t detail = kMapSquareSceneDefaultDetail;
  SharedRef<MapSquareArea> area;
  SharedRef<AssetObject> second;
  uint8_t flag = 1;
  std::vector<std::vector<uint8_t>> files;
  std::vector<TerrainOverlay> secondDefinitions;  // set order, no repeats
  std::vector<TerrainUnderlay> firstDefinitions;
  std::map<int32_t, MapSquareMaterialRecord> materials;
  std::array<SharedRef<TerrainMaterialMap>, kMapSquareScenePlanes> indexMaps;
  SharedRef<SceneBuildInput> build;  // what the job reads, filled at hand-over
};

class MapSquareSceneRequest final : public AssetRequest {
 public:
  MapSquareSceneRequest(MapSquareMaterialContext* materialContext, int32_t priority,
                        const MapSquareSceneConstruction& parameters);

  const AssetStatus& Poll(ArchiveSet* cacheContext, AssetDefinitionContext* definitionContext) override;
  SharedRef<AssetJob> CreateJob() override;
  SharedRef<AssetObject> Finish(const SharedRef<AssetObject>& finishedJobResult) override;
  SharedRef<AssetObject>* GetData() override { return &data; }

  MapSquareSceneInput* Payload() const { return static_cast<MapSquareSceneInput*>(data.get()); }

  // Services the poll reads; set by the creator before submitting.
  const ArchiveInfo* mapArchive = nullptr;
  GroundTileDefinitionSource* tileDefinitions = nullptr;  // null: the ground carries no definitions

  MapSquareMaterialContext* materialContext;  // null: no material table, no textures
  std::vector<std::vector<uint8_t>> pendingFiles;
  std::vector<uint8_t> pendingDone;
  uint8_t decoded = 0;
  TerrainLevelIds secondIds;  // per plane: overlay ids the tiles name
  TerrainLevelIds firstIds;   // per plane: underlay ids
  uint8_t secondResolved = 0;
  uint8_t firstResolved = 0;
  std::array<std::set<int32_t>, kMapSquareScenePlanes> materialIds;
  uint8_t texturesRequested = 0;
  uint8_t indexMapsBuilt = 0;
  // A terrain file the square needs is not in the cache: the square stands
  // without ground (as its ground build has it) and the request ends with
  // an empty scene instead of failing again on every retry.
  uint8_t absentFiles = 0;
  std::array<SharedRef<AssetObject>, kMapSquareScenePlanes> planeTextures;
  SharedRef<AssetObject> data;

 private:
  const AssetStatus& FetchFiles(ArchiveSet* cache);
  bool DecodeFiles();
  bool ResolveDefinitions();
  void RequestTextures();
  void BuildIndexMaps();
  void FillBuildInput();
};

// The scene result of a finished build: per level the vertex positions,
// the triangle list, the roof-region groups and the height and flag grids.
SharedRef<MapSquareSceneResult> MakeMapSquareSceneResult(const SceneBuildResult& built);

// A request from the request pool (32 slots, the heap when full).
SharedRef<MapSquareSceneRequest> MakeMapSquareSceneRequest(MapSquareMaterialContext* materialContext,
                                                           int32_t priority,
                                                           const MapSquareSceneConstruction& parameters);

}  // namespace hlx
