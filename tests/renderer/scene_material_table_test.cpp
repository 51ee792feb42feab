// Material records of the material archive: the format's own examples
// (a special record with no flags, the extra byte of mode C 1, the scroll
// step), an ordinary record with textures and its two table views, the
// flag word's shadow bits as the flags of the meshes a model build binds to
// the material, and short or out-of-range records that fail without reading
// past the end.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "model/RenderModel.h"
#include "model/mesh/MeshRenderable.h"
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

// The smallest record of a kind with the given flag word: no item the
// word's other bits would bring.
std::vector<uint8_t> FlagsOnlyRecord(uint8_t kind, uint32_t flags) {
  const uint8_t word[4] = {static_cast<uint8_t>(flags >> 24), static_cast<uint8_t>(flags >> 16),
                           static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags)};
  if (kind != 0) {
    // Flags, code byte, modes B, A and C, tail, skipped byte.
    return {kind, word[0], word[1], word[2], word[3], 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEE};
  }
  // Size code, base flags 0, code byte, flags, the alpha byte, modes B and
  // C, the scroll byte and no extra block.
  return {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, word[0], word[1], word[2], word[3], 0x00, 0x00, 0x00, 0x00, 0x00};
}

TEST(SceneMaterialTableTest, TheFlagWordsShadowBitsBecomeTheMeshFlagsOfCastersAndReceivers) {
  constexpr uint64_t kBit6 = uint64_t{1} << 6;
  constexpr uint64_t kCaster = uint64_t{1} << 7;
  constexpr uint64_t kReceiver = uint64_t{1} << 8;
  struct Case {
    const char* name;
    uint8_t kind;
    uint32_t flags;
    uint64_t meshBits;  // of bits 6, 7 and 8
  };
  const Case cases[] = {
      {"special, no flags", 1, 0x0, 0},
      {"special, flag 2 casts", 1, 0x4, kCaster},
      {"special, flag 3 receives", 1, 0x8, kReceiver},
      {"special, flags 0, 2 and 3", 1, 0xD, kBit6 | kCaster | kReceiver},
      {"ordinary, no flags", 0, 0x0, 0},
      {"ordinary, flag 0", 0, 0x1, kBit6},
      {"ordinary, flag 1 is its own", 0, 0x2, 0},
      {"ordinary, flag 2 casts", 0, 0x4, kCaster},
      {"ordinary, flags 2 and 3", 0, 0xC, kCaster | kReceiver},
  };
  std::vector<MaterialFileRecord> records;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuffer buffer = MaterialBytes(FlagsOnlyRecord(c.kind, c.flags));
    MaterialFileRecord record;
    ASSERT_TRUE(DecodeMaterialRecord(buffer, record));
    EXPECT_EQ(buffer.Remaining(), 0u);
    record.valid = true;
    records.push_back(record);
  }
  // One record short of the table: its index takes the default material.
  records.emplace_back();
  SceneMaterialTable table;
  table.Publish(records);

  // A model with one mesh per record, bound to it by its draw record, and
  // one mesh without a material.
  RenderModel model;
  for (size_t i = 0; i <= records.size(); ++i) {
    model.meshes.push_back(NewMeshRenderable(&model));
    MeshRenderable& mesh = *model.meshes.back();
    mesh.geometry = NewMeshGeometry();
    DrawRecord record;
    record.materialIndex = i < records.size() ? static_cast<int32_t>(i) : -1;
    mesh.drawRecords.push_back(record);
  }
  model.ResolveMaterials(table.Entries());
  constexpr uint64_t kBits = kBit6 | kCaster | kReceiver;
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(model.meshes[i]->state.meshFlags & kBits, cases[i].meshBits) << cases[i].name;
  }
  // The default material casts and receives.
  EXPECT_EQ(model.meshes[std::size(cases)]->state.meshFlags & kBits, kCaster | kReceiver) << "an invalid record";
  EXPECT_EQ(model.meshes[std::size(cases) + 1]->state.meshFlags & kBits, kCaster | kReceiver) << "no material";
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
