/*
 * Turns the binary files of a map area into presence grids, location lists, overlay cells and
 * shape masks. DecodeMapAreaData walks whole squares and single chunks, handing each tile to
 * ReadMapTileElements, which must consume exactly that tile's bytes because records carry no
 * length. The area and details readers build their results in locals and hand them over at the
 * end, so an early return leaves the caller's data alone. BuildTileShapeMasks reads no input and
 * works from a table of inequalities.
 */
#include "interface/mapview/MapAreaData.h"

#include "core/buffer/ByteBuffer.h"
#include "core/image/Png.h"

namespace hlx {

namespace {

// Steps over a number of one byte when the first is below 128, else two. The first byte belongs to
// the wide form, hence the rewind before the 16-bit read.
void SkipMapSmart(ByteBuffer& in) {
  const uint64_t at = in.Position();
  const uint8_t first = in.ReadUInt8();
  if (first >= 128) {
    in.SetPosition(at);
    in.ReadUInt16();
  }
}

// 2 bytes when the top bit is clear, else 4; 0x7FFF means none.
int32_t ReadMapLocationId(ByteBuffer& in) {
  // Peeks at the first byte to learn the width, then rewinds because that byte is part of the
  // value. Bytes 80 00 12 34 give 0x1234.
  const uint64_t at = in.Position();
  const uint8_t first = in.ReadUInt8();
  in.SetPosition(at);
  if (first & 0x80) return static_cast<int32_t>(in.ReadUInt32() & 0x7FFFFFFFu);
  const int32_t value = in.ReadUInt16();
  return value == 0x7FFF ? -1 : value;
}

}  // namespace

// Bit 0 picks the form. When it is clear, the upper six bits and bit 1 decide which numbers
// follow; when set, bits 1-2 hold the highest level and bits 3 and 4 add fields to each level. For
// example 0x13 means levels 0 and 1, each with one number and a location list. On failure, records
// already appended stay in the list, so the caller must discard them.
bool ReadMapTileElements(ByteBuffer& in, int32_t x, int32_t y, std::vector<MapLocationRecord>& out) {
  const uint8_t f = in.ReadUInt8();
  if (in.Failed()) return false;
  if ((f & 1) == 0) {
    // Upper bits of 62 end the record at once, even if bit 1 is set.
    if ((f >> 2) == 62) return true;
    if ((f >> 2) == 63) SkipMapSmart(in);
    if (f & 2) SkipMapSmart(in);
    return !in.Failed();
  }
  const int32_t levels = (f >> 1) & 3;
  for (int32_t level = 0; level <= levels; ++level) {
    SkipMapSmart(in);
    if (f & 8) {
      SkipMapSmart(in);
      in.ReadUInt8();
    }
    if (f & 16) {
      const uint32_t count = in.ReadUInt8();
      for (uint32_t i = 0; i < count && !in.Failed(); ++i) {
        MapLocationRecord record;
        record.level = level;
        record.x = x;
        record.y = y;
        record.locationId = ReadMapLocationId(in);
        record.shapeRotation = in.ReadUInt8();
        if (!in.Failed()) out.push_back(record);
      }
    }
    if (in.Failed()) return false;
  }
  return !in.Failed();
}

bool DecodeMapAreaData(ByteBuffer& in, MapChunkGrid& grid, std::vector<MapLocationRecord>& locations) {
  // Two counted lists precede the records; their values are not kept but must be stepped over to
  // reach the first record.
  for (int pass = 0; pass < 2; ++pass) {
    const uint32_t count = in.ReadUInt8();
    for (uint32_t i = 0; i < count; ++i) SkipMapSmart(in);
  }
  if (in.Failed()) return false;
  std::vector<uint8_t> presence = grid.presence;
  // Presence is edited in a copy, since a later record may still prove corrupt.
  MapChunkGrid work = grid;
  std::vector<MapLocationRecord> found;
  const int32_t originChunkX = grid.originX >> 3, originChunkY = grid.originY >> 3;
  while (in.Remaining() > 0) {
    const uint8_t kind = in.ReadUInt8();
    const int32_t squareX = in.ReadUInt8();
    const int32_t squareY = in.ReadUInt8();
    if (kind == 0) {
      uint8_t columns[8];
      for (uint8_t& c : columns) c = in.ReadUInt8();
      if (in.Failed()) return false;
      for (int32_t k = 0; k < 8; ++k) {
        for (int32_t j = 0; j < 8; ++j) {
          // Each byte is a column in x and each bit a row in y. With originX 3136 the origin chunk
          // is 392, so square 50, column 2 lands on grid column 400 + 2 - 392 = 10. At answers
          // null outside the grid.
          if (uint8_t* p = work.At(squareX * 8 + k - originChunkX, squareY * 8 + j - originChunkY)) {
            *p = (columns[k] >> j) & 1;
          }
        }
      }
      for (int32_t tx = 0; tx < 64; ++tx) {
        for (int32_t ty = 0; ty < 64; ++ty) {
          const int32_t x = squareX * 64 + tx - grid.originX, y = squareY * 64 + ty - grid.originY;
          const size_t before = found.size();
          if (!ReadMapTileElements(in, x, y, found)) return false;
          // A tile outside the area still has to be read to keep the stream in step; shrinking the
          // list back then drops what it added.
          if (x < 0 || y < 0 || x >= grid.chunksAcross * 8 || y >= grid.chunksUp * 8) found.resize(before);
        }
      }
    } else {
      const int32_t chunkX = in.ReadUInt8();
      const int32_t chunkY = in.ReadUInt8();
      const uint8_t present = in.ReadUInt8();
      // A chunk index above 7 would point into a neighbouring square, so the whole file is
      // refused.
      if (in.Failed() || chunkX > 7 || chunkY > 7) return false;
      if (uint8_t* p = work.At(squareX * 8 + chunkX - originChunkX, squareY * 8 + chunkY - originChunkY)) {
        *p = present != 0 ? 1 : 0;
      }
      for (int32_t tx = 0; tx < 8; ++tx) {
        for (int32_t ty = 0; ty < 8; ++ty) {
          const int32_t x = squareX * 64 + chunkX * 8 + tx - grid.originX;
          const int32_t y = squareY * 64 + chunkY * 8 + ty - grid.originY;
          const size_t before = found.size();
          if (!ReadMapTileElements(in, x, y, found)) return false;
          if (x < 0 || y < 0 || x >= grid.chunksAcross * 8 || y >= grid.chunksUp * 8) found.resize(before);
        }
      }
    }
    if (in.Failed()) return false;
  }
  // Reached only after the last record has been read, so both outputs change together.
  grid.presence = std::move(work.presence);
  locations.insert(locations.end(), found.begin(), found.end());
  return true;
}

bool DecodeMapDetails(ByteBuffer& in, int32_t areaWidth, MapDetails& out) {
  const uint32_t length = in.ReadUInt32();
  if (in.Failed() || in.Remaining() < length) return false;
  MapDetails made;
  const uint64_t start = in.Position();
  uint64_t consumed = 0;
  if (length == 0 || !DecodePng(made.image, in.Data() + start, length, consumed)) return false;
  // Continues from the stored length, not from how much the PNG decoder consumed, so the markers
  // start where the file says.
  in.SetPosition(start + length);
  // Only whole 64-pixel cells count: a picture 200 pixels wide has 3 across, and markers beyond
  // them are dropped below.
  made.cellsAcross = made.image.Width() / 64;
  made.cellsUp = made.image.Height() / 64;
  made.cells.resize(static_cast<size_t>(made.cellsAcross) * made.cellsUp);
  while (in.Remaining() > 0) {
    const uint32_t index = in.ReadUInt32();
    MapDetailsMarker marker;
    marker.valueA = in.ReadUInt32();
    marker.valueB = in.ReadUInt32();
    marker.flag = in.ReadUInt8();
    marker.value = in.ReadUInt8();
    if (in.Failed()) return false;
    // Without a width an index has no position, and the division below would be by zero. The
    // records are still read, so a cut file is still noticed.
    if (areaWidth <= 0) continue;
    // The index counts tiles row by row. With width 128, index 8400 is x 80, y 65, which is cell
    // column 1, row 1, at 16, 1 inside the cell.
    const int64_t x = int64_t{index} % areaWidth, y = int64_t{index} / areaWidth;
    const int64_t column = x / 64, row = y / 64;
    if (column >= made.cellsAcross || row >= made.cellsUp) continue;  // outside the picture
    marker.x = static_cast<uint8_t>(x & 63);
    marker.y = static_cast<uint8_t>(y & 63);
    made.cells[static_cast<size_t>(row * made.cellsAcross + column)].push_back(marker);
  }
  out = std::move(made);
  return true;
}

void BuildTileShapeMasks(TileShapeMasks& out) {
  // Each row holds a, b, c, d of the test a * row + b * column <= c * n + d. Scaling c by n lets
  // one row serve all four sizes.
  static constexpr int32_t kShapeTerms[TileShapeMasks::kCount][4] = {
      {-1, 1, 0, 0},   {1, 1, 1, -1},   {1, -1, 0, 0},   {-1, -1, -1, 1}, {1, 2, 1, -1},   {2, -1, 0, 0},
      {-1, -2, -2, 2}, {-2, 1, -1, 1},  {1, -2, -1, 1},  {-2, -1, -2, 2}, {-1, 2, 0, 0},   {2, 1, 1, -1},
      {-1, -2, -1, 2}, {-2, 1, 0, 0},   {1, 2, 2, -1},   {2, -1, 1, -1},  {-1, 2, 1, 0},   {2, 1, 2, -2},
      {1, -2, 0, 1},   {-2, -1, -1, 1}, {0, 2, 1, 0},    {2, 0, 1, 0},    {0, -2, -1, 1},  {-2, 0, -1, 1},
      {-2, 2, -1, 1},  {2, 2, 1, -1},   {2, -2, -1, 1},  {-2, -2, -3, 3}, {2, -2, 1, 0},   {-2, -2, -1, 2},
      {-2, 2, 1, 0},   {2, 2, 3, -1}};
  for (int32_t k = 0; k < TileShapeMasks::kCount; ++k) {
    const int32_t* t = kShapeTerms[k];
    for (int32_t s = 0; s < 4; ++s) {
      const int32_t n = TileShapeMasks::kSizes[s];
      std::vector<uint8_t>& mask = out.masks[k][s];
      mask.assign(static_cast<size_t>(n) * n, 0);
      for (int32_t r = 0; r < n; ++r) {
        // Shape 0 reduces to column <= row, so at n = 4 its second row is 1 1 0 0.
        for (int32_t c = 0; c < n; ++c) mask[static_cast<size_t>(r) * n + c] = t[0] * r + t[1] * c <= t[2] * n + t[3];
      }
    }
  }
}

}  // namespace hlx
