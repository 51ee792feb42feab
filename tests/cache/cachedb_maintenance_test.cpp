// Background upkeep of the cache store: archive scans, verification against
// a new reference table, and vacuuming.
#include <set>

#include "tests/cache/cachedb_fixture.h"

namespace hlx {
namespace {

using namespace cachetest;

std::vector<std::pair<int32_t, std::vector<uint8_t>>> Rows(int32_t from, int32_t to) {
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> rows;
  for (int32_t g = from; g < to; ++g) {
    rows.push_back({g, Pattern(128, g)});
  }
  return rows;
}

TEST(CacheMaintenanceTest, ScanQueuesDeletesForGroupsThatVanished) {
  StoreRig rig;
  rig.host.Declare(1, 20);
  auto store = rig.Make();
  store->Open();
  WriteAndSettle(*store, 1, Rows(0, 10));

  // The new table: groups 0-4 unchanged, 5 changed, 6 and 7 gone, and its
  // last id is 7, so rows 8 and 9 lie above it.
  CacheTableView table = MakeTable(8);
  table.groupIds = {0, 1, 2, 3, 4, 5};
  table.crcs[5] = 5555;
  table.crcs[6] = table.crcs[7] = 0;
  table.versions[6] = table.versions[7] = -1;
  rig.host.SetTable(1, table);
  store->SetScanStatus(1, kScanCount);
  ASSERT_TRUE(WaitUntil([&] {
    return store->ScanStatus(1) == kScanDone && store->QueueLength() == 0 &&
           store->GroupState(1, 6) == kStoreGroupNotStored && store->GroupState(1, 7) == kStoreGroupNotStored;
  }));
  for (int32_t g = 0; g < 5; ++g) {
    EXPECT_EQ(store->GroupState(1, g), kStoreGroupStored) << g;
  }
  EXPECT_EQ(store->GroupState(1, 5), kStoreGroupNotStored);
  EXPECT_EQ(store->MissingCount(1), 1);
  store.reset();
  Db db(rig.WritablePath(1));
  EXPECT_EQ(db.Text("SELECT group_concat(KEY) FROM (SELECT KEY FROM cache ORDER BY KEY)"), "0,1,2,3,4,5,8,9");
}

TEST(CacheMaintenanceTest, AScanThatMustWaitLeavesTheWorkerAsleep) {
  StoreRig rig;
  rig.host.Declare(1, 20);
  auto store = rig.Make();
  store->Open();
  WriteAndSettle(*store, 1, Rows(0, 3));
  // No table yet: the scan cannot run, and the worker must not retry it in a
  // loop while it has nothing else to do.
  store->SetScanStatus(1, kScanCount);
  ASSERT_TRUE(WaitUntil([&] { return rig.host.tableCopies.load() > 0; }));
  const int64_t before = rig.host.tableCopies.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LT(rig.host.tableCopies.load() - before, 10) << "the worker retried the scan without sleeping";
  EXPECT_EQ(store->ScanStatus(1), kScanCount);

  // A decoded table without any group: the scan runs and finds every row
  // above the table, so nothing is missing.
  CacheTableView empty;
  empty.decoded = true;
  rig.host.SetTable(1, empty);
  ASSERT_TRUE(WaitUntil([&] { return store->ScanStatus(1) == kScanDone; }));
  EXPECT_EQ(store->MissingCount(1), 0);
}

TEST(CacheMaintenanceTest, ScanWithDeliveryPublishesEveryValidRow) {
  StoreRig rig;
  rig.host.Declare(1, 20);
  auto store = rig.Make();
  store->Open();
  WriteAndSettle(*store, 1, Rows(0, 5));
  rig.host.SetTable(1, MakeTable(10));
  store->SetScanStatus(1, kScanDeliver);
  ASSERT_TRUE(WaitUntil([&] { return store->ScanStatus(1) == kScanDelivered; }));
  std::vector<CacheResult> results;
  store->TakeResults(results);
  ASSERT_EQ(results.size(), 5u);
  for (const CacheResult& r : results) {
    EXPECT_EQ(r.state, kStoreResultFound);
    EXPECT_TRUE(r.request.preloaded);
    EXPECT_TRUE(r.request.urgent);
    EXPECT_EQ(r.request.priority, 0);
    EXPECT_EQ(Vec(r.bytes), Pattern(128, r.request.group));
  }
  EXPECT_EQ(store->GroupState(1, 4), kStoreGroupStored);
  EXPECT_EQ(store->GroupState(1, 5), kStoreGroupNotStored);
  EXPECT_EQ(store->MissingCount(1), 0);
}

// A scan over many rows, some of them large and some damaged on disk: every
// sound row arrives once, in key order, with its bytes; a damaged row
// (cut short, or emptied) is not delivered.
TEST(CacheMaintenanceTest, ScanDeliveryKeepsKeyOrderAndDropsDamagedRows) {
  StoreRig rig;
  constexpr int32_t kGroups = 1300;
  rig.host.Declare(1, kGroups);
  auto sizeOf = [](int32_t g) -> size_t { return g % 97 == 0 ? 300000 : g % 7 == 0 ? 9000 : 200; };
  {
    auto writer = rig.Make();
    writer->Open();
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> rows;
    for (int32_t g = 0; g < kGroups; ++g) rows.push_back({g, Pattern(sizeOf(g), g)});
    WriteAndSettle(*writer, 1, rows);
  }
  const std::set<int32_t> damaged = {3, 194, 700, 1299};
  {
    Db db(rig.WritablePath(1));
    ASSERT_EQ(db.Exec("UPDATE cache SET DATA=substr(DATA,1,length(DATA)-4) WHERE KEY IN (3,194,700);"
                      "UPDATE cache SET DATA=zeroblob(0) WHERE KEY=1299;"),
              SQLITE_OK);
  }
  auto store = rig.Make();
  store->Open();
  rig.host.SetTable(1, MakeTable(kGroups));
  store->SetScanStatus(1, kScanDeliver);
  ASSERT_TRUE(WaitUntil([&] { return store->ScanStatus(1) == kScanDelivered; }));
  std::vector<CacheResult> results;
  store->TakeResults(results);
  ASSERT_EQ(results.size(), size_t(kGroups) - damaged.size());
  int32_t previous = -1;
  for (const CacheResult& r : results) {
    const int32_t g = r.request.group;
    EXPECT_GT(g, previous);
    previous = g;
    EXPECT_EQ(damaged.count(g), 0u) << g;
    EXPECT_EQ(r.state, kStoreResultFound);
    EXPECT_TRUE(Vec(r.bytes) == Pattern(sizeOf(g), g)) << g;
  }
}

// A count goes by every byte of a row, not by its columns and last bytes:
// rows damaged inside their data, and rows holding another group's data
// under the right checksum and version columns, are not stored; they are
// deleted so that their groups are fetched again. Archive 1 keeps its rows
// compressed by the store (mode 1), archive 2 the containers as downloaded
// (mode 2); the rows are put on disk by a second connection, as damage
// would leave them.
TEST(CacheMaintenanceTest, ACountCallsOnlyIntactRowsStoredAndDeletesTheRest) {
  StoreRig rig;
  rig.host.Declare(1, 20, 1);
  rig.host.Declare(2, 20, 2);
  constexpr int32_t kVersion = 1;
  enum Row { kGood, kDamagedInside, kOtherGroup };
  struct Case {
    int32_t archive;
    int32_t group;
    Row row;
  } cases[] = {
      {1, 0, kGood},  {1, 1, kDamagedInside}, {1, 2, kOtherGroup}, {1, 3, kGood},
      {2, 0, kGood},  {2, 1, kDamagedInside}, {2, 2, kOtherGroup}, {2, 3, kGood},
  };
  // Containers of archive 2: a type-0 header, the payload and the 2-byte
  // version trailer; the table's CRC is the CRC-32 of all but the trailer.
  auto containerOf = [](int32_t group) {
    std::vector<uint8_t> payload = Noise(5000, uint32_t(group) + 7);
    std::vector<uint8_t> bytes = {0, 0, 0, uint8_t(payload.size() >> 8), uint8_t(payload.size())};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    bytes.insert(bytes.end(), {0, kVersion});
    return bytes;
  };
  auto containerCrc = [](const std::vector<uint8_t>& bytes) {
    return int32_t(crc32(0, bytes.data(), uInt(bytes.size() - 2)));
  };
  std::map<int32_t, CacheTableView> tables = {{1, MakeTable(4)}, {2, MakeTable(4)}};
  for (int32_t g = 0; g < 4; ++g) tables[2].crcs[g] = containerCrc(containerOf(g));
  {
    auto maker = rig.Make();  // makes the files
    maker->Open();
    WriteAndSettle(*maker, 1, Rows(0, 1));
    WriteAndSettle(*maker, 2, {{0, containerOf(0)}}, 2);
  }
  for (int32_t archive : {1, 2}) {
    Db db(rig.WritablePath(archive));
    for (const Case& c : cases) {
      if (c.archive != archive) continue;
      const int32_t crc = tables[archive].crcs[c.group];
      const int32_t source = c.row == kOtherGroup ? c.group + 1 : c.group;
      std::vector<uint8_t> data =
          archive == 1 ? SealedZlbBlob(Pattern(4000, uint32_t(source)), tables[1].crcs[source], kVersion)
                       : containerOf(source);
      // Far from both ends: the header, the stream's end and the seal stay as written.
      if (c.row == kDamagedInside) data[data.size() / 2] ^= 0x5A;
      db.PutRow("cache", c.group, data, kVersion, crc + archive);
    }
  }
  auto store = rig.Make();
  store->Open();
  for (int32_t archive : {1, 2}) {
    rig.host.SetTable(archive, tables[archive]);
    store->SetScanStatus(archive, kScanCount);
  }
  ASSERT_TRUE(WaitUntil([&] {
    for (const Case& c : cases) {
      if (store->GroupState(c.archive, c.group) == kStoreGroupBusy) return false;
    }
    return store->ScanStatus(1) == kScanDone && store->ScanStatus(2) == kScanDone && store->QueueLength() == 0;
  }));
  for (const Case& c : cases) {
    EXPECT_EQ(store->GroupState(c.archive, c.group), c.row == kGood ? kStoreGroupStored : kStoreGroupNotStored)
        << c.archive << "/" << c.group;
  }
  EXPECT_EQ(store->MissingCount(1), 2);
  EXPECT_EQ(store->MissingCount(2), 2);
  store.reset();
  for (int32_t archive : {1, 2}) {
    Db db(rig.WritablePath(archive));
    EXPECT_EQ(db.Text("SELECT group_concat(KEY) FROM (SELECT KEY FROM cache ORDER BY KEY)"), "0,3") << archive;
  }
}

TEST(CacheMaintenanceTest, VerificationFillsUnknownStatesFromTheNewTable) {
  StoreRig rig;
  rig.host.Declare(1, 20);
  {
    auto writer = rig.Make();
    writer->Open();
    WriteAndSettle(*writer, 1, Rows(0, 10));
  }
  CacheTableView table = MakeTable(12);
  table.crcs[3] = 3333;
  rig.host.SetTable(1, table);
  auto store = rig.Make();
  store->Open();
  store->MarkNeedsVerification(1);
  rig.now += 10000;  // past the idle delay after the last queued request
  ASSERT_TRUE(WaitUntil([&] { return !store->NeedsVerification(1); }));
  for (int32_t g = 0; g < 10; ++g) {
    EXPECT_EQ(store->GroupState(1, g), g == 3 ? kStoreGroupNotStored : kStoreGroupStored) << g;
  }
  EXPECT_EQ(store->GroupState(1, 10), kStoreGroupNotStored);
  EXPECT_EQ(store->GroupState(1, 11), kStoreGroupNotStored);
  EXPECT_EQ(store->MissingCount(1), 3);
}

TEST(CacheMaintenanceTest, VacuumChoiceTable) {
  using F = SqlCacheStore::VacuumFigures;
  struct Case {
    const char* name;
    std::vector<F> databases;
    int32_t chosen;
  } cases[] = {
      {"5 percent free", {{1, true, false, 100, 5}}, 1},
      {"exactly 4 percent free", {{1, true, false, 100, 4}}, -1},
      {"no free page", {{1, true, false, 100, 0}}, -1},
      {"already vacuumed", {{1, true, true, 100, 50}}, -1},
      {"never opened", {{1, false, false, 100, 50}}, -1},
      {"no pages", {{1, true, false, 0, 0}}, -1},
      {"largest share first", {{1, true, false, 100, 10}, {2, true, false, 100, 30}, {3, true, false, 100, 20}}, 2},
      {"equal shares: first in archive order", {{4, true, false, 200, 20}, {5, true, false, 100, 10}}, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SqlCacheStore::ChooseVacuum(c.databases), c.chosen) << c.name;
  }
}

TEST(CacheMaintenanceTest, FragmentedDatabaseIsVacuumedWhenIdle) {
  StoreRig rig;
  rig.host.Declare(1, 400);
  std::filesystem::create_directories(rig.CacheDir());
  {
    Db db(rig.WritablePath(1));
    db.CreateTables();
    db.Exec("BEGIN");
    for (int32_t g = 0; g < 300; ++g) {
      db.PutRow("cache", g, Noise(4000, g), 1, 1000 + g + 1);
    }
    db.Exec("COMMIT");
    db.Exec("DELETE FROM cache WHERE KEY >= 30");
  }
  uintmax_t before = std::filesystem::file_size(rig.WritablePath(1));
  auto store = rig.Make();
  store->Open();
  EXPECT_EQ(ReadOne(*store, 1, 0, 1000, 1, 1).state, kStoreResultMissing);  // opens the file
  rig.now += 20000;  // past the vacuum delay after the last request
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::file_size(rig.WritablePath(1)) < before / 2; }));
  store.reset();
  Db db(rig.WritablePath(1));
  EXPECT_EQ(db.Int("PRAGMA freelist_count"), 0);
  EXPECT_EQ(db.Int("SELECT count(*) FROM cache"), 29);
}

}  // namespace
}  // namespace hlx
