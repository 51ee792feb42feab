// Reads queued together run in one read transaction: every read still
// answers on its own, a damaged row met inside the run is deleted for good,
// and the run leaves the file unlocked for other connections.
#include "core/threads/MainThreadWake.h"
#include "tests/cache/cachedb_fixture.h"

namespace hlx {
namespace {

using namespace cachetest;

constexpr int32_t kReadRunArchive = 6;

TEST(CacheStoreReadRunTest, QueuedReadsAnswerEachAndADamagedRowInTheRunIsDeleted) {
  StoreRig rig;
  rig.host.Declare(kReadRunArchive, 64);
  auto store = rig.Make();
  store->Open();
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> rows;
  for (int32_t g = 0; g < 40; ++g) rows.push_back({g, Pattern(1024 + size_t(g), uint32_t(g))});
  WriteAndSettle(*store, kReadRunArchive, rows);
  {
    // Row 5 keeps its version and checksum but its data inflates to nothing.
    Db db(rig.WritablePath(kReadRunArchive));
    std::vector<uint8_t> damaged = ZlbBlob(Pattern(64, 5));
    damaged.resize(damaged.size() - 6);
    db.PutRow("cache", 5, damaged, 1, 1005 + 1);
  }
  for (int32_t g = 0; g < 45; ++g) store->EnqueueRead(kReadRunArchive, g, 1000 + g, 1, 1, 1, false, false);
  std::vector<CacheResult> results = TakeResults(*store, 45);
  ASSERT_EQ(results.size(), 45u);
  for (const CacheResult& result : results) {
    const int32_t g = result.request.group;
    SCOPED_TRACE(g);
    if (g == 5 || g >= 40) {
      EXPECT_EQ(result.state, kStoreResultMissing);
    } else {
      ASSERT_EQ(result.state, kStoreResultFound);
      EXPECT_EQ(Vec(result.bytes), rows[size_t(g)].second);
    }
  }
  // Another connection may write: no read lock is kept once the run is over
  // (the run ends just after its last answer, so the writer may wait for
  // it), and the damaged row is gone from the file.
  Db db(rig.WritablePath(kReadRunArchive));
  sqlite3_busy_timeout(db.handle, 10000);
  EXPECT_EQ(db.Exec("DELETE FROM cache WHERE KEY=39"), SQLITE_OK);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM cache WHERE KEY=5"), 0);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM cache"), 38);
  EXPECT_EQ(ReadOne(*store, kReadRunArchive, 6, 1006, 1, 1).state, kStoreResultFound);
}

// Groups larger than a run's byte bound end their runs early; each answer
// still comes back whole and in order, and a caller that sleeps on the
// main thread's wake-up is woken by every publication.
TEST(CacheStoreReadRunTest, LargeGroupsSpanRunsAndWakeAWaitingCaller) {
  StoreRig rig;
  rig.host.Declare(kReadRunArchive, 64);
  auto store = rig.Make();
  store->Open();
  MainThreadWake& wake = MainThreadWake::Get();
  EXPECT_FALSE(wake.WaitUntil(wake.Count(), std::chrono::steady_clock::now() + std::chrono::milliseconds(1)))
      << "nothing published";
  constexpr size_t kLargeRow = 100 << 10;
  static_assert(12 * kLargeRow > 2 * SqlCacheStore::kReadRunByteLimit);
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> rows;
  for (int32_t g = 0; g < 12; ++g) rows.push_back({g, Pattern(kLargeRow + size_t(g), uint32_t(g))});
  WriteAndSettle(*store, kReadRunArchive, rows);
  for (int32_t g = 0; g < 12; ++g) store->EnqueueRead(kReadRunArchive, g, 1000 + g, 1, 1, 1, true, false);
  std::vector<CacheResult> results;
  while (results.size() < rows.size()) {
    const uint64_t seen = wake.Count();
    const size_t before = results.size();
    store->TakeResults(results);
    if (results.size() == before) {
      ASSERT_TRUE(wake.WaitUntil(seen, std::chrono::steady_clock::now() + std::chrono::seconds(60)));
    }
  }
  ASSERT_EQ(results.size(), rows.size());
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i].request.group, int32_t(i));
    ASSERT_EQ(results[i].state, kStoreResultFound);
    EXPECT_EQ(Vec(results[i].bytes), rows[i].second);
  }
}

// A queue longer than the worker's list, at mixed levels: while more urgent
// reads wait behind the full list, runs still go on (they cannot be drained
// yet), so the reads take far fewer transactions than reads, and every read
// answers with its row.
TEST(CacheStoreReadRunTest, ALongQueueAtMixedLevelsIsReadInRuns) {
  StoreRig rig;
  rig.host.Declare(kReadRunArchive, 64);
  auto store = rig.Make();
  store->Open();
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> rows;
  for (int32_t g = 0; g < 50; ++g) rows.push_back({g, Pattern(64 + size_t(g), uint32_t(g))});
  WriteAndSettle(*store, kReadRunArchive, rows);
  const uint64_t before = store->ReadTransactions();
  constexpr int32_t kReads = 3 * kCacheRequestPoolSize;
  for (int32_t i = 0; i < kReads; ++i) {
    const int32_t g = i % 50;
    store->EnqueueRead(kReadRunArchive, g, 1000 + g, 1, 1, i % 4, false, false);
  }
  std::vector<CacheResult> results = TakeResults(*store, size_t(kReads));
  ASSERT_EQ(results.size(), size_t(kReads));
  size_t found = 0;
  for (const CacheResult& result : results) {
    if (result.state == kStoreResultFound && Vec(result.bytes) == rows[size_t(result.request.group)].second) ++found;
  }
  EXPECT_EQ(found, size_t(kReads));
  const uint64_t transactions = store->ReadTransactions() - before;
  EXPECT_LT(transactions, uint64_t(kReads) / 16) << "reads in runs of " << kReads / std::max<uint64_t>(transactions, 1);
}

}  // namespace
}  // namespace hlx
