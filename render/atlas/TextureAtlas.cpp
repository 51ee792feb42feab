/*
 * Hands out squares of cells to textures and settings slots to materials, without touching image
 * data. RegisterMaterials drives the work: FindRegion picks free cells, MarkRegion claims them,
 * and the two maps keep the result until Reset clears cells, maps and slots together. EstimateFits
 * judges a set from its sizes alone and changes nothing. FindMaterial and LookupPackedIndex read
 * what registration stored.
 */
#include "render/atlas/TextureAtlas.h"

#include <algorithm>
#include <array>
#include <memory>

namespace hlx {

bool TextureAtlas::reserveLastCellRow = false;

namespace {

// Rounds up to a power of two: 16 * 256 = 4096 stays 4096, 4097 gives 8192. Zero, and results of
// 2^32 or more, give 0xFFFFFFFF.
uint32_t TrialAtlasPowerOfTwo(uint64_t v) {
  if (v == 0) return 0xFFFFFFFFu;
  uint64_t p = 1;
  while (p < v) p <<= 1;
  return p > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(p);
}

}  // namespace

TextureAtlas::TextureAtlas(const AtlasConfig& atlasConfig, int32_t atlasCategory, bool isCompressed)
    : config(atlasConfig), category(atlasCategory), compressed(isCompressed) {
  cellsPerSide = config.cellsPerSide;
  cellCount = cellsPerSide * cellsPerSide;
  textureSize = TrialAtlasPowerOfTwo(uint64_t{config.cellSize} * cellsPerSide);
  textureMap.reserve(513);
  materialMap.reserve(513);
  // Reset sizes the cell grid from cellCount, so it must follow the lines above.
  Reset();
  hintY = -1;
}

TextureAtlas& TextureAtlas::GetThreadAtlas(const AtlasConfig& atlasConfig, int32_t atlasCategory,
                                           bool isCompressed) {
  // thread_local owners: the thread's end destroys its atlases.
  thread_local std::array<std::unique_ptr<TextureAtlas>, kCategories> threadAtlases;
  const size_t index = atlasCategory == 0 ? 0 : 1;
  // The configuration and compression flag count only on a thread's first request for a category;
  // later calls get the existing atlas whatever they pass.
  if (!threadAtlases[index]) {
    threadAtlases[index] = std::make_unique<TextureAtlas>(atlasConfig, static_cast<int32_t>(index), isCompressed);
  }
  return *threadAtlases[index];
}

void TextureAtlas::Reset() {
  cells.assign(cellCount, -1);
  textureMap.clear();
  materialMap.clear();
  slotTaken.assign(kSlotCount, 0);
  takenSlots = 0;
}

// Treats every texture as a padded square of the largest size. With the default layout, one
// material with three 512 texel textures gives 512 + 2 * 16 * 2 = 576, so 4096 / 576 = 7 per row,
// and 49 > 6 fits. The count starts at 3, and an id shared by several materials is counted each
// time.
bool TextureAtlas::EstimateFits(const std::vector<MaterialItem>& items) const {
  if (items.size() > static_cast<size_t>(kMaxEstimatedItems)) return false;
  uint32_t maxSize = minTextureCells * config.cellSize;
  uint32_t textures = 3;
  for (const MaterialItem& item : items) {
    for (uint32_t size : item.sizes) {
      if (size == 0) continue;
      maxSize = std::max(maxSize, size);
      ++textures;
    }
  }
  const uint32_t divisor = maxSize + 2 * config.cellSize * ActivePadding();
  if (divisor == 0) return false;
  const uint32_t perRow = (config.cellSize * UsableCells()) / divisor;
  return perRow * perRow > textures;
}

bool TextureAtlas::FindRegion(uint32_t size, Position& out) {
  const uint32_t cellSize = std::max<uint32_t>(config.cellSize, 1);
  // Rounds up to whole cells, then pads both sides: 100 texels in 16 texel cells take 7, plus 2 *
  // 2 padding, so 11. The 64-bit sum cannot wrap for huge sizes.
  const uint64_t inner = (uint64_t{size} + cellSize - 1) / cellSize;
  const uint64_t footprint = inner + 2ull * ActivePadding();
  const uint32_t usable = UsableCells();
  if (footprint == 0 || footprint > usable) return false;
  const uint32_t step = static_cast<uint32_t>(footprint);
  // First fit on a grid of the footprint's size: equal sizes pack densely.
  for (uint32_t y = 0; y + step <= usable; y += step) {
    for (uint32_t x = 0; x + step <= usable; x += step) {
      bool free = true;
      for (uint32_t r = y; r < y + step && free; ++r) {
        for (uint32_t c = x; c < x + step; ++c) {
          if (cells[static_cast<size_t>(r) * cellsPerSide + c] != -1) {
            free = false;
            break;
          }
        }
      }
      if (free) {
        out = Position{x, y, step};
        hintSize = size;
        hintX = x;
        hintY = static_cast<int32_t>(y);
        return true;
      }
    }
  }
  return false;
}

// Claims the whole footprint, padding included. The id must not be -1, which marks a free cell.
void TextureAtlas::MarkRegion(const Position& at, int32_t textureId) {
  for (uint32_t r = at.y; r < at.y + at.cells; ++r) {
    for (uint32_t c = at.x; c < at.x + at.cells; ++c) cells[static_cast<size_t>(r) * cellsPerSide + c] = textureId;
  }
}

// A known key keeps its first entry, and a texture shared between materials keeps its one region.
// On failure Reset also drops what earlier calls registered, so the caller must treat the atlas as
// empty.
bool TextureAtlas::RegisterMaterials(const std::vector<MaterialItem>& items) {
  hintSize = 0;
  hintX = 0;
  hintY = 0;
  if (items.empty()) return true;
  for (const MaterialItem& item : items) {
    if (materialMap.count(item.key) != 0) continue;
    if (takenSlots >= kSlotCount) {
      Reset();
      return false;
    }
    for (int t = 0; t < 3; ++t) {
      if (item.sizes[t] == 0) continue;
      if (textureMap.count(item.textureIds[t]) != 0) continue;
      Position at;
      if (!FindRegion(item.sizes[t], at)) {
        Reset();
        return false;
      }
      MarkRegion(at, item.textureIds[t]);
      textureMap.emplace(item.textureIds[t], at);
    }
    // The check of takenSlots above guarantees a free slot, so the iterator can be written
    // through.
    const auto freeSlot = std::find(slotTaken.begin(), slotTaken.end(), 0);
    const int32_t slot = static_cast<int32_t>(freeSlot - slotTaken.begin());
    *freeSlot = 1;
    ++takenSlots;
    AtlasMaterialSlot value;
    for (int t = 0; t < 3; ++t) value.textureIds[t] = item.textureIds[t];
    value.slot = slot;
    value.itemTag = item.itemTag;
    materialMap.emplace(item.key, value);
  }
  return true;
}

// The pointer refers to the map's own element: later insertions leave it valid, Reset does not.
const AtlasMaterialSlot* TextureAtlas::FindMaterial(int32_t materialKey) const {
  const auto it = materialMap.find(materialKey);
  return it == materialMap.end() ? nullptr : &it->second;
}

AtlasMaterialSlot* TextureAtlas::FindMaterial(int32_t materialKey) {
  const auto it = materialMap.find(materialKey);
  return it == materialMap.end() ? nullptr : &it->second;
}

// Slot 100 packs as 2 << 8 | 16 = 528. Slot 0 also packs to 0, so callers that must tell it from
// an unknown material need FindMaterial.
int16_t TextureAtlas::LookupPackedIndex(int32_t materialKey) const {
  const AtlasMaterialSlot* slot = FindMaterial(materialKey);
  return slot == nullptr ? 0 : PackSlot(slot->slot);
}

}  // namespace hlx
