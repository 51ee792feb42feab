/*
 * Turns the bytes of a volume file into boxes in world units, each with a unit orientation and a
 * finished direction matrix, and can add one default box from a definition source. Decoding fills
 * local lists and extends the caller's only at the end, so the new records and the new ids match
 * one to one.
 */
#include "world/mapsquare/MapVolume.h"

#include <cmath>
#include <cstring>

#include "core/buffer/ByteBuffer.h"
#include "core/math/Quaternion.h"

namespace hlx {
namespace {

// Four single bytes, a 2-byte height, four floats and three 2-byte fields: 4 + 2 + 16 + 6. It must
// change with the reads in the loop, or the length check no longer fits them.
constexpr size_t kRecordBytes = 28;
constexpr float kPi = 3.14159265358979f;

// Answers 0 for a zero vector, so scaling by it leaves zeros instead of dividing by zero.
float InverseLength(float x, float y, float z) {
  const float l2 = x * x + y * y + z * z;
  return l2 == 0.0f ? 0.0f : 1.0f / std::sqrt(l2);
}

}  // namespace

MapVolume::MapVolume() {
  // Unset definition values read as "none" (all bits) and the scale as 1.
  for (int index : {16, 17, 19, 20, 23, 25}) definitionPart[index] = 0xFFFFFFFFu;
  const float one = 1.0f;
  // The array holds raw 32-bit words; copying the bytes stores the float's bit pattern, where an
  // assignment would store the integer 1.
  std::memcpy(&definitionPart[26], &one, sizeof one);
}

bool AddDefaultMapVolume(std::vector<MapVolume>& records, DefaultMapVolumeSource& definitions) {
  MapVolume v;
  if (!definitions.DefaultVolumeDefinition(v.definitionPart)) return false;
  records.push_back(v);
  return true;
}

bool DecodeMapVolumeFile(const uint8_t* bytes, size_t size, std::vector<MapVolume>& records,
                         std::vector<uint16_t>& definitionIds, const float referenceDirection[3]) {
  ByteBuffer in;
  if (size != 0) {
    in.Resize(size);
    in.WriteBytes(bytes, size);
  }
  in.SetPosition(0);
  const uint8_t count = in.ReadUInt8();
  // A count of 3 needs 84 bytes after the count byte. Extra bytes at the end are accepted.
  if (in.Failed() || static_cast<uint64_t>(in.Remaining()) < count * kRecordBytes) return false;
  std::vector<MapVolume> read;
  std::vector<uint16_t> ids;
  read.reserve(count);
  ids.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    MapVolume v;
    const int8_t tileX = static_cast<int8_t>(in.ReadUInt8());
    const int8_t tileZ = static_cast<int8_t>(in.ReadUInt8());
    const int8_t extentX = static_cast<int8_t>(in.ReadUInt8());
    const int8_t extentZ = static_cast<int8_t>(in.ReadUInt8());
    // Tile numbers are signed and map to the tile's centre: 3 gives 1792, and byte 0xFF is -1 and
    // gives -256.
    v.positionX = static_cast<float>(tileX * 512 + 256);
    v.positionZ = static_cast<float>(tileZ * 512 + 256);
    v.extentX = extentX * 512;
    v.extentZ = extentZ * 512;
    v.height = static_cast<float>(static_cast<int16_t>(in.ReadUInt16()));
    const float ax = in.ReadFloat();
    const float ay = in.ReadFloat();
    const float az = in.ReadFloat();
    const float angle = in.ReadFloat();
    // A quaternion takes half the turn, so the stored angle counts whole turns: 0.25 gives a half
    // angle of 45 degrees, a turn of 90.
    const float s = std::sin(angle * kPi);
    const float c = std::cos(angle * kPi);
    float q[4] = {ax * s, ay * s, az * s, c};
    const float l2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (l2 > 1e-12f && std::isfinite(l2)) {
      const float inv = 1.0f / std::sqrt(l2);
      for (float& e : q) e *= inv;
    } else {
      // A zero axis at a quarter angle has no orientation to normalise.
      q[0] = q[1] = q[2] = 0.0f;
      q[3] = 1.0f;
    }
    std::memcpy(v.orientation, q, sizeof q);
    v.parameter = in.ReadUInt16();
    v.directionX = static_cast<float>(static_cast<int8_t>(in.ReadUInt8())) * 0.02f;
    v.directionZ = static_cast<float>(static_cast<int8_t>(in.ReadUInt8())) * 0.02f;
    ids.push_back(in.ReadUInt16());
    v.decodedMark = 150;

    // The rotation that turns the reference direction onto the volume's.
    const float dl = InverseLength(v.directionX, 0.0f, v.directionZ);
    const float d[3] = {v.directionX * dl, 0.0f, v.directionZ * dl};
    const float* r = referenceDirection;
    float dot = r[0] * d[0] + r[2] * d[2];
    // Rounding can push the dot product just past 1, where acos gives NaN.
    dot = dot > 1.0f ? 1.0f : (dot < -1.0f ? -1.0f : dot);
    const float phi = std::acos(dot);
    float n[3] = {r[1] * d[2] - r[2] * d[1], r[2] * d[0] - r[0] * d[2], r[0] * d[1] - r[1] * d[0]};
    const float nl = InverseLength(n[0], n[1], n[2]);
    for (float& e : n) e *= nl;
    // The cross product also vanishes for equal directions and for a zero one; the tests on dot
    // and dl keep both out of this branch.
    if (nl == 0.0f && dl != 0.0f && dot < 0.0f) {
      // Opposite directions: any axis across both works; the up axis keeps the turn horizontal.
      n[0] = 0.0f;
      n[1] = 1.0f;
      n[2] = 0.0f;
    }
    const float s2 = std::sin(-phi / 2.0f);
    const float c2 = std::cos(-phi / 2.0f);
    const float turn[4] = {n[0] * s2, n[1] * s2, n[2] * s2, c2};
    Quaternion::ToMatrix3(v.directionMatrix, turn);
    read.push_back(v);
  }
  if (in.Failed()) return false;
  records.insert(records.end(), read.begin(), read.end());
  definitionIds.insert(definitionIds.end(), ids.begin(), ids.end());
  return true;
}

}  // namespace hlx
