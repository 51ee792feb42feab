// SceneBuildInput, SceneBuildResult and SceneBuildJob: the asset job (kind
// 30) that builds the ground of one map square, or of a region assembled
// from 8 x 8-tile chunks of several squares.
//
// Run decodes the terrain files, builds the four levels' cell grids, labels
// the roof regions of levels 1-3, assembles one terrain mesh per level and
// the water mesh of level 0. A second Run over the same job reuses the
// decoded squares and built levels and only assembles new meshes.
//
// Ownership: the request hands `input` over before the first Run (the job
// only reads it); the job owns its squares and levels and shares their grids
// with the meshes of the result. Jobs, results, levels and meshes come from
// fixed pools and fall back to the heap when those are full.
//
// Bounds: a malformed terrain file (a level above 3, a file that ends inside
// a block), an input without terrain files, a layout naming a square that is
// not in the input, or a source level above 3 leaves the result empty, so the
// request ends with an error. Cell lookups of the water pass are clamped to
// the grid.
//
// Threads: Run executes on one asset worker at a time; the tile-shape
// builders it uses are per thread. The definition records are the input's
// own copies, so parallel jobs share nothing mutable.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "assets/pool/AssetRequest.h"
#include "core/containers/SharedRef.h"
#include "world/mapsquare/MapVolume.h"
#include "world/mapsquare/TerrainFile.h"
#include "world/mapsquare/TerrainLevel.h"
#include "world/mapsquare/TerrainMesh.h"

namespace hlx {

struct TerrainUnderlay {
  int32_t id = 0;
  int32_t textureId = -1;
  float textureScale = 1.0f;
  uint8_t optionByte = 1;
};

struct TerrainOverlay {
  int32_t id = 0;
  uint32_t colour = 0;  // RGBA
  int32_t textureId = -1;
  float textureScale = 1.0f;
  int32_t overlayValue = 0;
  uint8_t optionByte = 1;
  uint8_t optionValue = 0;
};

struct TextureTint {
  uint8_t tinted = 0;
  uint8_t amountFromFloat = 0;
  float floatAmount = 0.0f;
  uint8_t amount = 0;
  uint8_t tintValue = 0;
  uint8_t tintKind = 0;
};

struct MaterialMapEntry {
  uint16_t materialValue = 0;
  uint8_t flagByte = 0;
  uint8_t cornerByte = 0;
  int32_t value = -1;
};
using TerrainMaterialMap = std::map<int32_t, MaterialMapEntry>;

// The chunk copy plan of a region: per level, 10 x 10 chunk cells (the
// square's own chunks at 1-8, the ring at 0 and 9).
struct TerrainChunkCell {
  int32_t sourceLevel = -1;  // -1: no source
  int32_t sourceChunkX = 0;
  int32_t sourceChunkZ = 0;
  uint8_t rotation = 0;
  uint32_t sourceSquare = 0;  // index into the input's terrain files
};
struct TerrainRegionLayout {
  std::vector<std::pair<int32_t, int32_t>> squares;  // the source squares (x, y); cells name them by index
  std::array<std::array<std::array<TerrainChunkCell, 10>, 10>, 4> levels;  // [level][column][row]
  uint8_t ringFilled = 0;
};

class SceneBuildInput final : public AssetObject {
 public:
  int32_t squareX = 0;
  int32_t squareY = 0;
  SharedRef<TerrainRegionLayout> layout;  // empty for an ordinary square
  SharedRef<std::vector<MapVolume>> volumes;
  std::vector<std::pair<int32_t, int32_t>> sourceSquares;  // a region's squares, in its layout's order
  std::vector<std::vector<uint8_t>> terrainFiles;
  std::vector<TerrainOverlay> overlayDefinitions;
  std::vector<TerrainUnderlay> underlayDefinitions;
  uint8_t definitionOption = 0;
  std::map<int32_t, TextureTint> textureTints;
  std::array<SharedRef<TerrainMaterialMap>, 4> materialMaps;
};

class SceneBuildResult final : public AssetObject {
 public:
  std::array<SharedRef<TerrainMesh>, 4> meshes;
  SharedRef<WaterMesh> water;
};

class SceneBuildJob final : public AssetJob {
 public:
  static constexpr int32_t kCellsPerSide = 64;
  static constexpr int32_t kCellSize = 512;

  int32_t GetKind() const override { return kAssetJobSceneBuild; }
  const AssetStatus& Run(void* context) override;

  // Steps of Run, public for the tests that check them one by one.
  bool DecodeTerrainFiles();
  bool BuildTerrainLevels();
  void LabelRoofRegions();
  void AssembleMesh(int32_t level, TerrainMesh& mesh);
  void BuildWaterMesh(TerrainMesh& level0, WaterMesh& water);
  int32_t TileCornerHeight(int32_t level, int32_t x, int32_t z, uint8_t h, uint8_t w) const;
  int32_t HasCellAbove(int32_t level, int32_t x, int32_t z) const;
  static int32_t InterpolateHeight(const TerrainIntGrid& grid, int32_t x, int32_t z, int32_t cellSize);
  // The flow direction of a water point from the volumes that contain it.
  static void WaterFlow(const std::vector<MapVolume>* volumes, int32_t sx, int32_t sz, int32_t cellSize,
                        int16_t& flowX, int16_t& flowZ);
  void FillCellLayers(TerrainCell& cell, const TerrainTile& tile, int32_t chunkRotation);
  bool SetUnderlayLayer(TileLayer& layer, const TerrainUnderlay& a, uint16_t hsl) const;
  bool SetOverlayLayer(TileLayer& layer, const TerrainOverlay& b) const;

  const SceneBuildInput* Input() const { return static_cast<const SceneBuildInput*>(input.get()); }

  int32_t cellsPerSide = 0;
  int32_t tilesPerCell = 0;
  std::vector<TerrainSquare> squares;
  std::array<SharedRef<TerrainLevel>, 4> levels;
  int32_t nextRegionId = 2;
  bool levelsBuilt = false;

 private:
  void FillTile(int32_t level, int32_t x, int32_t z, bool& anySource);
  void ChooseSplitDiagonals(TerrainLevel& level);
  void CloseRingGaps(int32_t level);
  void CloseFarBorder(int32_t level);
  void CopyTileFrom(int32_t level, int32_t fromX, int32_t fromZ, int32_t toX, int32_t toZ);
  // Per-input copies of the definitions with the input's option byte applied.
  std::vector<TerrainUnderlay> underlays_;
  std::vector<TerrainOverlay> overlays_;
};

// The full-tile shape index every reset cell starts with.
inline constexpr int8_t kFullTileShape = 0;

}  // namespace hlx
