#include "assets/scene/MapSquareTiles.h"

#include "core/buffer/ByteBuffer.h"

namespace hlx {
namespace {

constexpr uint8_t kExtendedTile = 0x10;

// Bytes the ids do not need; read so that a short file still fails the buffer.
void SkipBytes(ByteBuffer& in, int32_t count) {
  for (int32_t i = 0; i < count; ++i) in.ReadUInt8();
}

// One tile record; false when it names an id the format cannot mean.
bool ReadTile(ByteBuffer& in, MapSquareTileIds& ids, int32_t plane) {
  const uint8_t flags = in.ReadUInt8();
  if (flags == 0) {
    in.ReadUInt8();
    return true;
  }
  const bool extended = (flags & kExtendedTile) != 0;
  SkipBytes(in, extended ? 2 : 1);
  const int32_t a = in.ReadSmart();
  if (a != 0) {
    ids.firstIds[plane].insert(a - 1);
    SkipBytes(in, 2);
  }
  const int32_t second = static_cast<int32_t>(in.ReadSmart()) - 1;
  if (extended) {
    const int32_t c = in.ReadSmart();
    if (c != 0) ids.secondIds[plane].insert(c - 1);
    if (second != -1) {
      ids.secondIds[plane].insert(second);
      const int32_t d = in.ReadSmart();
      if (d == 0) return false;
      ids.firstIds[plane].insert(d - 1);
    }
  } else if (second != -1) {
    ids.secondIds[plane].insert(second);
    in.ReadUInt8();
  }
  return true;
}

}  // namespace

bool DecodeMapSquareTiles(const std::vector<uint8_t>& bytes, MapSquareTileIds& ids) {
  ByteBuffer in;
  in.Resize(bytes.size());
  in.SetPosition(0);
  if (!bytes.empty()) in.WriteBytes(bytes.data(), bytes.size());
  in.SetPosition(0);
  MapSquareTileIds found;
  while (!in.Failed() && in.Position() < bytes.size()) {
    const uint8_t plane = in.ReadUInt8();
    // The plane indexes four per-plane sets: anything else is refused, not trusted.
    if (plane >= kMapSquarePlanes) return false;
    for (int32_t t = 0; t < kMapSquareTileSide * kMapSquareTileSide; ++t) {
      if (!ReadTile(in, found, plane) || in.Failed()) return false;
    }
  }
  if (in.Failed() || in.Position() > bytes.size()) return false;
  for (int32_t p = 0; p < kMapSquarePlanes; ++p) {
    ids.secondIds[p].insert(found.secondIds[p].begin(), found.secondIds[p].end());
    ids.firstIds[p].insert(found.firstIds[p].begin(), found.firstIds[p].end());
  }
  return true;
}

}  // namespace hlx
