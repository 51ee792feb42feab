// MaterialTextureAtlas: model materials on the GPU through two textures. The
// atlas texture is a square grid of M x M cells in which every texture a
// material uses occupies a square tile of cells (with a border of cells
// around it); the 128 x 128 settings texture gives every material a slot of
// 3 x 4 texels that says where its textures lie and how to shade it.
//
// This class keeps the cells, tiles, materials and slots, packs tiles
// (first fit from a search hint), encodes slots, holds the four default
// tiles and materials, and ages fresh uploads once per frame (a frame
// listener). The texture manager registers materials into it, hands out
// MaterialLeases and uploads pending tile images (see TextureManager).
//
// The atlas keeps a copy of every slot's words as last written to the
// settings texture (SlotWords), so a slot's contents are known without
// reading GL back. A placeholder slot is written as the words of its
// layout's default slot.
//
// Ownership: held by shared reference (texture manager's list and leases);
// owns both staged textures and all tables. A lease may be released on any
// thread: it only appends ids to the release lists, which the main thread
// drains (ReleaseUnusedTiles), under releaseMutex_.
//
// Bounds: FindFreeCells answers (-1, -1, 0) without room; registration
// rolls everything back then. A tile re-resolved by a rebuild that finds no
// room keeps its old texture. Lookups of absent ids change nothing. An
// unused tile still waiting for its image is freed by the first sweep after
// the image is in; an id released twice is freed once.
//
// Threads: main thread, except lease release (above).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/containers/SharedRef.h"
#include "render/atlas/MaterialDefinition.h"
#include "render/atlas/MaterialSettingsSlot.h"
#include "render/resources/DeviceResource.h"
#include "render/staging/StagedTexture.h"
#include "render/texfiles/TextureFile.h"

namespace hlx {

class TextureManager;

// The group key of an atlas; two identity keys compared by address.
struct AtlasGroup {
  int32_t value;
};
inline constexpr AtlasGroup kAtlasGroupStandard{0};
inline constexpr AtlasGroup kAtlasGroupUncompressed{1};

struct MaterialAtlasConfig {
  uint32_t cellSize = 16;       // texels
  uint32_t cellsPerRow = 128;   // M
  uint32_t borderCells = 1;
  uint32_t secondBorderCells = 1;
  bool useSecondBorder = false;
  int32_t levelLimitUncompressed = 8;
  int32_t levelLimitCompressed = 8;
  uint32_t skipLevels = 0;
};

// The unit of a lease and of registration.
struct MaterialRecord {
  int32_t materialId = -1;
  uint8_t direct = 0;
  int32_t textureIds[3] = {-1, -1, -1};
  int32_t sizes[3] = {0, 0, 0};
};

class MaterialTextureAtlas : public FrameListener {
 public:
  static constexpr int32_t kDefaultTileCells = 4;
  static constexpr uint8_t kStateNew = 1;
  static constexpr uint32_t kRecentUploadFrames = 8;

  struct Cell {
    int32_t textureId = -1;
    int32_t size = 0;  // texels; 0 = free
    uint8_t flag = 0;
  };
  struct Tile {
    int32_t textureId = 0;
    int32_t column = 0;
    int32_t row = 0;
    int32_t size = 0;
    int32_t users = 0;  // -1 = permanent
    uint8_t state = 0;
  };
  struct Material {
    int32_t materialId = 0;
    int32_t textureIds[3] = {-1, -2, -3};
    int32_t slot = -1;
    int32_t useCount = 0;
    uint8_t isNew = 0;
    uint8_t direct = 0;
  };
  struct Placement {
    int32_t column = -1;
    int32_t row = -1;
    int32_t size = 0;
  };

  MaterialTextureAtlas(TextureManager* owner, int32_t index, const AtlasGroup& group,
                       const MaterialAtlasConfig& config, const MaterialDefinitionTable* definitions);
  ~MaterialTextureAtlas() override;

  void InitDefaults();
  // (Re)creates both textures, writes the default slots and re-registers
  // every material under the current texturing mode.
  void Rebuild();
  Placement FindFreeCells(int32_t sizeTexels);
  void PlaceTile(uint8_t state, int32_t textureId, int32_t sizeTexels, int32_t column, int32_t row);
  void AddMaterialUse(const MaterialRecord& record);
  void TileSlotCoordinates(int32_t materialId, int32_t border, int32_t columns[3], int32_t rows[3],
                           int32_t sizes[3]);
  void WriteDefaultSlots();
  // The four default tiles of row 0, each filled with its pattern at every
  // level the atlas texture has (whole 4 x 4 blocks for block formats).
  void FillDefaultTiles();
  bool RegisterMaterials(const std::vector<MaterialRecord>& records);
  void AgeRecentUploads();
  void OnFrameEnd() override { AgeRecentUploads(); }
  void ReleaseUnusedTiles();
  // Uploads a texture's levels into its tile (levels after skipLevels).
  void UploadTileImage(int32_t textureId, const TextureData& data, bool direct);
  // Writes a slot's words into the settings texture (and SlotWords).
  void UploadSlotBlock(int32_t slot, const uint32_t words[MaterialSettingsSlot::kWords], bool direct);
  // The placeholder of a layout into a slot.
  void WritePlaceholder(int32_t slot, bool threeTexture);
  // Lease release: appends what dropped to 0 uses to the release lists.
  void ReleaseUses(const std::vector<MaterialRecord>& records);

  int32_t ActiveBorder() const { return static_cast<int32_t>(config_.useSecondBorder ? config_.secondBorderCells : config_.borderCells); }
  const Cell& CellAt(int32_t column, int32_t row) const { return cells_[static_cast<size_t>(row) * M() + column]; }
  int32_t M() const { return static_cast<int32_t>(config_.cellsPerRow); }
  const Tile* FindTile(int32_t id) const;
  const Material* FindMaterial(int32_t id) const;
  Material* FindMaterial(int32_t id);
  int32_t UsedSlots() const { return usedSlots_; }
  const uint32_t* SlotWords(int32_t slot) const { return &slotWords_[static_cast<size_t>(slot) * 12]; }
  // Whether the slot's last words still wait in a staging buffer: until
  // they land, the settings texture holds what the slot held before.
  bool SlotWordsWaiting(int32_t slot) const;
  // Whether a tile's image is not in the atlas texture yet: its load is
  // pending, or a region of it waits in a staging buffer.
  bool TileImageWaiting(int32_t textureId) const;
  // The value every texel of the flat data tile (what a material without a
  // data texture reads) is sampled as, before the shader's own conversion.
  // False without the atlas texture or for a format whose sampled value
  // this does not know (the block formats).
  bool FlatDataTexel(float value[4]) const;
  uint32_t AtlasSize() const { return atlasSize_; }
  uint32_t FormatClass() const { return formatClass_; }
  const AtlasGroup& Group() const { return *group_; }
  int32_t Index() const { return index_; }
  const Placement& SearchHint() const { return hint_; }
  StagedTexture& AtlasTexture() { return atlasTexture_; }
  StagedTexture& SettingsTexture() { return settingsTexture_; }

  // Per-frame service of the texture manager.
  std::map<int32_t, uint8_t> pendingTileLoads;  // texture id -> direct flag
  bool pendingFlag = false;
  std::map<int32_t, uint32_t> recentUploads;  // texture id -> age in frames
  std::unordered_map<int32_t, MaterialSettingsSlot> slotTable;  // material id -> words still to write
  std::vector<int32_t> pendingSlotWrites;  // u, or -u for the three-texture layout
  bool dirty = false;

 private:
  void SelectFormatClass();
  void ResolveTextures(const MaterialDefinition& definition, int32_t ids[3], int32_t sizes[3]) const;
  void ReRegister();
  void RollBack();
  void EncodeSlot(int32_t materialId, MaterialSettingsSlot& slot);
  void MarkCells(int32_t column, int32_t row, int32_t footprint, int32_t id, int32_t size, uint8_t flag);

  TextureManager* owner_;
  int32_t index_;
  const AtlasGroup* group_;
  MaterialAtlasConfig config_;
  const MaterialDefinitionTable* definitions_;
  Placement hint_;
  uint32_t atlasSize_ = 0;
  uint32_t formatClass_ = 0;
  std::vector<Cell> cells_;
  std::unordered_map<int32_t, Tile> tiles_;
  std::unordered_map<int32_t, Material> materials_;
  std::vector<uint8_t> slotUsage_;
  int32_t usedSlots_ = 0;
  std::vector<uint32_t> slotWords_;  // what each slot of the settings texture holds
  StagedTexture atlasTexture_;
  StagedTexture settingsTexture_;
  std::mutex releaseMutex_;  // guards the two release lists
  std::vector<int32_t> materialsToRelease_;
  std::vector<int32_t> tilesToRelease_;
};

// A model's hold on its materials in one atlas; releasing the last
// reference gives the uses back.
struct MaterialLease {
  MaterialLease(SharedRef<MaterialTextureAtlas> leased, int32_t index, std::vector<MaterialRecord> held)
      : atlas(std::move(leased)), atlasIndex(index), records(std::move(held)) {}
  ~MaterialLease() {
    if (atlas) atlas->ReleaseUses(records);
  }
  // A fold of what a draw through the lease samples now: each leased
  // material's slot words as the settings texture holds them and whether
  // its tiles' images are in the atlas texture (words or images still
  // waiting in a staging buffer are not there yet). It changes whenever
  // such a draw's picture can change with its materials: a slot that takes
  // its material's words in place of its placeholder once the tiles are in,
  // the placeholders an atlas made again after a device reset writes.
  uint64_t SampledState() const;
  // Whether no leased material has a data texture of its own now: every
  // one reads the atlas's flat data tile there.
  bool ReadsOnlyFlatData() const;

  SharedRef<MaterialTextureAtlas> atlas;
  int32_t atlasIndex;
  std::vector<MaterialRecord> records;
};

}  // namespace hlx
