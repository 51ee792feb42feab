// Multi-file groups packed by the producer's generator, unpacked, cached and
// cut into files.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cache/DecodedGroupCache.h"
#include "cache/GroupUnpack.h"
#include "cache/ReferenceTable.h"
#include "tests/support/CacheGen.h"

namespace hlx {
namespace {

using test::ToBuffer;
using test::ToVector;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Group 1: files 0, 1, 2, 5, 6; group 2: one file; group 3: files 0 and 1.
const char* kTableSpec =
    "{\"format\": 7, \"version\": 1, \"flags\": 0, \"groups\": ["
    "{\"id\": 1, \"crc\": 10, \"version\": 100, \"file_ids\": [0, 1, 2, 5, 6]},"
    "{\"id\": 2, \"crc\": 20, \"version\": 200, \"file_ids\": [0]},"
    "{\"id\": 3, \"crc\": 30, \"version\": 300, \"file_ids\": [0, 1]}]}";

struct Fixtures {
  std::string folder;
  std::vector<uint8_t> Read(const std::string& name) const { return test::ReadBytes(folder + "/" + name); }
};

const Fixtures* Generated() {
  static std::unique_ptr<Fixtures> fixtures = [] {
    test::FixtureInputs inputs = {{"a.bin", Bytes("abc")},   {"b.bin", Bytes("defgh")}, {"empty.bin", {}},
                                  {"f0.bin", Bytes("zero")}, {"f1.bin", Bytes("one")},  {"f2.bin", Bytes("two!")},
                                  {"f5.bin", Bytes("five")}, {"f6.bin", Bytes("six")},  {"table.json", Bytes(kTableSpec)}};
    std::string big;
    for (int i = 0; i < 5000; ++i) big += static_cast<char>('a' + i % 23);
    inputs.push_back({"big.bin", Bytes(big)});
    const std::vector<std::vector<std::string>> commands = {
        {"group", "--chunks", "1", "--out", "{out}/ab1.bin", "--unpacked-out", "{out}/ab.unpacked", "{out}/a.bin",
         "{out}/b.bin"},
        {"group", "--chunks", "3", "--seed", "5", "--out", "{out}/mixed.bin", "--unpacked-out",
         "{out}/mixed.unpacked", "{out}/big.bin", "{out}/empty.bin", "{out}/a.bin", "{out}/big.bin"},
        {"group", "--chunks", "2", "--seed", "9", "--out", "{out}/five.bin", "--unpacked-out", "{out}/five.unpacked",
         "{out}/f0.bin", "{out}/f1.bin", "{out}/f2.bin", "{out}/f5.bin", "{out}/f6.bin"},
        {"table", "--spec", "{out}/table.json", "--out", "{out}/table.bin"},
    };
    const std::string folder = test::FixtureFolder("groups", commands, inputs);
    if (folder.empty()) return std::unique_ptr<Fixtures>();
    auto f = std::make_unique<Fixtures>();
    f->folder = folder;
    return f;
  }();
  return fixtures.get();
}

#define REQUIRE_FIXTURES() ASSERT_NE(Generated(), nullptr) << "the fixture generator failed"

std::vector<uint8_t> Unpack(const std::vector<uint8_t>& payload, uint32_t n, bool& ok) {
  ByteBuffer output;
  ok = UnpackGroup(output, payload.data(), payload.size(), n);
  return ToVector(output);
}

const std::vector<uint8_t> kThreeAndFive = {1, 0, 0, 0, 13, 0, 0, 0, 16, 0, 0, 0, 21,
                                            'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};

TEST(CachedataGroupUnpack, OneChunkAndTwoChunks) {
  REQUIRE_FIXTURES();
  const std::vector<uint8_t> oneChunk = Generated()->Read("ab1.bin");
  // The data, the sizes 3 and 2 (delta), the chunk count 1.
  const std::vector<uint8_t> expectedChunked = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0, 0, 0, 3, 0, 0, 0, 2, 1};
  EXPECT_EQ(oneChunk, expectedChunked);
  bool ok = false;
  EXPECT_EQ(Unpack(oneChunk, 2, ok), kThreeAndFive);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Generated()->Read("ab.unpacked"), kThreeAndFive);

  // Chunks of (1, 2) and (2, 3) bytes: sizes 1, 1, then 2, 1.
  const std::vector<uint8_t> twoChunks = {'a', 'd', 'e', 'b', 'c', 'f', 'g', 'h', 0, 0, 0, 1, 0, 0, 0, 1,
                                          0,   0,   0,   2,   0,   0,   0,   1,   2};
  EXPECT_EQ(Unpack(twoChunks, 2, ok), kThreeAndFive);
  EXPECT_TRUE(ok);
}

TEST(CachedataGroupUnpack, GeneratedChunkedGroupsMatchTheProducersLayout) {
  REQUIRE_FIXTURES();
  for (const char* name : {"mixed", "five"}) {
    SCOPED_TRACE(name);
    const uint32_t n = std::string(name) == "mixed" ? 4 : 5;
    bool ok = false;
    EXPECT_EQ(Unpack(Generated()->Read(std::string(name) + ".bin"), n, ok),
              Generated()->Read(std::string(name) + ".unpacked"));
    EXPECT_TRUE(ok);
  }
  // The empty file of "mixed" has two equal offsets and copies out empty.
  ByteBuffer group = ToBuffer(Generated()->Read("mixed.unpacked"));
  ByteBuffer file;
  EXPECT_TRUE(UnpackedGroup::CopyFile(file, group, 1));
  EXPECT_EQ(file.Capacity(), 0u);
  EXPECT_TRUE(UnpackedGroup::CopyFile(file, group, 2));
  EXPECT_EQ(ToVector(file), Bytes("abc"));
  EXPECT_EQ(file.Position(), 0u);
  EXPECT_FALSE(UnpackedGroup::CopyFile(file, group, 4));
}

// The unpacked layout keeps no file count: a position past the last file
// must not take the first file's bytes for an end offset. Here file 0 holds
// the group's size, which made position 2 an empty file at the group's end.
TEST(CachedataGroupUnpack, APositionPastTheLastFileHoldsNoFileWhateverTheFilesHold) {
  const std::vector<uint8_t> payload = {0, 0, 0, 18, 'z', 0, 0, 0, 4, 0xFF, 0xFF, 0xFF, 0xFD, 1};
  ByteBuffer group;
  ASSERT_TRUE(UnpackGroup(group, payload.data(), payload.size(), 2));
  ASSERT_EQ(group.Capacity(), 18u);
  ByteBuffer file;
  ASSERT_TRUE(UnpackedGroup::CopyFile(file, group, 1));
  EXPECT_EQ(ToVector(file), Bytes("z"));
  uint32_t start = 0;
  uint32_t end = 0;
  for (uint32_t past : {2u, 3u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(UnpackedGroup::CopyFile(file, group, past)) << past;
    EXPECT_EQ(file.Capacity(), 0u);
    EXPECT_FALSE(UnpackedGroup::FileBounds(group, past, start, end)) << past;
  }
  // Too short to hold the first offset, or a first offset that is not a header's end.
  for (const std::vector<uint8_t>& bytes : std::vector<std::vector<uint8_t>>{{1, 0, 0}, {1, 0, 0, 0, 7, 0, 0, 0, 7}}) {
    EXPECT_FALSE(UnpackedGroup::FileBounds(ToBuffer(bytes), 0, start, end));
  }
}

TEST(CachedataGroupUnpack, MalformedPayloadsAreRejected) {
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
    uint32_t n;
  };
  const Case cases[] = {
      {"empty payload", {}, 2},
      {"chunk count past the start", {0, 0, 0, 3, 0, 0, 0, 2, 9}, 2},
      {"sizes past the data", {'a', 'b', 0, 0, 0, 3, 0, 0, 0, 2, 1}, 2},
      {"negative delta wraps", {'a', 'b', 'c', 0, 0, 0, 3, 0xFF, 0xFF, 0xFF, 0xFF, 1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = true;
    EXPECT_TRUE(Unpack(c.payload, c.n, ok).empty());
    EXPECT_FALSE(ok);
  }
  // Every cut of a good payload is either rejected or stays inside its bytes.
  const std::vector<uint8_t> good = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0, 0, 0, 3, 0, 0, 0, 2, 1};
  for (size_t n = 0; n < good.size(); ++n) {
    bool ok = true;
    Unpack(std::vector<uint8_t>(good.begin(), good.begin() + n), 2, ok);
  }
  // A smaller size after a larger one is a "negative" delta, which is fine.
  bool ok = false;
  const std::vector<uint8_t> shrinking = {'a', 'b', 'c', 'd', 0, 0, 0, 3, 0xFF, 0xFF, 0xFF, 0xFE, 1};
  const std::vector<uint8_t> expected = {1, 0, 0, 0, 13, 0, 0, 0, 16, 0, 0, 0, 17, 'a', 'b', 'c', 'd'};
  EXPECT_EQ(Unpack(shrinking, 2, ok), expected);
  EXPECT_TRUE(ok);
}

// The decoded-group cache over the generated table.
class CachedataGroupCache : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Generated(), nullptr) << "the fixture generator failed";
    ByteBuffer payload = ToBuffer(Generated()->Read("table.bin"));
    ASSERT_TRUE(table.Load(payload, 0, nullptr, nullptr));
    five = MakeShared(Generated()->Read("five.unpacked"));
  }
  static SharedByteArray MakeShared(const std::vector<uint8_t>& bytes) {
    SharedByteArray array = MakeSharedByteArray(static_cast<uint32_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(array->Data(), bytes.data(), bytes.size());
    return array;
  }
  static SharedByteArray Sized(uint32_t size) { return MakeSharedByteArray(size); }
  // Stands for every group with CRC and version -1 and one file.
  static ReferenceTable OneFileDescriptor() {
    ReferenceTable table;
    table.MakeDescriptor(-1, -1, nullptr);
    return table;
  }

  ReferenceTable table;
  SharedByteArray five;
  std::unique_ptr<DecodedGroupCache> cache = std::make_unique<DecodedGroupCache>();
};

TEST_F(CachedataGroupCache, ExtractsFilesByPosition) {
  SharedByteArray out;
  EXPECT_TRUE(IsPending(cache->ExtractFile(out, 7, 1, 6, table, false)));
  cache->Insert(7, 1, 100, 10, five);
  struct Case {
    uint32_t file;
    const char* text;
  };
  for (const Case& c : {Case{0, "zero"}, Case{2, "two!"}, Case{5, "five"}, Case{6, "six"}}) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(IsDone(cache->ExtractFile(out, 7, 1, c.file, table, true)));
    EXPECT_EQ(ToVector(*out), Bytes(c.text));
    EXPECT_EQ(out->Position(), 0u);
  }
  EXPECT_EQ(cache->Count(), 1u);  // release-after keeps a multi-file group

  SharedByteArray single = MakeShared(Bytes("only"));
  cache->Insert(7, 2, 200, 20, single);
  ASSERT_TRUE(IsDone(cache->ExtractFile(out, 7, 2, 0, table, false)));
  EXPECT_EQ(out.get(), single.get());  // shared, not copied
  ASSERT_TRUE(IsDone(cache->ExtractFile(out, 7, 2, 0, table, true)));
  EXPECT_EQ(cache->Count(), 1u);  // release-after drops a one-file group
  EXPECT_TRUE(IsPending(cache->ExtractFile(out, 7, 2, 0, table, false)));
}

TEST_F(CachedataGroupCache, StaleGroupsAreDroppedByTheLookup) {
  cache->Insert(7, 1, 100, 11, five);  // CRC 11, the table says 10
  SharedByteArray out;
  EXPECT_TRUE(IsPending(cache->ExtractFile(out, 7, 1, 0, table, false)));
  EXPECT_EQ(cache->Count(), 0u);
  EXPECT_EQ(cache->BytesLeft(), DecodedGroupCache::kBudgetBytes);
  cache->Insert(7, 1, 101, 10, five);  // version 101, the table says 100
  EXPECT_FALSE(cache->Lookup(7, 1, table));
  cache->Insert(7, 9, 0, 0, five);  // not a group: the table answers -1
  EXPECT_FALSE(cache->Lookup(7, 9, table));
  cache->Insert(7, 9, -1, -1, five);
  EXPECT_TRUE(cache->Lookup(7, 9, table));
}

TEST_F(CachedataGroupCache, BudgetEvictsLeastRecentlyUsedFirst) {
  const uint32_t quarter = DecodedGroupCache::kBudgetBytes / 4;
  for (int32_t g = 0; g < 4; ++g) cache->Insert(1, g, -1, -1, Sized(quarter));
  EXPECT_EQ(cache->BytesLeft(), 0);
  ReferenceTable none = OneFileDescriptor();
  SharedByteArray held;
  ASSERT_TRUE(IsDone(cache->ExtractFile(held, 1, 0, 0, none, false)));  // a loader holds group 0
  for (int32_t g = 1; g < 4; ++g) ASSERT_TRUE(cache->Lookup(1, g, none));  // 0 is now the oldest
  ASSERT_TRUE(cache->Lookup(1, 1, none));                                  // and 2 the next
  cache->Insert(1, 4, -1, -1, Sized(quarter));
  EXPECT_FALSE(cache->Lookup(1, 0, none));  // evicted although still held
  EXPECT_TRUE(cache->Lookup(1, 2, none));
  EXPECT_EQ(cache->BytesLeft(), 0);

  // Re-inserting a key gives its old bytes back before taking the new ones.
  cache->Insert(1, 4, -1, -1, Sized(quarter / 2));
  EXPECT_EQ(cache->BytesLeft(), quarter / 2);
  EXPECT_EQ(cache->Count(), 4u);

  // A group larger than the budget is kept alone.
  cache->Insert(1, 9, -1, -1, Sized(DecodedGroupCache::kBudgetBytes + 1));
  EXPECT_EQ(cache->Count(), 1u);
  EXPECT_TRUE(cache->Lookup(1, 9, none));
  cache->Insert(1, 10, -1, -1, Sized(1));
  EXPECT_EQ(cache->Count(), 1u);
  EXPECT_EQ(cache->BytesLeft(), DecodedGroupCache::kBudgetBytes - 1);
}

TEST_F(CachedataGroupCache, AgeingSparesGroupsStillInUse) {
  ReferenceTable none = OneFileDescriptor();
  cache->Insert(2, 1, -1, -1, Sized(10));
  cache->Insert(2, 2, -1, -1, Sized(10));
  cache->Insert(2, 3, -1, -1, Sized(10));
  SharedByteArray held;
  ASSERT_TRUE(IsDone(cache->ExtractFile(held, 2, 2, 0, none, false)));
  for (int i = 0; i < DecodedGroupCache::kAgeLimitTicks - 1; ++i) cache->Age();
  ASSERT_TRUE(cache->Lookup(2, 3, none));  // used again: young
  cache->Age();
  EXPECT_EQ(cache->Count(), 2u);  // group 1 aged out, 2 is held, 3 is young
  EXPECT_FALSE(cache->Lookup(2, 1, none));
  EXPECT_EQ(cache->BytesLeft(), DecodedGroupCache::kBudgetBytes - 20);
  held.Reset();
  for (int i = 0; i < DecodedGroupCache::kAgeLimitTicks; ++i) cache->Age();
  EXPECT_EQ(cache->Count(), 0u);
  EXPECT_EQ(cache->BytesLeft(), DecodedGroupCache::kBudgetBytes);
}

TEST_F(CachedataGroupCache, ManyGroupsBeyondTheInlineNodes) {
  for (int32_t g = 0; g < 6000; ++g) cache->Insert(g % 58, g, -1, -1, Sized(8));
  EXPECT_EQ(cache->Count(), 6000u);
  ReferenceTable none = OneFileDescriptor();
  for (int32_t g = 0; g < 6000; g += 997) EXPECT_TRUE(cache->Lookup(g % 58, g, none));
  for (int32_t g = 0; g < 6000; ++g) cache->Erase(GroupKey(g % 58, g));
  EXPECT_EQ(cache->Count(), 0u);
  EXPECT_EQ(cache->BytesLeft(), DecodedGroupCache::kBudgetBytes);
}

}  // namespace
}  // namespace hlx
