/*
 * Decodes the bytes of one location file into placements and hands them over only once the whole
 * file has been read. DecodeLocationFile walks two nested delta lists, ids outside and positions
 * inside, and has CreateLocationPlacement copy each placement's attributes into a pooled object.
 * The results collect in local containers that are appended to the caller's at the end. Calls that
 * share one wall table keep the wall found by the earlier call.
 */
#include "world/mapsquare/LocationFile.h"

#include <climits>
#include <cstring>

#include "core/buffer/ByteBuffer.h"
#include "core/memory/FixedPool.h"

namespace hlx {
namespace {

using LocationPlacementPool = FixedPool<LocationPlacement, 98304>;

// A value of 32767 means the sum continues in the next smart: 32767 followed by 5 gives 32772. The
// failure test ends the loop on truncated data.
int64_t ReadExtendedSmart(ByteBuffer& in) {
  int64_t sum = 0;
  int32_t value = in.ReadSmart();
  while (value == 32767 && !in.Failed()) {
    sum += 32767;
    value = in.ReadSmart();
  }
  return sum + value;
}

// A clear bit reads no bytes and keeps the default, so the reads must stay in this order.
// Orientation is in 1/32768 units with components 0 and 2 negated: a raw 16384 becomes -0.5 in
// component 0.
void ReadAttributeBlock(ByteBuffer& in, LocationAttributes& a) {
  const uint8_t flags = in.ReadUInt8();
  auto s16 = [&] { return static_cast<float>(static_cast<int16_t>(in.ReadUInt16())); };
  if (flags & 0x01) {
    a.orientation[0] = -s16() / 32768.0f;
    a.orientation[1] = s16() / 32768.0f;
    a.orientation[2] = -s16() / 32768.0f;
    a.orientation[3] = s16() / 32768.0f;
  }
  if (flags & 0x02) a.translation[0] = s16();
  if (flags & 0x04) a.translation[1] = -s16();
  if (flags & 0x08) a.translation[2] = s16();
  // One value scales all three axes, in 1/128 units (a raw 192 gives 1.5); bits 0x20 to 0x80 are
  // then ignored, even when set.
  if (flags & 0x10) {
    const float s = s16() / 128.0f;
    a.scale[0] = a.scale[1] = a.scale[2] = s;
    return;
  }
  if (flags & 0x20) a.scale[0] = s16() / 128.0f;
  if (flags & 0x40) a.scale[1] = s16() / 128.0f;
  if (flags & 0x80) a.scale[2] = s16() / 128.0f;
}

bool IsWallType(uint8_t type) { return type <= 3 || type == 9 || type == 23; }

}  // namespace

SharedRef<LocationPlacement> CreateLocationPlacement(uint8_t level, uint8_t x, uint8_t y, int32_t id,
                                                     const LocationAttributes& attributes, uint8_t isType2Primary,
                                                     uint8_t isFromMainFile, uint8_t isType8Primary) {
  SharedRef<LocationPlacement> p = LocationPlacementPool::Acquire();
  if (!p) return p;
  p->id = id;
  p->level = level;
  p->x = x;
  p->y = y;
  p->type = attributes.type;
  p->rotation = attributes.rotation;
  std::memcpy(p->orientation, attributes.orientation, sizeof p->orientation);
  std::memcpy(p->translation, attributes.translation, sizeof p->translation);
  std::memcpy(p->scale, attributes.scale, sizeof p->scale);
  p->isType2Primary = isType2Primary;
  p->isFromMainFile = isFromMainFile;
  p->isType8Primary = isType8Primary;
  return p;
}

bool DecodeLocationFile(const uint8_t* bytes, size_t size, int32_t fileFlag, LocationPlacementList& list,
                        WallTileTable& walls, DecorationList& decorations) {
  ByteBuffer in;
  if (size != 0) {
    in.Resize(size);
    in.WriteBytes(bytes, size);
  }
  in.SetPosition(0);
  const uint8_t fromMain = static_cast<uint8_t>((fileFlag ^ 1) & 1);
  LocationPlacementList made;
  WallTileTable newWalls;
  DecorationList newDecorations;
  // Starting at -1 lets a first delta of 1 mean id 0, since a delta of 0 ends the list.
  int64_t id = -1;
  for (;;) {
    const int64_t idDelta = ReadExtendedSmart(in);
    if (in.Failed()) return false;
    if (idDelta == 0) break;
    id += idDelta;
    if (id > INT32_MAX) return false;  // no location has such an id
    int64_t packed = 0;
    for (;;) {
      const int32_t positionDelta = in.ReadSmart();
      if (in.Failed()) return false;
      if (positionDelta == 0) break;
      // The delta is stored plus one, so 1 repeats the previous position and placements of one id
      // can share a tile. A first delta of 4294 gives 4293: level 1, x 3, y 5.
      packed += positionDelta - 1;
      LocationAttributes attributes;
      const uint8_t attribute = in.ReadUInt8();
      attributes.rotation = attribute & 3;
      attributes.type = (attribute >> 2) & 31;
      if (attribute & 0x80) ReadAttributeBlock(in, attributes);
      if (in.Failed()) return false;
      const int64_t level = packed >> 12;
      if (level > 3) continue;
      const uint8_t x = static_cast<uint8_t>((packed >> 6) & 63);
      const uint8_t y = static_cast<uint8_t>(packed & 63);
      const uint8_t type = attributes.type;
      SharedRef<LocationPlacement> p = CreateLocationPlacement(static_cast<uint8_t>(level), x, y,
                                                               static_cast<int32_t>(id), attributes, type == 2,
                                                               fromMain, type == 8);
      if (!p) continue;
      made.push_back(p);
      if (IsWallType(type)) {
        // The first wall on a tile is the one decorations hang on.
        const int32_t key = WallTileKey(static_cast<int32_t>(level), x, y);
        if (newWalls.find(key) == newWalls.end() && walls.find(key) == walls.end()) newWalls.emplace(key, p);
      }
      if (type == 5 || type == 6 || type == 8) newDecorations.push_back(p);
      if (type == 2 || type == 8) {
        // The companion differs in type and turn: type 2 with rotation 3 gets a type 23 at
        // rotation (3 + 1) & 3 = 0. It joins the placement list but not the wall table, which goes
        // by the primary's type.
        LocationAttributes companion = attributes;
        companion.type = type == 2 ? 23 : 24;
        companion.rotation = static_cast<uint8_t>((attributes.rotation + (type == 2 ? 1 : 2)) & 3);
        SharedRef<LocationPlacement> c =
            CreateLocationPlacement(static_cast<uint8_t>(level), x, y, static_cast<int32_t>(id), companion, 0,
                                    fromMain, 0);
        if (c) made.push_back(c);
      }
    }
  }
  list.insert(list.end(), made.begin(), made.end());
  for (auto& [key, p] : newWalls) walls.emplace(key, p);
  decorations.insert(decorations.end(), newDecorations.begin(), newDecorations.end());
  return true;
}

}  // namespace hlx
