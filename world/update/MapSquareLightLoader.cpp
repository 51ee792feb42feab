/*
 * Decodes the light files a map square needs and produces its placed lights. Build is called again
 * until it answers 1: it loads a list per source square, and once no file is pending, Assemble
 * fills the result and LiftOntoGround adds the ground heights. Without a layout the result is the
 * square's own list; with one, lights are picked chunk by chunk from the source lists. Positions
 * count 512 units to a tile and 4096 to a chunk.
 */
#include "world/update/MapSquareLightLoader.h"

#include <algorithm>
#include <cmath>

#include "script/vm/HslColourTable.h"
#include "world/mapsquare/MapSquareFiles.h"

namespace hlx {
namespace {

// Reads one light; false when the bytes run out.
bool ReadPointLightRecord(ByteBuffer& in, PointLight& light) {
  const uint8_t flags = in.ReadUInt8();
  light.level = flags & 7;
  light.toTop = static_cast<uint8_t>((flags >> 3) & 1);
  light.fromGround = static_cast<uint8_t>((flags >> 4) & 1);
  light.x = static_cast<float>(in.ReadUInt16());
  light.z = static_cast<float>(in.ReadUInt16());
  light.y = static_cast<float>(in.ReadUInt16());
  const int32_t j = in.ReadUInt8();
  if (in.Failed()) return false;
  // The record is still read to its end, so that the next one starts at the right byte; DecodeFile
  // then drops the light.
  if (j > PointLight::kMaxRadiusTiles) light.enabled = 0;
  // A radius byte of 2 gives a footprint 5 tiles wide and a radius of 1280, which is two and a
  // half tiles.
  const int32_t n = 2 * j + 1;
  light.footprintSize = n;
  light.radius = 512 * j + 256;
  if (in.Remaining() < static_cast<uint64_t>(n) * 2) return false;
  light.spans.resize(static_cast<size_t>(n));
  for (int32_t r = 0; r < n; ++r) {
    const int32_t start = std::min<int32_t>(in.ReadUInt8(), n - 1);
    // Clamping keeps a span inside its row: in a footprint of 5, start 4 with length 9 is cut to
    // length 1 and stored as 4 << 8 | 1 = 1025.
    const int32_t length = std::min<int32_t>(in.ReadUInt8(), n - start);
    light.spans[static_cast<size_t>(r)] = static_cast<uint32_t>(start << 8 | length);
  }
  // Squared in floats: a radius byte far past the widest light (which is
  // dropped, but read) squares beyond 32 bits. Below 2^31 the float product
  // rounds the exact square just as converting it would.
  const float radius = static_cast<float>(light.radius);
  light.reach = static_cast<int32_t>(std::sqrt(radius * radius * 20.0f));
  const uint16_t hsl = in.ReadUInt16();
  light.colour = GetHslColourTable()[hsl] & 0xFFFFFF;
  const uint8_t animation = in.ReadUInt8();
  light.type = animation & 31;
  // The top three bits become a phase in steps of 256: byte 0xA3 gives type 3 and phase 0x500.
  light.phaseOffset = (animation << 3) & 0x700;
  light.signedValue = static_cast<int16_t>(in.ReadUInt16());
  // Type 31 has two more bytes in the file, so the type must be known before the next record can
  // be found.
  if (light.type == 31) {
    light.definitionId = in.ReadUInt16();
  } else {
    PointLight::DeriveAnimation(light);
  }
  return !in.Failed();
}

}  // namespace

MapSquareLightLoader::MapSquareLightLoader(int32_t x, int32_t y, SharedRef<MapRegionLayout> regionLayout)
    : squareX(x), squareY(y), layout(std::move(regionLayout)) {}

bool MapSquareLightLoader::DecodeFile(PointLightList& list, const uint8_t* bytes, size_t size) {
  list.clear();
  ByteBuffer in;
  if (size != 0) {
    in.Resize(size);
    in.WriteBytes(bytes, size);
  }
  // Rewinds after the copy so that reading starts at the count byte.
  in.SetPosition(0);
  const uint8_t count = in.ReadUInt8();
  if (in.Failed()) return false;
  list.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    SharedRef<PointLight> light = MakePointLight();
    if (!light) return false;
    if (!ReadPointLightRecord(in, *light)) {
      list.clear();
      return false;
    }
    if (light->enabled == 0) continue;
    // Of equal lights the first is kept. The count is one byte, so the scan compares against fewer
    // than 255 lights.
    const bool duplicate = std::any_of(list.begin(), list.end(), [&](const SharedRef<PointLight>& other) {
      return other->SameAs(*light);
    });
    if (!duplicate) list.push_back(std::move(light));
  }
  return true;
}

const AssetStatus& MapSquareLightLoader::LoadFile(PointLightList& list, ArchiveSet& cache, const ArchiveInfo& archive,
                                                  int32_t x, int32_t y) {
  std::vector<uint8_t> bytes;
  const AssetStatus& status = RequestMapSquareFile(cache, archive, x, y, kMapFileLights, bytes);
  // Returning before the decode leaves the list as it was, which lets Build ask again.
  if (IsPending(status)) return kAssetPending;
  if (!IsDone(status) || !DecodeFile(list, bytes.data(), bytes.size())) {
    list.clear();
    return kAssetFailed;
  }
  return kAssetDone;
}

int32_t MapSquareLightLoader::Build(ArchiveSet& cache, const ArchiveInfo& archive, const GroundHeightQuery& ground) {
  // Sized on the first call, then kept, so lists loaded while other files were pending survive to
  // the next call.
  if (sourceLists.empty()) sourceLists.resize(layout ? std::max<size_t>(layout->sourceSquares.size(), 1) : 1);
  if (layout) {
    bool pending = false;
    for (size_t i = 0; i < layout->sourceSquares.size(); ++i) {
      // An empty list is requested again, whether its file was pending, failed or held no lights.
      if (!sourceLists[i].empty()) continue;
      const auto [sx, sy] = layout->sourceSquares[i];
      // The loop goes on past a pending file so that the others are requested in the same call. A
      // failed file does not hold the build back; its square just gives no lights.
      if (IsPending(LoadFile(sourceLists[i], cache, archive, sx, sy))) pending = true;
    }
    if (pending) return 0;
  } else {
    const AssetStatus& status = LoadFile(sourceLists[0], cache, archive, squareX, squareY);
    if (IsPending(status)) return 0;
  }
  Assemble();
  LiftOntoGround(ground);
  return 1;
}

void MapSquareLightLoader::Assemble() {
  result.clear();
  if (!layout) {
    // Copies the references, not the lights, so lifting the result also raises the records in the
    // source list.
    if (!sourceLists.empty()) result = sourceLists[0];
    return;
  }
  for (int32_t level = 0; level < 4; ++level) {
    for (int32_t r = 1; r <= 8; ++r) {
      for (int32_t c = 1; c <= 8; ++c) {
        const RegionChunkCell& e = layout->chunks[static_cast<size_t>(level)][static_cast<size_t>(r)][static_cast<size_t>(c)];
        // Unfilled cells have index 0 and would otherwise take lights from the first source
        // square.
        if (e.sourceLevel == -1) continue;
        if (e.sourceIndex < 0 || static_cast<size_t>(e.sourceIndex) >= sourceLists.size()) continue;
        // Low corner of the source chunk inside its square: chunk 21 is the square's chunk 5,
        // covering 20480 to 24575.
        const int32_t bx = (e.sourceChunkX & 7) * 4096;
        const int32_t bz = (e.sourceChunkY & 7) * 4096;
        for (const SharedRef<PointLight>& p : sourceLists[static_cast<size_t>(e.sourceIndex)]) {
          const int32_t px = static_cast<int32_t>(p->x);
          const int32_t pz = static_cast<int32_t>(p->z);
          if (p->level != e.sourceLevel || px < bx || px > bx + 4095 || pz < bz || pz > bz + 4095) continue;
          const int32_t u = px & 4095;
          const int32_t v = pz & 4095;
          int32_t a = u, b = v;
          // Turns the offset within the chunk in quarter steps. For (100, 200), rotation 1 gives
          // (200, 3995), rotation 2 (3995, 3895) and rotation 3 (3895, 100).
          switch (e.rotation & 3) {
            case 1: a = v, b = 4095 - u; break;
            case 2: a = 4095 - u, b = 4095 - v; break;
            case 3: a = 4095 - v, b = u; break;
            default: break;
          }
          // A new record is needed because one source chunk may fill several cells, each with its
          // own position and level.
          SharedRef<PointLight> light = MakePointLight();
          if (!light) continue;
          const float position[3] = {static_cast<float>((r - 1) * 4096 + a), static_cast<float>(static_cast<int32_t>(p->y)),
                                     static_cast<float>((c - 1) * 4096 + b)};
          PointLight::CopyPlaced(*light, *p, position, level);
          result.push_back(std::move(light));
        }
      }
    }
  }
}

void MapSquareLightLoader::LiftOntoGround(const GroundHeightQuery& ground) {
  for (const SharedRef<PointLight>& light : result) {
    const int32_t tileX = static_cast<int32_t>(light->x) >> 9;
    const int32_t tileZ = static_cast<int32_t>(light->z) >> 9;
    // A light placed beyond its square's 64 tiles has no ground of its own
    // square to stand on; only a known height of the square's own ground
    // lifts a light (an unknown one would read as garbage).
    if (tileX < 0 || tileX > 63 || tileZ < 0 || tileZ > 63) continue;
    int32_t height = 0;
    // World position of the tile's low corner: in square 50, x 1300 is tile 2, so worldX is 3202 *
    // 512 = 1639424.
    const int32_t worldX = (tileX + squareX * 64) << 9;
    const int32_t worldZ = (tileZ + squareY * 64) << 9;
    if (!ground.GroundHeightAt(light->level, worldX, worldZ, height)) continue;
    // Adds to the height already there, so a second lift without fresh lights would raise them
    // twice.
    light->y += static_cast<float>(height);
  }
}

}  // namespace hlx
