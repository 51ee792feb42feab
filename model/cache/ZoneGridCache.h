// ZoneGrid and ZoneGridCache: the 8 x 8 zone grids of map squares decoded
// from cache files, kept in a least-recently-used cache keyed by square with
// an optional budget. (Built models have their own cache of the same insert
// rule, BuiltModelCache, which the definitions' request maps fill.)
//
// Ownership: the cache holds one reference per entry; eviction releases it.
// The zone-grid cache reaches the cache files through ZoneGridFileSource,
// which the owner of the definitions implements over its archive set.
//
// Bounds: a zone-grid file is read through a ByteBuffer; runs are clamped to
// the 64 cells of the grid, a file that runs out leaves the remaining cells
// 0, and nothing read from the file sizes an allocation.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "cache/CacheTokens.h"
#include "core/containers/KeyedMaps.h"
#include "core/containers/SharedRef.h"

namespace hlx {

struct ZoneGrid {
  static constexpr uint32_t kCells = 64;
  static constexpr uint32_t kNotUniform = 0xFFFFFFFFu;

  uint32_t cells[kCells] = {};  // index = (y / 8) * 8 + x / 8 of a tile 0..63
  uint32_t uniform = kNotUniform;

  uint32_t At(uint32_t tileX, uint32_t tileY) const { return cells[(tileY / 8) * 8 + tileX / 8]; }
  // Fills the grid from a run-length file; never fails (see the bounds above).
  void Decode(const uint8_t* bytes, size_t length);
};

class ZoneGridFileSource {
 public:
  virtual ~ZoneGridFileSource() = default;
  // The zone-grid file of a square (the provider's archive, index 3, group
  // `key`); `out` is filled only when the answer is Done.
  virtual const AssetStatus& RequestZoneGridFile(uint32_t key, std::vector<uint8_t>& out) = 0;
};

class ZoneGridCache {
 public:
  explicit ZoneGridCache(ZoneGridFileSource* source, int32_t budget = 0) : source_(source) {
    cache_.SetBudget(budget > 0, budget);
  }

  // The grid of map square (squareX, squareY): Done with `out` set, or the
  // file request's answer while it is not Done.
  const AssetStatus& Get(SharedRef<ZoneGrid>& out, uint32_t squareX, uint32_t squareY);

  static uint32_t Key(uint32_t squareX, uint32_t squareY) { return squareX | (squareY << 7); }
  uint64_t Size() const { return cache_.Size(); }
  int32_t Budget() const { return cache_.Budget(); }

 private:
  ZoneGridFileSource* source_;
  LruCache<SharedRef<ZoneGrid>> cache_;
};

}  // namespace hlx
