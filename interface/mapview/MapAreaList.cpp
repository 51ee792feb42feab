/*
 * Loads the world map's areas from the cache and converts positions between the world and an
 * area's map. Prepare is meant to be called repeatedly: it answers pending until the archive and
 * its files are present, then decodes each details file with the geometry file at the same list
 * index. MapArea::Decode fills the regions and bounds that the Find and To methods later search.
 * Positions load separately through LoadPositions, keyed by the hash of the area's stored name, so
 * Decode must have run first.
 */
#include "interface/mapview/MapAreaList.h"

#include <algorithm>
#include <climits>

#include "cache/CacheManager.h"
#include "cache/ReferenceTable.h"
#include "cache/SharedByteArray.h"
#include "core/buffer/ByteBuffer.h"
#include "core/containers/SmallContainers.h"
#include "core/text/String.h"

namespace hlx {

// Grows the rectangle to cover r. Moving a low edge widens the size by the same amount, so the far
// edge stays put and the later comparisons remain valid: x 10, width 5 joined with x 4, width 3
// gives x 4, width 11.
void MapAreaRect::Union(const MapAreaRect& r) {
  if (r.x < x) {
    width += x - r.x;
    x = r.x;
  }
  if (r.y < y) {
    height += y - r.y;
    y = r.y;
  }
  if (r.x + r.width > x + width) width = r.x + r.width - x;
  if (r.y + r.height > y + height) height = r.y + r.height - y;
}

// Hashes the stored bytes, not the UTF-8 form, and takes each as signed: 0xE9 adds -23. Unsigned
// arithmetic makes overflow wrap in a defined way. For "ab" the result is 97 * 31 + 98 = 3105.
int32_t MapAreaNameHash(const std::string& bytes) {
  uint32_t h = 0;
  for (char c : bytes) h = h * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
  return static_cast<int32_t>(h);
}

namespace {

// A zero-terminated game-charset text: its stored bytes and its UTF-8 form.
bool ReadMapAreaText(ByteBuffer& in, std::string& bytes, std::string& utf8) {
  // The start is remembered so that the raw bytes can be copied after the text has been read; the
  // copy leaves out the terminating zero.
  const uint64_t start = in.Position();
  String text;
  in.ReadGameString(text);
  if (in.Failed()) return false;
  const uint64_t end = in.Position();
  bytes.assign(reinterpret_cast<const char*>(in.Data()) + start, end > start ? end - start - 1 : 0);
  utf8.assign(text.Data(), text.Length());
  return true;
}

}  // namespace

// Reads both files field by field, checking each count against the bytes left before resizing.
// Members are written directly, so a false answer leaves the area half filled; Prepare discards
// such an area.
bool MapArea::Decode(ByteBuffer& details, ByteBuffer& geometry) {
  std::string unused;
  if (!ReadMapAreaText(details, nameBytes, name) || !ReadMapAreaText(details, unused, secondName)) return false;
  const Coord::Unpacked coord = Coord::Unpack(static_cast<int32_t>(details.ReadUInt32()));
  positionX = coord.x;
  positionY = coord.y;
  positionLevel = coord.level;
  const uint32_t colourValue = details.ReadUInt32();
  // The shift drops the top byte and sets full alpha: 0x00123456 becomes 0x123456FF. All ones
  // means no colour, and the member keeps its initial value.
  if (colourValue != 0xFFFFFFFFu) colour = colourValue << 8 | 0xFFu;
  searchable = details.ReadUInt8() == 1 ? 1 : 0;
  value = details.ReadUInt8();
  details.ReadUInt8();
  const uint32_t rectangleCount = details.ReadUInt8();
  // A region takes 17 bytes: one for kind and eight 16-bit corners. The 64-bit product cannot
  // wrap.
  if (details.Failed() || details.Remaining() < uint64_t{rectangleCount} * 17) return false;
  rectangles.resize(rectangleCount);
  for (MapAreaRegion& r : rectangles) {
    r.kind = details.ReadUInt8();
    int32_t v[8];
    for (int32_t& one : v) one = details.ReadUInt16();
    // The file stores two corners per rectangle; the members hold a corner and the difference.
    r.first = {v[0], v[1], v[2] - v[0], v[3] - v[1]};
    r.second = {v[4], v[5], v[6] - v[4], v[7] - v[5]};
  }
  if (details.Failed()) return false;

  const uint32_t squareCount = geometry.ReadUInt16();
  if (geometry.Failed() || geometry.Remaining() < uint64_t{squareCount} * 11) return false;
  squares.resize(squareCount);
  for (auto& s : squares) {
    // Elements of a braced list are evaluated left to right, which keeps the reads in file order.
    // Ordinary function arguments would not promise that. The fields add up to the 11 bytes
    // checked above.
    s = {geometry.ReadUInt8(), geometry.ReadUInt8(), geometry.ReadUInt16(), geometry.ReadUInt16(),
         geometry.ReadUInt8(), geometry.ReadUInt16(), geometry.ReadUInt16()};
  }
  const uint32_t chunkCount = geometry.ReadUInt16();
  if (geometry.Failed() || geometry.Remaining() < uint64_t{chunkCount} * 15) return false;
  chunks.resize(chunkCount);
  for (auto& c : chunks) {
    c = {geometry.ReadUInt8(), geometry.ReadUInt8(), geometry.ReadUInt16(), geometry.ReadUInt16(),
         geometry.ReadUInt8(),  geometry.ReadUInt8(), geometry.ReadUInt8(),  geometry.ReadUInt16(),
         geometry.ReadUInt16(), geometry.ReadUInt8(), geometry.ReadUInt8()};
  }
  geometryBytes[0] = geometry.ReadUInt8();
  geometryBytes[1] = geometry.ReadUInt8();
  if (geometry.Failed()) return false;

  for (const MapAreaRegion& r : rectangles) {
    firstBounds.Union(r.first);
    secondBounds.Union(r.second);
  }
  centreX = (2 * firstBounds.x + firstBounds.width) / 2;
  centreY = (2 * firstBounds.y + firstBounds.height) / 2;
  // Sizes here are the distance to the last chunk, so a square of 8 chunks has width 7 and a
  // single chunk has 0.
  for (const auto& s : squares) chunkBounds.Union({s[5] * 8, s[6] * 8, 7, 7});
  // A chunk entry covers its own chunk, so the bounds hold chunks of squares
  // the square list does not name.
  for (const auto& c : chunks) chunkBounds.Union({c[7] * 8 + c[9], c[8] * 8 + c[10], 0, 0});
  // Keeps the same inclusive form in tiles. One square at 50 gives chunk x 400, width 7, hence
  // tile x 3200, width 7 * 8 + 7 = 63, ending at tile 3263.
  tileBounds = {chunkBounds.x * 8, chunkBounds.y * 8, chunkBounds.width * 8 + 7, chunkBounds.height * 8 + 7};
  return true;
}

// Reads into a local list first, so a cut file leaves the current positions as they were. Each
// entry is 7 bytes: a packed coordinate, a 16-bit value and a flag byte.
bool MapArea::DecodePositions(ByteBuffer& file) {
  const uint32_t count = file.ReadUInt16();
  if (file.Failed() || file.Remaining() < uint64_t{count} * 7) return false;
  std::vector<MapAreaPosition> read(count);
  for (MapAreaPosition& p : read) {
    const Coord::Unpacked coord = Coord::Unpack(static_cast<int32_t>(file.ReadUInt32()));
    p.x = coord.x;
    p.y = coord.y;
    p.level = coord.level;
    p.value = file.ReadUInt16();
    p.flag = file.ReadUInt8() == 1 ? 1 : 0;
  }
  if (file.Failed()) return false;
  positions = std::move(read);
  return true;
}

// False means not yet, so call again. True means the question is settled, whether or not any
// positions exist. A missing archive, an unnamed group and a failed request all settle it with no
// positions added.
bool MapArea::LoadPositions() {
  if (positionsLoaded) return true;
  if (cache == nullptr) return false;
  const ArchiveInfo* archive = cache->Archive(MapAreaList::kPositionArchive);
  if (archive == nullptr) {
    positionsLoaded = 1;  // a client without the archive has no positions
    return true;
  }
  if (!IsDone(cache->IsArchiveReady(*archive))) return false;
  uint32_t group = 0;
  // Separates a table that was not available to visit, which is worth retrying, from one that
  // lacks the group, which is final.
  bool answered = false;
  bool found = false;
  const uint32_t hash = static_cast<uint32_t>(MapAreaNameHash(nameBytes));
  cache->VisitCurrentTable(*archive, [&](const ReferenceTable& table) {
    answered = true;
    found = table.FindNamedGroup(hash, group);
  });
  if (!answered) return false;
  if (!found) {
    positionsLoaded = 1;
    return true;
  }
  SharedByteArray bytes;
  const AssetStatus& status =
      cache->RequestFile(bytes, *archive, static_cast<int32_t>(group), 0, *archive->Priority, true, false, false);
  if (IsFailed(status)) {
    positionsLoaded = 1;
    return true;
  }
  if (!IsDone(status) || !bytes) return false;
  bytes->SetPosition(0);
  if (!DecodePositions(*bytes)) positions.clear();  // a damaged list shows no positions
  positionsLoaded = 1;
  return true;
}

namespace {

// a - from + to when it fits in 32 bits.
bool MapRegionShift(int32_t a, int32_t from, int32_t to, int32_t& out) {
  // Widening to 64 bits first lets the range test see a result that would overflow 32 bits.
  const int64_t v = int64_t{a} - from + to;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

// The first region that fits wins, so list order matters where regions overlap. Its kind acts as
// the lowest level accepted. With first.x 3200 and second.x 100, world x 3210 maps to 110. The
// outputs are written only on success.
bool MapRegionsToMap(const std::vector<MapAreaRegion>& regions, int32_t level, int32_t x, int32_t y, int32_t& mapX,
                     int32_t& mapY) {
  for (const MapAreaRegion& r : regions) {
    if (level < r.kind || !r.first.Contains(x, y)) continue;
    int32_t mx = 0, my = 0;
    if (!MapRegionShift(x, r.first.x, r.second.x, mx) || !MapRegionShift(y, r.first.y, r.second.y, my)) return false;
    mapX = mx;
    mapY = my;
    return true;
  }
  return false;
}

// The reverse lookup, matching against the second rectangles. The level returned is the region's
// kind, so a position mapped from a higher level does not come back with its original level.
bool MapRegionsToWorld(const std::vector<MapAreaRegion>& regions, int32_t mapX, int32_t mapY, int32_t& level,
                       int32_t& x, int32_t& y) {
  for (const MapAreaRegion& r : regions) {
    if (!r.second.Contains(mapX, mapY)) continue;
    int32_t wx = 0, wy = 0;
    if (!MapRegionShift(mapX, r.second.x, r.first.x, wx) || !MapRegionShift(mapY, r.second.y, r.first.y, wy)) {
      return false;
    }
    level = r.kind;
    x = wx;
    y = wy;
    return true;
  }
  return false;
}

bool MapArea::ToMapPosition(int32_t level, int32_t x, int32_t y, int32_t& mapX, int32_t& mapY) const {
  return MapRegionsToMap(rectangles, level, x, y, mapX, mapY);
}

bool MapArea::ToWorldPosition(int32_t mapX, int32_t mapY, int32_t& level, int32_t& x, int32_t& y) const {
  return MapRegionsToWorld(rectangles, mapX, mapY, level, x, y);
}

namespace {

// The file ids of a group: the table's explicit list, else 0 to count - 1.
bool MapAreaGroupFiles(CacheManager& cache, const ArchiveInfo& archive, uint32_t group, std::vector<uint32_t>& ids) {
  bool answered = false;
  cache.VisitCurrentTable(archive, [&](const ReferenceTable& table) {
    // Set inside the callback, so the caller can tell an unavailable table from a group with no
    // files.
    answered = true;
    table.ListFileIds(ids, group);
    if (ids.empty()) {
      const uint32_t count = table.GroupExists(group) ? table.GroupFileCount(static_cast<int32_t>(group)) : 0;
      for (uint32_t i = 0; i < count; ++i) ids.push_back(i);
    }
  });
  return answered;
}

bool FetchMapAreaFile(CacheManager& cache, const ArchiveInfo& archive, int32_t group, uint32_t file,
                      SharedByteArray& out) {
  // The status is read through a reference, and an unfinished or empty answer counts as not
  // fetched.
  const AssetStatus& status = cache.RequestFile(out, archive, group, file, *archive.Priority, false, false, false);
  if (!IsDone(status) || !out) return false;
  out->SetPosition(0);
  return true;
}

}  // namespace

const AssetStatus& MapAreaList::Prepare() {
  // A filled list marks the work as finished, so later calls do no cache work.
  if (!areas.empty()) return kAssetDone;
  if (cache_ == nullptr) return kAssetPending;
  const ArchiveInfo* archive = cache_->Archive(kWorldMapArchive);
  if (archive == nullptr || !IsDone(cache_->IsArchiveReady(*archive))) return kAssetPending;
  std::vector<uint32_t> details, geometry;
  if (!MapAreaGroupFiles(*cache_, *archive, kDetailsGroup, details) ||
      !MapAreaGroupFiles(*cache_, *archive, kGeometryGroup, geometry)) {
    return kAssetPending;
  }
  // Every presence test is made, so that every missing file is asked for.
  bool present = true;
  for (uint32_t id : details) {
    if (!IsDone(cache_->HasFile(*archive, kDetailsGroup, id, *archive->Priority, true))) present = false;
  }
  // Geometry files are asked for only once all details files are present.
  if (!present) return kAssetPending;
  for (uint32_t id : geometry) {
    if (!IsDone(cache_->HasFile(*archive, kGeometryGroup, id, *archive->Priority, true))) present = false;
  }
  if (!present) return kAssetPending;

  // Sized up front so that area i matches details file i. Entries that cannot be fetched or
  // decoded remain null, which is why both Find methods test for null.
  areas.assign(details.size(), nullptr);
  for (size_t i = 0; i < details.size(); ++i) {
    if (i >= geometry.size()) break;  // no geometry file: the area stays empty
    SharedByteArray detailBytes, geometryBytes;
    // Files are paired by their place in the two id lists, not by equal ids; the area takes its id
    // from the details file.
    if (!FetchMapAreaFile(*cache_, *archive, kDetailsGroup, details[i], detailBytes) ||
        !FetchMapAreaFile(*cache_, *archive, kGeometryGroup, geometry[i], geometryBytes)) {
      continue;
    }
    auto area = std::make_shared<MapArea>(cache_, static_cast<int32_t>(details[i]));
    if (area->Decode(*detailBytes, *geometryBytes)) areas[i] = std::move(area);
  }
  return kAssetDone;
}

std::shared_ptr<MapArea> MapAreaList::FindById(int32_t id) const {
  for (const auto& area : areas) {
    if (area && area->id == id) return area;
  }
  return nullptr;
}

// Areas not marked searchable are passed over. Where several cover the position, the earliest in
// the list is returned, under the same level rule as MapRegionsToMap.
std::shared_ptr<MapArea> MapAreaList::FindAt(int32_t level, int32_t x, int32_t y) const {
  for (const auto& area : areas) {
    if (!area || !area->searchable) continue;
    for (const MapAreaRegion& r : area->rectangles) {
      if (level >= r.kind && r.first.Contains(x, y)) return area;
    }
  }
  return nullptr;
}

}  // namespace hlx
