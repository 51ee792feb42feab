// Map-volume files: the format's examples, the orientation and direction
// rules with their degenerate cases, and malformed files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "world/mapsquare/MapVolume.h"

namespace hlx {
namespace {

// Writes the float's bit pattern with the highest byte first, so 1.0f becomes 3F 80 00 00.
void PutFloat(std::vector<uint8_t>& b, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// Builds one record of 28 bytes: six for the tile, extent and height, sixteen for the axis and
// angle, and six for the parameter, direction and id. Negative values go out in two's complement,
// so a height of -300 is written as FE D4. The leading record count of the file is left to the
// caller.
std::vector<uint8_t> Volume(int8_t tx, int8_t tz, int8_t ex, int8_t ez, int16_t height, float ax, float ay, float az,
                            float angle, uint16_t parameter, int8_t dx, int8_t dz, uint16_t id) {
  std::vector<uint8_t> b = {static_cast<uint8_t>(tx), static_cast<uint8_t>(tz), static_cast<uint8_t>(ex),
                            static_cast<uint8_t>(ez), static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height)};
  PutFloat(b, ax);
  PutFloat(b, ay);
  PutFloat(b, az);
  PutFloat(b, angle);
  b.push_back(static_cast<uint8_t>(parameter >> 8));
  b.push_back(static_cast<uint8_t>(parameter));
  b.push_back(static_cast<uint8_t>(dx));
  b.push_back(static_cast<uint8_t>(dz));
  b.push_back(static_cast<uint8_t>(id >> 8));
  b.push_back(static_cast<uint8_t>(id));
  return b;
}

// The direction that a record's own direction is measured from: the decoded matrix turns this
// vector onto it.
const float kReference[3] = {0.0f, 0.0f, 1.0f};

TEST(MapVolume, FieldsOfARecord) {
  std::vector<uint8_t> file = {2};
  const auto a = Volume(3, -1, 2, -1, -300, 0, 1, 0, 0.25f, 40000, 50, 0, 77);
  const auto b = Volume(0, 0, 1, 1, 0, 0, 1, 0, 0.5f, 0, 0, 0, 78);
  file.insert(file.end(), a.begin(), a.end());
  file.insert(file.end(), b.begin(), b.end());
  ASSERT_EQ(file.size(), 1u + 2 * 28);
  std::vector<MapVolume> records;
  std::vector<uint16_t> ids;
  ASSERT_TRUE(DecodeMapVolumeFile(file.data(), file.size(), records, ids, kReference));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(ids, (std::vector<uint16_t>{77, 78}));
  const MapVolume& v = records[0];
  // A tile is 512 units and the position is the tile's centre: 3 * 512 + 256 = 1792, and tile -1
  // gives -512 + 256 = -256. Extents are scaled by 512 without the half tile, and a negative one
  // keeps its sign.
  EXPECT_FLOAT_EQ(v.positionX, 1792.0f);
  EXPECT_FLOAT_EQ(v.positionZ, -256.0f);
  EXPECT_EQ(v.extentX, 1024);
  EXPECT_EQ(v.extentZ, -512);
  EXPECT_FLOAT_EQ(v.height, -300.0f);
  // The angle counts whole turns. A quarter turn about the up axis has a half angle of 45 degrees,
  // so the y and w parts are both 0.7071. The second record's 0.5 has a half angle of 90 degrees,
  // which gives y = 1 and w = 0.
  EXPECT_NEAR(v.orientation[1], 0.7071068f, 1e-5);
  EXPECT_NEAR(v.orientation[3], 0.7071068f, 1e-5);
  // 40000 doesn't fit in a signed 16-bit number, so this value shows that the parameter is read as
  // unsigned.
  EXPECT_EQ(v.parameter, 40000u);
  EXPECT_FLOAT_EQ(v.directionX, 1.0f);
  EXPECT_EQ(v.decodedMark, 150);
  // (0, 0, 1) turned onto (1, 0, 0): the matrix's rows carry the quarter turn.
  EXPECT_NEAR(std::fabs(v.directionMatrix[2]), 1.0f, 1e-5);
  EXPECT_NEAR(records[1].orientation[1], 1.0f, 1e-5);
  EXPECT_NEAR(records[1].orientation[3], 0.0f, 1e-5);
  // A direction of (0, 0): no turn.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(records[1].directionMatrix[i], (i % 4 == 0) ? 1.0f : 0.0f, 1e-6);
}

TEST(MapVolume, DegenerateOrientations) {
  // A zero axis at angle 0.5 has a zero quaternion: identity, not a division by zero.
  std::vector<uint8_t> file = {2};
  const auto zeroAxis = Volume(1, 1, 1, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 1);
  // A direction opposite to the reference: half a turn, not the identity.
  const auto opposite = Volume(1, 1, 1, 1, 0, 0, 1, 0, 0.0f, 0, 0, -50, 2);
  file.insert(file.end(), zeroAxis.begin(), zeroAxis.end());
  file.insert(file.end(), opposite.begin(), opposite.end());
  std::vector<MapVolume> records;
  std::vector<uint16_t> ids;
  ASSERT_TRUE(DecodeMapVolumeFile(file.data(), file.size(), records, ids, kReference));
  const MapVolume& z = records[0];
  EXPECT_FLOAT_EQ(z.orientation[0], 0.0f);
  EXPECT_FLOAT_EQ(z.orientation[3], 1.0f);
  for (float f : z.orientation) EXPECT_TRUE(std::isfinite(f));
  const float* m = records[1].directionMatrix;
  // The reference (0, 0, 1) through the matrix must come out as (0, 0, -1).
  const float turned[3] = {kReference[0] * m[0] + kReference[1] * m[3] + kReference[2] * m[6],
                           kReference[0] * m[1] + kReference[1] * m[4] + kReference[2] * m[7],
                           kReference[0] * m[2] + kReference[1] * m[5] + kReference[2] * m[8]};
  EXPECT_NEAR(turned[0], 0.0f, 1e-5);
  EXPECT_NEAR(turned[2], -1.0f, 1e-5);
  // Opposite vectors have a zero cross product, so the axis of the half turn can't be had from
  // them and must be chosen. An unchanged y axis shows that the turn is about up.
  EXPECT_NEAR(m[4], 1.0f, 1e-5);  // about the up axis
}

TEST(MapVolume, CountZeroAndShortFiles) {
  std::vector<MapVolume> records;
  std::vector<uint16_t> ids;
  const std::vector<uint8_t> zero = {0};
  EXPECT_TRUE(DecodeMapVolumeFile(zero.data(), zero.size(), records, ids, kReference));
  EXPECT_TRUE(records.empty());
  // The count promises two records, which need 57 bytes, but only one follows, making 29. The
  // decode fails whole, so the complete first record isn't handed out either.
  std::vector<uint8_t> shortFile = {2};
  const auto one = Volume(0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1);
  shortFile.insert(shortFile.end(), one.begin(), one.end());
  EXPECT_FALSE(DecodeMapVolumeFile(shortFile.data(), shortFile.size(), records, ids, kReference));
  EXPECT_FALSE(DecodeMapVolumeFile(nullptr, 0, records, ids, kReference));
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(ids.empty());
  // A fresh record: identity orientation and the definition part's defaults.
  MapVolume fresh;
  EXPECT_FLOAT_EQ(fresh.orientation[3], 1.0f);
  EXPECT_EQ(fresh.definitionPart[16], 0xFFFFFFFFu);
  EXPECT_EQ(fresh.definitionPart[18], 0u);
  float scale;
  // The definition part is an array of 32-bit words, and word 26 holds the bits of a float, so it
  // has to be copied into one before comparing.
  std::memcpy(&scale, &fresh.definitionPart[26], 4);
  EXPECT_FLOAT_EQ(scale, 1.0f);
}

// The definition manager's default volume, as the world hands it over.
class DefaultVolume final : public DefaultMapVolumeSource {
 public:
  bool DefaultVolumeDefinition(uint32_t part[33]) override {
    if (!ready) return false;
    // Each word holds its own index, so finding 32 in the last word shows that all 33 were carried
    // over and in place.
    for (int i = 0; i < 33; ++i) part[i] = static_cast<uint32_t>(i);
    return true;
  }
  VolumeDefinitionLookup VolumeDefinition(uint16_t, uint32_t[33]) override { return VolumeDefinitionLookup::kAbsent; }
  bool ready = false;
};

TEST(MapVolume, DefaultVolumeWhenTheDefinitionIsThere) {
  std::vector<MapVolume> records;
  DefaultVolume source;
  // While the source isn't ready the call must fail and add nothing. The same list is then used
  // again, so a half-made record from this call would show up in the size check below.
  EXPECT_FALSE(AddDefaultMapVolume(records, source));
  EXPECT_TRUE(records.empty());
  source.ready = true;
  ASSERT_TRUE(AddDefaultMapVolume(records, source));
  ASSERT_EQ(records.size(), 1u);
  // A mark of 0 tells this record from one decoded from a file, which carries 150.
  EXPECT_EQ(records[0].decodedMark, 0);
  EXPECT_FLOAT_EQ(records[0].orientation[3], 1.0f);
  EXPECT_EQ(records[0].extentX, 0);
  EXPECT_EQ(records[0].definitionPart[32], 32u);
}

}  // namespace
}  // namespace hlx
