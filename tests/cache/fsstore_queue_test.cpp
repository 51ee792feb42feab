/*
 * Checks how a file system store queues, batches and completes its requests, and how stores are
 * shared, renamed, moved and destroyed. Work runs away from the test's thread, and its callbacks
 * run when that thread pumps, so the tests wait for completions and then compare the recorded
 * events. A second SQLite connection or a raw query shows what really reached the file.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "cache/FileSystemStore.h"
#include "tests/core/ThreadAllocationWatch.h"
#include "tests/support/StoreRecorder.h"
#include "tests/support/FileStoreTestSupport.h"

namespace hlx {
namespace {

using test::PumpUntil;
using test::StoreRecorder;

constexpr const char* kGameFolder = "Tamberlot";

class FsStoreQueue : public ::testing::Test {
 protected:
  std::string Folder() const { return home.Base() + "/" + kGameFolder; }
  std::shared_ptr<FileSystemSqlStore> ObjCache() {
    return FileSystemSqlStore::Acquire("ObjCache", FolderKind::Cache, kGameFolder, false);
  }
  test::TempStoreHome home;
};

// Both reads use the same key, so each must see just the write queued before it: reads are neither
// moved ahead nor answered with the final value.
TEST_F(FsStoreQueue, RequestsRunInQueueOrder) {
  auto store = ObjCache();
  StoreRecorder recorder;
  store->SubmitWrite("k", StoreRecorder::Bytes("old"), recorder.Done(), recorder.Error());
  store->SubmitRead("k", recorder.Row(), recorder.Error());
  store->SubmitWrite("k", StoreRecorder::Bytes("new"), recorder.Done(), recorder.Error());
  store->SubmitRead("k", recorder.Row(), recorder.Error());
  ASSERT_TRUE(PumpUntil([&] { return recorder.events.size() == 4; }));
  EXPECT_EQ(recorder.events[1].data, "old");
  EXPECT_EQ(recorder.events[3].data, "new");
}

// A record saved again and again, as the asset preload list is: each save
// writes into the room of the one before, which the store hands back once
// that write is done, so the saving thread takes nothing from the heap; and
// the store holds each save's value.
TEST_F(FsStoreQueue, ARecordSavedAgainInTheRoomOfTheLastTakesNothingFromTheHeap) {
  auto store = ObjCache();
  // Static, so that the callbacks in save capture nothing and need no heap of their own. They keep
  // their values if the test is repeated in one process, hence the reset below.
  static int done = 0;
  static int failed = 0;
  done = 0;
  failed = 0;
  constexpr size_t kRecordBytes = 8 * 1536 + 4;
  const auto save = [&](uint8_t fill) {
    FileSystemBytes bytes = store->TakeWriteBuffer();
    bytes.assign(kRecordBytes, fill);
    store->SubmitWrite(
        "PreloadList", std::move(bytes), [](const std::string&) { ++done; },
        [](const std::string&, int, const std::string&) { ++failed; });
  };
  const auto finish = [&](int saves) {
    // The comma runs the completions on this thread only after the wait has succeeded, and then
    // compares the total. A finished write alone does not change done.
    return test::WaitUntil([&] { return store->CompletionCount() == 1; }) && (store->ProcessCompletions(), done == saves);
  };
  int saves = 0;
  // Three uncounted saves let the buffers and queues reach their working size, so that first-time
  // allocations stay out of the measurement.
  for (; saves < 3; ++saves) {
    save(static_cast<uint8_t>(saves));
    ASSERT_TRUE(finish(saves + 1));
  }
  constexpr int kCounted = 20;
  uint64_t allocations = 0;
  test::ThreadAllocationWatch watch;
  watch.PrintStacks(6);
  for (int i = 0; i < kCounted; ++i, ++saves) {
    // The watch covers the submit and, further down, the completion, but not the wait between
    // them, so polling does not count against the saving thread.
    if (test::ThreadAllocationWatch::Supported()) watch.Start();
    save(static_cast<uint8_t>(saves));
    if (test::ThreadAllocationWatch::Supported()) allocations += watch.Stop();
    ASSERT_TRUE(test::WaitUntil([&] { return store->CompletionCount() == 1; }));
    if (test::ThreadAllocationWatch::Supported()) watch.Start();
    store->ProcessCompletions();
    if (test::ThreadAllocationWatch::Supported()) allocations += watch.Stop();
    ASSERT_EQ(done, saves + 1);
  }
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(allocations, 0u) << "heap allocations of the saving thread over " << kCounted << " saves";
  StoreRecorder recorder;
  store->SubmitRead("PreloadList", recorder.Row(), recorder.Error());
  ASSERT_TRUE(PumpUntil([&] { return recorder.events.size() == 1; }));
  // The saves are numbered from 0 and there are 3 + 20 of them, so the last one was filled with
  // 22.
  EXPECT_EQ(recorder.events[0].data, std::string(kRecordBytes, static_cast<char>(saves - 1))) << "the last save's value";
}

TEST_F(FsStoreQueue, OnePumpRunsAtMost99Callbacks) {
  auto store = ObjCache();
  StoreRecorder recorder;
  for (int i = 0; i < 250; ++i) {
    store->SubmitWrite("k" + std::to_string(i), StoreRecorder::Bytes("v"), recorder.Done(), recorder.Error());
  }
  ASSERT_TRUE(test::WaitUntil([&] { return store->CompletionCount() == 250; }));
  ASSERT_EQ(recorder.events.size(), 0u);
  // One call runs 99 callbacks at most: 99, then 198, then the remaining 52 to reach 250. The
  // fourth call finds nothing left and must not repeat any.
  size_t expected[] = {99, 198, 250, 250};
  for (size_t want : expected) {
    store->ProcessCompletions();
    EXPECT_EQ(recorder.events.size(), want);
  }
}

// Writes queued one behind another share transactions; each still completes
// on its own and in queue order, a refused key among them too, and every
// accepted row is stored.
TEST_F(FsStoreQueue, QueuedWritesCompleteInQueueOrder) {
  auto store = FileSystemSqlStore::Acquire("Batched", FolderKind::User, kGameFolder, true);
  StoreRecorder recorder;
  constexpr int kWrites = 600;  // more than one batch
  for (int i = 0; i < kWrites; ++i) {
    // Number 300 has no slash and so no table. It sits in the middle of the queue to show that its
    // failure neither breaks the batch around it nor changes the order. 599 rows remain.
    const std::string key = i == 300 ? "no table part" : "rows/k" + std::to_string(i);
    store->SubmitWrite(key, StoreRecorder::Bytes("v"), recorder.Done(), recorder.Error());
  }
  ASSERT_TRUE(PumpUntil([&] { return recorder.events.size() == kWrites; }));
  for (int i = 0; i < kWrites; ++i) {
    SCOPED_TRACE(i);
    if (i == 300) {
      EXPECT_EQ(recorder.events[i].what, "error");
      EXPECT_EQ(recorder.events[i].error, EINVAL);
    } else {
      EXPECT_EQ(recorder.events[i].what, "done");
      EXPECT_EQ(recorder.events[i].key, "rows/k" + std::to_string(i));
    }
  }
  EXPECT_EQ(test::RawQueryText(store->FilePath(), "SELECT count(*) FROM rows"), std::to_string(kWrites - 1));
}

// While another connection reads the file, no write can commit: each write
// says it failed, none is stored, and the store writes again once the reader
// has gone.
TEST_F(FsStoreQueue, WritesThatCannotCommitReportAFailureAndLeaveNoRow) {
  auto store = FileSystemSqlStore::Acquire("Batched", FolderKind::User, kGameFolder, true);
  StoreRecorder recorder;
  store->SubmitWrite("rows/first", StoreRecorder::Bytes("v"), recorder.Done(), recorder.Error());
  ASSERT_TRUE(PumpUntil([&] { return recorder.events.size() == 1; }));
  ASSERT_EQ(recorder.events[0].what, "done");

  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open_v2(store->FilePath().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // BEGIN alone takes no lock; it is the SELECT that does, and the open transaction then holds it
  // until END. Without the SELECT the writes would go through.
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN;SELECT count(*) FROM rows;", nullptr, nullptr, nullptr), SQLITE_OK);
  constexpr int kWrites = 300;  // more than one batch
  for (int i = 0; i < kWrites; ++i) {
    store->SubmitWrite("rows/k" + std::to_string(i), StoreRecorder::Bytes("v"), recorder.Done(), recorder.Error());
  }
  // One event from the first write plus 300 failures. Every write of a batch must report the
  // failed commit, even if its own statement had succeeded.
  ASSERT_TRUE(PumpUntil([&] { return recorder.events.size() == 1 + kWrites; }));
  for (int i = 1; i <= kWrites; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(recorder.events[i].what, "error");
    EXPECT_EQ(recorder.events[i].error, EIO);
  }
  sqlite3_exec(reader, "END;", nullptr, nullptr, nullptr);
  sqlite3_close(reader);

  store->SubmitWrite("rows/last", StoreRecorder::Bytes("v"), recorder.Done(), recorder.Error());
  ASSERT_TRUE(PumpUntil([&] { return recorder.events.size() == 2 + kWrites; }));
  EXPECT_EQ(recorder.events.back().what, "done");
  // "first" and "last" only; none of the 300 failed writes may turn up later.
  EXPECT_EQ(test::RawQueryText(store->FilePath(), "SELECT count(*) FROM rows"), "2");
}

// The store is let go with its queue still full. The 50 writes must reach the file because their
// data would be lost otherwise, but no callback runs, neither for them nor for the reads.
TEST_F(FsStoreQueue, DestructionRunsQueuedWritesAndDropsReads) {
  StoreRecorder recorder;
  {
    auto store = ObjCache();
    for (int i = 0; i < 50; ++i) {
      store->SubmitRead("k", recorder.Row(), recorder.Error());
      store->SubmitWrite("k" + std::to_string(i), StoreRecorder::Bytes("v"), recorder.Done(), recorder.Error());
    }
  }
  PumpFileSystemStores();
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_EQ(test::RawQueryText(Folder() + "/ObjCache.vcache", "SELECT count(*) FROM cache"), "50");
}

TEST_F(FsStoreQueue, StoreThatCannotMakeItsFolderAnswersAtOnce) {
  std::string blocker = home.root + "/blocker";
  std::ofstream(blocker) << "a file where a folder should be";
  std::string savedUser = home.userFolder;
  // A regular file stands where the user folder should be, so nothing can be created below it. The
  // setting is put back right after Acquire, since the store has already tried its folder by then.
  home.userFolder = blocker;
  auto store = FileSystemSqlStore::Acquire("Settings", FolderKind::User, kGameFolder, true);
  home.userFolder = savedUser;
  EXPECT_TRUE(store->Failed());
  StoreRecorder recorder;
  store->SubmitRead("Config/*", recorder.Row(), recorder.Error());
  store->SubmitWrite("Config/a", StoreRecorder::Bytes("1"), recorder.Done(), recorder.Error());
  // A single pump without waiting is enough: a failed store has its answers ready as soon as the
  // requests are submitted.
  PumpFileSystemStores();
  ASSERT_EQ(recorder.events.size(), 2u);
  for (const auto& event : recorder.events) {
    EXPECT_EQ(event.error, EIO);
    EXPECT_FALSE(event.message.empty());
  }
}

TEST_F(FsStoreQueue, AcquireSharesALiveStore) {
  auto first = ObjCache();
  auto second = FileSystemSqlStore::Acquire("ObjCache", FolderKind::Cache, "Other", false);
  EXPECT_EQ(first, second);  // the subfolder is not compared
  // The same name and folder kind but the other table layout, so this has to be a separate store.
  auto named = FileSystemSqlStore::Acquire("ObjCache", FolderKind::Cache, kGameFolder, true);
  EXPECT_NE(first, named);
  std::weak_ptr<FileSystemSqlStore> old = first;
  first.reset();
  second.reset();
  // The weak pointer shows that the lookup does not keep a store alive: it ends with its last
  // user, and the next Acquire makes a new one.
  EXPECT_TRUE(old.expired());
  auto fresh = ObjCache();
  EXPECT_TRUE(fresh);
}

TEST_F(FsStoreQueue, SecondInstanceUsesASuffixedCopyFoundByItsName) {
  {
    auto store = FileSystemSqlStore::Acquire("Settings", FolderKind::User, kGameFolder, true);
    StoreRecorder recorder;
    store->SubmitWrite("Config/Bloom", StoreRecorder::Bytes("3"), recorder.Done(), recorder.Error());
    ASSERT_TRUE(PumpUntil([&] { return recorder.events.size() == 1; }));
  }
  // The number is process-wide and is put back below so that other tests are not affected. Both
  // stores are acquired while it is 1, and the second call must find the first one's store despite
  // the suffix in its file name.
  FileSystemSqlStore::SetInstanceNumber(1);
  auto store = FileSystemSqlStore::Acquire("Settings", FolderKind::User, kGameFolder, true);
  auto again = FileSystemSqlStore::Acquire("Settings", FolderKind::User, kGameFolder, true);
  FileSystemSqlStore::SetInstanceNumber(0);
  EXPECT_EQ(store, again);
  EXPECT_EQ(store->FilePath(), Folder() + "/Settings-1.vcache");
  StoreRecorder recorder;
  store->SubmitRead("Config/*", recorder.Row(), recorder.Error());
  ASSERT_TRUE(PumpUntil([&] { return recorder.events.size() == 2; }));
  // This value was written to the file without a suffix, so the new copy must have started from
  // that file's content.
  EXPECT_EQ(recorder.events[0].key + "=" + recorder.events[0].data, "Bloom=3");
}

TEST_F(FsStoreQueue, UserFolderMoveCarriesTheFile) {
  auto store = FileSystemSqlStore::Acquire("Settings", FolderKind::User, kGameFolder, true);
  StoreRecorder recorder;
  store->SubmitWrite("Config/Bloom", StoreRecorder::Bytes("2"), recorder.Done(), recorder.Error());
  ASSERT_TRUE(PumpUntil([&] { return recorder.events.size() == 1; }));
  std::string oldUser = home.userFolder;
  std::string newUser = home.root + "/moved";
  home.userFolder = newUser;
  // The folder setting is changed before the call and restored after it, so the store must have
  // moved its file by the time the call returns.
  FolderListener::NotifyUserFolderChanged(oldUser, newUser);
  home.userFolder = oldUser;
  EXPECT_EQ(store->FilePath(), newUser + "/" + kGameFolder + "/Settings.vcache");
  EXPECT_TRUE(StoreFiles::IsRegularFile(store->FilePath()));
  EXPECT_FALSE(StoreFiles::IsRegularFile(Folder() + "/Settings.vcache"));
  store->SubmitRead("Config/*", recorder.Row(), recorder.Error());
  // One event from the write, then the row and the end marker; the row is therefore at index 1.
  ASSERT_TRUE(PumpUntil([&] { return recorder.events.size() == 3; }));
  EXPECT_EQ(recorder.events[1].data, "2");
}

TEST_F(FsStoreQueue, PumpTotalsSizesByFolderKind) {
  auto settings = FileSystemSqlStore::Acquire("Settings", FolderKind::User, kGameFolder, true);
  StoreRecorder recorder;
  settings->SubmitWrite("Config/a", StoreRecorder::Bytes("1"), recorder.Done(), recorder.Error());
  ASSERT_TRUE(PumpUntil([&] { return recorder.events.size() == 1; }));
  // Settings is the only user store alive here, so the total has to equal its size. The next check
  // rules out that both are merely zero.
  EXPECT_EQ(FileSystemStoresUserBytes(), settings->SizeInBytes());
  EXPECT_GT(FileSystemStoresUserBytes(), 0u);
}

}  // namespace
}  // namespace hlx
