/*
 * Decodes run-length zone files into 64-cell grids and serves them through a cache. Get looks in
 * the cache first and asks the source for a file only on a miss; a file that is Done is decoded,
 * inserted and handed out. An answer other than Done stores nothing, so the next call for that
 * square asks again.
 */
#include "model/cache/ZoneGridCache.h"

#include <algorithm>

#include "core/buffer/ByteBuffer.h"

namespace hlx {

void ZoneGrid::Decode(const uint8_t* bytes, size_t length) {
  ByteRecord buffer(bytes, length);
  uint32_t g = 0;
  uint32_t itemsRead = 0;
  uint32_t last = 0;
  while (g < kCells && buffer.Remaining() >= 3) {
    const uint32_t high = buffer.ReadUInt8();
    const uint32_t value = (high << 16) | (uint32_t{buffer.ReadUInt16()});
    ++itemsRead;
    last = value;
    // An item that ends the file without a run byte fills every cell still open, so a three-byte
    // file gives all 64 cells one value.
    uint32_t end = kCells;
    if (buffer.Remaining() >= 1) {
      const uint32_t run = buffer.ReadUInt8();
      if (run == 0) continue;  // only remembers its value
      // A run past the grid's end is cut at cell 64 instead of writing
      // beyond the grid.
      end = std::min(g + run, kCells);
    }
    for (; g < end; ++g) cells[g] = value;
  }
  for (; g < kCells; ++g) cells[g] = 0;
  if (itemsRead <= 1) uniform = last;
}

const AssetStatus& ZoneGridCache::Get(SharedRef<ZoneGrid>& out, uint32_t squareX, uint32_t squareY) {
  const uint32_t key = Key(squareX, squareY);
  if (auto* entry = cache_.Find(key)) {
    cache_.Touch(*entry);
    out = entry->ref;
    return kAssetDone;
  }
  if (source_ == nullptr) return kAssetFailed;
  std::vector<uint8_t> file;
  const AssetStatus& status = source_->RequestZoneGridFile(key, file);
  if (!IsDone(status)) return status;
  SharedRef<ZoneGrid> grid = MakeShared<ZoneGrid>();
  if (!grid) return kAssetFailed;
  grid->Decode(file.data(), file.size());
  cache_.Insert(key, grid);
  out = grid;
  return kAssetDone;
}

}  // namespace hlx
