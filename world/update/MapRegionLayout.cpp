/*
 * Fills a region square's table of source chunks and turns it into the forms other code reads.
 * Both builders clear the layout, write a cell's source and then call IndexSource, which gives
 * equal source squares one shared index into sourceSquares. They differ in reach: the override
 * builder fills the inner 8 x 8 chunks, the packed one also the ring, and ringFilled records
 * which. The two converters copy the finished table without changing it.
 */
#include "world/update/MapRegionLayout.h"

#include <algorithm>
#include <unordered_map>

namespace hlx {
namespace {

// Finds or appends the source square of a filled cell and stores its index.
void IndexSource(MapRegionLayout& layout, std::unordered_map<uint32_t, int32_t>& seen, RegionChunkCell& cell) {
  // The source chunk must be set before this call, as the square comes from it: chunk 21 lies in
  // square 2. Indices follow the order in which squares are first met.
  const int32_t sx = cell.sourceChunkX >> 3;
  const int32_t sy = cell.sourceChunkY >> 3;
  const uint32_t key = static_cast<uint32_t>(sx) | (static_cast<uint32_t>(sy) << 16);
  auto [it, added] = seen.try_emplace(key, static_cast<int32_t>(layout.sourceSquares.size()));
  if (added) layout.sourceSquares.emplace_back(sx, sy);
  cell.sourceIndex = it->second;
}

// Leaves sourceIndex alone; the cell is complete once IndexSource has run.
void DecodeWord(RegionChunkCell& cell, int32_t word) {
  cell.sourceLevel = PackedSourceLevel(word);
  cell.sourceChunkX = PackedSourceChunkX(word);
  cell.sourceChunkY = PackedSourceChunkY(word);
  cell.rotation = PackedRotation(word);
}

void Clear(MapRegionLayout& layout) {
  for (auto& level : layout.chunks) {
    for (auto& row : level) row.fill(RegionChunkCell{});
  }
  layout.sourceSquares.clear();
}

}  // namespace

// The binary search relies on the list's order by x, then y; an entry out of order could be
// missed.
bool RegionOverrides::ContainsSquare(int32_t x, int32_t y) const {
  return std::binary_search(overriddenSquares.begin(), overriddenSquares.end(), std::make_pair(x, y));
}

// Picks a source per chunk, first match winning: the chunk's own place when its area id is the
// current one, then a square override, then a chunk override. Answers false when no chunk found a
// source.
bool MapRegionLayout::BuildFromOverrides(MapRegionLayout& layout, const RegionOverrides& overrides,
                                         const std::vector<int32_t>& chunkValues, int32_t squareX,
                                         int32_t squareY) {
  Clear(layout);
  std::unordered_map<uint32_t, int32_t> seen(257);
  bool any = false;
  for (int32_t level = 0; level < 4; ++level) {
    for (int32_t r = 1; r <= 8; ++r) {
      for (int32_t c = 1; c <= 8; ++c) {
        RegionChunkCell& cell = layout.chunks[level][r][c];
        // Row 1 is the square's first chunk, since row 0 belongs to the ring: for square 50, row 1
        // gives chunk 400.
        const int32_t x = squareX * 8 - 1 + r;
        const int32_t y = squareY * 8 - 1 + c;
        // The index has no level in it, so one area id decides for the chunk on all four levels.
        const size_t valueIndex = static_cast<size_t>((r - 1) * 8 + (c - 1));
        if (chunkValues.size() > valueIndex && chunkValues[valueIndex] == overrides.currentAreaId) {
          cell = RegionChunkCell{level, x, y, 0, 0};
        } else if (auto square = overrides.squareOverrides.find(
                       {0, static_cast<uint32_t>((x / 8) * 64), static_cast<uint32_t>((y / 8) * 64)});
                   square != overrides.squareOverrides.end()) {
          const auto [tx, ty] = square->second;
          // Keeps the chunk's place inside its square and swaps the square: chunk 21 with source
          // tile 320 becomes 5 + 5 * 8 = 45.
          cell = RegionChunkCell{level, x % 8 + static_cast<int32_t>(tx >> 6) * 8,
                                 y % 8 + static_cast<int32_t>(ty >> 6) * 8, 0, 0};
        } else if (auto chunk = overrides.chunkOverrides.find(
                       {level, static_cast<uint32_t>(x * 8), static_cast<uint32_t>(y * 8)});
                   chunk != overrides.chunkOverrides.end()) {
          DecodeWord(cell, chunk->second);
        } else {
          continue;
        }
        IndexSource(layout, seen, cell);
        any = true;
      }
    }
  }
  layout.ringFilled = 0;
  return any;
}

void MapRegionLayout::BuildFromPacked(MapRegionLayout& layout, const PackedRegionData& packed,
                                      int32_t lowestChunkX, int32_t lowestChunkY, int32_t squareX,
                                      int32_t squareY) {
  Clear(layout);
  std::unordered_map<uint32_t, int32_t> seen(401);
  for (int32_t level = 0; level < 4; ++level) {
    const auto& rows = packed.levels[level];
    for (int32_t r = 0; r < kSide; ++r) {
      // Can be negative or past the end when the ring reaches outside the packed table. With
      // square 50 and lowest chunk 392, row 0 reads entry 399 - 392 = 7.
      const int64_t i = static_cast<int64_t>(squareX) * 8 - 1 + r - lowestChunkX;
      if (i < 0 || i >= static_cast<int64_t>(rows.size())) continue;
      const auto& row = rows[static_cast<size_t>(i)];
      for (int32_t c = 0; c < kSide; ++c) {
        const int64_t k = static_cast<int64_t>(squareY) * 8 - 1 + c - lowestChunkY;
        if (k < 0 || k >= static_cast<int64_t>(row.size())) continue;
        const int32_t word = row[static_cast<size_t>(k)];
        // Must come before decoding, because -1 would unpack as level 3, chunk (1023, 2047).
        if (word == -1) continue;
        RegionChunkCell& cell = layout.chunks[level][r][c];
        DecodeWord(cell, word);
        IndexSource(layout, seen, cell);
      }
    }
  }
  layout.ringFilled = 1;
}

CellTable MapRegionLayout::ToCellTable(const MapRegionLayout* layout) {
  CellTable table;
  if (layout == nullptr) return table;
  // Unfilled cells are copied too, so a layout without sources still gives full 10 x 10 levels of
  // -1, unlike a null layout.
  table.levels.resize(layout->chunks.size());
  for (size_t level = 0; level < layout->chunks.size(); ++level) {
    auto& rows = table.levels[level];
    rows.resize(kSide);
    for (size_t r = 0; r < kSide; ++r) {
      rows[r].resize(kSide);
      for (size_t c = 0; c < kSide; ++c) {
        const RegionChunkCell& cell = layout->chunks[level][r][c];
        rows[r][c] = CellTableEntry{cell.sourceLevel, cell.sourceChunkX, cell.sourceChunkY, cell.rotation,
                                    cell.sourceIndex};
      }
    }
  }
  return table;
}

void MapRegionLayout::ToTerrainLayout(TerrainRegionLayout& out) const {
  out.squares = sourceSquares;
  out.ringFilled = ringFilled;
  for (size_t level = 0; level < 4; ++level) {
    for (size_t r = 0; r < kSide; ++r) {
      for (size_t c = 0; c < kSide; ++c) {
        const RegionChunkCell& cell = chunks[level][r][c];
        // An unfilled cell carries index 0, which looks like a real square, so a reader has to
        // test the source level for -1 first.
        out.levels[level][r][c] = TerrainChunkCell{cell.sourceLevel, cell.sourceChunkX, cell.sourceChunkY,
                                                   cell.rotation, static_cast<uint32_t>(cell.sourceIndex)};
      }
    }
  }
}

}  // namespace hlx
