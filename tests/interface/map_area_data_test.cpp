// The world map's data readers: tile records, area data, details files,
// area details and geometry, position lists and the tile-shape masks, with
// whole files and with every cut and corruption failing cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "interface/mapview/MapAreaData.h"
#include "interface/mapview/MapAreaList.h"
#include "interface/mapview/MapViewState.h"

namespace hlx {
namespace {

// Builds small map files as byte vectors, wraps them in a ByteBuffer rewound to its start, and
// hands them to the decoders. After a whole file has been read correctly, most tests feed
// shortened or damaged copies to fresh objects, so that a failure cannot hide behind earlier
// results. The decoders for area data, positions and details must also leave their output empty
// when they fail. The closing tests need no file: they check the tile-shape masks, and the zoom,
// bounds and marker rules of a view state that has no services behind it.
ByteBuffer MapBytes(const std::vector<uint8_t>& bytes) {
  ByteBuffer in;
  if (!bytes.empty()) {
    in.Resize(bytes.size());
    in.WriteBytes(bytes.data(), bytes.size());
  }
  in.SetPosition(0);
  return in;
}

// Writes the high byte first. The casts drop everything above bit 15, which Put32 relies on when
// it passes its whole value for the low half.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v);
}

TEST(MapTileElements, TheRecordForms) {
  struct Case {
    std::vector<uint8_t> bytes;
    size_t consumed;
    // The triples are laid end to end, so one placement gives three numbers and two give six. An
    // empty list means the record was consumed without placing anything.
    std::vector<int32_t> placements;  // location id, shape byte, level per placement
  };
  // When bit 0 of the first byte is set, the record lists placements, and the next two bits hold
  // the level count less one: 0x11 has one level, 0x13 has two. An id takes two bytes unless its
  // top bit is set. Then it takes four and the bit is cleared, so 80 01 00 02 gives 0x10002, or
  // 65538. The two-byte value 0x7FFF reads as -1.
  const Case cases[] = {
      {{0xF8, 0x99}, 1, {}},                                   // f >> 2 = 62 ends the record
      {{0xFC, 0x05}, 2, {}},                                   // 63: one smart of one byte
      {{0xFC, 0x85, 0x00}, 3, {}},                             // ... or of two
      {{0xFE, 0x05, 0x40}, 3, {}},                             // and one signed smart
      {{0x02, 0x85, 0x01}, 3, {}},                             // only the signed smart
      {{0x11, 0x00, 2, 0x00, 0x10, 0x00, 0x7F, 0xFF, 0x4A}, 9, {16, 0x00, 0, -1, 0x4A, 0}},
      {{0x11, 0x00, 1, 0x80, 0x01, 0x00, 0x02, 0x07}, 8, {65538, 7, 0}},  // four-byte id
      {{0x13, 0x00, 0x00, 0x00, 1, 0x00, 0x05, 0x01}, 8, {5, 1, 1}},  // two levels, the second with one
      {{0x19, 0x83, 0x00, 0x41, 0x09, 1, 0x00, 0x06, 0x02}, 9, {6, 2, 0}},  // bit 3: smart and byte
  };
  for (const Case& c : cases) {
    ByteBuffer in = MapBytes(c.bytes);
    std::vector<MapLocationRecord> out;
    // The reader does not find the tile's position in the bytes. It copies the given 7 and 9 into
    // every record.
    ASSERT_TRUE(ReadMapTileElements(in, 7, 9, out)) << int(c.bytes[0]);
    // Records follow each other without a length, so reading one byte too many or too few would
    // shift every later tile. The first case has a spare 0x99 that must stay unread.
    EXPECT_EQ(in.Position(), c.consumed) << int(c.bytes[0]);
    std::vector<int32_t> got;
    for (const MapLocationRecord& r : out) {
      EXPECT_EQ(r.x, 7);
      EXPECT_EQ(r.y, 9);
      got.insert(got.end(), {r.locationId, r.shapeRotation, r.level});
    }
    EXPECT_EQ(got, c.placements) << int(c.bytes[0]);
    // Every cut of a record that needs more than one byte fails.
    for (size_t n = 0; n < c.consumed; ++n) {
      if (n == 1 && c.consumed == 1) continue;
      ByteBuffer cut = MapBytes(std::vector<uint8_t>(c.bytes.begin(), c.bytes.begin() + static_cast<long>(n)));
      std::vector<MapLocationRecord> ignored;
      EXPECT_FALSE(ReadMapTileElements(cut, 0, 0, ignored)) << int(c.bytes[0]) << " cut at " << n;
    }
  }
}

// A file of one kind-0 square (1, 2) and one absent chunk, read into a grid
// whose origin is square (1, 2).
std::vector<uint8_t> MapAreaFile() {
  // These three bytes are the header. A file that stops right after them holds no squares.
  std::vector<uint8_t> f = {1, 5, 0};
  // Kind 0, then square (1, 2), then one presence byte per chunk column with bit j standing for
  // row j. 0xFF fills column 0, while 0x02 sets just row 1 of column 1.
  f.insert(f.end(), {0, 1, 2, 0xFF, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80});
  // A square has one record per tile, with x in the outer loop. Swapping the loops would move the
  // placement from (3, 5) to (5, 3).
  for (int x = 0; x < 64; ++x) {
    for (int y = 0; y < 64; ++y) {
      if (x == 3 && y == 5) {
        f.insert(f.end(), {0x11, 0x00, 1, 0x00, 0x10, 0x00});
      } else {
        f.push_back(0xF8);
      }
    }
  }
  // Kind 1, square (2, 3), chunk (1, 2) within it, then presence 0.
  f.insert(f.end(), {1, 2, 3, 1, 2, 0});
  // The chunk's 64 tiles are also ordered by x first, so index 9 is 1 * 8 + 1, tile (1, 1).
  for (int i = 0; i < 64; ++i) f.push_back(i == 9 ? 0x11 : 0xF8);
  // tile (1, 1) of the chunk: level skip byte, one placement
  f.insert(f.begin() + static_cast<long>(f.size()) - 64 + 10, {0x00, 1, 0x00, 0x1E, 0x80});
  return f;
}

MapChunkGrid MapTestGrid() {
  MapChunkGrid grid;
  // Tile (64, 128) is the corner of square (1, 2). Sixteen chunks each way cover two squares
  // across and two up, enough for both records of the test file.
  grid.originX = 64;
  grid.originY = 128;
  grid.chunksAcross = grid.chunksUp = 16;
  grid.presence.assign(256, 0);
  return grid;
}

TEST(MapAreaDataFile, ChunkPresenceBitsAndTilePlacements) {
  const std::vector<uint8_t> file = MapAreaFile();
  ByteBuffer in = MapBytes(file);
  MapChunkGrid grid = MapTestGrid();
  // Set beforehand, because an entry that began as 0 could not show that the decoder clears it.
  grid.presence[9 + 10 * 16] = 1;  // the chunk record marks it absent
  std::vector<MapLocationRecord> locations;
  ASSERT_TRUE(DecodeMapAreaData(in, grid, locations));
  for (int k = 0; k < 8; ++k) {
    for (int j = 0; j < 8; ++j) {
      const bool expected = k == 0 || j == k;
      EXPECT_EQ(grid.presence[j * 16 + k], expected ? 1 : 0) << k << "," << j;
    }
  }
  EXPECT_EQ(grid.presence[9 + 10 * 16], 0) << "presence byte 0: absent";
  ASSERT_EQ(locations.size(), 2u) << "the absent chunk's tiles are still read";
  EXPECT_EQ(locations[0].x, 3);
  EXPECT_EQ(locations[0].y, 5);
  EXPECT_EQ(locations[0].locationId, 16);
  // Square 2, chunk 1 and tile 1 give 128 + 8 + 1 = 137, less the origin 64: column 73. The row is
  // 192 + 16 + 1 - 128 = 81.
  EXPECT_EQ(locations[1].x, 2 * 64 + 8 + 1 - 64);
  EXPECT_EQ(locations[1].y, 3 * 64 + 16 + 1 - 128);
  EXPECT_EQ(locations[1].locationId, 30);
  EXPECT_EQ(locations[1].shapeRotation, 0x80);
}

TEST(MapAreaDataFile, EveryCutAndCorruptionFailsAndChangesNothing) {
  const std::vector<uint8_t> file = MapAreaFile();
  std::vector<std::vector<uint8_t>> bad;
  // The lengths stop in different places: in the header, in the square's own fields, in its
  // presence bytes, among its tiles, and within the chunk's tile data. The last one lacks a single
  // byte.
  for (size_t n : {size_t{0}, size_t{1}, size_t{3}, size_t{5}, size_t{12}, size_t{200}, file.size() - 60,
                   file.size() - 1}) {
    bad.emplace_back(file.begin(), file.begin() + static_cast<long>(n));
  }
  std::vector<uint8_t> chunkOutOfRange = file;
  // Stepping back over the 69 tile bytes and the last three header bytes reaches the chunk's x,
  // which can be 0 to 7 within a square.
  chunkOutOfRange[file.size() - 69 - 3] = 9;  // chunk x 9
  bad.push_back(chunkOutOfRange);
  std::vector<uint8_t> hugeSkip = {255};
  bad.push_back(hugeSkip);
  for (size_t i = 0; i < bad.size(); ++i) {
    ByteBuffer in = MapBytes(bad[i]);
    MapChunkGrid grid = MapTestGrid();
    std::vector<MapLocationRecord> locations;
    const bool ok = DecodeMapAreaData(in, grid, locations);
    // The copies of zero and three bytes are run but their results are not checked.
    if (bad[i].size() == 3 || bad[i].size() == 0) continue;  // headers alone make an empty file
    EXPECT_FALSE(ok) << i;
    EXPECT_TRUE(locations.empty()) << i;
    // In the longest cuts the first square is complete and has bits to set, so this check fails if
    // presence is written to the grid before the whole file is accepted.
    EXPECT_EQ(std::count(grid.presence.begin(), grid.presence.end(), 1), 0) << i;
  }
}

TEST(MapAreaDetailsFile, AreaFieldsBoundsAndCuts) {
  std::vector<uint8_t> details = {'N', 'o', 'r', 't', 'h', 0xE9, 0, 'x', 0};
  // A packed position has x in the low 14 bits, y in the next 14 and the level from bit 28.
  Put32(details, 0u << 28 | 3200u << 14 | 3100u);
  Put32(details, 0x00112233);
  details.insert(details.end(), {1, 30, 0, 1, 2});
  // Two boxes as left, bottom, right, top: first the world side, then the map side. 3199 - 3072
  // and 191 - 64 both give the width 127.
  for (uint32_t v : {3072u, 3136u, 3199u, 3263u, 64u, 128u, 191u, 255u}) Put16(details, v);
  std::vector<uint8_t> geometry;
  Put16(geometry, 2);
  // The two entries name squares (1, 2) and (2, 3). In chunks they run from 8 to 23 across, hence
  // the start 8 and width 15 expected below.
  for (uint32_t sx : {1u, 2u}) {
    geometry.insert(geometry.end(), {0, 0, 0, 0, 0, 0, 0});
    Put16(geometry, sx);
    Put16(geometry, sx + 1);
  }
  Put16(geometry, 0);
  geometry.insert(geometry.end(), {5, 6});

  MapArea area(nullptr, 3);
  ByteBuffer d = MapBytes(details), g = MapBytes(geometry);
  ASSERT_TRUE(area.Decode(d, g));
  // The name is stored with one byte per character, and 0xE9 becomes two bytes in UTF-8.
  EXPECT_EQ(area.name, "North\xC3\xA9");
  EXPECT_EQ(area.secondName, "x");
  EXPECT_EQ(area.positionX, 3100);
  EXPECT_EQ(area.positionY, 3200);
  EXPECT_EQ(area.colour, 0x112233FFu) << "the top byte is dropped";
  EXPECT_EQ(area.searchable, 1);
  EXPECT_EQ(area.value, 30);
  ASSERT_EQ(area.rectangles.size(), 1u);
  EXPECT_EQ(area.rectangles[0].kind, 2);
  EXPECT_EQ(area.rectangles[0].first.width, 127);
  EXPECT_EQ(area.firstBounds.x, 3072);
  // The centre is start plus half the width, rounded down: 6271 / 2 = 3135.
  EXPECT_EQ(area.centreX, (2 * 3072 + 127) / 2);
  EXPECT_EQ(area.chunkBounds.x, 8);
  EXPECT_EQ(area.chunkBounds.width, 15);
  EXPECT_EQ(area.tileBounds.x, 64);
  EXPECT_EQ(area.tileBounds.y, 128);
  EXPECT_EQ(area.tileBounds.width, 127);
  EXPECT_EQ(area.geometryBytes[1], 6);
  // The hash multiplies by 31 and adds each stored byte as a signed value, here -23. It takes
  // nameBytes because the converted name has an extra byte and would hash differently. The sum is
  // done unsigned so that overflow wraps.
  EXPECT_EQ(static_cast<uint32_t>(MapAreaNameHash(area.nameBytes)),
            static_cast<uint32_t>(MapAreaNameHash(std::string("North"))) * 31u + static_cast<uint32_t>(0xE9 - 256))
      << "bytes above 127 count as negative";

  // One buffer is cut while the other stays whole, so each failure can be put down to the cut one.
  for (size_t n = 0; n < details.size(); ++n) {
    MapArea cut(nullptr, 3);
    ByteBuffer dc = MapBytes(std::vector<uint8_t>(details.begin(), details.begin() + static_cast<long>(n)));
    ByteBuffer gc = MapBytes(geometry);
    EXPECT_FALSE(cut.Decode(dc, gc)) << "details cut at " << n;
  }
  for (size_t n = 0; n < geometry.size(); ++n) {
    MapArea cut(nullptr, 3);
    ByteBuffer dc = MapBytes(details);
    ByteBuffer gc = MapBytes(std::vector<uint8_t>(geometry.begin(), geometry.begin() + static_cast<long>(n)));
    EXPECT_FALSE(cut.Decode(dc, gc)) << "geometry cut at " << n;
  }
  std::vector<uint8_t> hugeCount = geometry;
  // The count becomes 65535, while the whole geometry buffer has 28 bytes.
  hugeCount[0] = hugeCount[1] = 0xFF;
  MapArea huge(nullptr, 3);
  ByteBuffer dh = MapBytes(details), gh = MapBytes(hugeCount);
  EXPECT_FALSE(huge.Decode(dh, gh)) << "a count beyond the file is refused before allocating";
}

TEST(MapAreaDetailsFile, DefaultColourAndEmptyBounds) {
  std::vector<uint8_t> details = {'A', 0, 0};
  Put32(details, 0);
  // All bits set selects the default colour instead of being shifted like an ordinary value.
  Put32(details, 0xFFFFFFFFu);
  details.insert(details.end(), {0, 7, 0, 0});
  std::vector<uint8_t> geometry = {0, 0, 0, 0, 1, 1};
  MapArea area(nullptr, 1);
  ByteBuffer d = MapBytes(details), g = MapBytes(geometry);
  ASSERT_TRUE(area.Decode(d, g));
  EXPECT_EQ(area.colour, MapArea::kDefaultColour);
  EXPECT_EQ(area.searchable, 0);
  EXPECT_EQ(area.firstBounds.x, 12800);
  // With no rectangles to widen them, the bounds keep a left edge of 12800 and a right edge of 0.
  // The width is then negative, and the centre works out as (25600 - 12800) / 2 = 6400. Code using
  // these bounds must expect a negative width.
  EXPECT_EQ(area.firstBounds.width, -12800);
  EXPECT_EQ(area.centreX, 6400);
  EXPECT_EQ(area.centreY, 6400);
}

TEST(MapAreaPositionFile, EntriesAndCuts) {
  std::vector<uint8_t> file;
  Put16(file, 2);
  // An entry is seven bytes: the packed position, a 16-bit value and a flag byte. This one is on
  // level 1.
  Put32(file, 1u << 28 | 3150u << 14 | 3080u);
  Put16(file, 7);
  file.push_back(0);
  Put32(file, 3160u << 14 | 3090u);
  Put16(file, 8);
  file.push_back(1);
  MapArea area(nullptr, 1);
  ByteBuffer in = MapBytes(file);
  ASSERT_TRUE(area.DecodePositions(in));
  ASSERT_EQ(area.positions.size(), 2u);
  EXPECT_EQ(area.positions[0].level, 1);
  EXPECT_EQ(area.positions[0].x, 3080);
  EXPECT_EQ(area.positions[0].y, 3150);
  EXPECT_EQ(area.positions[0].value, 7);
  EXPECT_EQ(area.positions[1].flag, 1);
  for (size_t n = 0; n < file.size(); ++n) {
    MapArea cut(nullptr, 1);
    ByteBuffer c = MapBytes(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(n)));
    EXPECT_FALSE(cut.DecodePositions(c)) << n;
    // From 9 bytes on, the first entry is complete, yet it must not remain in the list when the
    // second is cut.
    EXPECT_TRUE(cut.positions.empty());
  }
}

TEST(MapDetailsFile, PictureAndOverlayCellsAndCuts) {
  // A 1 x 1 PNG is too small for a cell: the records beyond it are dropped.
  static const uint8_t kPng[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
      0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x60, 0x64, 0x62, 0xFE, 0x0F, 0x00, 0x01, 0x14, 0x01, 0x06,
      0xD6, 0xB9, 0xA6, 0x45, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  std::vector<uint8_t> file;
  // The picture is preceded by its length in bytes, which tells the reader where the overlay
  // records begin.
  Put32(file, sizeof kPng);
  file.insert(file.end(), std::begin(kPng), std::end(kPng));
  Put32(file, 5);
  Put32(file, 0xFFFF0000u);
  Put32(file, 0xFF0000FFu);
  file.insert(file.end(), {1, 2});
  MapDetails details;
  ByteBuffer in = MapBytes(file);
  ASSERT_TRUE(DecodeMapDetails(in, 128, details));
  EXPECT_EQ(details.image.Width(), 1);
  // No cell fits into one pixel, so the record has nowhere to go. It is still read, as the cut by
  // one byte below must fail.
  EXPECT_EQ(details.cellsAcross, 0);
  for (size_t n : {size_t{0}, size_t{3}, size_t{4}, size_t{20}, file.size() - 1}) {
    MapDetails cut;
    ByteBuffer c = MapBytes(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(n)));
    EXPECT_FALSE(DecodeMapDetails(c, 128, cut)) << n;
    // The longest cut contains the whole picture and breaks off in the record, and even then no
    // image may be left behind.
    EXPECT_TRUE(cut.image.IsEmpty());
  }
  std::vector<uint8_t> corrupt = file;
  // The 4 steps over the length prefix, so 20 counts from the picture's own first byte.
  corrupt[4 + 20] ^= 0xFF;  // the picture's header
  MapDetails bad;
  ByteBuffer c = MapBytes(corrupt);
  EXPECT_FALSE(DecodeMapDetails(c, 128, bad));
}

TEST(TileShapeMasksTable, TheStatedExamples) {
  TileShapeMasks masks;
  BuildTileShapeMasks(masks);
  for (int r = 0; r < 8; ++r) {
    // Row r has its first r + 1 cells set: a triangle that includes the diagonal.
    for (int c = 0; c < 8; ++c) EXPECT_EQ(masks.masks[0][0][r * 8 + c], c <= r ? 1 : 0) << r << c;
  }
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) EXPECT_EQ(masks.masks[20][0][r * 8 + c], c < 5 ? 1 : 0);
  }
  for (int r = 0; r < 4; ++r) {
    // The second index picks a smaller grid of the same shape, here 4 by 4. Five of eight columns
    // would be 2.5 of four, and three are set.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(masks.masks[20][1][r * 4 + c], c < 3 ? 1 : 0);
  }
  // At index 3 a single cell is left, and it is set for every shape.
  for (int k = 0; k < TileShapeMasks::kCount; ++k) EXPECT_EQ(masks.masks[k][3], std::vector<uint8_t>{1}) << k;
}

TEST(MapViewZoom, ZoomValues) {
  // Zoom is the value times 0.08, held between 2 and 16. The limits are met at 25 and 200, so -1
  // gives 2 and 900 gives 16.
  const std::pair<int32_t, float> cases[] = {{-1, 2.0f}, {25, 2.0f}, {26, 2.08f}, {199, 15.92f}, {200, 16.0f}, {900, 16.0f}};
  for (const auto& [n, zoom] : cases) EXPECT_NEAR(MapViewState::ZoomForValue(n), zoom, 1e-4) << n;
}

TEST(MapViewBounds, OriginAndSizeFromTheAreaBounds) {
  MapViewState state(nullptr, nullptr, nullptr);
  auto area = std::make_shared<MapArea>(nullptr, 1);
  // Columns 100 to 150 widen to whole squares of 64 tiles, from 64 to 192, so the width is 128.
  // Rows 70 to 80 fit in one square, 64 to 128.
  area->tileBounds = {100, 70, 50, 10};
  state.currentArea = area;
  state.loadState = 1;
  // One call moves the state on by one step, from 1 to 2. This step works from the area's bounds,
  // so the null services are enough.
  state.RunLoadingStep(0, 0, 0);
  EXPECT_EQ(state.originX, 64);
  EXPECT_EQ(state.width, 128);
  EXPECT_EQ(state.originY, 64);
  EXPECT_EQ(state.height, 64);
  EXPECT_EQ(state.chunksAcross, 16);
  EXPECT_EQ(state.loadState, 2);
}

TEST(MapViewMarkers, AddedOnce) {
  MapViewState state(nullptr, nullptr, nullptr);
  state.originX = 64;
  state.originY = 128;
  state.AddMarker(5, 0, 100, 200, true);
  // The flag true in the call before has the origin subtracted: 100 - 64 = 36 and 200 - 128 = 72.
  // This call gives those numbers directly, so it is the same marker and is not added again.
  state.AddMarker(5, 0, 36, 72, false);
  // The place and id are the same but the second argument differs, which is enough for a separate
  // entry.
  state.AddMarker(5, 1, 36, 72, false);
  ASSERT_EQ(state.elements.size(), 2u);
  EXPECT_EQ(state.elements[0].x, 36);
  EXPECT_EQ(state.elements[0].skip, 1);
  EXPECT_EQ(state.elements[0].hovered, 0);
}

}  // namespace
}  // namespace hlx
