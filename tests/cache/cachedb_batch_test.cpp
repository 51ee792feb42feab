// Write batches: what one transaction takes, when it stops, and what a
// process killed in the middle of one leaves on disk.
//
// A trigger in the database file calls an SQL function that the test adds
// to every connection, so the test acts at an exact row inside the worker's
// batch instead of guessing with timing.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/cache/cachedb_fixture.h"

namespace hlx {
namespace {

using namespace cachetest;

std::function<void(int)> gRowHook;  // set while no store runs

// Registered without user data, so it finds the test's action through the global. The argument is
// the KEY that the trigger passes on.
void RowHookFunction(sqlite3_context* context, int, sqlite3_value** values) {
  if (gRowHook) {
    gRowHook(sqlite3_value_int(values[0]));
  }
  sqlite3_result_null(context);
}

// SQLite calls this for each connection it opens while registered; a result other than SQLITE_OK
// would make that open fail.
int AddRowHook(sqlite3* db, char**, const sqlite3_api_routines*) {
  return sqlite3_create_function(db, "test_row_hook", 1, SQLITE_UTF8, nullptr, RowHookFunction, nullptr,
                                 nullptr);
}

class RowHookScope {
 public:
  explicit RowHookScope(std::function<void(int)> hook) {
    gRowHook = std::move(hook);
    // This reaches only connections opened from now on, so the scope has to exist before the store
    // opens its files.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(AddRowHook));
  }
  ~RowHookScope() {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(AddRowHook));
    gRowHook = nullptr;
  }
};

// Puts tables and trigger in the file before a store opens it. SQLite does not look up the
// trigger's function at creation, so this connection can do without it. The trigger fires for one
// key, inside the transaction that inserts the row.
void PrepareFileWithHook(const StoreRig& rig, int32_t archive, int32_t key) {
  std::filesystem::create_directories(rig.CacheDir());
  Db db(rig.WritablePath(archive));
  db.CreateTables();
  db.Exec("CREATE TRIGGER row_hook AFTER INSERT ON cache WHEN NEW.KEY = " + std::to_string(key) +
          " BEGIN SELECT test_row_hook(NEW.KEY); END;");
}

TEST(CacheBatchTest, BatchTakesItsArchiveOnlyAndStopsForAnUrgentRead) {
  StoreRig rig;
  rig.host.Declare(1, 200);
  rig.host.Declare(2, 200);
  PrepareFileWithHook(rig, 1, 50);
  auto store = rig.Make();
  std::atomic<int> otherArchiveState{-1};
  std::atomic<int> earlierRowState{-1};
  // Runs while group 50 of archive 1 is being inserted. It notes how far the batch has come, then
  // queues the urgent read that should end it.
  RowHookScope scope([&](int) {
    otherArchiveState = store->GroupState(2, 0);
    earlierRowState = store->GroupState(1, 49);
    store->EnqueueRead(1, 99, 1099, 1, 1, 0, true, false);
  });
  // Everything is queued before Open. Archive 2's groups 0, 10, ... 90 are mixed in, and its group
  // 0 comes ahead of archive 1's group 49, so a batch taking both archives would have stored it by
  // the time the hook looks.
  for (int32_t g = 0; g < 100; ++g) {
    store->EnqueueWrite(1, g, Share(Pattern(256, g)), 1000 + g, 1, 1);
    if (g % 10 == 0) {
      store->EnqueueWrite(2, g, Share(Pattern(256, g)), 1000 + g, 1, 1);
    }
  }
  store->Open();
  std::vector<CacheResult> results = TakeResults(*store, 1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].request.group, 99);
  EXPECT_EQ(results[0].state, kStoreResultMissing) << "the batch stopped before group 99";
  EXPECT_EQ(earlierRowState.load(), kStoreGroupStored);
  EXPECT_NE(otherArchiveState.load(), kStoreGroupStored) << "archive 2 is not part of archive 1's batch";

  // Stopping early must not lose writes: once the queue drains, the same read of group 99
  // succeeds, and so does one of archive 2's last group.
  ASSERT_TRUE(WaitUntil([&] { return store->QueueLength() == 0 && store->GroupState(1, 99) == kStoreGroupStored; }));
  store->EnqueueRead(1, 99, 1099, 1, 1, 0, true, false);
  store->EnqueueRead(2, 90, 1090, 1, 1, 0, true, false);
  results = TakeResults(*store, 2);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].state, kStoreResultFound);
  EXPECT_EQ(results[1].state, kStoreResultFound);
}

TEST(CacheBatchTest, KilledDuringAWriteBatchKeepsACleanFileAndCommittedRows) {
  StoreRig rig;
  rig.host.Declare(1, 5000);
  PrepareFileWithHook(rig, 1, 1300);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  int writeFd = pipeFds[1];
  // One byte through the pipe tells the parent that group 1300 is being inserted. Hook and
  // registration precede the fork, so the child inherits both.
  RowHookScope scope([writeFd](int) {
    char mark = 'k';
    (void)!write(writeFd, &mark, 1);
  });

  // Only the calling thread survives into a forked child, so the store is made after the fork, by
  // the child itself.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[0]);
    alarm(120);  // never outlive a parent that failed to kill
    auto store = rig.Make();
    store->Open();
    for (int32_t g = 0; g < 100; ++g) {
      store->EnqueueWrite(1, g, Share(Pattern(2048, g)), 1000 + g, 1, 1);
    }
    store->EnqueueRead(1, 0, 1000, 1, 1, 3, false, false);
    TakeResults(*store, 1);  // answered after the first batch committed
    // Noise hardly compresses, so the 300 rows ahead of group 1300 carry about 2.4 MB.
    for (int32_t g = 1000; g < 2000; ++g) {
      store->EnqueueWrite(1, g, Share(Noise(8192, g)), 1000 + g, 1, 1);
    }
    // The child must not return into the test runner; it waits here to be killed.
    for (;;) {
      pause();
    }
  }
  // With the parent's write end closed, a child that dies early makes the read return 0 instead of
  // blocking forever.
  close(pipeFds[1]);
  char mark = 0;
  ASSERT_EQ(read(pipeFds[0], &mark, 1), 1) << "the child never reached the batch";
  // SIGKILL cannot be caught, so no destructor, rollback or close runs in the child.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(pipeFds[0]);
  EXPECT_TRUE(WIFSIGNALED(status));

  {
    // A separate connection makes SQLite recover from whatever the killed process left, and the
    // block closes it before the store opens the file.
    Db db(rig.WritablePath(1));
    EXPECT_EQ(db.Text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(db.Int("SELECT count(*) FROM cache WHERE KEY < 100"), 100);
    // The column holds one more than the checksum queued: group 42 went in with 1042 and must show
    // 1043.
    EXPECT_EQ(db.Int("SELECT count(*) FROM cache WHERE KEY < 100 AND CRC = 1000 + KEY + 1"), 100);
  }
  auto store = rig.Make();
  store->Open();
  store->EnqueueRead(1, 42, 1042, 1, 1, 0, true, false);
  std::vector<CacheResult> results = TakeResults(*store, 1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].state, kStoreResultFound);
  EXPECT_EQ(Vec(results[0].bytes), Pattern(2048, 42));
}

}  // namespace
}  // namespace hlx
