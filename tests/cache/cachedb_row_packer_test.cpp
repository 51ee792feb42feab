// Rows compressed on a row packer (a thread pool) ahead of the store's
// worker: the same bytes on disk as the worker's own compression, whichever
// thread makes a row, and nothing left pointing at a store that is gone.
#include <condition_variable>
#include <mutex>

#include "core/threads/ThreadPool.h"
#include "tests/cache/cachedb_fixture.h"

namespace hlx {
namespace {

using namespace cachetest;

// The DATA blob of a group's row (group -1: the index row), read as a second
// connection; empty when there is none.
std::vector<uint8_t> StoredBlob(const std::string& path, int32_t group) {
  Db db(path);
  const char* sql = group == -1 ? "SELECT DATA FROM cache_index WHERE KEY = 1" : "SELECT DATA FROM cache WHERE KEY = ?";
  sqlite3_stmt* statement = nullptr;
  std::vector<uint8_t> blob;
  if (sqlite3_prepare_v2(db.handle, sql, -1, &statement, nullptr) != SQLITE_OK) return blob;
  if (group != -1) sqlite3_bind_int(statement, 1, group);
  if (sqlite3_step(statement) == SQLITE_ROW) {
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, 0));
    blob.assign(bytes, bytes + sqlite3_column_bytes(statement, 0));
  }
  sqlite3_finalize(statement);
  return blob;
}

struct RowCase {
  const char* name;
  int32_t group;
  std::vector<uint8_t> file;
};

std::vector<RowCase> RowCases() {
  return {
      {"an empty file", 0, {}},
      {"one byte", 1, {0x7F}},
      {"a repeating pattern", 2, Pattern(40000, 2)},
      {"noise that does not compress", 3, Noise(300000, 3)},
      {"the archive's index row", -1, Pattern(5000, 9)},
  };
}

// Writes every case into archive 1 of a fresh store and waits until each is
// stored; answers whether they all were.
bool WriteCases(SqlCacheStore& store, const std::vector<RowCase>& cases) {
  for (const RowCase& c : cases) store.EnqueueWrite(1, c.group, Share(c.file), 1000 + c.group, 7, 1);
  return WaitUntil([&] {
    if (store.QueueLength() != 0) return false;
    for (const RowCase& c : cases) {
      if (store.GroupState(1, c.group) != kStoreGroupStored) return false;
    }
    return true;
  });
}

TEST(CacheRowPackerTest, RowsMadeOnThePoolAreTheRowsTheWorkerWouldWrite) {
  ThreadPool pool;
  pool.Start(3);
  StoreRig packed;
  packed.options.rowPacker = &pool;
  StoreRig alone;
  const std::vector<RowCase> cases = RowCases();
  for (StoreRig* rig : {&packed, &alone}) {
    rig->host.Declare(1, 16);
    auto store = rig->Make();
    store->Open();
    ASSERT_TRUE(WriteCases(*store, cases));
    // Read back through the store: the seal and the inflated bytes check out.
    for (const RowCase& c : cases) {
      CacheResult read = ReadOne(*store, 1, c.group, 1000 + c.group, 7, 1);
      EXPECT_EQ(read.state, kStoreResultFound) << c.name;
      if (c.group != -1 && read.bytes) { EXPECT_EQ(Vec(read.bytes), c.file) << c.name; }
    }
  }
  for (const RowCase& c : cases) {
    const std::vector<uint8_t> expected = SealedZlbBlob(c.file, 1000 + c.group, 7);
    EXPECT_EQ(StoredBlob(packed.WritablePath(1), c.group), expected) << c.name << ", made on the pool";
    EXPECT_EQ(StoredBlob(alone.WritablePath(1), c.group), expected) << c.name << ", made by the worker";
  }
}

// A pool that no longer runs tasks drops them: the worker makes those rows.
TEST(CacheRowPackerTest, AStoppedPoolLeavesTheRowsToTheWorker) {
  ThreadPool pool;
  pool.Start(2);
  pool.Stop();
  StoreRig rig;
  rig.options.rowPacker = &pool;
  rig.host.Declare(1, 16);
  const std::vector<RowCase> cases = RowCases();
  {
    auto store = rig.Make();
    store->Open();
    ASSERT_TRUE(WriteCases(*store, cases));
  }
  for (const RowCase& c : cases) {
    EXPECT_EQ(StoredBlob(rig.WritablePath(1), c.group), SealedZlbBlob(c.file, 1000 + c.group, 7)) << c.name;
  }
}

// The pool's one worker is held until the store is gone: the store's worker
// makes the rows itself rather than wait for a pool that does not start
// them, and the tasks that run afterwards touch only their rows (the
// sanitizer build catches any use of the destroyed store). A store that
// never opened leaves its rows to tasks that run after it too.
TEST(CacheRowPackerTest, TasksOutliveTheStoreAndABusyPoolDoesNotHoldTheWorkerUp) {
  ThreadPool pool;
  pool.Start(1);
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  auto held = pool.Post([&] {
    std::unique_lock<std::mutex> lock(mutex);
    released.wait(lock, [&] { return release; });
  });
  StoreRig rig;
  rig.options.rowPacker = &pool;
  rig.host.Declare(1, 16);
  const std::vector<RowCase> cases = RowCases();
  {
    auto store = rig.Make();
    store->Open();
    ASSERT_TRUE(WriteCases(*store, cases));
  }
  {
    StoreRig unopened;
    unopened.options.rowPacker = &pool;
    unopened.host.Declare(1, 16);
    auto store = unopened.Make();
    for (const RowCase& c : cases) store->EnqueueWrite(1, c.group, Share(c.file), 1000 + c.group, 7, 1);
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  released.notify_all();
  held.get();
  pool.Stop();  // runs every task still queued
  for (const RowCase& c : cases) {
    EXPECT_EQ(StoredBlob(rig.WritablePath(1), c.group), SealedZlbBlob(c.file, 1000 + c.group, 7)) << c.name;
  }
}

}  // namespace
}  // namespace hlx
