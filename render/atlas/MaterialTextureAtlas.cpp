/*
 * Shares one large texture among many materials' images and keeps a settings slot per material
 * that says where its tiles lie. RegisterMaterials finds cells and a slot, then uploads each image
 * or notes it in pendingTileLoads; meanwhile the slot can show a default's words while slotTable
 * holds the real ones. AddMaterialUse and ReleaseUses keep the use counts, and ReleaseUnusedTiles
 * later frees what ReleaseUses queued. InitDefaults has to come before registration, since
 * negative texture ids and slots 0 to 3 are relied on as defaults. Rebuild reallocates both
 * textures and ends in ReRegister, which queues the images again.
 */
#include "render/atlas/MaterialTextureAtlas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>

#include "render/atlas/TileBorder.h"
#include "render/gl/RenderDevice.h"
#include "render/texman/TextureFormatClass.h"
#include "render/texman/TextureManager.h"
#include "render/textures/PlaceholderTexels.h"

namespace hlx {
namespace {

// 3000 gives 4096 and an exact power gives itself. Zero gives all bits set, and anything above
// 0x80000000 stops at that value, since one more shift would turn p into 0 and the loop would not
// end.
uint32_t PowerOfTwoAtLeast(uint32_t v) {
  if (v == 0) return ~0u;
  uint32_t p = 1;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p;
}

// Counts the significant bits, which is the length of a full mip chain: 64 gives 7, for 64, 32,
// 16, 8, 4, 2 and 1. Zero gives 0.
int32_t Log2Levels(uint32_t v) {
  int32_t n = 0;
  while (v != 0) {
    ++n;
    v >>= 1;
  }
  return n;
}

}  // namespace

MaterialTextureAtlas::MaterialTextureAtlas(TextureManager* owner, int32_t index, const AtlasGroup& group,
                                           const MaterialAtlasConfig& config,
                                           const MaterialDefinitionTable* definitions)
    : owner_(owner), index_(index), group_(&group), config_(config), definitions_(definitions) {
  // The cell size is a divisor throughout the placement code, so zero must be replaced before
  // anything else uses it.
  if (config_.cellSize == 0) config_.cellSize = 1;
  atlasSize_ = PowerOfTwoAtLeast(config_.cellSize * config_.cellsPerRow);
  cells_.resize(static_cast<size_t>(config_.cellsPerRow) * config_.cellsPerRow);
  slotUsage_.assign(MaterialSettingsSlot::kSlotCount, 0);
  slotWords_.assign(static_cast<size_t>(MaterialSettingsSlot::kSlotCount) * MaterialSettingsSlot::kWords, 0);
  if (RenderDevice* device = RenderDevice::Get()) {
    device->AddFrameListener(this);
    listenerRegistered = true;
  }
}

MaterialTextureAtlas::~MaterialTextureAtlas() {
  if (listenerRegistered) {
    // The device is fetched again rather than remembered, so a device that is gone by now is
    // simply skipped.
    if (RenderDevice* device = RenderDevice::Get()) device->RemoveFrameListener(this);
    listenerRegistered = false;
  }
}

void MaterialTextureAtlas::SelectFormatClass() {
  RenderDevice* device = RenderDevice::Get();
  const GpuCapabilities* caps = device != nullptr ? &device->capabilities : nullptr;
  uint32_t cls = kFormatClassRgba;
  // The group is recognised by its address, so a copy of kAtlasGroupUncompressed would not count
  // as that group.
  if (group_ != &kAtlasGroupUncompressed) cls = BlockCompressedClassFor(caps, kFormatClassDxt5, GetTexturingMode());
  if (index_ >= 0 && caps != nullptr && caps->hasSrgbTextures) cls |= kFormatClassSrgb;
  formatClass_ = cls;
}

// Writes one footprint into the grid and clips it at the grid's edges. The same call frees cells
// when given id -1 and size 0, because a size of 0 is what the search takes as free. The size is
// in texels and describes the whole tile, not the single cell.
void MaterialTextureAtlas::MarkCells(int32_t column, int32_t row, int32_t footprint, int32_t id, int32_t size,
                                     uint8_t flag) {
  const int32_t m = M();
  for (int32_t r = std::max(row, 0); r < row + footprint && r < m; ++r) {
    for (int32_t c = std::max(column, 0); c < column + footprint && c < m; ++c) {
      Cell& cell = cells_[static_cast<size_t>(r) * m + c];
      cell.textureId = id;
      cell.size = size;
      cell.flag = flag;
    }
  }
}

// Puts the four default tiles side by side at the top left, with ids -1 to -4, and gives materials
// -1 to -4 the slots 0 to 3. FillDefaultTiles computes the same positions for its texels, so the
// two layouts must change together. Slot usage is reset to just these four, so other materials
// must not hold slots at this point.
void MaterialTextureAtlas::InitDefaults() {
  SelectFormatClass();
  const int32_t border = ActiveBorder();
  const int32_t r = kDefaultTileCells + 2 * border;
  const auto size = static_cast<int32_t>(kDefaultTileCells * config_.cellSize);
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t id = -1 - k;
    if (tiles_.count(id) != 0) continue;
    // A user count of -1 marks the tile as permanent: the counting code passes over negative
    // counts, and the sweep frees a tile at exactly 0.
    tiles_[id] = Tile{id, k * r, 0, size, -1, 0};
    MarkCells(k * r, 0, r, id, size, 0);
  }
  const int32_t defaults[4][3] = {{-1, -2, -3}, {-4, -2, -3}, {-1, -2, -3}, {-4, -2, -3}};
  for (int32_t k = 0; k < 4; ++k) {
    Material material;
    material.materialId = -1 - k;
    std::copy(defaults[k], defaults[k] + 3, material.textureIds);
    material.slot = k;
    materials_[material.materialId] = material;
  }
  slotUsage_.assign(MaterialSettingsSlot::kSlotCount, 0);
  for (int32_t k = 0; k < 4; ++k) slotUsage_[static_cast<size_t>(k)] = 1;
  usedSlots_ = 4;
}

// Scans row by row for a free square and returns its corner; callers take a negative column as no
// room. Nothing is reserved here, so PlaceTile has to follow before the next search, or the same
// cells would be found again.
MaterialTextureAtlas::Placement MaterialTextureAtlas::FindFreeCells(int32_t size) {
  const int32_t cell = static_cast<int32_t>(config_.cellSize);
  const int32_t border = ActiveBorder();
  const int32_t extent = M();
  // Asks for two borders more than PlaceTile will mark. With 64-texel cells, a border of 1 and
  // size 512, the search wants 8 + 4 = 12 free cells a side while the tile takes 10.
  const int32_t need = size / cell + 4 * border;
  // Past an occupied cell's tile; at least one column, so the scan always moves on.
  auto jump = [&](const Cell& occupied) { return std::max(1, occupied.size / cell + 2 * border); };
  // A search for the size last found resumes at that place, since the scan had already passed what
  // lies before it. Another size starts from the top left. Freeing a tile must therefore move or
  // clear the hint, or the freed cells would be missed.
  const bool fromHint = hint_.size == size && hint_.column >= 0;
  const int32_t startRow = fromHint ? hint_.row : 0;
  for (int32_t row = startRow; row < extent; ++row) {
    int32_t column = row == startRow && fromHint ? hint_.column : 0;
    while (column < extent) {
      const Cell& here = cells_[static_cast<size_t>(row) * extent + column];
      if (here.size != 0) {
        column += jump(here);
        continue;
      }
      // The square would cross the right or bottom edge here. This test also keeps the inner loops
      // within the grid, as they do no bounds check of their own.
      if (std::max(column, row) + need > extent) {
        ++column;
        continue;
      }
      const Cell* occupied = nullptr;
      for (int32_t r = row; r < row + need && occupied == nullptr; ++r) {
        for (int32_t c = column; c < column + need; ++c) {
          const Cell& test = cells_[static_cast<size_t>(r) * extent + c];
          if (test.size != 0) {
            occupied = &test;
            break;
          }
        }
      }
      if (occupied != nullptr) {
        column += jump(*occupied);
        continue;
      }
      hint_ = Placement{column, row, size};
      return hint_;
    }
  }
  return Placement{};
}

// The tile starts with no users. It still survives until AddMaterialUse, because the sweep looks
// just at queued ids and not at the whole table. The state goes into both the cells and the tile,
// so that RollBack can find either.
void MaterialTextureAtlas::PlaceTile(uint8_t state, int32_t id, int32_t size, int32_t column, int32_t row) {
  const int32_t footprint = 2 * ActiveBorder() + size / static_cast<int32_t>(config_.cellSize);
  MarkCells(column, row, footprint, id, size, state);
  tiles_.emplace(id, Tile{id, column, row, size, 0, state});
}

const MaterialTextureAtlas::Tile* MaterialTextureAtlas::FindTile(int32_t id) const {
  auto it = tiles_.find(id);
  return it == tiles_.end() ? nullptr : &it->second;
}

const MaterialTextureAtlas::Material* MaterialTextureAtlas::FindMaterial(int32_t id) const {
  auto it = materials_.find(id);
  return it == materials_.end() ? nullptr : &it->second;
}

MaterialTextureAtlas::Material* MaterialTextureAtlas::FindMaterial(int32_t id) {
  auto it = materials_.find(id);
  return it == materials_.end() ? nullptr : &it->second;
}

// Counts once per texture position, so a material that names one texture twice adds two users to
// its tile. ReleaseUses walks the positions in the same way, which keeps the counts balanced.
void MaterialTextureAtlas::AddMaterialUse(const MaterialRecord& record) {
  if (record.materialId < 0) return;
  Material* material = FindMaterial(record.materialId);
  if (material == nullptr) return;
  ++material->useCount;
  for (int32_t id : material->textureIds) {
    auto tile = tiles_.find(id);
    if (id >= 0 && tile != tiles_.end() && tile->second.users >= 0) ++tile->second.users;
  }
}

// Lowers the counts and queues what reaches zero, but frees nothing. A material taken up again
// before the sweep is kept, since ReleaseUnusedTiles checks the counts once more.
void MaterialTextureAtlas::ReleaseUses(const std::vector<MaterialRecord>& records) {
  std::lock_guard<std::mutex> lock(releaseMutex_);
  for (const MaterialRecord& record : records) {
    if (record.materialId < 0) continue;
    Material* material = FindMaterial(record.materialId);
    if (material == nullptr) continue;
    if (--material->useCount <= 0) materialsToRelease_.push_back(record.materialId);
    for (int32_t id : material->textureIds) {
      auto tile = tiles_.find(id);
      if (id < 0 || tile == tiles_.end() || tile->second.users < 0) continue;
      if (--tile->second.users <= 0) tilesToRelease_.push_back(id);
    }
  }
}

void MaterialTextureAtlas::TileSlotCoordinates(int32_t materialId, int32_t border, int32_t columns[3],
                                               int32_t rows[3], int32_t sizes[3]) {
  for (int32_t t = 0; t < 3; ++t) columns[t] = rows[t] = sizes[t] = 0;
  const Material* material = FindMaterial(materialId);
  if (material == nullptr) return;
  const int32_t m = M();
  for (int32_t t = 0; t < 3; ++t) {
    // An id of -1 stands for the default of its texture position: -1, -2 or -3 for t of 0, 1 or 2.
    // Other negative ids, such as the -4 of two default materials, are looked up as they are.
    const int32_t id = material->textureIds[t] == -1 ? -1 - t : material->textureIds[t];
    const Tile* tile = FindTile(id);
    if (tile == nullptr) continue;
    const int32_t index = tile->row * m + tile->column;
    // The stored position is inside the border, where the image proper begins, while the tile
    // itself records the corner of its footprint.
    columns[t] = border + index % m;
    rows[t] = border + index / m;
    // The size has a single byte in the slot, so 256 cells would be stored as 0.
    sizes[t] = (tile->size / static_cast<int32_t>(config_.cellSize)) & 0xFF;
  }
}

void MaterialTextureAtlas::UploadSlotBlock(int32_t slot, const uint32_t words[MaterialSettingsSlot::kWords],
                                           bool direct) {
  if (slot < 0 || slot >= MaterialSettingsSlot::kSlotCount) return;
  // The copy in memory is updated even without a settings texture, because SampledState and
  // WritePlaceholder read words from it.
  std::memcpy(&slotWords_[static_cast<size_t>(slot) * MaterialSettingsSlot::kWords], words,
              sizeof(uint32_t) * MaterialSettingsSlot::kWords);
  if (settingsTexture_.name != 0) {
    settingsTexture_.UpdateBlock(MaterialSettingsSlot::SlotX(slot), MaterialSettingsSlot::SlotY(slot), words, direct);
  }
}

// A slot is uploaded as a block at its own corner, so comparing the corner is enough to recognise
// its upload.
bool MaterialTextureAtlas::SlotWordsWaiting(int32_t slot) const {
  if (slot < 0 || slot >= MaterialSettingsSlot::kSlotCount) return false;
  const int32_t x = MaterialSettingsSlot::SlotX(slot), y = MaterialSettingsSlot::SlotY(slot);
  for (const StagingBuffer& buffer : settingsTexture_.Staging()) {
    for (const StagingUpload& upload : buffer.uploads) {
      if (upload.pending && upload.level == 0 && upload.x == x && upload.y == y) return true;
    }
  }
  return false;
}

bool MaterialTextureAtlas::TileImageWaiting(int32_t textureId) const {
  const Tile* tile = FindTile(textureId);
  if (tile == nullptr) return false;
  // An image not yet received has no staging entry to find, so the list of pending loads is
  // consulted first.
  if (pendingTileLoads.count(textureId) != 0) return true;
  // The tile's footprint (its border included) at level 0; a level's
  // regions lie in it scaled down by the level.
  const auto cell = static_cast<int32_t>(config_.cellSize);
  const int32_t footprint = tile->size + 2 * ActiveBorder() * cell;
  const int32_t x0 = tile->column * cell, y0 = tile->row * cell;
  for (const StagingBuffer& buffer : atlasTexture_.Staging()) {
    for (const StagingUpload& upload : buffer.uploads) {
      // Levels outside 0 to 30 are skipped because they serve as shift counts for 32-bit values
      // below.
      if (!upload.pending || upload.level < 0 || upload.level > 30) continue;
      const int32_t l = upload.level;
      // Half-open ranges that overlap on both axes. A footprint of 640 texels at x0 = 1280 spans
      // 320 to 480 on level 2, so a region that starts at 480 belongs to the neighbour.
      if (upload.x < (x0 + footprint) >> l && upload.x + upload.width > x0 >> l &&
          upload.y < (y0 + footprint) >> l && upload.y + upload.height > y0 >> l) {
        return true;
      }
    }
  }
  return false;
}

// Sums up what drawing with this lease would read, so that a caller can compare two values to
// notice a change. The waiting flags are part of it because slotWords_ changes as soon as a write
// is requested, whereas the texture changes once the staged upload is done.
uint64_t MaterialLease::SampledState() const {
  // FNV-1a over 32-bit words: only equality matters.
  uint64_t state = 14695981039346656037ull;
  const auto fold = [&state](uint64_t word) {
    state ^= word;
    state *= 1099511628211ull;
  };
  if (!atlas) return state;
  for (const MaterialRecord& record : records) {
    const MaterialTextureAtlas::Material* material = atlas->FindMaterial(record.materialId);
    if (material == nullptr || material->slot < 0 || material->slot >= MaterialSettingsSlot::kSlotCount) {
      // A marker for a missing material or slot. It cannot equal a real slot, which is below
      // kSlotCount.
      fold(0xFFFFFFFFull);
      continue;
    }
    fold(static_cast<uint32_t>(material->slot));
    fold(atlas->SlotWordsWaiting(material->slot) ? 1 : 0);
    for (int32_t id : material->textureIds) fold(atlas->TileImageWaiting(id) ? 1 : 0);
    const uint32_t* words = atlas->SlotWords(material->slot);
    for (int32_t i = 0; i < MaterialSettingsSlot::kWords; ++i) fold(words[i]);
  }
  return state;
}

// Texture position 1 falls back to tile -2, the flat normal, when its id is negative. An empty
// lease or an unknown material gives false, so true means that each record was checked.
bool MaterialLease::ReadsOnlyFlatData() const {
  if (!atlas || records.empty()) return false;
  for (const MaterialRecord& record : records) {
    const MaterialTextureAtlas::Material* material = atlas->FindMaterial(record.materialId);
    if (material == nullptr || material->textureIds[1] >= 0) return false;
  }
  return true;
}

void MaterialTextureAtlas::WritePlaceholder(int32_t slot, bool threeTexture) {
  if (settingsTexture_.name == 0) {
    // The sign carries the layout, which works because 0 has no negative: slot 0 belongs to a
    // default material and is not given to others. Slot 7 is queued as -7 for three textures and
    // as 7 for two.
    pendingSlotWrites.push_back(threeTexture ? -slot : slot);
    return;
  }
  // The default slot of the layout: material -2's (slot 1) or -4's (slot 3).
  uint32_t words[MaterialSettingsSlot::kWords];
  std::memcpy(words, SlotWords(threeTexture ? 3 : 1), sizeof words);
  UploadSlotBlock(slot, words, true);
}

// Slots 0 and 1 get the two-texture layout, slots 2 and 3 the three-texture one. WritePlaceholder
// copies slots 1 and 3, so this must run before placeholders are written to a new settings
// texture.
void MaterialTextureAtlas::WriteDefaultSlots() {
  const int32_t border = ActiveBorder();
  for (int32_t k = 0; k < 4; ++k) {
    MaterialParameters p;
    p.threeTexture = k >= 2;
    p.wrapU = 0;
    p.wrapV = 0;
    p.normalScale = 1.0f;
    p.specularScale = 1.0f;
    p.emissiveScale = 1.0f;
    MaterialSettingsSlot slot;
    slot.EncodeParameters(p);
    int32_t columns[3], rows[3], sizes[3];
    TileSlotCoordinates(-1 - k, border, columns, rows, sizes);
    slot.PackTileCoordinates(columns, rows, sizes);
    UploadSlotBlock(k, slot.words, true);
  }
}

void MaterialTextureAtlas::EncodeSlot(int32_t materialId, MaterialSettingsSlot& slot) {
  static const MaterialDefinition kNone;
  const MaterialDefinition& definition = definitions_ != nullptr ? definitions_->Resolve(materialId) : kNone;
  // The order matters: encoding clears all words and fixes the layout that the packing step
  // depends on.
  slot.EncodeParameters(definition.params);
  int32_t columns[3], rows[3], sizes[3];
  TileSlotCoordinates(materialId, ActiveBorder(), columns, rows, sizes);
  slot.PackTileCoordinates(columns, rows, sizes);
}

// Undoes the first step of RegisterMaterials. Tiles still in kStateNew and materials with isNew
// set are the ones not yet committed, so earlier entries keep their cells and slots.
void MaterialTextureAtlas::RollBack() {
  for (Cell& cell : cells_) {
    if (cell.textureId != -1 && cell.flag == kStateNew) cell = Cell{};
  }
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    it = it->second.state == kStateNew ? tiles_.erase(it) : std::next(it);
  }
  for (auto it = materials_.begin(); it != materials_.end();) {
    if (it->second.isNew == 0) {
      ++it;
      continue;
    }
    slotUsage_[static_cast<size_t>(it->second.slot)] = 0;
    --usedSlots_;
    it = materials_.erase(it);
  }
}

// Works in two passes so that a full atlas or slot table leaves no trace of this batch. A material
// listed twice is found as known the second time, and the second pass handles it once because
// isNew is cleared at the first visit. Use counts are left to AddMaterialUse.
bool MaterialTextureAtlas::RegisterMaterials(const std::vector<MaterialRecord>& records) {
  hint_ = Placement{};
  const int32_t border = ActiveBorder();
  const auto cell = static_cast<int32_t>(config_.cellSize);
  std::vector<std::array<Placement, 3>> placements(records.size());
  // 1. Tiles and slots for the new materials; nothing half-done survives a failure.
  for (size_t i = 0; i < records.size(); ++i) {
    const MaterialRecord& record = records[i];
    if (const Material* known = FindMaterial(record.materialId)) {
      for (int32_t t = 0; t < 3; ++t) {
        const int32_t id = known->textureIds[t];
        if (id < 0) continue;
        const Tile& tile = tiles_.emplace(id, Tile{id, 0, 0, 0, 0, 0}).first->second;
        placements[i][t] = Placement{tile.column, tile.row, tile.size};
      }
      continue;
    }
    if (usedSlots_ >= MaterialSettingsSlot::kSlotCount) {
      RollBack();
      return false;
    }
    for (int32_t t = 0; t < 3; ++t) {
      const int32_t id = record.textureIds[t];
      if (record.sizes[t] == 0 || id < 0) continue;
      // Also finds tiles placed for earlier records of this batch, so materials that share a
      // texture share its tile.
      if (const Tile* tile = FindTile(id)) {
        placements[i][t] = Placement{tile->column, tile->row, tile->size};
        continue;
      }
      const Placement found = FindFreeCells(record.sizes[t]);
      if (found.column < 0) {
        RollBack();
        return false;
      }
      PlaceTile(kStateNew, id, record.sizes[t], found.column, found.row);
      placements[i][t] = found;
    }
    // The usedSlots_ check above guarantees a hit, as long as that count matches the ones in
    // slotUsage_. Both are therefore changed together wherever a slot is taken or given back.
    const auto free = std::find(slotUsage_.begin(), slotUsage_.end(), 0);
    Material material;
    material.materialId = record.materialId;
    for (int32_t t = 0; t < 3; ++t) material.textureIds[t] = record.sizes[t] != 0 ? record.textureIds[t] : -1;
    material.slot = static_cast<int32_t>(free - slotUsage_.begin());
    material.isNew = 1;
    material.direct = record.direct;
    *free = 1;
    ++usedSlots_;
    materials_[record.materialId] = material;
  }
  // 2. Commit the new tiles, ask for their images and write the slots.
  for (size_t i = 0; i < records.size(); ++i) {
    Material* material = FindMaterial(records[i].materialId);
    if (material == nullptr || material->isNew == 0) continue;
    material->isNew = 0;
    bool ready = true;
    int32_t columns[3], rows[3], sizes[3];
    for (int32_t t = 0; t < 3; ++t) {
      const int32_t id = material->textureIds[t];
      const Tile* tile = FindTile(id < 0 ? -1 - t : id);
      if (tile == nullptr) {
        columns[t] = rows[t] = sizes[t] = 0;
        continue;
      }
      const Placement at = id < 0 ? Placement{tile->column, tile->row, tile->size} : placements[i][t];
      columns[t] = at.column + border;
      rows[t] = at.row + border;
      sizes[t] = (tile->size / cell) & 0xFF;
      if (id < 0) continue;
      if (tile->state == kStateNew) {
        // Marks the same cells again with flag 0, which commits them: a later RollBack would
        // otherwise clear them. Further materials sharing the tile see state 0 and do not request
        // the image twice.
        MarkCells(tile->column, tile->row, tile->size / cell + 2 * border, id, tile->size, 0);
        tiles_[id].state = 0;
        const TextureManager::DataRef* data =
            owner_ != nullptr ? &owner_->GetTextureData(kTexture2D, static_cast<uint32_t>(id), formatClass_) : nullptr;
        if (data != nullptr && *data) {
          UploadTileImage(id, **data, material->direct != 0);
        } else {
          pendingTileLoads[id] = material->direct;
          pendingFlag = true;
        }
      }
      // Tested for old tiles as well as new ones, since a shared tile may still be waiting for its
      // image from an earlier batch.
      if (pendingTileLoads.count(id) != 0) ready = false;
    }
    MaterialSettingsSlot slot;
    static const MaterialDefinition kNone;
    const MaterialDefinition& definition =
        definitions_ != nullptr ? definitions_->Resolve(material->materialId) : kNone;
    slot.EncodeParameters(definition.params);
    slot.PackTileCoordinates(columns, rows, sizes);
    // Real words are written once all images are in, or at once for a direct material. Otherwise
    // the slot would point at cells without their image, so it shows the default's words and the
    // real ones wait in slotTable.
    if (ready || material->direct != 0) {
      UploadSlotBlock(material->slot, slot.words, material->direct != 0);
    } else {
      WritePlaceholder(material->slot, slot.threeTexture);
      slotTable[material->materialId] = slot;
    }
  }
  return true;
}

void MaterialTextureAtlas::UploadTileImage(int32_t textureId, const TextureData& data, bool direct) {
  const Tile* tile = FindTile(textureId);
  if (tile == nullptr || atlasTexture_.name == 0 || data.IsEmpty()) return;
  const int format = atlasTexture_.formatIndex;
  // The loop below steps through the pixels by computed level sizes, so the chain is checked
  // against the byte size beforehand.
  if (!LevelChainFits(data.byteSize, data.width, data.height, data.levelCount, format, 1)) return;
  const auto cell = static_cast<int32_t>(config_.cellSize);
  const int32_t border = ActiveBorder() * cell;  // texels on each side
  const int32_t footprint = tile->size + 2 * border;
  const int32_t x0 = tile->column * cell;  // the footprint's corner
  const int32_t y0 = tile->row * cell;
  const auto width = static_cast<int32_t>(data.width);
  const auto height = static_cast<int32_t>(data.height);
  // An image larger than its tile carries its own border texels and goes to
  // the footprint's corner; one that fits the tile gets a border that
  // repeats its edges. Nothing may reach past the footprint into a
  // neighbouring tile.
  const bool ownBorder = width > tile->size || height > tile->size;
  if (width > footprint || height > footprint) return;
  const bool compressed = IsCompressedFormat(format);
  std::vector<uint8_t> padded;
  const uint8_t* level = data.pixels.data();
  for (uint32_t l = 0, w = data.width, h = data.height; l < data.levelCount; ++l) {
    const uint32_t bytes = ImageSize(static_cast<int32_t>(w), static_cast<int32_t>(h), format);
    // With skipLevels at 1, image level 1 goes to atlas level 0. Skipped levels still pass through
    // the end of the loop, which moves the pixel pointer past them.
    const int32_t target = static_cast<int32_t>(l) - static_cast<int32_t>(config_.skipLevels);
    if (target >= atlasTexture_.levelCount) break;
    if (target >= 0) {
      const int32_t b = border >> target;
      const int32_t x = (ownBorder ? x0 : x0 + border) >> target;
      const int32_t y = (ownBorder ? y0 : y0 + border) >> target;
      // Block formats take whole blocks: the walk ends at the first level
      // whose size or place is not on the 4 x 4 grid.
      if (compressed && (w % 4 != 0 || h % 4 != 0 || x % 4 != 0 || y % 4 != 0)) break;
      // The level goes up without padding if it brings its own border, if the border has shrunk to
      // nothing on this level, if the border is not whole blocks, or if PadTileLevel returns
      // false.
      if (ownBorder || b == 0 || (compressed && b % 4 != 0) ||
          !PadTileLevel(level, bytes, w, h, static_cast<uint32_t>(b), format, padded)) {
        atlasTexture_.UpdateRegion(target, x, y, static_cast<int32_t>(w), static_cast<int32_t>(h), format, level,
                                   direct);
      } else {
        // The padded region starts one border earlier and is two borders larger: a 256 level with
        // b = 32 is written as 320 x 320.
        atlasTexture_.UpdateRegion(target, x - b, y - b, static_cast<int32_t>(w) + 2 * b,
                                   static_cast<int32_t>(h) + 2 * b, format, padded.data(), direct);
      }
    }
    level += bytes;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
}

void MaterialTextureAtlas::AgeRecentUploads() {
  for (auto it = recentUploads.begin(); it != recentUploads.end();) {
    // The count is raised before the test, so an entry that starts at 0 outlasts
    // kRecentUploadFrames calls and goes on the next.
    it = ++it->second > kRecentUploadFrames ? recentUploads.erase(it) : std::next(it);
  }
}

// Takes the queues under the lock and works on them without it, so ReleaseUses is held up just for
// the swap. An id queued twice does no harm, as the second visit finds it gone or in use.
void MaterialTextureAtlas::ReleaseUnusedTiles() {
  std::vector<int32_t> tiles;
  std::vector<int32_t> materials;
  {
    std::lock_guard<std::mutex> lock(releaseMutex_);
    tiles.swap(tilesToRelease_);
    materials.swap(materialsToRelease_);
  }
  const int32_t border = ActiveBorder();
  const auto cell = static_cast<int32_t>(config_.cellSize);
  std::vector<int32_t> stillLoading;
  for (int32_t id : tiles) {
    auto it = tiles_.find(id);
    if (it == tiles_.end() || it->second.users != 0) continue;
    // A tile whose image is still on its way keeps its cells: the image
    // would otherwise land in cells that may belong to another tile by
    // then. It is looked at again by a later sweep, once the image is in.
    if (pendingTileLoads.count(id) != 0) {
      if (std::find(stillLoading.begin(), stillLoading.end(), id) == stillLoading.end()) stillLoading.push_back(id);
      continue;
    }
    const Tile& tile = it->second;
    MarkCells(tile.column, tile.row, tile.size / cell + 2 * border, -1, 0, 0);
    const bool before = tile.row < hint_.row || (tile.row == hint_.row && tile.column < hint_.column);
    // A freed place of the hinted size that lies earlier becomes the new hint. In other cases size
    // 0 is stored, which matches no real request and makes the next search start at the top left.
    hint_ = tile.size == hint_.size && before ? Placement{tile.column, tile.row, tile.size} : Placement{0, 0, 0};
    tiles_.erase(it);
  }
  if (!stillLoading.empty()) {
    std::lock_guard<std::mutex> lock(releaseMutex_);
    tilesToRelease_.insert(tilesToRelease_.end(), stillLoading.begin(), stillLoading.end());
  }
  for (int32_t id : materials) {
    auto it = materials_.find(id);
    if (it == materials_.end() || it->second.useCount > 0) continue;
    slotUsage_[static_cast<size_t>(it->second.slot)] = 0;
    --usedSlots_;
    // A released slot must not be written later with a gone material's words.
    slotTable.erase(id);
    materials_.erase(it);
  }
}

// The order is fixed: the format class decides the level count and the allocation, the default
// tiles need the new atlas, and ReRegister writes placeholders copied from the default slots.
void MaterialTextureAtlas::Rebuild() {
  SelectFormatClass();
  const bool compressed = (formatClass_ & (kFormatClassDxt1 | kFormatClassDxt5 | kFormatClassEtc2Rgba)) != 0;
  const int32_t limit = compressed ? config_.levelLimitCompressed : config_.levelLimitUncompressed;
  int32_t levels = Log2Levels(config_.cellSize);
  // 64-texel cells have 7 levels, of which the 2 and 1 texel ones are smaller than a block, so 5
  // remain, down to 4 x 4.
  if (compressed) levels = std::max(1, levels - 2);  // levels of whole 4 x 4 blocks
  levels = std::max(1, std::min(levels, limit));
  atlasTexture_.Allocate(static_cast<int32_t>(atlasSize_), static_cast<int32_t>(atlasSize_), levels,
                         levels > 1 ? 1 : 0, true, formatClass_, levels);
  FillDefaultTiles();
  settingsTexture_.Allocate(MaterialSettingsSlot::kTextureSide, MaterialSettingsSlot::kTextureSide, 1, 0, false,
                            kFormatClassRgba, 1);
  WriteDefaultSlots();
  ReRegister();
}

void MaterialTextureAtlas::FillDefaultTiles() {
  if (atlasTexture_.name == 0) return;
  // One texel or one 4 x 4 block of the atlas's class, repeated: texture id
  // -1 - k takes kind: -1 white, -2 the flat normal, -3 green, -4 white with alpha 0.
  static constexpr int32_t kKindOf[4] = {kPlaceholderWhite, kPlaceholderFlatNormal, kPlaceholderClearGreen,
                                         kPlaceholderClearWhite};
  const int32_t group = PlaceholderGroup(formatClass_);
  const int format = atlasTexture_.formatIndex;
  const bool compressed = IsCompressedFormat(format);
  const int32_t side = (kDefaultTileCells + 2 * ActiveBorder()) * static_cast<int32_t>(config_.cellSize);
  std::vector<uint8_t> fill;
  for (int32_t k = 0; k < 4; ++k) {
    const std::span<const uint8_t> unit = PlaceholderTexels(group, kKindOf[k]);
    if (unit.empty()) continue;
    const size_t unitBytes = unit.size();
    for (int32_t level = 0; level < atlasTexture_.levelCount; ++level) {
      const int32_t w = side >> level, x = (k * side) >> level;
      if (w == 0 || (compressed && (w % 4 != 0 || x % 4 != 0))) break;
      // Counts copies of the unit: a compressed square of 128 texels needs 32 * 32 = 1024 blocks,
      // an uncompressed one 128 * 128 texels.
      const size_t units = compressed ? static_cast<size_t>(w / 4) * (w / 4) : static_cast<size_t>(w) * w;
      fill.resize(units * unitBytes);
      for (size_t u = 0; u < units; ++u) std::memcpy(&fill[u * unitBytes], unit.data(), unitBytes);
      atlasTexture_.UpdateRegion(level, x, 0, w, w, format, fill.data(), true);
    }
  }
}

// Gives the value a shader would sample from the flat normal tile. It returns false, with value
// untouched, for a missing atlas, for other formats such as the block-compressed ones, and if the
// texel has an unexpected size.
bool MaterialTextureAtlas::FlatDataTexel(float value[4]) const {
  // 7 and 16 are the 8-bit RGBA and RGB ids, 8 and 17 their sRGB forms.
  const int format = atlasTexture_.formatIndex;
  const bool rgba = format == 7 || format == 8, rgb = format == 16 || format == 17;
  if (atlasTexture_.name == 0 || (!rgba && !rgb)) return false;
  const std::span<const uint8_t> texel = PlaceholderTexels(PlaceholderGroup(formatClass_), kPlaceholderFlatNormal);
  if (texel.size() != (rgba ? 4u : 3u)) return false;
  const bool srgb = format == 8 || format == 17;
  for (size_t c = 0; c < 4; ++c) {
    // An RGB texture has no fourth byte, and sampling it yields an alpha of 1.
    const float v = c < texel.size() ? static_cast<float>(texel[c]) / 255.0f : 1.0f;
    // The sampler decodes an sRGB texture's colour to linear (alpha stays).
    value[c] = srgb && c < 3 ? (v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f)) : v;
  }
  return true;
}

// Resolves the textures of each material again for the current texturing mode and moves the tile
// users along. Material ids and slots stay as they are. The first sweep gives back cells that the
// new textures may need; old tiles dropped in the loop keep their cells until the second one.
void MaterialTextureAtlas::ReRegister() {
  ReleaseUnusedTiles();
  const int32_t mode = GetTexturingMode();
  static const MaterialDefinition kNone;
  for (auto& item : materials_) {
    Material& material = item.second;
    if (material.materialId < 0) continue;
    const MaterialDefinition& definition =
        definitions_ != nullptr ? definitions_->Resolve(material.materialId) : kNone;
    int32_t ids[3], sizes[3];
    ResolveMaterialTextures(definition, mode, ids, sizes);
    for (int32_t t = 0; t < 3; ++t) {
      const int32_t fresh = ids[t] < 0 ? -1 : ids[t];
      const int32_t old = material.textureIds[t];
      // Two negative ids both mean the default, so there is nothing to move.
      if (fresh == old || (fresh < 0 && old < 0)) continue;
      if (fresh >= 0 && FindTile(fresh) == nullptr) {
        const Placement found = FindFreeCells(sizes[t]);
        // No room: the material keeps its old texture rather than pointing at nothing.
        if (found.column < 0) continue;
        // Placed with state 0, as already committed, because this path has no second pass and a
        // later RollBack must not remove the tile.
        PlaceTile(0, fresh, sizes[t], found.column, found.row);
        pendingTileLoads[fresh] = 0;
        pendingFlag = true;
        dirty = true;
      }
      auto oldTile = tiles_.find(old);
      if (old >= 0 && oldTile != tiles_.end() && oldTile->second.users >= 0) {
        // All uses of the material move at once from the old tile to the new one. A tile queued
        // here is still kept if a later material in the loop takes it up, since the sweep checks
        // its count.
        oldTile->second.users -= material.useCount;
        if (oldTile->second.users <= 0) {
          std::lock_guard<std::mutex> lock(releaseMutex_);
          tilesToRelease_.push_back(old);
        }
      }
      if (fresh >= 0) tiles_[fresh].users += material.useCount;
      material.textureIds[t] = fresh;
    }
    MaterialSettingsSlot slot;
    EncodeSlot(material.materialId, slot);
    // slotTable keeps the real words while the slot itself shows a default, as the images have yet
    // to be loaded again.
    slotTable[material.materialId] = slot;
    WritePlaceholder(material.slot, slot.threeTexture);
  }
  ReleaseUnusedTiles();
  // Comes after the sweep on purpose: a tile with a pending load is not freed, so queuing loads
  // first would keep the unused tiles alive. Default tiles are left out, as FillDefaultTiles
  // writes them directly.
  for (const auto& tile : tiles_) {
    if (tile.first >= 0) pendingTileLoads[tile.first] = 0;
  }
  pendingFlag = pendingFlag || !pendingTileLoads.empty();
  dirty = true;
}

}  // namespace hlx
