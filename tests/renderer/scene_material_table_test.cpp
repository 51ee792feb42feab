// Material records of the material archive: the format's own examples
// (a special record with no flags, the extra byte of mode C 1, the scroll
// step), an ordinary record with textures and its two table views, and
// short or out-of-range records that fail without reading past the end.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "renderer/core/SceneMaterialTable.h"

namespace hlx {
namespace {

ByteBuffer MaterialBytes(const std::vector<uint8_t>& bytes) {
  ByteBuffer buffer;
  buffer.Resize(bytes.size());
  if (!bytes.empty()) std::memcpy(buffer.Data(), bytes.data(), bytes.size());
  return buffer;
}

// Kind 0: base size code 2 (256), base flags 0b01011 (textures A 7 and B 9),
// codes 0x1A, flags 0x10 (two scalars), scalar 2000 (base flag 1), the
// alpha byte, modes, scrolls (U only) and the extra block with flag B set.
std::vector<uint8_t> OrdinaryRecord() {
  return {0x00, 0x02, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x09, 0x1A,
          0x00, 0x00, 0x00, 0x10,                          // flags
          0x3F, 0x80, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00,  // scalar1000 1.0, kind0Scalar 2.0
          0x3F, 0x00, 0x00, 0x00,                          // scalar2000 0.5
          0x01, 0x03, 0x02,                                // kind0Flag2, modeB 3, modeC 2
          0x01, 0x80, 0x00,                                // scroll U -32768
          0x01, 0x06, 0x11, 0x00, 0x00, 0x00, 0x05, 0x02, 0x01, 0x80, 0x01, 0x00, 0x04, 0x05, 0x12, 0x34};
}

TEST(SceneMaterialTableTest, SpecialRecordsAsTheFormatGivesThem) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint8_t modeC;
    uint8_t modeCExtra;
    uint16_t tail;
  };
  const Case cases[] = {
      {"no flags", {0x01, 0, 0, 0, 0, 0x09, 0x00, 0x00, 0x00, 0x12, 0x34, 0xEE}, 0, 255, 0x1234},
      {"mode C 1 reads a byte", {0x01, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x01, 0x44, 0x12, 0x34, 0xEE}, 1, 0x44, 0x1234},
      {"mode C 2 does not", {0x01, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x02, 0x12, 0x34, 0xEE}, 2, 255, 0x1234},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuffer buffer = MaterialBytes(c.bytes);
    MaterialFileRecord record;
    ASSERT_TRUE(DecodeMaterialRecord(buffer, record));
    EXPECT_EQ(buffer.Remaining(), 0u);
    EXPECT_EQ(record.kind, 1);
    EXPECT_EQ(record.modeC, c.modeC);
    EXPECT_EQ(record.modeCExtra, c.modeCExtra);
    EXPECT_EQ(record.tail, c.tail);
    EXPECT_FLOAT_EQ(record.scalar40, 32.0f);
    EXPECT_FLOAT_EQ(record.scalar10000, 5.0f);
    EXPECT_FLOAT_EQ(record.scalar20000, 0.03f);
    EXPECT_EQ(record.textureIds[0], -1);
  }
}

TEST(SceneMaterialTableTest, SpecialRecordTexturesAndScroll) {
  // Flags 0x360: textures 1 and 2 (bit 0x40 also brings scalar 40), both scrolls.
  const std::vector<uint8_t> bytes = {0x01, 0x00, 0x00, 0x03, 0x60, 0x01, 0x00, 0x00, 0x00, 0x0B,  // size 128, id 11
                                      0x03, 0x00, 0x00, 0x00, 0x0C,                               // size 512, id 12
                                      0x41, 0x00, 0x00, 0x00,                                     // scalar40 8.0
                                      0x80, 0x00, 0x7F, 0xFF,                                     // scrolls
                                      0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00};
  ByteBuffer buffer = MaterialBytes(bytes);
  MaterialFileRecord record;
  ASSERT_TRUE(DecodeMaterialRecord(buffer, record));
  EXPECT_EQ(record.textureIds[0], 11);
  EXPECT_EQ(record.textureSizes[0], 128);
  EXPECT_EQ(record.textureIds[1], 12);
  EXPECT_EQ(record.textureSizes[1], 512);
  EXPECT_EQ(record.textureIds[2], -1);
  EXPECT_FLOAT_EQ(record.scalar40, 8.0f);
  EXPECT_NEAR(record.scrollU, -1.9844f, 5e-5f);
  EXPECT_EQ(record.modeB, 1);
  EXPECT_EQ(record.modeA, 2);
}

TEST(SceneMaterialTableTest, OrdinaryRecordAndItsTwoViews) {
  ByteBuffer buffer = MaterialBytes(OrdinaryRecord());
  MaterialFileRecord record;
  ASSERT_TRUE(DecodeMaterialRecord(buffer, record));
  EXPECT_EQ(buffer.Remaining(), 0u);
  EXPECT_EQ(record.baseSize, 256);
  EXPECT_EQ(record.baseTextureA, 7);
  EXPECT_EQ(record.baseTextureB, 9);
  EXPECT_EQ(record.codeLow, 2);
  EXPECT_EQ(record.codeHigh, 3);
  EXPECT_FLOAT_EQ(record.scalar1000, 1.0f);
  EXPECT_FLOAT_EQ(record.kind0Scalar, 2.0f);
  EXPECT_FLOAT_EQ(record.scalar2000, 0.5f);
  EXPECT_TRUE(record.kind0Flag2);
  EXPECT_EQ(record.modeB, 3);
  EXPECT_EQ(record.modeC, 2);
  EXPECT_NEAR(record.scrollU, -1.9844f, 5e-5f);
  EXPECT_TRUE(record.extraPresent);
  EXPECT_EQ(record.extraByteA, 6);
  EXPECT_EQ(record.extraValue, 5u);
  EXPECT_TRUE(record.extraFlagB);
  EXPECT_EQ(record.tail, 0x1234);

  SceneMaterialTable table;
  std::vector<MaterialFileRecord> records(3);
  record.valid = true;
  records[2] = record;
  table.Publish(records);
  EXPECT_EQ(table.Count(), 3u);
  EXPECT_EQ(table.DecodedCount(), 1);
  const MaterialEntry& e = table.Entries().entries[2];
  EXPECT_EQ(e.valid, 1);
  EXPECT_EQ(e.secondTextureEnable, 1);
  EXPECT_EQ(e.secondTexture, 7);
  EXPECT_EQ(e.thirdEnableA, 1);
  EXPECT_EQ(e.thirdEnableB, 1);
  EXPECT_EQ(e.thirdTexture, 9);
  EXPECT_EQ(e.materialClass, 1);  // extra flag B: alpha tested
  EXPECT_EQ(table.Entries().entries[0].valid, 0);
  EXPECT_EQ(table.Entries().defaultEntry.valid, 1);
  const MaterialDefinition& d = table.Definitions().Resolve(2);
  EXPECT_TRUE(d.present);
  EXPECT_EQ(d.materialId, 2);
  EXPECT_EQ(d.texture0, 7);
  EXPECT_EQ(d.textureSize, 256);
  EXPECT_TRUE(d.hasTexture1);
  EXPECT_EQ(&table.Definitions().Resolve(0), &table.Definitions().defaultRecord);
}

TEST(SceneMaterialTableTest, ShortAndOutOfRangeRecordsFail) {
  std::vector<std::vector<uint8_t>> bad;
  const std::vector<uint8_t> whole = OrdinaryRecord();
  for (size_t cut : {0ul, 1ul, 6ul, 20ul, 40ul, whole.size() - 1}) bad.emplace_back(whole.begin(), whole.begin() + cut);
  bad.push_back({0x01, 0, 0, 0, 0, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00});  // mode B 6
  bad.push_back({0x01, 0, 0, 0, 0, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00});  // mode A 3
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    ByteBuffer buffer = MaterialBytes(bad[i]);
    MaterialFileRecord record;
    EXPECT_FALSE(DecodeMaterialRecord(buffer, record));
  }
}

}  // namespace
}  // namespace hlx
