// The cache store with its worker: set-up, reads, writes, validation,
// damaged files, priorities, busy databases and the deletion of the caches.
#include <fstream>
#include <map>
#include <set>

#include "cache/CacheContainer.h"
#include "tests/cache/cachedb_fixture.h"

namespace hlx {
namespace {

using namespace cachetest;

// Declared with highest group 20 or 9 in the tests that use it; groups count from 0, so a declared
// 9 means ten groups.
constexpr int32_t kArchive = 3;

// WriteAndSettle stores a group with checksum 1000 plus its number, version 1 and mode 1, which is
// why the reads here ask for 1005, 1, 1. The test looks at the row twice, once through the store
// and once in the file itself.
TEST(CacheStoreTest, ModeOneRowRoundTripsAndFailsInModeTwo) {
  StoreRig rig;
  rig.host.Declare(kArchive, 20);
  auto store = rig.Make();
  store->Open();
  std::vector<uint8_t> bytes = Pattern(5000, 3);
  WriteAndSettle(*store, kArchive, {{5, bytes}});
  EXPECT_EQ(store->GroupState(kArchive, 5), kStoreGroupStored);
  {
    Db db(rig.WritablePath(kArchive));
    // The CRC column holds the checksum plus the mode the row was written in, here 1005 + 1 =
    // 1006. A row is thus tied to its mode without a column of its own for it.
    EXPECT_EQ(db.Int("SELECT CRC FROM cache WHERE KEY=5"), 1005 + 1);
    EXPECT_EQ(db.Text("SELECT substr(DATA,1,3) FROM cache WHERE KEY=5"), "ZLB");
  }
  CacheResult found = ReadOne(*store, kArchive, 5, 1005, 1, 1);
  EXPECT_EQ(found.state, kStoreResultFound);
  EXPECT_EQ(Vec(found.bytes), bytes);
  EXPECT_EQ(store->GroupState(kArchive, 5), kStoreGroupStored);

  // Mode 2 looks for 1005 + 2 = 1007 where the column holds 1006, so the row does not match. A
  // mismatch is more than a miss: it deletes the row, and the mode 1 read that succeeded a moment
  // ago now misses too.
  CacheResult wrongMode = ReadOne(*store, kArchive, 5, 1005, 1, 2);
  EXPECT_EQ(wrongMode.state, kStoreResultMissing);
  EXPECT_EQ(store->GroupState(kArchive, 5), kStoreGroupNotStored);
  EXPECT_EQ(ReadOne(*store, kArchive, 5, 1005, 1, 1).state, kStoreResultMissing);  // the row went
}

// Each case changes one part of what a row must match. The rows are written with version 1 and
// checksum 1000 + group, so group 2 fails on version 2 and group 3 on checksum 999 against 1003.
TEST(CacheStoreTest, RowValidationTable) {
  StoreRig rig;
  rig.host.Declare(kArchive, 20);
  auto store = rig.Make();
  store->Open();
  std::vector<uint8_t> bytes = Pattern(100, 4);
  struct Case {
    const char* name;
    int32_t group;
    int32_t crc;
    int32_t version;
    // Group -1 addresses the archive's index, which is kept in a table of its own. Its checksum
    // follows the same rule as the others, 1000 + (-1) = 999, so this case is a true match and not
    // an exception to the check.
    int32_t state;
  } cases[] = {
      {"matching row", 1, 1001, 1, kStoreResultFound},
      {"other version", 2, 1002, 2, kStoreResultMissing},
      {"other checksum", 3, 999, 1, kStoreResultMissing},
      {"no row", 9, 1009, 1, kStoreResultMissing},
      {"index row", -1, 999, 1, kStoreResultFound},
  };
  WriteAndSettle(*store, kArchive, {{1, bytes}, {2, bytes}, {3, bytes}, {-1, bytes}});
  for (const Case& c : cases) {
    CacheResult result = ReadOne(*store, kArchive, c.group, c.crc, c.version, 1);
    EXPECT_EQ(result.state, c.state) << c.name;
    // A miss still carries its request, so the caller can tell which group an empty answer belongs
    // to.
    EXPECT_EQ(result.request.group, c.group) << c.name;
    if (c.state == kStoreResultFound) {
      EXPECT_EQ(Vec(result.bytes), bytes) << c.name;
    }
  }
  Db db(rig.WritablePath(kArchive));
  // Groups 2 and 3 were deleted by their failed reads, group 9 never had a row and the index row
  // is not in this table, which leaves group 1 alone.
  EXPECT_EQ(db.Int("SELECT count(*) FROM cache"), 1) << "invalid rows are deleted";
}

// The last argument of ReadOne chooses the core database. Reads from it validate group rows by
// version and mode as usual, but a mismatch must leave the row in place, since the store does not
// own that file's content.
TEST(CacheStoreTest, CoreDatabaseIsReadButNeverChanged) {
  StoreRig rig;
  rig.host.Declare(kArchive, 20);
  std::filesystem::create_directories(rig.CacheDir());
  std::vector<uint8_t> bytes = Pattern(700, 5);
  {
    Db core(rig.CorePath(kArchive));
    core.CreateTables();
    core.PutRow("cache", 4, ZlbBlob(bytes), 1, 1004 + 1);
    // Version 77 and checksum 12345 match nothing the index read below asks for. The row is found
    // all the same, because a core index is accepted without comparing those columns.
    core.PutRow("cache_index", 1, ZlbBlob(bytes), 77, 12345);
  }
  auto store = rig.Make();
  store->Open();
  EXPECT_TRUE(store->HasCoreDatabase(kArchive));
  EXPECT_EQ(Vec(ReadOne(*store, kArchive, 4, 1004, 1, 1, true).bytes), bytes);
  CacheResult index = ReadOne(*store, kArchive, -1, 1, 1, 1, true);
  EXPECT_EQ(index.state, kStoreResultFound) << "the core index row is taken as it is";
  // This read fails on the version and the next on the mode, 1004 + 2 against the stored 1004 + 1.
  // In a writable database either would delete the row; the count at the end shows that here it
  // stays.
  EXPECT_EQ(ReadOne(*store, kArchive, 4, 1004, 2, 1, true).state, kStoreResultMissing);
  EXPECT_EQ(ReadOne(*store, kArchive, 4, 1004, 1, 2, true).state, kStoreResultMissing);
  // The store is destroyed before the file is inspected, so work done while it closes is covered
  // by the checks as well.
  store.reset();
  Db core(rig.CorePath(kArchive));
  EXPECT_EQ(core.Int("SELECT count(*) FROM cache"), 1);
  EXPECT_TRUE(std::filesystem::exists(rig.CorePath(kArchive)));
}

// In mode 2 the container is written as it was given, and a read hands back the unpacked payload:
// eleven bytes go in, the four letters come out.
TEST(CacheStoreTest, ModeTwoRowIsDecodedAsContainer) {
  StoreRig rig;
  rig.host.Declare(kArchive, 20, 2);
  auto store = rig.Make();
  store->Open();
  std::vector<uint8_t> container = {0, 0, 0, 0, 4, 'd', 'a', 't', 'a', 0, 7};
  // The last two bytes lie outside the checksum, so it covers 9 of the 11 bytes. Summing the whole
  // container would give a value that the read's check refuses.
  const int32_t crc = ContainerCrc32(container.data(), container.size() - 2);
  store->EnqueueWrite(kArchive, 6, Share(container), crc, 1, 2);
  // An urgent read may pass the queued write, so read until the row is there:
  // the answer then comes after the write's batch was committed.
  ASSERT_TRUE(WaitUntil([&] { return ReadOne(*store, kArchive, 6, crc, 1, 2).state == kStoreResultFound; }));
  Db db(rig.WritablePath(kArchive));
  // The same rule as in mode 1, with the other mode added: the column is the container's checksum
  // plus 2.
  EXPECT_EQ(db.Int("SELECT CRC FROM cache WHERE KEY=6"), crc + 2);
  CacheResult result = ReadOne(*store, kArchive, 6, crc, 1, 2);
  EXPECT_EQ(result.state, kStoreResultFound);
  EXPECT_EQ(Vec(result.bytes), std::vector<uint8_t>({'d', 'a', 't', 'a'}));
}

// The rows are put in the file by hand so that their columns are right and only their data is
// wrong. A store that trusted the CRC column without computing the checksum of the bytes would
// serve the damaged ones.
TEST(CacheStoreTest, RowsAreCheckedAgainstTheirCrcWhenRead) {
  StoreRig rig;
  rig.host.Declare(kArchive, 20, 2);
  std::filesystem::create_directories(rig.CacheDir());
  const std::vector<uint8_t> mine = {0, 0, 0, 0, 4, 'm', 'i', 'n', 'e', 0, 7};
  const std::vector<uint8_t> other = {0, 0, 0, 0, 5, 'o', 't', 'h', 'e', 'r', 0, 7};
  const int32_t crc = ContainerCrc32(mine.data(), mine.size() - 2);
  std::vector<uint8_t> flipped = mine;
  // Bytes 5 to 8 hold the payload, so this turns the 'i' of "mine" into 'I'. The length and the
  // layout stay valid, and only a checksum over the bytes can notice.
  flipped[6] ^= 0x20;
  std::vector<uint8_t> emptyWithData = ZlbBlob({'x', 'y', 'z'});
  for (int i = 4; i < 8; ++i) emptyWithData[i] = 0;  // says zero bytes, holds three
  std::vector<uint8_t> bareHeader = ZlbBlob({});
  // The first eight bytes, tag and length, are kept and all that follows them is cut off. The
  // length still says zero, so this row differs from the accepted empty one only in what comes
  // after the header.
  bareHeader.resize(8);
  struct Case {
    const char* name;
    int32_t group;
    std::vector<uint8_t> row;
    int32_t mode;
    int32_t state;
  };
  const Case cases[] = {
      {"own container", 1, mine, 2, kStoreResultFound},
      {"a flipped byte", 2, flipped, 2, kStoreResultMissing},
      {"another group's container", 3, other, 2, kStoreResultMissing},
      {"a zero length with bytes after it", 4, emptyWithData, 1, kStoreResultMissing},
      {"a zero length alone", 5, SealedZlbBlob({}, crc, 1), 1, kStoreResultFound},
      {"a bare header", 6, bareHeader, 1, kStoreResultMissing},
  };
  {
    Db db(rig.WritablePath(kArchive));
    db.CreateTables();
    // Every row gets version 1 and the column value its read expects, crc + mode. The column
    // comparison therefore passes in each case and the outcome depends on the data alone.
    for (const Case& c : cases) db.PutRow("cache", c.group, c.row, 1, crc + c.mode);
  }
  auto store = rig.Make();
  store->Open();
  for (const Case& c : cases) {
    EXPECT_EQ(ReadOne(*store, kArchive, c.group, crc, 1, c.mode).state, c.state) << c.name;
  }
}

// Two groups' rows exchange their data on disk, their checksum and version
// columns kept: neither holds the bytes its group's checksum and version
// stand for, however it is met (a read, a delivering scan, a counting scan),
// so both are misses and their rows go; the third group's row stays.
TEST(CacheStoreTest, RowsHoldingAnotherGroupsDataAreMissesAndGo) {
  // The three groups differ in length as well as in pattern, so a result served under the wrong
  // group cannot compare equal by chance.
  const std::map<int32_t, std::vector<uint8_t>> files = {{1, Pattern(300, 1)}, {2, Pattern(400, 2)}, {3, Pattern(500, 3)}};
  // Way 0 stands for plain reads; the other two values are passed on as the scan status to set.
  // Each round has its own rig, because the first detection deletes the rows the next round would
  // need.
  for (int32_t way : {int32_t{0}, int32_t{kScanDeliver}, int32_t{kScanCount}}) {
    SCOPED_TRACE(way);
    StoreRig rig;
    rig.host.Declare(kArchive, 9);
    {
      auto writer = rig.Make();
      writer->Open();
      WriteAndSettle(*writer, kArchive, {files.begin(), files.end()});
    }
    {
      Db db(rig.WritablePath(kArchive));
      // The copy in a temporary table is taken before the update, so the second row still finds
      // the first one's old data. With just two keys in the copy, "the key that is not mine" names
      // exactly one row.
      ASSERT_EQ(db.Exec("CREATE TEMP TABLE swapped AS SELECT KEY, DATA FROM cache WHERE KEY IN (1,2);"
                        "UPDATE cache SET DATA = (SELECT DATA FROM swapped WHERE swapped.KEY <> cache.KEY) "
                        "WHERE KEY IN (1,2);"),
                SQLITE_OK);
    }
    auto store = rig.Make();
    store->Open();
    std::set<int32_t> served;
    if (way == 0) {
      for (const auto& [group, bytes] : files) {
        CacheResult result = ReadOne(*store, kArchive, group, 1000 + group, 1, 1);
        if (result.state != kStoreResultFound) continue;
        served.insert(group);
        EXPECT_EQ(Vec(result.bytes), bytes) << group;
      }
    } else {
      rig.host.SetTable(kArchive, MakeTable(4));
      store->SetScanStatus(kArchive, way);
      // The two scans end in different states, a delivering one in kScanDelivered and a counting
      // one in kScanDone, so waiting for a single end state would time out in one of the rounds.
      ASSERT_TRUE(WaitUntil([&] { return store->ScanStatus(kArchive) == (way == kScanDeliver ? kScanDelivered : kScanDone); }));
      std::vector<CacheResult> results;
      store->TakeResults(results);
      for (const CacheResult& result : results) {
        served.insert(result.request.group);
        EXPECT_EQ(Vec(result.bytes), files.at(result.request.group)) << result.request.group;
      }
      // A counting scan is judged by the group states it leaves, not by the results: a group
      // marked as stored counts as served here.
      if (way == kScanCount) {
        for (const auto& [group, bytes] : files) {
          if (store->GroupState(kArchive, group) == kStoreGroupStored) served.insert(group);
        }
      }
    }
    EXPECT_EQ(served, std::set<int32_t>({3}));
    // The end of a scan does not promise that the bad rows are already gone. The file is opened
    // only after the queue is empty and both groups read as not stored.
    ASSERT_TRUE(WaitUntil([&] {
      return store->QueueLength() == 0 && store->GroupState(kArchive, 1) == kStoreGroupNotStored &&
             store->GroupState(kArchive, 2) == kStoreGroupNotStored;
    }));
    store.reset();
    Db db(rig.WritablePath(kArchive));
    EXPECT_EQ(db.Text("SELECT group_concat(KEY) FROM cache"), "3");
  }
}

// Damage met while running costs the one request that meets it, which ends in an error. The file
// is then replaced, and what was known about the other groups is forgotten, because their rows
// went with it.
TEST(CacheStoreTest, DamagedWritableDatabaseIsRecreatedAndStatesFallBack) {
  StoreRig rig;
  rig.host.Declare(kArchive, 9);
  auto store = rig.Make();
  store->Open();
  WriteAndSettle(*store, kArchive, {{1, Pattern(50, 1)}, {2, Pattern(50, 2)}});
  EXPECT_EQ(store->GroupState(kArchive, 2), kStoreGroupStored);

  // Damage the file under the open connection: the next statement meets it.
  {
    // Truncating and refilling keeps the path, but the file no longer begins with a database
    // header. The store's open connection learns of it on its next access.
    std::ofstream out(rig.WritablePath(kArchive), std::ios::binary | std::ios::trunc);
    out << std::string(8192, '\x5a');
  }
  CacheResult failed = ReadOne(*store, kArchive, 1, 1001, 1, 1);
  EXPECT_EQ(failed.state, kStoreResultError);
  EXPECT_EQ(store->GroupState(kArchive, 1), kStoreGroupNotStored);
  // Group 1 was just asked for, so its absence is known; group 2 drops from stored to unknown
  // until something asks for it. The missing count covers all of groups 0 to 9, hence 10.
  EXPECT_EQ(store->GroupState(kArchive, 2), kStoreGroupUnknown);
  EXPECT_EQ(store->MissingCount(kArchive), 10);

  // A plain miss and not a second error: the replacement database is already in use and simply has
  // no rows.
  EXPECT_EQ(ReadOne(*store, kArchive, 2, 1002, 1, 1).state, kStoreResultMissing);
  Db db(rig.WritablePath(kArchive));
  EXPECT_EQ(db.Text("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(db.Int("PRAGMA application_id"), 1651335508);
}

// Unlike damage under an open connection, a bad file found while opening costs no request an
// error. The first read already runs on the fresh database and reports a miss.
TEST(CacheStoreTest, GarbageFileFoundAtOpenIsReplaced) {
  StoreRig rig;
  rig.host.Declare(kArchive, 9);
  std::filesystem::create_directories(rig.CacheDir());
  // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
  // before the store opens it.
  std::ofstream(rig.WritablePath(kArchive)) << std::string(3000, 'g');
  auto store = rig.Make();
  store->Open();
  EXPECT_EQ(ReadOne(*store, kArchive, 1, 1001, 1, 1).state, kStoreResultMissing);
  WriteAndSettle(*store, kArchive, {{1, Pattern(10, 1)}});
  EXPECT_EQ(ReadOne(*store, kArchive, 1, 1001, 1, 1).state, kStoreResultFound);
}

// Four archives, four situations: 1 has a marker beside its core file, 2 is declared with the
// discard value, 4 has a file but no declaration, and 5 is declared without having any file.
TEST(CacheStoreTest, SetUpDiscardsMarkedAndOrphanFiles) {
  StoreRig rig;
  rig.host.Declare(1, 9);
  rig.host.Declare(2, 9, 1, 0xFFFFFFFFu);  // declared to be discarded
  rig.host.Declare(5, 9);
  std::filesystem::create_directories(rig.CacheDir());
  for (int32_t a : {1, 2, 4}) {
    Db db(rig.WritablePath(a));
    db.CreateTables();
    // Version 1 and checksum column 1001 + 1 = 1002 are what the reads below ask for, so a
    // mismatch in the columns cannot be the reason they miss.
    db.PutRow("cache", 1, ZlbBlob(Pattern(10, 1)), 1, 1002);
  }
  {
    Db core(rig.CorePath(1));
    core.CreateTables();
  }
  // The marker beside a core file is a folder holding a link to a file
  // outside; removing the marker must not reach through the link.
  std::string outside = rig.folder.Path() + "/outside.txt";
  std::ofstream(outside) << "keep";
  std::string marker = rig.CorePath(1) + "_dummy";
  std::filesystem::create_directories(marker);
  std::filesystem::create_symlink(outside, marker + "/link");

  auto store = rig.Make();
  store->Open();
  EXPECT_FALSE(std::filesystem::exists(rig.WritablePath(4))) << "id 4 is not declared";
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_TRUE(std::filesystem::exists(outside));
  EXPECT_EQ(ReadOne(*store, 1, 1, 1001, 1, 1).state, kStoreResultMissing);
  EXPECT_EQ(ReadOne(*store, 2, 1, 1001, 1, 1).state, kStoreResultMissing);
  EXPECT_EQ(ReadOne(*store, 5, 1, 1001, 1, 1).state, kStoreResultMissing);
  EXPECT_EQ(store->MissingCount(5), 10) << "no core database: every group counts as missing";
}

// Lower levels run first and equal levels keep their queue order. Group 3 has level 0 and leads,
// groups 2 and 4 share level 1, and groups 1 and 5 share level 3, which gives 3, 2, 4, 1, 5.
TEST(CacheStoreTest, ReadsRunByPriorityAndKeepOrderWithinALevel) {
  StoreRig rig;
  rig.host.Declare(kArchive, 20);
  {
    // The rows are written by another store that is gone before the one under test is made. That
    // one can then stay unopened while its queue is filled.
    auto writer = rig.Make();
    writer->Open();
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> rows;
    for (int32_t g = 1; g <= 5; ++g) {
      rows.push_back({g, Pattern(64, g)});
    }
    WriteAndSettle(*writer, kArchive, rows);
  }
  auto store = rig.Make();
  // Queued before the worker starts, so it sees all of them at once.
  struct Read {
    int32_t group;
    int32_t level;
  } reads[] = {{1, 3}, {2, 1}, {3, 0}, {4, 1}, {5, 3}};
  for (const Read& r : reads) {
    store->EnqueueRead(kArchive, r.group, 1000 + r.group, 1, 1, r.level, false, false);
  }
  store->Open();
  std::vector<CacheResult> results = TakeResults(*store, 5);
  std::vector<int32_t> order;
  for (const CacheResult& r : results) {
    EXPECT_EQ(r.state, kStoreResultFound);
    order.push_back(r.request.group);
  }
  EXPECT_EQ(order, std::vector<int32_t>({3, 2, 4, 1, 5}));
}

// Writes of one group with urgent reads queued between them: a write that
// lets a read go first keeps its place among the writes, so the row ends as
// the last write left it.
TEST(CacheStoreTest, AWriteThatYieldsToAReadKeepsItsPlaceAmongTheWrites) {
  StoreRig rig;
  rig.host.Declare(kArchive, 20);
  auto store = rig.Make();
  store->Open();
  WriteAndSettle(*store, kArchive, {{1, Pattern(64, 1)}});
  constexpr int32_t kWrites = 400;
  for (int32_t round = 0; round < 3; ++round) {
    for (int32_t i = 0; i < kWrites; ++i) {
      // Each write has its own checksum and content, so the row shows which write came last. After
      // the loop that must be i = 399, with checksum 5399.
      store->EnqueueWrite(kArchive, 7, Share(Pattern(256, uint32_t(i))), 5000 + i, 1, 1);
      store->EnqueueRead(kArchive, 1, 1001, 1, 1, 0, true, false);
    }
    std::vector<CacheResult> reads = TakeResults(*store, kWrites);
    ASSERT_EQ(reads.size(), size_t(kWrites));
    // All reads can be answered while writes are still waiting, because urgent reads go first. The
    // row is therefore checked only after the queue has run empty.
    ASSERT_TRUE(WaitUntil([&] {
      return store->QueueLength() == 0 && store->GroupState(kArchive, 7) == kStoreGroupStored;
    }));
    // If an earlier write had landed last, say i = 398, the column would hold 5398 + 1 and not the
    // expected 5399 + 1, and this read would miss.
    CacheResult last = ReadOne(*store, kArchive, 7, 5000 + kWrites - 1, 1, 1);
    ASSERT_EQ(last.state, kStoreResultFound) << "a write queued earlier landed after the last one";
    EXPECT_EQ(Vec(last.bytes), Pattern(256, kWrites - 1));
  }
}

TEST(CacheStoreTest, BusyDatabaseRequeuesInsteadOfFailing) {
  StoreRig rig;
  rig.host.Declare(kArchive, 20);
  auto store = rig.Make();
  store->Open();
  std::vector<uint8_t> bytes = Pattern(300, 8);
  WriteAndSettle(*store, kArchive, {{7, bytes}});

  Db other(rig.WritablePath(kArchive));
  // A second connection in an exclusive transaction keeps the store's connection from reading, and
  // the lock lasts until the COMMIT below.
  ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  uint64_t before = store->BusyRequeues();
  store->EnqueueRead(kArchive, 7, 1007, 1, 1, 0, true, false);
  ASSERT_TRUE(WaitUntil([&] { return store->BusyRequeues() > before; }));
  // While the lock is held the request must give no answer at all: a miss or an error here would
  // make the caller treat a stored group as lost. Only the group's state shows that the read is
  // being retried.
  std::vector<CacheResult> none;
  store->TakeResults(none);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(store->GroupState(kArchive, 7), kStoreGroupBusy);
  ASSERT_EQ(other.Exec("COMMIT"), SQLITE_OK);

  // The read is not queued again by the test. The answer comes from the original request, which
  // survived its requeues.
  std::vector<CacheResult> results = TakeResults(*store, 1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].state, kStoreResultFound);
  EXPECT_EQ(Vec(results[0].bytes), bytes);
}

// Archive 2 has both kinds of file, so it shows the difference: group 1, written at run time, is
// gone after the reset, while group 3 in the core file can still be read.
TEST(CacheStoreTest, ResetRemovesWritableFilesAndKeepsCoreFiles) {
  StoreRig rig;
  rig.host.Declare(1, 9);
  rig.host.Declare(2, 9);
  std::filesystem::create_directories(rig.CacheDir());
  {
    Db core(rig.CorePath(2));
    core.CreateTables();
    core.PutRow("cache", 3, ZlbBlob(Pattern(20, 3)), 1, 1003 + 1);
  }
  auto store = rig.Make();
  store->Open();
  WriteAndSettle(*store, 1, {{1, Pattern(20, 1)}});
  WriteAndSettle(*store, 2, {{1, Pattern(20, 1)}});
  store->ResetWritableDatabases();
  // Group 1 had been stored a moment before. After the reset its state is unknown and not "not
  // stored", since nothing has looked into the new database yet.
  EXPECT_EQ(store->GroupState(1, 1), kStoreGroupUnknown);
  EXPECT_EQ(ReadOne(*store, 1, 1, 1001, 1, 1).state, kStoreResultMissing);
  EXPECT_EQ(ReadOne(*store, 2, 1, 1001, 1, 1).state, kStoreResultMissing);
  EXPECT_EQ(ReadOne(*store, 2, 3, 1003, 1, 1, true).state, kStoreResultFound);
  // The reset leaves the store in working order; the next write finds or makes a database without
  // the store being opened again.
  WriteAndSettle(*store, 1, {{2, Pattern(20, 2)}});
  EXPECT_EQ(ReadOne(*store, 1, 2, 1002, 1, 1).state, kStoreResultFound);
}

// There are two lists, an incoming one with a fixed pool and the worker's own. With no worker
// running, the thread that queues has to move requests on itself once the incoming list is full,
// and the counts show whether one got lost.
TEST(CacheStoreTest, FullIncomingListIsDrainedByTheQueueingThreadAndLosesNothing) {
  StoreRig rig;
  rig.host.Declare(kArchive, 20);
  auto store = rig.Make();  // not opened: nothing takes requests away
  for (int32_t i = 0; i < kCacheRequestPoolSize; ++i) {
    store->EnqueueRead(kArchive, i % 20, 0, 1, 1, i % 4, false, false);
  }
  EXPECT_EQ(store->QueueLength(), uint32_t(kCacheRequestPoolSize));
  store->EnqueueRead(kArchive, 1, 0, 1, 1, 0, false, false);  // drains first
  EXPECT_EQ(store->QueueLength(), uint32_t(kCacheRequestPoolSize) + 1);
  // Fill the incoming list again while the worker list's pool is full.
  for (int32_t i = 1; i < kCacheRequestPoolSize; ++i) {
    store->EnqueueRead(kArchive, 2, 0, 1, 1, 2, false, false);
  }
  // Both pools are full at this point, and the request must still be accepted. The total is pool
  // size + 1 + (pool size - 1) + 1, or twice the pool size plus 1.
  store->EnqueueRead(kArchive, 3, 0, 1, 1, 2, false, false);
  EXPECT_EQ(store->QueueLength(), 2u * kCacheRequestPoolSize + 1);
  EXPECT_EQ(store->TakeRequestsIssued(), 2u * kCacheRequestPoolSize + 1);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

using namespace cachetest;

// Linux lists each thread of the process under /proc/self/task, with its name in "comm". getline
// drops the newline that ends the name; a thread that exits during the walk gives an empty text
// and matches nothing.
bool ThreadNamed(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string text;
    std::getline(comm, text);
    if (text == name) {
      return true;
    }
  }
  return false;
}

TEST(CacheStoreTest, WorkerRunsAsNamedThreadUntilTheStoreStops) {
  StoreRig rig;
  rig.host.Declare(1, 9);
  auto store = rig.Make();
  store->Open();
  // The thread's start and its disappearance from /proc are not tied to the return of Open and
  // Stop, so both are polled.
  EXPECT_TRUE(WaitUntil([] { return ThreadNamed("SQLCache-1"); }));
  store->Stop();
  EXPECT_TRUE(WaitUntil([] { return !ThreadNamed("SQLCache-1"); }));
  store->Open();  // stopped stores open again
  EXPECT_EQ(ReadOne(*store, 1, 1, 1001, 1, 1).state, kStoreResultMissing);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

using namespace cachetest;

TEST(CacheStoreTest, RequestsForArchivesWithoutADatabaseMakeNoFile) {
  StoreRig rig;
  rig.host.Declare(1, 9);
  auto store = rig.Make();
  store->Open();
  // An error and not a miss: "missing" means that a database was asked and had no such row, and
  // here there is no database to ask.
  EXPECT_EQ(ReadOne(*store, 4, 1, 1001, 1, 1).state, kStoreResultError) << "archive 4 is not declared";
  EXPECT_EQ(ReadOne(*store, 1, 1, 1001, 1, 1, true).state, kStoreResultError) << "archive 1 has no core file";
  store->EnqueueWrite(4, 1, Share(Pattern(10, 1)), 1001, 1, 1);
  EXPECT_EQ(ReadOne(*store, 1, 2, 1002, 1, 1).state, kStoreResultMissing);
  // The read of archive 1 may make its file, but neither the refused read nor the refused write
  // may leave one for archive 4, and the core read must not make a core file.
  for (const auto& entry : std::filesystem::directory_iterator(rig.CacheDir())) {
    EXPECT_EQ(entry.path().filename(), "vs5-1.vcache");
  }
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

using namespace cachetest;

// The worker must go on serving its full list to make room. If it first insisted on taking in the
// urgent read, which finds no free place there, neither list would ever move.
TEST(CacheStoreTest, FullWorkerListStillServesWhileAnUrgentReadWaits) {
  StoreRig rig;
  rig.host.Declare(kArchive, 20);
  auto store = rig.Make();
  // The loop runs pool size + 1 times. The last request finds the incoming list full and moves it
  // to the worker list, which is then full in turn. With the urgent read that makes pool size + 2
  // answers to wait for.
  for (int32_t i = 0; i <= kCacheRequestPoolSize; ++i) {  // the last one drains the rest
    store->EnqueueRead(kArchive, i % 20, 0, 1, 1, 2, false, false);
  }
  store->EnqueueRead(kArchive, 1, 0, 1, 1, 0, true, false);  // waits behind a full worker list
  store->Open();
  std::vector<CacheResult> results = TakeResults(*store, kCacheRequestPoolSize + 2);
  EXPECT_EQ(results.size(), size_t(kCacheRequestPoolSize) + 2);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

using namespace cachetest;

TEST(CacheStoreTest, ServesTheCacheManagerThroughItsStoreLink) {
  StoreRig rig;
  rig.host.Declare(kArchive, 20);
  auto store = rig.Make();
  store->Open();
  // From here on requests and results go through the interface alone; the store itself is used
  // only for its queue length, which the test reads directly.
  CacheStoreLink& link = *store;
  std::vector<uint8_t> bytes = Pattern(900, 6);
  link.EnqueueWrite(kArchive, 8, Share(bytes), 1008, 1, 1);
  ASSERT_TRUE(WaitUntil([&] { return link.GroupState(kArchive, 8) == kStoreGroupStored && store->QueueLength() == 0; }));
  link.EnqueueRead(kArchive, 8, 1008, 1, 1, 0, true, false);
  link.EnqueueRead(kArchive, 9, 1009, 1, 1, 0, true, false);
  std::vector<StoreReadResult> results;
  // The two answers may arrive in separate calls, so the loop counts on the list growing from call
  // to call.
  ASSERT_TRUE(WaitUntil([&] {
    link.TakeReadResults(results);
    return results.size() >= 2;
  }));
  ASSERT_EQ(results.size(), 2u);
  // Both reads have the same level, so they are answered in the order they were queued: group 8
  // first, then group 9, which was never written and has no data.
  EXPECT_TRUE(results[0].isRead);
  EXPECT_EQ(results[0].group, 8);
  EXPECT_EQ(results[0].state, kStoreResultFound);
  EXPECT_EQ(results[0].crc, 1008);
  EXPECT_TRUE(results[0].urgent);
  EXPECT_EQ(Vec(results[0].data), bytes);
  EXPECT_EQ(results[1].state, kStoreResultMissing);
  EXPECT_FALSE(results[1].data);
  EXPECT_EQ(link.GroupState(kArchive, 8), kStoreGroupStored);
  EXPECT_EQ(link.GroupState(kArchive, 9), kStoreGroupNotStored);
}

}  // namespace
}  // namespace hlx
