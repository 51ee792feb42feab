// Environment records: the decoder against hand-written records, and the
// test world's records (tools/defgen/mapgen.py) fetched through the real
// cache served by the local update server.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/TestWorldMapCache.h"
#include "world/mapsquare/EnvironmentRecord.h"
#include "world/mapsquare/MapSquareFiles.h"

namespace hlx {
namespace {

// A record writer from the format: big-endian, 199 bytes.
struct RecordWriter {
  std::vector<uint8_t> bytes;
  void U32(uint32_t v) {
    // The shift runs 24, 16, 8, 0, so the highest byte goes out first: 0x123456 becomes 00 12 34
    // 56.
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<uint8_t>(v >> s));
  }
  void U16(uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v >> 8));
    bytes.push_back(static_cast<uint8_t>(v));
  }
  void U8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
  void F(float f) {
    uint32_t v;
    // Copies the bit pattern instead of converting the number, so 0.75f goes through U32 as
    // 0x3F400000.
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  void Fs(std::initializer_list<float> fs) {
    for (float f : fs) F(f);
  }
};

// The parts of a record that the tests vary. Record writes fixed values for the rest, so a test
// that changes one field here can put any difference in the result down to it. The defaults have
// both switches on and the six floats at zero.
struct RecordFields {
  uint8_t fogEnabled = 1;
  uint8_t scatteringEnabled = 1;
  float six[6] = {0, 0, 0, 0, 0, 0};
};

// Writes the fields in file order with no padding or tags, so a field's place is set only by the
// widths before it. Adding, dropping or reordering a line here shifts all that follows, and the
// decoder would then read wrong values without noticing unless the total size changed too.
std::vector<uint8_t> Record(const RecordFields& f) {
  RecordWriter w;
  w.U32(0x123456);                      // sun colour
  w.U16(0xFFCE);                        // x -50
  w.U16(40);                            // y 40 -> -40
  w.U16(7);                             // z
  w.U16(256);                           // factors 1.0, 0.5, 2.0
  w.U16(128);
  w.U16(512);
  w.F(0.75f);                           // light extra
  w.U32(0xA0B0C0);                      // fog colour
  w.U16(900);                           // fog start
  w.U8(f.fogEnabled);
  w.Fs({5000.0f, 16.0f, 4.0f, 0.25f});  // fog end, density, exponent, extra
  w.U8(f.scatteringEnabled);
  w.Fs({0.5f, 1000.0f, 2.0f, 3.0f});    // scattering parameters
  w.Fs({0.1f, 0.2f, 0.3f});             // tint
  w.Fs({0.4f, 0.4f, 0.4f});             // out-scattering
  w.Fs({0.6f, 0.6f, 0.6f});             // in-scattering
  w.Fs({1, 2, 3, 4, 5, 6, 7, 8});       // values8
  w.U32(0x00FF8000);                    // colour A
  w.U32(0x000000FF);                    // colour B
  w.U8(1);                              // flag C
  w.U8(200);                            // count C
  w.Fs({0.1f, 0.2f, 0.3f, 0.5f, 0.6f});  // t1 t2 t3 t5 t6
  for (float v : f.six) w.F(v);
  w.U16(0xFFFE);                        // idA -2
  w.U16(9);                             // idB
  w.U8(2);                              // flag E: only 1 is true
  w.U16(4);
  w.F(0.5f);
  w.U16(0xFFFF);
  w.F(0.0f);
  return w.bytes;
}

TEST(EnvironmentRecord, DecodesEveryGroupOfTheFormat) {
  const std::vector<uint8_t> bytes = Record({});
  // A size mismatch stops the test here, because the field checks below mean nothing if the writer
  // and the decoder disagree on the layout.
  ASSERT_EQ(bytes.size(), EnvironmentRecord::kEncodedSize);
  EnvironmentRecord r;
  std::string error;
  ASSERT_TRUE(r.Read(bytes.data(), bytes.size(), &error)) << error;
  // The file holds 0x00RRGGBB; the decoded colour is moved up a byte with 0xFF in the low byte, so
  // 0x123456 becomes 0x123456FF. The fog colour follows the same rule.
  EXPECT_EQ(r.sunColour, 0x123456FFu);
  EXPECT_EQ(r.lightVector[0], -50.0f);
  EXPECT_EQ(r.lightVector[1], -40.0f);
  EXPECT_EQ(r.lightVector[2], 7.0f);
  EXPECT_EQ(r.lightFactors[1], 0.5f);
  EXPECT_EQ(r.lightExtra, 0.75f);
  EXPECT_EQ(r.fogColour, 0xA0B0C0FFu);
  EXPECT_EQ(r.fogStart, 900);
  EXPECT_EQ(r.fogEnd, 5000.0f);
  EXPECT_EQ(r.values8[7], 8.0f);
  EXPECT_FLOAT_EQ(r.colourA[0], 1.0f);
  // Colour A is 0x00FF8000, so its bytes FF, 80, 00 divided by 255 give 1.0, 128/255 and 0. Colour
  // B has only its last byte set, which lands in element 2.
  EXPECT_FLOAT_EQ(r.colourA[1], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(r.colourB[2], 1.0f);
  EXPECT_EQ(r.colourB[3], 1.0f) << "the two further values keep their defaults";
  EXPECT_EQ(r.countC, 200);
  EXPECT_EQ(r.timed[3].endValue, 0.0f) << "t4 keeps its default";
  // The file holds five end values for the timed entries and skips the fourth, so the fourth float
  // written, 0.5, belongs to index 4 and not to index 3.
  EXPECT_EQ(r.timed[4].endValue, 0.5f);
  EXPECT_EQ(r.idA, -2);
  EXPECT_EQ(r.idB, 9);
  EXPECT_FALSE(r.flagE);
  EXPECT_EQ(r.pairList[0].id, 4);
  EXPECT_EQ(r.pairList[0].value, 0.5f);
  // The id 0xFFFF is read as signed, giving -1. The record carries only two pairs, so the third
  // entry checked below keeps its defaults of -1 and 0.
  EXPECT_EQ(r.pairList[1].id, -1);
  EXPECT_EQ(r.pairList[2].id, -1);
  EXPECT_EQ(r.pairList[2].value, 0.0f);
}

// One record object is read three times, so each Read must also overwrite what the previous one
// left. With fog off, the start drops from 900 to 0 and the end rises to the largest float, while
// the density stays. With scattering off, the first parameter and both amounts become 0, while the
// second parameter and the tint stay as written.
TEST(EnvironmentRecord, SwitchesAndTheTripleFollowTheFormat) {
  RecordFields noFog;
  noFog.fogEnabled = 0;
  EnvironmentRecord r;
  auto bytes = Record(noFog);
  ASSERT_TRUE(r.Read(bytes.data(), bytes.size()));
  EXPECT_EQ(r.fogStart, 0);
  EXPECT_EQ(r.fogEnd, std::numeric_limits<float>::max());
  EXPECT_EQ(r.fogDensity, 16.0f);

  RecordFields noScattering;
  noScattering.scatteringEnabled = 0;
  bytes = Record(noScattering);
  ASSERT_TRUE(r.Read(bytes.data(), bytes.size()));
  EXPECT_EQ(r.scatteringParameters[0], 0.0f);
  EXPECT_EQ(r.scatteringParameters[1], 1000.0f);
  EXPECT_EQ(r.outscatteringAmount[2], 0.0f);
  EXPECT_EQ(r.inscatteringAmount[0], 0.0f);
  EXPECT_EQ(r.scatteringTint[0], 0.1f);

  RecordFields pairs;
  const float six[6] = {1.0f, 2.0f, 3.0f, 0.0f, 5.0f, std::nanf("")};
  std::memcpy(pairs.six, six, sizeof six);
  bytes = Record(pairs);
  ASSERT_TRUE(r.Read(bytes.data(), bytes.size()));
  // The expected triple is the larger of six[i] and six[i + 3]: 1 against 0 gives 1, 2 against 5
  // gives 5, and 3 against NaN gives 3.
  EXPECT_EQ(r.triple[0], 1.0f);
  EXPECT_EQ(r.triple[1], 5.0f);
  EXPECT_EQ(r.triple[2], 3.0f) << "NaN counts as zero";
}

TEST(EnvironmentRecord, ShortDataIsRefusedAndKeepsTheDefaults) {
  const std::vector<uint8_t> bytes = Record({});
  EnvironmentRecord r;
  // A value that is neither the default nor in the data: finding -1 afterwards shows that a
  // refused Read resets the record instead of leaving it untouched.
  r.idA = 77;
  std::string error;
  EXPECT_FALSE(r.Read(bytes.data(), bytes.size() - 1, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(r.idA, -1);
  EXPECT_EQ(r.lightVector[1], 60.0f);
  EXPECT_EQ(r.fogColour, 0xc8c0a8ffu);
  EXPECT_FALSE(EnvironmentRecord::Decode(bytes.data(), 10));
  EXPECT_FALSE(EnvironmentRecord::Decode(nullptr, 0));
  const auto& shared = EnvironmentRecord::Default();
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->sunColour, 0xffffffffu);
  EXPECT_EQ(shared->timed[2].endValue, 0.55f);
}

TEST(MapSquareEnvironment, TheTestWorldsRecordsComeThroughTheCache) {
  test::TestWorldMapCache map;
  ASSERT_TRUE(map.Start(0));
  Json::Value json;
  std::string errors;
  ASSERT_TRUE(map.ReadSquares(json, errors)) << errors;
  test::CacheSession& session = *map.session;
  ArchiveSet& cache = *map.cache;
  const ArchiveInfo* archive = map.archive;

  for (const Json::Value& square : json["squares"]) {
    SharedRef<EnvironmentRecord> record;
    ASSERT_TRUE(session.RunUntil([&] {
      // Asked again on each pass until the reference is set; an empty reference means that the
      // record has not arrived yet. The coordinates come from the same JSON as the expected
      // values.
      record = GetMapSquareEnvironment(cache, *archive, square["x"].asInt(), square["y"].asInt());
      return static_cast<bool>(record);
    }));
    const Json::Value& want = square["environment"];
    // A fallback to the default record would also end the wait above, so this check tells a real
    // record from a substitute.
    EXPECT_NE(record, EnvironmentRecord::Default());
    EXPECT_EQ(record->sunColour, want["sun_colour"].asUInt());
    EXPECT_EQ(record->fogColour, want["fog_colour"].asUInt());
    EXPECT_EQ(record->fogStart, want["fog_start"].asInt());
    EXPECT_EQ(record->fogEnd, want["fog_end"].asFloat());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(record->lightVector[i], want["light_vector"][i].asFloat());
    EXPECT_EQ(record->idA, want["sky_model"].asInt()) << "the sky model";
    EXPECT_EQ(record->pairList[0].id, want["pairs"][0][0].asInt());
  }
  // A square without a group gets the shared default record, not an empty reference.
  SharedRef<EnvironmentRecord> none;
  ASSERT_TRUE(session.RunUntil([&] {
    none = GetMapSquareEnvironment(cache, *archive, 3, 3);
    return static_cast<bool>(none);
  }));
  EXPECT_EQ(none, EnvironmentRecord::Default());
}

}  // namespace
}  // namespace hlx
