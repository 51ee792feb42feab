// The renderer's definition tables decoded from the test world's archives
// (tools/defgen writes archive 26, materials, and archive 29, texture
// parameters, with the fields each record must decode to), loaded through a
// real cache manager from the local update server; and the texture-parameter
// format's own cases, good and malformed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "renderer/core/DefinitionArchiveRecords.h"
#include "renderer/core/SceneMaterialTable.h"
#include "renderer/core/TextureParamTable.h"
#include "tests/definitions/DefinitionsFixture.h"

namespace hlx {
namespace {

// Tests the two definition formats at three levels: single records built from literal bytes,
// tables published from records made in memory, and whole archives fetched through a cache
// session. The archive tests share one generated cache folder, whose JSON description supplies the
// expected values, while each test starts its own server and session. Fetching is asynchronous, so
// those tests poll through the session's RunUntil until the data is ready or refused. Validity is
// checked before fields, because a rejected record is represented by defaults.
ByteBuffer Bytes(const std::vector<uint8_t>& bytes) {
  ByteBuffer buffer;
  buffer.Resize(bytes.size());
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(buffer.Data(), bytes.data(), bytes.size());
  return buffer;
}

TEST(TextureParamRecordTest, OpcodesGoodAndMalformed) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool valid;
    int32_t id, width, height;
    uint8_t codeA, codeB;
    bool flagA, flagB;
  };
  // Each record is a run of opcodes ended by 0, with two-byte values high byte first. Sizes are
  // stored less one: 0x003F gives 64, and 0xFFFF gives 65536, which no longer fits 16 bits. In
  // "every opcode", 0x0102 is id 258 and 0x77 is the operand of opcode 3, which must be consumed
  // though no field is compared with it. Fields without an opcode keep their defaults: id -1, size
  // 64 x 64, codes 2 and 1, both flags off.
  const Case cases[] = {
      {"size only", {0x02, 0x00, 0x3F, 0x00, 0x1F, 0x00}, true, -1, 64, 32, 2, 1, false, false},
      {"every opcode", {0x01, 0x01, 0x02, 0x03, 0x77, 0x04, 0x05, 0x05, 0x00, 0x06, 0x07, 0x00}, true, 258, 64, 64, 5,
       0, true, true},
      {"id none", {0x01, 0xFF, 0xFF, 0x00}, true, -1, 64, 64, 2, 1, false, false},
      {"largest size", {0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, true, -1, 65536, 65536, 2, 1, false, false},
      {"empty", {}, false, 0, 0, 0, 0, 0, false, false},
      {"no end", {0x06}, false, 0, 0, 0, 0, 0, false, false},
      {"opcode 8", {0x06, 0x08, 0x00}, false, 0, 0, 0, 0, 0, false, false},
      {"short id", {0x01, 0x00}, false, 0, 0, 0, 0, 0, false, false},
      {"short size", {0x02, 0x00, 0x3F, 0x00}, false, 0, 0, 0, 0, 0, false, false},
      {"code out of range", {0x04, 0x06, 0x00}, false, 0, 0, 0, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuffer buffer = Bytes(c.bytes);
    TextureParams params;
    EXPECT_EQ(DecodeTextureParamRecord(buffer, params), c.valid);
    // The zeros in the malformed rows are only fillers; what a failed decode leaves in params is
    // not checked.
    if (!c.valid) continue;
    EXPECT_EQ(params.id, c.id);
    EXPECT_EQ(params.width, c.width);
    EXPECT_EQ(params.height, c.height);
    EXPECT_EQ(params.codeA, c.codeA);
    EXPECT_EQ(params.codeB, c.codeB);
    EXPECT_EQ(params.flagA, c.flagA);
    EXPECT_EQ(params.flagB, c.flagB);
  }
}

// Records are looked up by position. Publish is given no index for record 1, yet the lookup must
// report 1. Count includes the undecoded records, so it is 3 while DecodedCount is 1, and
// positions just outside the table (-1 and 3) give an invalid entry instead of reading past the
// ends.
TEST(TextureParamRecordTest, PublishAndLookup) {
  TextureParamTable table;
  EXPECT_FALSE(table.Loaded());
  std::vector<TextureParams> records(3);
  records[1].valid = true;
  records[1].width = 128;
  table.Publish(records);
  EXPECT_TRUE(table.Loaded());
  EXPECT_EQ(table.Count(), 3u);
  EXPECT_EQ(table.DecodedCount(), 1);
  EXPECT_TRUE(table.Get(1).valid);
  EXPECT_EQ(table.Get(1).index, 1);
  EXPECT_EQ(table.Get(1).width, 128);
  EXPECT_FALSE(table.Get(0).valid);
  EXPECT_EQ(table.Get(0).width, 64);
  EXPECT_FALSE(table.Get(-1).valid);
  EXPECT_FALSE(table.Get(3).valid);
}

TEST(ResolveMaterialTest, DefaultForMissingEntries) {
  SceneMaterialTable table;
  std::vector<MaterialFileRecord> records(3);
  records[1].valid = true;
  records[1].kind = 1;
  table.Publish(records);
  const MaterialTable& entries = table.Entries();
  EXPECT_EQ(&ResolveMaterial(entries, 1), &entries.entries[1]);
  // Negative, undecoded (0 and 2), one past the end, and far outside. Addresses are compared,
  // since an equal copy of the default entry would not prove which object was returned.
  for (int32_t index : {-1, 0, 2, 3, 1000}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(&ResolveMaterial(entries, index), &entries.defaultEntry);
  }
}

class TestWorldTablesTest : public ::testing::Test {
 protected:
  static const test::DefinitionCacheFolder& Cache() {
    // Function statics, so the generator runs once for all tests of the fixture. The folder lies
    // inside root, which is constructed first and therefore destroyed last.
    static test::ScratchFolder root;
    static test::DefinitionCacheFolder folder = test::MakeDefinitionsCache(root.Path() + "/defs", "--manager --seed 3");
    return folder;
  }

  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests may use server and
    // session without checking them.
    ASSERT_FALSE(Cache().dir.empty()) << "tools/defgen failed";
    ASSERT_TRUE(server.Start(Cache().dir));
    session = std::make_unique<test::CacheSession>(server);
    for (int32_t archive : {kMaterialArchive, kTextureParamArchive}) {
      session->manager->DeclareArchive(archive, kPriorityLevels[1], kArchiveKinds[0], false, 1);
    }
    session->Start();
  }

  std::vector<SharedByteArray> Fetch(int32_t archive, uint32_t max) {
    std::vector<SharedByteArray> files;
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed wait is only
    // recorded and the caller's size check has to stop the test. Any result other than kReady,
    // kUnavailable included, keeps the wait going.
    EXPECT_TRUE(session->RunUntil([&] {
      return FetchDefinitionRecords(*session->manager, archive, max, files) == DefinitionFetch::kReady;
    }));
    return files;
  }

  // Declared before the session that is built on it: members are destroyed in reverse order, so
  // the session goes first.
  test::UpdateServer server;
  std::unique_ptr<test::CacheSession> session;
};

// EXPECT_FLOAT_EQ allows a difference of a few units in the last place. The name is printed
// because a failure reports the line in this helper, not the caller's.
void ExpectFloat(float got, const Json::Value& want, const char* name) {
  EXPECT_FLOAT_EQ(got, want.asFloat()) << name;
}

TEST_F(TestWorldTablesTest, MaterialRecordsDecodeToTheirFields) {
  const Json::Value& expected = Cache().Kind("materials");
  const std::vector<SharedByteArray> files = Fetch(kMaterialArchive, SceneMaterialTable::kMaxMaterials);
  ASSERT_EQ(files.size(), expected["count"].asUInt());
  for (size_t id = 0; id < files.size(); ++id) {
    SCOPED_TRACE(id);
    const Json::Value& want = expected["ids"][std::to_string(id)];
    // A new record for each file, so fields the file leaves out are compared with defaults and not
    // with values from the previous file.
    MaterialFileRecord record;
    ByteBuffer buffer = DefinitionRecordBuffer(files[id]);
    // A null file counts as not decoded, the same as one the decoder refuses.
    const bool decoded = files[id] && DecodeMaterialRecord(buffer, record);
    ASSERT_EQ(decoded, want["valid"].asBool());
    if (!decoded) continue;
    EXPECT_EQ(record.kind, want["kind"].asInt());
    EXPECT_EQ(record.baseSize, want["baseSize"].asInt());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(record.baseFlags[i], want["baseFlags"][i].asBool());
    EXPECT_EQ(record.baseTextureA, want["baseTextureA"].asInt());
    EXPECT_EQ(record.baseTextureB, want["baseTextureB"].asInt());
    EXPECT_EQ(record.kind0Flag1, want["kind0Flag1"].asBool());
    EXPECT_EQ(record.kind0Flag2, want["kind0Flag2"].asBool());
    ExpectFloat(record.kind0Scalar, want["kind0Scalar"], "kind0Scalar");
    EXPECT_EQ(record.extraPresent, want["extraPresent"].asBool());
    EXPECT_EQ(record.extraByteA, want["extraByteA"].asUInt());
    EXPECT_EQ(record.extraByteB, want["extraByteB"].asUInt());
    EXPECT_EQ(record.extraValue, want["extraValue"].asUInt());
    EXPECT_EQ(record.extraMode, want["extraMode"].asUInt());
    EXPECT_EQ(record.extraFlagA, want["extraFlagA"].asBool());
    EXPECT_EQ(record.extraByteC, want["extraByteC"].asUInt());
    EXPECT_EQ(record.extraFlagB, want["extraFlagB"].asBool());
    EXPECT_EQ(record.extraFlagC, want["extraFlagC"].asBool());
    EXPECT_EQ(record.extraByteD, want["extraByteD"].asUInt());
    EXPECT_EQ(record.extraByteE, want["extraByteE"].asUInt());
    for (int t = 0; t < 3; ++t) {
      EXPECT_EQ(record.textureIds[t], want["textureIds"][t].asInt());
      EXPECT_EQ(record.textureSizes[t], want["textureSizes"][t].asInt());
    }
    ExpectFloat(record.scalar4000, want["scalar4000"], "scalar4000");
    EXPECT_EQ(record.value8000, want["value8000"].asInt());
    ExpectFloat(record.scalar40, want["scalar40"], "scalar40");
    ExpectFloat(record.scalar10000, want["scalar10000"], "scalar10000");
    ExpectFloat(record.scalar20000, want["scalar20000"], "scalar20000");
    EXPECT_EQ(record.modeA, want["modeA"].asUInt());
    ExpectFloat(record.scrollU, want["scrollU"], "scrollU");
    ExpectFloat(record.scrollV, want["scrollV"], "scrollV");
    EXPECT_EQ(record.value40000, want["value40000"].asInt());
    EXPECT_EQ(record.value80000, want["value80000"].asInt());
    ExpectFloat(record.inverseScaleU, want["inverseScaleU"], "inverseScaleU");
    ExpectFloat(record.inverseScaleV, want["inverseScaleV"], "inverseScaleV");
    ExpectFloat(record.offsetU, want["offsetU"], "offsetU");
    ExpectFloat(record.offsetV, want["offsetV"], "offsetV");
    EXPECT_EQ(record.flag0, want["flag0"].asBool());
    EXPECT_EQ(record.flag2, want["flag2"].asBool());
    EXPECT_EQ(record.flag3, want["flag3"].asBool());
    ExpectFloat(record.scalar1000, want["scalar1000"], "scalar1000");
    ExpectFloat(record.scalar2000, want["scalar2000"], "scalar2000");
    for (int i = 0; i < 3; ++i) ExpectFloat(record.vectorA[i], want["vectorA"][i], "vectorA");
    EXPECT_EQ(record.modeB, want["modeB"].asUInt());
    EXPECT_EQ(record.modeC, want["modeC"].asUInt());
    EXPECT_EQ(record.modeCExtra, want["modeCExtra"].asUInt());
    EXPECT_EQ(record.codeLow, want["codeLow"].asUInt());
    EXPECT_EQ(record.codeHigh, want["codeHigh"].asUInt());
    EXPECT_EQ(record.tail, want["tail"].asUInt());
  }
  // The whole table: one entry per file, the invalid ones resolving to the default.
  SceneMaterialTable table;
  // The table makes its own fetch here, so this covers the loading path as well as the decoder
  // tested above.
  ASSERT_TRUE(session->RunUntil([&] { return table.LoadIfReady(*session->manager); }));
  EXPECT_EQ(table.Count(), expected["count"].asUInt());
  int32_t valid = 0;
  for (uint32_t id = 0; id < table.Count(); ++id) {
    const bool want = expected["ids"][std::to_string(id)]["valid"].asBool();
    valid += want ? 1 : 0;
    const MaterialEntry& entry = ResolveMaterial(table.Entries(), static_cast<int32_t>(id));
    // The entry must be the default exactly when the record is invalid; the two sides are both
    // true or both false.
    EXPECT_EQ(&entry == &table.Entries().defaultEntry, !want) << id;
  }
  EXPECT_EQ(table.DecodedCount(), valid);
}

TEST_F(TestWorldTablesTest, TextureParamRecordsDecodeToTheirFields) {
  const Json::Value& expected = Cache().Kind("texture_params");
  TextureParamTable table;
  ASSERT_TRUE(session->RunUntil([&] { return table.LoadIfReady(*session->manager); }));
  ASSERT_EQ(table.Count(), expected["count"].asUInt());
  for (uint32_t id = 0; id < table.Count(); ++id) {
    SCOPED_TRACE(id);
    const Json::Value& want = expected["ids"][std::to_string(id)];
    const TextureParams& got = table.Get(static_cast<int32_t>(id));
    ASSERT_EQ(got.valid, want["valid"].asBool());
    // Only a valid record carries its own position; an invalid one keeps -1. Unlike the material
    // test, the fields of invalid records are compared too, so the defaults are checked as well.
    EXPECT_EQ(got.index, got.valid ? static_cast<int32_t>(id) : -1);
    EXPECT_EQ(got.id, want["id"].asInt());
    EXPECT_EQ(got.width, want["width"].asInt());
    EXPECT_EQ(got.height, want["height"].asInt());
    EXPECT_EQ(got.codeA, want["codeA"].asUInt());
    EXPECT_EQ(got.codeB, want["codeB"].asUInt());
    EXPECT_EQ(got.flagA, want["flagA"].asBool());
    EXPECT_EQ(got.flagB, want["flagB"].asBool());
  }
}

TEST_F(TestWorldTablesTest, AnArchiveTheServerLacksIsUnavailable) {
  session->manager->DeclareArchive(200, kPriorityLevels[1], kArchiveKinds[0], false, 1);
  std::vector<SharedByteArray> files;
  DefinitionFetch fetch = DefinitionFetch::kPending;
  // Archive 200 was declared but 201 was not, and an undeclared archive must be refused on the
  // first call, without any waiting.
  EXPECT_EQ(FetchDefinitionRecords(*session->manager, 201, 10, files), DefinitionFetch::kUnavailable);
  // Stops on any answer but kPending and keeps that answer in fetch. The result of RunUntil can be
  // ignored, because after a timeout fetch would still be kPending and the next check would fail.
  session->RunUntil([&] { return (fetch = FetchDefinitionRecords(*session->manager, 29, 3, files)) != DefinitionFetch::kPending; });
  // Five texture records are more than a bound of three: refused, nothing fetched.
  EXPECT_EQ(fetch, DefinitionFetch::kUnavailable);
  EXPECT_TRUE(files.empty());
}

}  // namespace
}  // namespace hlx
