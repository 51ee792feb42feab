// Cache database files: naming, schema and pragmas, row encodings, damage.
#include <fstream>

#include "cache/CacheContainer.h"
#include "tests/cache/cachedb_fixture.h"

namespace hlx {
namespace {

using namespace cachetest;

TEST(CacheDatabaseTest, BadCodesAreExactlyTheDamageCodes) {
  // Extended codes count by their primary code, the low byte: SQLITE_CORRUPT_VTAB is 267, or 11 +
  // 256, and 11 is SQLITE_CORRUPT. SQLITE_IOERR_READ reduces to SQLITE_IOERR in the same way and
  // is not damage.
  struct Case {
    int code;
    bool bad;
  } cases[] = {{SQLITE_CORRUPT, true}, {SQLITE_SCHEMA, true}, {SQLITE_NOLFS, true},
               {SQLITE_FORMAT, true},  {SQLITE_NOTADB, true}, {SQLITE_OK, false},
               {SQLITE_ERROR, false},  {SQLITE_BUSY, false},  {SQLITE_LOCKED, false},
               {SQLITE_CANTOPEN, false}, {SQLITE_IOERR_READ, false}, {SQLITE_CORRUPT_VTAB, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsBadDatabaseCode(c.code), c.bad) << c.code;
  }
}

TEST(CacheDatabaseTest, PathsFollowTheNamingOfBothKinds) {
  StoreRig rig;
  auto store = rig.Make();
  EXPECT_EQ(store->DatabasePath(7, false), rig.CacheDir() + "/vs5-7.vcache");
  EXPECT_EQ(store->DatabasePath(7, true), rig.CacheDir() + "/core-vs5-7.vcache");
}

TEST(CacheDatabaseTest, NewFileIsStampedAndForeignStampsAreAccepted) {
  TempDir dir;
  std::string fresh = dir.Path() + "/fresh.vcache";
  std::string foreign = dir.Path() + "/foreign.vcache";
  {
    // The foreign file gets its own stamps and one unrelated table; the block closes this
    // connection before the database under test opens the file.
    Db db(foreign);
    db.Exec("PRAGMA application_id=77;PRAGMA user_version=9;CREATE TABLE t(x);");
  }
  for (const std::string& path : {fresh, foreign}) {
    CacheDatabase database;
    database.archive = 1;
    database.path = path;
    ASSERT_TRUE(database.Open()) << path;
    EXPECT_GT(database.pageSize.load(), 0u);
    // SQLite compiles a statement against the existing schema, so a result other than null means
    // the tables it names are there, even in the file that began with only t.
    EXPECT_NE(database.Prepare(CacheStatement::kSelectAll), nullptr);
    EXPECT_TRUE(database.Close());
    EXPECT_TRUE(database.closed);
  }
  Db check(fresh);
  EXPECT_EQ(check.Int("PRAGMA application_id"), 1651335508);
  EXPECT_EQ(check.Int("PRAGMA user_version"), 2);
  EXPECT_EQ(check.Int("SELECT count(*) FROM sqlite_master WHERE name IN ('cache','cache_index')"), 2);
  // Opening must leave stamps that are already set alone, so 77 and 9 are still there.
  Db old(foreign);
  EXPECT_EQ(old.Int("PRAGMA application_id"), 77);
  EXPECT_EQ(old.Int("PRAGMA user_version"), 9);
}

TEST(CacheDatabaseTest, GarbageFileIsMarkedBadAndUnopenablePathFails) {
  TempDir dir;
  std::string garbage = dir.Path() + "/garbage.vcache";
  // The temporary stream closes at the end of this statement, so all 4096 bytes are on disk before
  // Open. They lack SQLite's file header, which SQLite notices only when it first reads the file.
  std::ofstream(garbage) << std::string(4096, 'x');
  CacheDatabase damaged;
  damaged.path = garbage;
  EXPECT_FALSE(damaged.Open());
  EXPECT_TRUE(damaged.bad);
  EXPECT_EQ(damaged.handle, nullptr);

  // SQLite creates a missing file but not missing folders. That failure says nothing about damage,
  // so the database is not marked bad, and Prepare without a handle gives null.
  CacheDatabase missingFolder;
  missingFolder.path = dir.Path() + "/no/such/folder/x.vcache";
  EXPECT_FALSE(missingFolder.Open());
  EXPECT_FALSE(missingFolder.bad);
  EXPECT_EQ(missingFolder.Prepare(CacheStatement::kSelectAll), nullptr);
}

TEST(CacheDatabaseTest, CloseOnTheVerifyingThreadDoesNotWait) {
  TempDir dir;
  CacheDatabase database;
  database.path = dir.Path() + "/v.vcache";
  ASSERT_TRUE(database.Open());
  // Stands in for a running verification owned by this very thread. If Close waited for it to end,
  // it would wait for itself; it should only leave the abort request and its time behind.
  database.verifying = true;
  database.verifyingThread = std::this_thread::get_id();
  EXPECT_TRUE(database.Close());
  EXPECT_TRUE(database.abortVerification);
  EXPECT_NE(database.abortTime.load(), 0);
}

TEST(CacheDatabaseTest, DecodeRowTable) {
  StoreRig rig;
  auto store = rig.Make();
  // One compression byte, a 32-bit big-endian length of 3, the payload, then two trailing bytes
  // that the checksum leaves out, hence size - 2.
  std::vector<uint8_t> container = {0, 0, 0, 0, 3, 'a', 'b', 'c', 0, 1};
  const int32_t crc = ContainerCrc32(container.data(), container.size() - 2);
  constexpr int32_t kVersion = 4;
  std::vector<uint8_t> file = Pattern(3000, 1);
  std::vector<uint8_t> good = SealedZlbBlob(file, crc, kVersion);
  std::vector<uint8_t> longer = good;  // says one byte more than it inflates to
  // Bytes 4 to 7 hold the length, big-endian: 3000 is 0x0BB8, so the last byte goes from 0xB8 to
  // 0xB9 and the row claims 3001.
  longer[7] += 1;
  // Ten bytes take away the four-byte seal and the last six bytes of the zlib stream.
  std::vector<uint8_t> truncated(good.begin(), good.end() - 10);
  std::vector<uint8_t> emptyHeader = {'Z', 'L', 'B', 1, 0, 0, 0, 0};
  std::vector<uint8_t> zeroWithTail = {'Z', 'L', 'B', 1, 0, 0, 0, 0, 9, 9};
  std::vector<uint8_t> headerOnly = {'Z', 'L', 'B', 1, 0, 0, 0, 5};
  std::vector<uint8_t> shortHeader = {'Z', 'L', 'B', 1, 0};
  std::vector<uint8_t> huge = {'Z', 'L', 'B', 1, 0x7F, 0xFF, 0xFF, 0xFF, 1, 2, 3};
  // Even an empty file has a zlib stream behind the header, which is what sets this valid row
  // apart from emptyHeader.
  std::vector<uint8_t> emptyFile = SealedZlbBlob({}, crc, kVersion);
  std::vector<uint8_t> unsealed = ZlbBlob(file);
  std::vector<uint8_t> otherGroup = SealedZlbBlob(file, crc + 1, kVersion);
  std::vector<uint8_t> otherVersion = SealedZlbBlob(file, crc, kVersion + 1);
  std::vector<uint8_t> otherBytes = SealedZlbBlob(Pattern(3000, 2), crc, kVersion);
  otherBytes.resize(otherBytes.size() - 4);  // the first file's seal on the second file's stream
  otherBytes.insert(otherBytes.end(), good.end() - 4, good.end());
  // A matching seal stands both right after the stream and at the very end, so the row can fail
  // only for its surplus bytes.
  std::vector<uint8_t> twoSeals = good;
  twoSeals.insert(twoSeals.end(), good.end() - 4, good.end());
  std::vector<uint8_t> damagedInside = good;  // its last eight bytes as written
  // The last eight bytes are the stream's Adler-32 and the seal, which still agree with each
  // other, so the damage shows only when the stream is inflated.
  damagedInside[damagedInside.size() / 2] ^= 0x5A;
  std::vector<uint8_t> otherContainer = {0, 0, 0, 0, 3, 'x', 'y', 'z', 0, 1};
  // A missing seal is accepted only with fromCore. A seal that is present must match there too,
  // except for group -1, whose row is taken without that check.
  struct Case {
    const char* name;
    const std::vector<uint8_t>* blob;
    int32_t mode;
    bool fromCore;
    int32_t group;
    bool ok;
    size_t size;
  } cases[] = {
      {"mode-1 row", &good, 1, false, 1, true, file.size()},
      {"mode-1 row read in mode 2", &good, 2, false, 1, true, file.size()},
      {"empty file", &emptyFile, 1, false, 1, true, 0},
      {"length 0 without a stream", &emptyHeader, 1, false, 1, false, 0},
      {"length 0 with tail", &zeroWithTail, 1, false, 1, false, 0},
      {"8 bytes claiming 5", &headerOnly, 1, false, 1, false, 0},
      {"length field too large by one", &longer, 1, false, 1, false, 0},
      {"truncated deflate", &truncated, 1, false, 1, false, 0},
      {"header cut short", &shortHeader, 1, false, 1, false, 0},
      {"length beyond any group", &huge, 1, false, 1, false, 0},
      {"container in mode 1", &container, 1, false, 1, false, 0},
      {"container in mode 2", &container, 2, false, 1, true, 3},
      {"sealed for another checksum", &otherGroup, 1, false, 1, false, 0},
      {"sealed for another version", &otherVersion, 1, false, 1, false, 0},
      {"another file's bytes under this seal", &otherBytes, 1, false, 1, false, 0},
      {"bytes after the seal", &twoSeals, 1, false, 1, false, 0},
      {"damaged inside the stream", &damagedInside, 1, false, 1, false, 0},
      {"another group's container in mode 2", &otherContainer, 2, false, 1, false, 0},
      {"no seal", &unsealed, 1, false, 1, false, 0},
      {"no seal, core database", &unsealed, 1, true, 1, true, file.size()},
      {"sealed for another checksum, core database", &otherGroup, 1, true, 1, false, 0},
      {"core index row, taken as it is", &otherGroup, 1, true, -1, true, file.size()},
  };
  for (const Case& c : cases) {
    CacheRequest request;
    request.mode = c.mode;
    request.group = c.group;
    request.fromCore = c.fromCore;
    // One checksum serves both row formats: it is the container's own, and the sealed rows were
    // made with it.
    request.crc = crc;
    request.version = kVersion;
    ByteBuffer out;
    // Starts at one byte so that a failed decode has to empty the buffer; left untouched, it would
    // show 1 instead of 0.
    out.Resize(1);
    EXPECT_EQ(store->DecodeRow(c.blob->data(), c.blob->size(), request, out), c.ok) << c.name;
    EXPECT_EQ(out.Capacity(), c.size) << c.name;
    // The check of a count agrees with the read on every row, keeping nothing.
    EXPECT_EQ(SqlCacheStore::RowIntact(c.blob->data(), c.blob->size(), request), c.ok) << c.name;
  }
  // The table compares only sizes, so one good row is also compared byte for byte, and a null row
  // of length 0 must be refused.
  ByteBuffer out;
  CacheRequest request;
  request.mode = 1;
  request.crc = crc;
  request.version = kVersion;
  ASSERT_TRUE(store->DecodeRow(good.data(), good.size(), request, out));
  EXPECT_EQ(Vec(out), file);
  EXPECT_FALSE(store->DecodeRow(nullptr, 0, request, out));

  // Containers are read where the row lies; one whose checksum matches but
  // whose payload runs past the row, or whose compression is unknown, fails
  // without an answer.
  std::vector<uint8_t> pastEnd = {0, 0, 0, 0, 9, 'a', 'b', 'c', 0, 1};
  // The first byte, 7, is the unknown compression. The row before it declares 9 payload bytes,
  // though only five bytes follow its header.
  std::vector<uint8_t> unknown = {7, 0, 0, 0, 3, 'a', 'b', 'c', 0, 1};
  for (const std::vector<uint8_t>* blob : {&pastEnd, &unknown}) {
    CacheRequest row;
    row.mode = 2;
    row.group = 1;
    // Taken from the row itself, so the checksum matches and only the malformed container can
    // cause the failure.
    row.crc = ContainerCrc32(blob->data(), blob->size() - 2);
    ByteBuffer decoded;
    EXPECT_FALSE(store->DecodeRow(blob->data(), blob->size(), row, decoded));
    EXPECT_EQ(decoded.Capacity(), 0u);
  }
}

}  // namespace
}  // namespace hlx
