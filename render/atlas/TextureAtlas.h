// TextureAtlas: the trial atlas a model-building thread registers materials
// in before it asks the texture manager for shared atlases. It answers
// whether a set of materials fits one atlas (EstimateFits, RegisterMaterials)
// and where a material's settings slot lies (LookupPackedIndex); it is never
// drawn, so its textures are never filled.
//
// Ownership: GetThreadAtlas hands every thread one atlas per category (0
// and 1), created on the thread's first request from the active AtlasConfig
// and destroyed when the thread ends; callers must not keep it past that.
//
// Bounds: 1344 settings slots; a registration that finds no free slot or no
// room for a texture empties the whole atlas and answers false. Sizes come
// from decoded models and are only compared, never used to allocate.
//
// Threads: one thread only (its owner); no lock.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace hlx {

// The renderer's atlas layout: cell size in texels, cells per side, padding
// in cells (normal and compressed), four values of the texture manager and
// the size shift.
struct AtlasConfig {
  uint32_t cellSize = 16;
  uint32_t cellsPerSide = 256;
  uint32_t padding = 2;
  uint32_t compressedPadding = 2;
  uint32_t further[4] = {0, 0, 0, 0};
  uint32_t sizeShift = 0;
};

// One material of a mesh as registration sees it; a size of 0 means the
// texture is absent.
struct MaterialItem {
  int32_t key = 0;
  uint8_t itemTag = 0;
  int32_t textureIds[3] = {-1, -1, -1};
  uint32_t sizes[3] = {0, 0, 0};
};

struct AtlasMaterialSlot {
  int32_t textureIds[3] = {-1, -1, -1};
  int32_t slot = 0;
  int32_t useCount = 0;  // kept by the texture manager for its shared atlases
  uint8_t present = 1;
  uint8_t itemTag = 0;
};

class TextureAtlas {
 public:
  static constexpr int32_t kSlotCount = 1344;  // 42 x 32 material settings slots
  static constexpr int32_t kSlotsPerRow = 42;
  static constexpr int32_t kMaxEstimatedItems = 1343;
  static constexpr uint32_t kMinTextureCells = 4;
  static constexpr int32_t kCategories = 2;

  TextureAtlas(const AtlasConfig& config, int32_t category, bool compressed);

  // The calling thread's atlas of `category` (0 or 1; others use 1).
  static TextureAtlas& GetThreadAtlas(const AtlasConfig& config, int32_t category, bool compressed);

  // Whether every texture would fit even at the size of the largest.
  bool EstimateFits(const std::vector<MaterialItem>& items) const;
  // Registers items; false when the atlas overflowed and was emptied.
  bool RegisterMaterials(const std::vector<MaterialItem>& items);
  // The slot a material occupies packed as (slot / 42) << 8 | slot % 42; 0
  // for an unknown material.
  int16_t LookupPackedIndex(int32_t materialKey) const;
  const AtlasMaterialSlot* FindMaterial(int32_t materialKey) const;
  AtlasMaterialSlot* FindMaterial(int32_t materialKey);
  void Reset();

  static int16_t PackSlot(int32_t slot) {
    return static_cast<int16_t>(((slot / kSlotsPerRow) << 8) | (slot % kSlotsPerRow));
  }

  // Shared with the region allocator: one row and column less when set.
  static bool reserveLastCellRow;

  AtlasConfig config;
  uint32_t minTextureCells = kMinTextureCells;
  uint32_t hintSize = 0;
  uint32_t hintX = 0;
  int32_t hintY = -1;
  uint32_t cellsPerSide = 0;
  uint32_t cellCount = 0;
  uint32_t textureSize = 0;
  int32_t category = 0;
  bool compressed = false;
  std::vector<int32_t> cells;  // texture id per cell, -1 when free
  struct Position {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t cells = 0;
  };
  std::unordered_map<int32_t, Position> textureMap;
  std::unordered_map<int32_t, AtlasMaterialSlot> materialMap;
  std::vector<uint8_t> slotTaken;
  int32_t takenSlots = 0;

 private:
  uint32_t UsableCells() const { return cellsPerSide - ((reserveLastCellRow && cellsPerSide > 0) ? 1u : 0u); }
  uint32_t ActivePadding() const { return compressed ? config.compressedPadding : config.padding; }
  // A free square of cells for a texture of `size` texels; false when none.
  bool FindRegion(uint32_t size, Position& out);
  void MarkRegion(const Position& at, int32_t textureId);
};

}  // namespace hlx
