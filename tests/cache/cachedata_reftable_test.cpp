// Archive indexes written by the producer's generator, decoded and asked.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cache/ReferenceTable.h"
#include "tests/support/CacheGen.h"

namespace hlx {
namespace {

// 128 hex digits give a digest of 64 bytes, each 0xAA, which is what the decoded table is checked
// for.
const std::string kDigestHex(128, 'a');

// Groups: 0 "main" with files 0,1,2,5,6; 3 "second" whose only file is 2;
// 4 under the same name hash as 3 with files 0 to 4; 32771 (a 16-bit id
// delta of 0x7FFF) with one file.
std::string Spec(int format, bool wide) {
  // Builds the same groups for any format and width, so tables decoded from the variants can be
  // held to the same expectations. Each group carries two sizes; the first of them add up to the
  // expected total.
  return std::string("{\"format\": ") + std::to_string(format) + ", \"version\": 77, \"wide\": " +
         (wide ? "true" : "false") +
         ", \"flags\": [\"names\", \"digests\", \"sizes\", \"extra\"], \"groups\": ["
         "{\"id\": 0, \"name\": \"main\", \"crc\": 11, \"version\": 100, \"file_ids\": [0, 1, 2, 5, 6], "
         "\"digest\": \"" + kDigestHex + "\", \"sizes\": [1000, 5]},"
         "{\"id\": 3, \"name\": \"second\", \"crc\": 33, \"version\": 7, \"file_ids\": [2], "
         "\"digest\": \"" + kDigestHex + "\", \"sizes\": [20, 5]},"
         "{\"id\": 4, \"name\": \"second\", \"crc\": 44, \"version\": 8, \"file_ids\": [0, 1, 2, 3, 4], "
         "\"digest\": \"" + kDigestHex + "\", \"sizes\": [3, 5]},"
         "{\"id\": 32771, \"name\": \"far\", \"crc\": 55, \"version\": 9, \"file_ids\": [0], "
         "\"digest\": \"" + kDigestHex + "\", \"sizes\": [0, 5]}]}";
}

// Keeps only the folder. Each Read returns its own bytes, which a test may then damage without
// touching another test's input.
struct Tables {
  std::string folder;
  std::vector<uint8_t> Read(const std::string& name) const { return test::ReadBytes(folder + "/" + name); }
};

// Generates the tables on first use and keeps the result for the process. A failure is kept too,
// as null, and REQUIRE_FIXTURES turns it into a failure of each test that needs the files.
const Tables* Generated() {
  static std::unique_ptr<Tables> tables = [] {
    const std::string empty = "{\"format\": 7, \"version\": 1, \"flags\": 0, \"groups\": []}";
    const std::string plain = "{\"format\": 7, \"version\": 1, \"flags\": 0, \"groups\": ["
                              "{\"id\": 0, \"file_ids\": [0, 1]}, {\"id\": 3, \"file_ids\": [0]}]}";
    // Name hashes as the format fixes them, written as numbers so the
    // generator's own hash function plays no part: "main" is 3343801.
    const std::string hashed = "{\"format\": 7, \"version\": 1, \"flags\": [\"names\"], \"groups\": ["
                               "{\"id\": 1, \"name_hash\": 3343801, \"file_ids\": [0]},"
                               "{\"id\": 2, \"name_hash\": 3388687476, \"file_ids\": [0]}]}";
    std::vector<std::vector<std::string>> commands;
    // Each name needs a matching .json among the inputs below; its command turns that file into
    // the .bin the tests read.
    const char* names[] = {"t7", "t7wide", "t6", "empty", "plain", "hashed"};
    for (const char* name : names) {
      commands.push_back({"table", "--spec", std::string("{out}/") + name + ".json", "--out",
                          std::string("{out}/") + name + ".bin"});
    }
    auto bytes = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    const std::string folder = test::FixtureFolder(
        "tables", commands,
        {{"t7.json", bytes(Spec(7, false))}, {"t7wide.json", bytes(Spec(7, true))},
         {"t6.json", bytes(Spec(6, false))}, {"empty.json", bytes(empty)}, {"plain.json", bytes(plain)},
         {"hashed.json", bytes(hashed)}});
    if (folder.empty()) return std::unique_ptr<Tables>();
    auto t = std::make_unique<Tables>();
    t->folder = folder;
    return t;
  }();
  return tables.get();
}

// The 1234 is kept as the table's Crc, even when the payload is refused. The last null means that
// any version in the payload is accepted.
bool LoadTable(ReferenceTable& table, const std::vector<uint8_t>& bytes) {
  ByteBuffer payload = test::ToBuffer(bytes);
  return table.Load(payload, 1234, nullptr, nullptr);
}

// A macro because ASSERT_NE returns from the function it stands in. Inside a helper function it
// would not stop the test.
#define REQUIRE_FIXTURES() ASSERT_NE(Generated(), nullptr) << "the fixture generator failed"

TEST(CachedataReferenceTable, GroupsFilesAndGaps) {
  REQUIRE_FIXTURES();
  // The wide and the narrow encoding must decode to the same table, so both go through the same
  // checks.
  for (const char* name : {"t7.bin", "t7wide.bin"}) {
    SCOPED_TRACE(name);
    ReferenceTable table;
    ASSERT_TRUE(LoadTable(table, Generated()->Read(name)));
    EXPECT_TRUE(table.IsLoaded());
    EXPECT_EQ(table.Version, 77);
    EXPECT_EQ(table.Crc, 1234);
    EXPECT_EQ(table.GroupCount, 4);
    EXPECT_EQ(table.MaxGroupId, 32771u);
    EXPECT_EQ(table.MainGroup, 0);
    // Sum of the first size of each group: 1000 + 20 + 3 + 0.
    EXPECT_EQ(table.TotalSize, 1023u);
    EXPECT_EQ(table.Crcs[3], 33);
    EXPECT_EQ(table.Versions[4], 8);
    // The arrays are indexed by group id, not by position. Id 1 is a gap, so it reads -1 here and
    // has an empty digest below.
    EXPECT_EQ(table.Versions[1], -1);
    ASSERT_EQ(table.Digests[0].size(), 64u);
    EXPECT_EQ(table.Digests[0][63], 0xAA);
    EXPECT_TRUE(table.Digests[1].empty());

    // Files 0, 1, 2, 5, 6: 3 and 4 are missing with ranks 0 and 1.
    ASSERT_EQ(table.MissingFiles[0].size(), 2u);
    EXPECT_EQ(table.MissingFiles[0][1].id, 4u);
    // The rank is the number of missing ids before this one. A file's index is its id less the
    // missing ids below it: file 5 has 3 and 4 below it, so its index is 3.
    EXPECT_EQ(table.MissingFiles[0][1].rank, 1);
    struct Case {
      uint32_t group, file;
      bool found;
      uint32_t index;
    };
    // Besides hits, the cases cover gaps between files and groups, one past the last file or
    // group, and the largest unsigned id, which must not wrap round into a valid slot.
    const Case cases[] = {
        {0, 0, true, 0},  {0, 2, true, 2},  {0, 3, false, 0}, {0, 4, false, 0}, {0, 5, true, 3},
        {0, 6, true, 4},  {0, 7, false, 0}, {3, 0, false, 0}, {3, 1, false, 0}, {3, 2, true, 0},
        {4, 4, true, 4},  {4, 5, false, 0}, {1, 0, false, 0}, {32771, 0, true, 0},
        {32772, 0, false, 0}, {32767, 0, false, 0}, {0xFFFFFFFF, 0, false, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.group) + "/" + std::to_string(c.file));
      EXPECT_EQ(table.FindGroup(c.group, c.file), c.found);
      // The index is checked only for files that exist; for the others it is left open here.
      if (c.found) {
        EXPECT_EQ(table.FileIndex(c.group, c.file), c.index);
      }
    }

    // Starts with a stray entry to show that the list is replaced, not added to.
    std::vector<uint32_t> ids = {99};
    table.ListFileIds(ids, 0);
    EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, 2, 5, 6}));
    table.ListFileIds(ids, 3);
    EXPECT_EQ(ids, (std::vector<uint32_t>{2}));
    // Group 4 has files 0 to 4 without a gap, and for such a group the list stays empty. A caller
    // must not take an empty list for a group without files.
    table.ListFileIds(ids, 4);
    EXPECT_TRUE(ids.empty());
  }
}

TEST(CachedataReferenceTable, LookupByNameHash) {
  REQUIRE_FIXTURES();
  ReferenceTable table;
  ASSERT_TRUE(LoadTable(table, Generated()->Read("t7.bin")));
  struct Case {
    const char* name;
    bool found;
    uint32_t group;
  };
  // Groups 3 and 4 share a name hash: the first in the payload wins.
  const Case cases[] = {{"main", true, 0}, {"second", true, 3}, {"far", true, 32771}, {"none", false, 0}};
  for (int pass = 0; pass < 2; ++pass) {  // the second pass uses the built index
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      uint32_t group = 12345;
      const AssetStatus& status = table.FindGroupByNameHash(GroupNameHash(c.name), group);
      // Statuses are shared objects, so the address is compared and not merely the kind.
      EXPECT_EQ(&status, c.found ? &kAssetDone : &kAssetFailed);
      if (c.found) {
        EXPECT_EQ(group, c.group);
      }
    }
  }
  // Data that follows the format: its hashes are found by name.
  ReferenceTable formatted;
  ASSERT_TRUE(LoadTable(formatted, Generated()->Read("hashed.bin")));
  // The base-31 sum over the characters: 109 x 29791 + 97 x 961 + 105 x 31 + 110 = 3343801.
  EXPECT_EQ(GroupNameHash("main"), 3343801u);
  // The hash of "second", 3388687476, lies above the signed 32-bit range, so the lookup also has
  // to treat hashes as unsigned.
  const std::pair<const char*, uint32_t> named[] = {{"main", 1}, {"second", 2}};
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& [name, id] : named) {
      uint32_t group = 12345;
      EXPECT_TRUE(IsDone(formatted.FindGroupByNameHash(GroupNameHash(name), group))) << name;
      EXPECT_EQ(group, id) << name;
    }
  }
  ReferenceTable unnamed;
  ASSERT_TRUE(LoadTable(unnamed, Generated()->Read("plain.bin")));
  uint32_t group = 0;
  // A table without names reports failure, not pending, as no later data could add them.
  EXPECT_TRUE(IsFailed(unnamed.FindGroupByNameHash(GroupNameHash("main"), group)));
}

// The scan a visitor of the const current table uses answers what the
// indexed lookup answers: the first group of a name in payload order.
TEST(CachedataReferenceTable, ScanByNameAgreesWithTheIndex) {
  REQUIRE_FIXTURES();
  for (const char* file : {"t7.bin", "t7wide.bin", "hashed.bin", "plain.bin"}) {
    SCOPED_TRACE(file);
    ReferenceTable table;
    ASSERT_TRUE(LoadTable(table, Generated()->Read(file)));
    for (const char* name : {"main", "second", "far", "none"}) {
      SCOPED_TRACE(name);
      // Different starting values, so two lookups that both claim a hit without writing an id
      // cannot seem to agree.
      uint32_t scanned = 12345, indexed = 54321;
      const bool found = table.FindNamedGroup(GroupNameHash(name), scanned);
      EXPECT_EQ(found, IsDone(table.FindGroupByNameHash(GroupNameHash(name), indexed)));
      if (found) {
        EXPECT_EQ(scanned, indexed);
      } else {
        EXPECT_EQ(scanned, 12345u) << "a miss leaves the group as it was";
      }
    }
  }
  // Names cut short of the ids: the scan stops where either array ends.
  ReferenceTable cut;
  // Filled by hand, since the arrays of a decoded payload would not differ in length.
  cut.GroupIds = {5, 6, 7};
  cut.NameHashes = {GroupNameHash("a"), GroupNameHash("b")};
  uint32_t group = 0;
  EXPECT_TRUE(cut.FindNamedGroup(GroupNameHash("b"), group));
  EXPECT_EQ(group, 6u);
  // Now "b" at position 1 has a hash but no id. Returning it would mean reading past the end of
  // GroupIds.
  cut.GroupIds = {5};
  EXPECT_FALSE(cut.FindNamedGroup(GroupNameHash("b"), group));
  // The index reads no further than the scan: a name without a group is
  // not found, the one with a group is.
  EXPECT_TRUE(IsFailed(cut.FindGroupByNameHash(GroupNameHash("b"), group)));
  EXPECT_TRUE(IsDone(cut.FindGroupByNameHash(GroupNameHash("a"), group)));
  EXPECT_EQ(group, 5u);
}

TEST(CachedataReferenceTable, TablesWithoutGroups) {
  REQUIRE_FIXTURES();
  ReferenceTable old;
  // Format 6 is refused although its groups are the same as in t7.bin.
  EXPECT_FALSE(LoadTable(old, Generated()->Read("t6.bin")));
  EXPECT_FALSE(old.IsLoaded());
  EXPECT_FALSE(old.FindGroup(0, 0));
  EXPECT_EQ(old.Crc, 1234);

  ReferenceTable empty;
  EXPECT_TRUE(LoadTable(empty, Generated()->Read("empty.bin")));
  EXPECT_EQ(empty.GroupCount, 0);
  EXPECT_FALSE(empty.FindGroup(0, 0));
  EXPECT_TRUE(empty.IsLoaded());  // complete without groups: nothing is waited for
  ReferenceTable moved(std::move(empty));
  EXPECT_TRUE(moved.IsLoaded());
  // Reading the moved-from table is intended: it must not go on claiming to be complete.
  EXPECT_FALSE(empty.IsLoaded());

  ReferenceTable versioned;
  ByteBuffer payload = test::ToBuffer(Generated()->Read("t7.bin"));
  // The payload says 77, so an expected 76 is refused. The same table and buffer are then loaded
  // with 77, so a refusal must leave both usable.
  const int32_t wrong = 76;
  EXPECT_FALSE(versioned.Load(payload, 1, nullptr, &wrong));
  EXPECT_FALSE(versioned.IsLoaded());
  const int32_t right = 77;
  EXPECT_TRUE(versioned.Load(payload, 1, nullptr, &right));
  EXPECT_TRUE(versioned.IsLoaded());

  ReferenceTable descriptor;
  // Makes a table that counts as loaded without a payload. Any group asked for here, such as 40,
  // gets the given crc 5 and version 6.
  descriptor.MakeDescriptor(5, 6, nullptr);
  EXPECT_TRUE(descriptor.IsLoaded());
  EXPECT_EQ(descriptor.GroupCrc(40), 5);
  EXPECT_EQ(descriptor.GroupVersion(40), 6);
}

TEST(CachedataReferenceTable, MalformedPayloadsAreRejectedWhole) {
  REQUIRE_FIXTURES();
  const std::vector<uint8_t> full = Generated()->Read("t7.bin");
  // Tries each proper prefix, from no bytes to one byte short. Wherever the data ends, nothing
  // decoded so far may remain in the table.
  for (size_t n = 0; n < full.size(); ++n) {
    ReferenceTable table;
    EXPECT_FALSE(LoadTable(table, std::vector<uint8_t>(full.begin(), full.begin() + n))) << n;
    EXPECT_FALSE(table.IsLoaded());
    EXPECT_TRUE(table.MissingFiles.empty());
  }
  // plain: format, version, flags, count 2, group deltas 0 and 3 at offsets 8 and 10;
  // file counts 2 and 1; file deltas 0, 1 for group 0, then 0 for group 3.
  const std::vector<uint8_t> plain = Generated()->Read("plain.bin");
  ReferenceTable table;
  ASSERT_TRUE(LoadTable(table, plain));
  std::vector<uint8_t> equalGroups = plain;
  ASSERT_EQ(equalGroups[11], 3);
  // Clears the low byte of the second group delta, so the ids become 0 and 0. Ids must strictly
  // increase, and a repeat is refused.
  equalGroups[11] = 0;
  EXPECT_FALSE(LoadTable(table, equalGroups));
  std::vector<uint8_t> equalFiles = plain;
  // The payload ends in the two-byte file deltas 0, 1, 0. Third from the end is thus the low byte
  // of the 1, and clearing it gives group 0 the same file twice.
  ASSERT_EQ(equalFiles[equalFiles.size() - 3], 1);
  equalFiles[equalFiles.size() - 3] = 0;
  EXPECT_FALSE(LoadTable(table, equalFiles));
  // The table was loaded before the damaged payloads. A failed load leaves it unloaded and does
  // not fall back to the earlier content.
  EXPECT_FALSE(table.IsLoaded());
}

TEST(CachedataReferenceTable, MoveLeavesTheSourceEmpty) {
  REQUIRE_FIXTURES();
  ReferenceTable source;
  ASSERT_TRUE(LoadTable(source, Generated()->Read("t7.bin")));
  ReferenceTable target;
  target.MoveAssign(source);
  // File 6 lies behind a gap, so finding it shows that the missing-file lists moved along with the
  // groups.
  EXPECT_TRUE(target.FindGroup(0, 6));
  EXPECT_FALSE(source.IsLoaded());
  EXPECT_TRUE(source.MissingFiles.empty());
}

}  // namespace
}  // namespace hlx
