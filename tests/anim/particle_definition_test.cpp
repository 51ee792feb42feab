/*
 * Checks how emitter and effector definitions are decoded from opcode streams and how a loader
 * gathers them from two groups. A stream is a run of opcode bytes with their operands, multi-byte
 * numbers high byte first, and it must finish with opcode 0 to count as decoded. The decoder tests
 * pass hand-made bytes straight to the decode functions. The loader test goes through TableSource,
 * which can hold a group back and counts fetches, so both the waiting and the absence of repeated
 * work show up.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "anim/ParticleDefinitions.h"

namespace hlx {
namespace {

constexpr float kPi = 3.14159265f;

TEST(ParticleDefinitions, PackedAngles) {
  struct Case {
    // A full turn is 2048 units and the input wraps: 0xFC00 is 64512 = 31 * 2048 + 1024, so it
    // equals 1024. Half a turn comes out as +pi, and one unit more jumps to just above -pi.
    uint16_t packed;
    float angle;
  } cases[] = {{1024, kPi}, {1025, -kPi + 2 * kPi / 2048}, {0xFC00, kPi}, {0, 0.0f}, {512, kPi / 2}};
  for (const Case& c : cases) EXPECT_NEAR(UnpackParticleAngle(c.packed), c.angle, 1e-5f) << c.packed;
}

TEST(ParticleDefinitions, EmitterOpcodes) {
  ParticleEmitterDefinition defaults;
  ParticleEmitterDefinition d;
  // A lone end opcode is a complete definition, so the values read back here are the defaults.
  ASSERT_TRUE(DecodeParticleEmitter(d, std::vector<uint8_t>{0}.data(), 1));
  EXPECT_EQ(d.value22, -1);
  EXPECT_EQ(d.value12, -2);
  EXPECT_TRUE(d.flag24 && d.flag32 && d.flag34 && !d.flag33);

  const std::vector<uint8_t> file = {
      1, 0x02, 0x00, 0x01, 0x00, 0x00, 0x10, 0x00, 0x20,  // A: 512, 256 (swapped later); B: 16, 32
      3, 0, 0, 0, 9, 0, 0, 0, 2,                          // range 3: 9, 2 -> swapped
      4, 200, 0xFE,                                       // 4a 200, 4b -2
      9, 2, 0x00, 0x05, 0xFF, 0xFF,                       // list 9: 5, 65535
      12, 0xFF,                                           // -1
      16, 1, 0x00, 0x07, 0x00, 0x08, 0,                   // flags and values 16
      24, 33,                                             // flags
      29, 0, 0x04, 0x00,                                  // one packed angle: pi
      35, 1, 0x02, 0x00, 0x01, 0x00, 77,                  // two packed angles and value 35
      99,                                                 // unknown: no operand
      31, 0x00, 0x09, 0x00, 0x03,                         // range 5: 9, 3 -> swapped
      0};
  ParticleEmitterDefinition e;
  ASSERT_TRUE(DecodeParticleEmitter(e, file.data(), file.size()));
  EXPECT_NEAR(e.angleRangeA.min, 256 * 0.0030679617f, 1e-6f);
  EXPECT_NEAR(e.angleRangeA.max, 512 * 0.0030679617f, 1e-6f);
  EXPECT_NEAR(e.angleRangeB.min, 16 * 0.0030679617f, 1e-6f);
  EXPECT_EQ(e.range3.min, 2);
  EXPECT_EQ(e.range3.max, 9);
  EXPECT_EQ(e.value4a, 200);
  EXPECT_EQ(e.value4b, -2);
  EXPECT_EQ(e.list9, (std::vector<int32_t>{5, 65535}));
  EXPECT_EQ(e.value12, -1);
  EXPECT_TRUE(e.flag16a);
  EXPECT_FALSE(e.flag16b);
  EXPECT_EQ(e.values16[0], 7);
  EXPECT_EQ(e.values16[1], 8);
  // Opcode 24 clears a flag that starts true, while 33 sets one that starts false.
  EXPECT_FALSE(e.flag24);
  EXPECT_TRUE(e.flag33);
  // The leading 0 after opcode 29 announces a single angle, which fills both ends of the range;
  // the leading 1 after opcode 35 announces two.
  EXPECT_NEAR(e.angleRange29.min, kPi, 1e-5f);
  EXPECT_NEAR(e.angleRange29.max, kPi, 1e-5f);
  EXPECT_NEAR(e.angleRange35.min, kPi / 2 / 2, 1e-5f);  // 256 -> pi/4, swapped below 512 -> pi/2
  EXPECT_NEAR(e.angleRange35.max, kPi / 2, 1e-5f);
  EXPECT_EQ(e.value35, 77);
  EXPECT_EQ(e.range5.min, 3);
  EXPECT_EQ(e.range5.max, 9);
}

TEST(ParticleDefinitions, CutShortFilesStopWithoutReadingPast) {
  // Every prefix of a valid file fails (no end opcode) and leaves a list
  // whose count promises more than the file holds empty.
  const std::vector<uint8_t> file = {10, 3, 0, 1, 0, 2, 0, 3, 23, 50, 0};
  for (size_t n = 0; n + 1 < file.size(); ++n) {
    ParticleEmitterDefinition d;
    EXPECT_FALSE(DecodeParticleEmitter(d, file.data(), n));
    // The list is complete only after 8 bytes: opcode, count and three 16-bit entries. At n = 9
    // opcode 23 is there without its operand, so value23 keeps its default of 100.
    if (n < 8) { EXPECT_TRUE(d.list10.empty()); }
    EXPECT_EQ(d.value23, n >= 10 ? 50 : 100);
  }
}

TEST(ParticleDefinitions, EffectorOpcodes) {
  const std::vector<uint8_t> file = {1, 0x07, 0xFF,                                     // 2047 -> 2 pi
                                     3, 0, 0, 0, 100, 0, 0, 0, 100, 0xFF, 0xFF, 0xFF, 0x9C,  // 100, 100, -100
                                     4, 2, 0, 0, 1, 0, 8, 10, 0};
  ParticleEffectorDefinition d;
  ASSERT_TRUE(DecodeParticleEffector(d, file.data(), file.size()));
  // Here 2047 units make the full turn, not 2048 as for emitters. Dividing by 2048 would miss by
  // about 0.003, well outside the tolerance.
  EXPECT_NEAR(d.angle, 2 * kPi, 1e-4f);
  EXPECT_NEAR(d.vector[0], 100 * 0.0015894572f, 1e-6f);
  EXPECT_NEAR(d.vector[1], -100 * 0.0015894572f, 1e-6f);
  EXPECT_NEAR(d.vector[2], -100 * 0.0015894572f, 1e-6f);
  EXPECT_EQ(d.mode, 2);
  EXPECT_EQ(d.value4, 256);
  EXPECT_EQ(d.flag8, 1);
  EXPECT_EQ(d.flag9, 0);
  EXPECT_EQ(d.flag10, 1);
}

// An in-memory cache: groups become ready after a number of asks.
class TableSource : public ParticleDefinitionSource {
 public:
  std::map<int32_t, std::vector<std::vector<uint8_t>>> groups;
  std::map<int32_t, int> readyAfter;
  int fetches = 0;
  GroupState GroupExists(int32_t group) override {
    // A group without an entry starts at 0 and is Done on the first ask; a count of 2 gives two
    // Pending answers first.
    return readyAfter[group]-- > 0 ? GroupState::Pending : GroupState::Done;
  }
  uint32_t FileSlotCount(int32_t group) override { return static_cast<uint32_t>(groups[group].size()); }
  bool FetchFile(int32_t group, uint32_t file, std::vector<uint8_t>& out) override {
    // Failed fetches count too, so the total covers every attempt.
    ++fetches;
    const auto& files = groups[group];
    if (file >= files.size() || files[file].empty()) return false;
    out = files[file];
    return true;
  }
};

TEST(ParticleDefinitions, LoaderWaitsForBothGroupsThenDecodesOnce) {
  TableSource source;
  source.groups[4] = {{0}, {}, {2, 7, 0}};  // file 1 cannot be fetched
  source.groups[5] = {{6, 3, 0}, {9}};      // file 1 has no end opcode
  // Group 4 is ready at once, but Load must keep returning false until group 5 has used up its two
  // Pending answers.
  source.readyAfter[5] = 2;
  ParticleDefinitionLoader loader(&source, 4, 5);
  EXPECT_FALSE(loader.Load());
  EXPECT_FALSE(loader.Load());
  EXPECT_TRUE(loader.Load());
  ASSERT_EQ(loader.Emitters().size(), 3u);
  EXPECT_EQ(loader.Emitters()[0].id, 0);
  // The failed file keeps its slot with id -1, so an emitter's index still equals its file number.
  EXPECT_EQ(loader.Emitters()[1].id, -1);
  EXPECT_EQ(loader.Emitters()[2].id, 2);
  EXPECT_EQ(loader.Emitters()[2].value2, 7);
  EXPECT_EQ(loader.DecodedEmitterCount(), 2);
  EXPECT_EQ(loader.LastEmitterIndex(), 2);
  EXPECT_EQ(loader.Effectors()[0].value6, 3);
  EXPECT_EQ(loader.DecodedEffectorCount(), 1);
  const int fetches = source.fetches;
  EXPECT_TRUE(loader.Load());
  EXPECT_EQ(source.fetches, fetches);
  loader.Clear();
  EXPECT_TRUE(loader.Emitters().empty());
}

}  // namespace
}  // namespace hlx
