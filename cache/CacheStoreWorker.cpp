// The worker thread of SqlCacheStore: it takes requests from the worker list
// in priority order, executes them against the cache databases, publishes
// read results, closes idle databases and hands idle time to maintenance.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>

#include "cache/CacheStoreWorker.h"

#include "cache/CacheStore.h"
#include "cache/SqliteMemory.h"
#include "core/memory/BlockAllocator.h"

namespace hlx {

namespace {

// The worker's own block pools: (block size, block count), sized for SQLite's
// and the container decoders' small allocations on this thread.
constexpr uint64_t kFirstPoolBlocks = 128;
constexpr uint64_t kWorkerPools[][2] = {
    {4, 256},     {8, 1024},   {16, 512},   {32, 512},    {48, 256},    {64, 128},   {96, 256},
    {128, 512},   {348, 128},  {512, 32},   {1024, 32},   {2048, 32},   {4096, 32},  {4608, 1536},
    {8192, 8},    {16384, 8},  {32768, 2},  {65536, 2},   {131072, 4},
};
constexpr int64_t kStatsIntervalMs = 5000;
constexpr int64_t kWorkerCloseDelayMs = 750;
constexpr int64_t kVacuumDelayMs = 15000;
constexpr auto kIdleWait = std::chrono::milliseconds(500);
constexpr auto kBusyArchiveWait = std::chrono::milliseconds(1);

}  // namespace

void CacheStoreWorker::Run() { store_.WorkerMain(); }

bool SqlCacheStore::ShouldStop() const { return stopping_ || worker_->StopRequested(); }

void SqlCacheStore::WorkerMain() {
  InitThreadBlockPools(kFirstPoolBlocks, 0);
  for (const auto& pool : kWorkerPools) {
    AddThreadBlockPool(pool[0], pool[1]);
  }
  if (InstallSqliteMemoryHooks()) {
    WorkerLoop();
    CloseAll();
  } else {
    // Without SQLite nothing can be served; the requests stay queued.
    --runningWorkers_;
  }
  // The last touch of the store: Stop and the destructor wait for this.
  std::lock_guard<std::mutex> lock(endMutex_);
  workerEnded_ = true;
  ended_.notify_all();
}

void SqlCacheStore::WorkerLoop() {
  while (!ShouldStop()) {
    WorkerPass();
  }
  --runningWorkers_;
}

void SqlCacheStore::WorkerPass() {
  if ((workerCount_ == 0 || SteadyMs() - statsTime_ > kStatsIntervalMs) && !moving_) {
    if (statsChanged_) {
      RecomputeTotalBytes();
      statsChanged_ = false;
      statsTime_ = SteadyMs();
    }
    DrainIncoming();
  }

  std::unique_lock<std::mutex> lock(workerMutex_);
  bool scanDue = false;
  for (int32_t a = 0; a < kCacheArchiveCount; ++a) {
    int32_t status = scanStatus_[a];
    if ((status == kScanDeliver || status == kScanCount) && !scanWaiting_[a]) {
      scanDue = true;
    }
  }
  if (workerList_.Empty() && !scanDue) {
    if (Now() >= closeDeadline_) {
      CloseIdleDatabases();
      closeDeadline_ += kWorkerCloseDelayMs;
    }
    workerIdle_ = true;
    wakeUp_.wait_for(lock, kIdleWait, [this] {
      if (ShouldStop() || (incomingCount_ > 0 && !moving_)) {
        return true;
      }
      // A scan that had to wait is tried again when the wait ends or another
      // change wakes the worker, never in a loop: the same test as above.
      for (int32_t a = 0; a < kCacheArchiveCount; ++a) {
        int32_t status = scanStatus_[a];
        if ((status == kScanDeliver || status == kScanCount) && !scanWaiting_[a]) {
          return true;
        }
      }
      return false;
    });
    workerIdle_ = false;
  }

  for (int32_t a = 0; a < kCacheArchiveCount; ++a) {
    int32_t status = scanStatus_[a];
    if (status == kScanDeliver || status == kScanCount) {
      scanWaiting_[a] = !ScanArchive(a);
    }
  }

  if (ShouldStop()) {
    return;
  }
  if (workerList_.Empty()) {
    lock.unlock();
    if (backgroundEnabled_) {
      BackgroundWork();
    }
    return;
  }
  TakeAndExecute(lock);
}

void SqlCacheStore::TakeAndExecute(std::unique_lock<std::mutex>& lock) {
  CacheRequestList::Node* node = workerList_.Head();
  for (; node != nullptr; node = node->next) {
    const CacheRequest& candidate = node->request;
    bool held = busyMark_[candidate.archive] != 0;
    bool waitsForCommit =
        candidate.kind != kCacheRequestCommit && writable_[candidate.archive].inTransaction;
    if (!held && !waitsForCommit) {
      break;
    }
  }
  if (node == nullptr) {
    // Every queued request belongs to an archive that another thread holds.
    wakeUp_.wait_for(lock, kBusyArchiveWait);
    return;
  }
  int32_t archive = node->request.archive;
  int32_t level = node->request.priority;
  bool moreUrgentWaiting = false;
  for (int32_t l = 0; l < level && l < 4; ++l) {
    if (waitingByPriority_[l] > 0) {
      moreUrgentWaiting = true;
    }
  }
  // Yield only when the drain can make room for the waiting request: with
  // the worker list's pool full every request would yield for ever. The
  // request stays where it is, so it keeps its place ahead of the requests
  // of its level queued after it (writes of a group land in queued order).
  if (moreUrgentWaiting && workerList_.PoolHasFreeNode()) {
    lock.unlock();
    DrainIncoming();
    return;
  }
  busyMark_[archive] = kWorkerId;
  CacheRequest request = workerList_.Take(node);
  --workerCount_;
  Count(workerCounters_[archive], request.kind, -1);
  lock.unlock();

  CacheDatabase& database = request.fromCore ? core_[archive] : writable_[archive];
  if (request.kind != kCacheRequestEmpty && database.archive == -1) {
    // An archive that was not declared (or has no core database) has no
    // file to use: a read answers with an error, anything else is dropped.
    if (request.kind == kCacheRequestRead) {
      CacheResult result;
      result.request = std::move(request);
      result.request.data.Reset();
      result.state = kStoreResultError;
      SetGroupState(archive, result.request.group, kStoreGroupNotStored);
      Publish(std::move(result));
    }
  } else if (request.kind != kCacheRequestEmpty) {
    nextVacuumTime_ = Now() + kVacuumDelayMs;
    currentDatabase_ = archive;
    CacheDatabase& writable = writable_[archive];
    if (writable.closed) {
      OpenDatabase(writable);
    }
    if (request.kind == kCacheRequestRead && request.fromCore && core_[archive].closed) {
      OpenDatabase(core_[archive]);
    }
    switch (request.kind) {
      case kCacheRequestRead:
        ExecuteReadRun(request, lock);
        break;
      case kCacheRequestWrite:
        ExecuteWriteBatch(request);
        break;
      case kCacheRequestDelete:
        if (writable.IsWritable()) {
          DeleteRow(writable, request, true);
        }
        break;
      case kCacheRequestCommit:
        writable.Commit();
        break;
      default:
        break;
    }
    if (writable.bad) {
      OpenDatabase(writable);
    }
  }
  currentDatabase_ = -1;
  busyMark_[archive] = 0;
}

void SqlCacheStore::ExecuteReadRun(CacheRequest& first, std::unique_lock<std::mutex>& lock) {
  const int32_t archive = first.archive;
  const bool fromCore = first.fromCore;
  CacheDatabase& database = fromCore ? core_[archive] : writable_[archive];
  // A database inside a write batch already has its transaction; without
  // an open handle the read answers on its own.
  readRunOpen_ = false;
  if (!database.inTransaction && database.handle != nullptr && sqlite3_get_autocommit(database.handle) != 0) {
    readRunOpen_ = sqlite3_exec(database.handle, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (readRunOpen_) ++readTransactions_;
  }
  ExecuteRead(first);
  for (int32_t taken = 1; readRunOpen_ && taken < kReadRunLimit && runResultBytes_ < kReadRunByteLimit &&
                          !ShouldStop() && !database.bad;
       ++taken) {
    lock.lock();
    // The request the worker would take next, by the same rules as
    // TakeAndExecute; the run goes on only while it is a read of this
    // database.
    auto takeable = [&] {
      CacheRequestList::Node* node = workerList_.Head();
      for (; node != nullptr; node = node->next) {
        const CacheRequest& candidate = node->request;
        const bool held = busyMark_[candidate.archive] != 0 && candidate.archive != archive;
        const bool waitsForCommit =
            candidate.kind != kCacheRequestCommit && writable_[candidate.archive].inTransaction;
        if (!held && !waitsForCommit) break;
      }
      return node;
    };
    CacheRequestList::Node* node = takeable();
    // A more urgent request still waiting to be drained comes first: it is
    // drained here, into its place, with the run's transaction kept open,
    // and the run goes on only if it is a read of this database too. With
    // the worker list's pool full it cannot be drained yet, and the run goes
    // on, as TakeAndExecute would not yield for it either: ending the run
    // there made every read of a long queue a transaction of its own.
    if (node != nullptr && workerList_.PoolHasFreeNode()) {
      bool moreUrgentWaiting = false;
      for (int32_t l = 0; l < node->request.priority && l < 4; ++l) {
        if (waitingByPriority_[l] > 0) moreUrgentWaiting = true;
      }
      if (moreUrgentWaiting) {
        DrainIncomingLocked();
        node = takeable();
      }
    }
    const bool next = node != nullptr && node->request.kind == kCacheRequestRead &&
                      node->request.archive == archive && node->request.fromCore == fromCore && !moving_;
    if (!next) {
      lock.unlock();
      break;
    }
    CacheRequest request = workerList_.Take(node);
    --workerCount_;
    Count(workerCounters_[archive], request.kind, -1);
    lock.unlock();
    ExecuteRead(request);
  }
  if (readRunOpen_) EndReadRun(database);
}

void SqlCacheStore::EndReadRun(CacheDatabase& database) {
  readRunOpen_ = false;
  if (database.handle != nullptr && sqlite3_get_autocommit(database.handle) == 0) {
    // A read transaction has nothing to keep: whatever stops it from ending
    // normally is rolled back rather than left holding the file's lock.
    if (sqlite3_exec(database.handle, "END", nullptr, nullptr, nullptr) != SQLITE_OK &&
        sqlite3_get_autocommit(database.handle) == 0) {
      sqlite3_exec(database.handle, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  }
  // The file is unlocked now: the run's answers go out in their order.
  PublishRun();
}

void SqlCacheStore::PublishRead(CacheResult&& result) {
  if (readRunOpen_) {
    if (result.bytes) runResultBytes_ += result.bytes->Capacity();
    runResults_.push_back(std::move(result));
  } else {
    Publish(std::move(result));
  }
}

void SqlCacheStore::ExecuteRead(CacheRequest& request) {
  int32_t archive = request.archive;
  CacheDatabase& database = request.fromCore ? core_[archive] : writable_[archive];
  SetGroupState(archive, request.group, kStoreGroupBusy);
  bool index = request.group == -1;

  CacheResult result;
  result.request = request;
  result.request.data.Reset();
  result.state = kStoreResultError;

  sqlite3_stmt* statement =
      database.Prepare(index ? CacheStatement::kSelectIndex : CacheStatement::kSelectGroup);
  if (statement == nullptr) {
    SetGroupState(archive, request.group, kStoreGroupNotStored);
    PublishRead(std::move(result));
    return;
  }
  int rc = index ? SQLITE_OK : sqlite3_bind_int(statement, 1, request.group);
  bool deleteRow = false;
  bool sqlError = false;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(statement);
  }
  if (rc == SQLITE_ROW) {
    int32_t version = sqlite3_column_int(statement, 1);
    int32_t crc = sqlite3_column_int(statement, 2);
    bool valid;
    if (index) {
      valid = request.fromCore ||
              (version == request.version && crc == static_cast<int32_t>(static_cast<uint32_t>(request.crc) + 1u));
    } else {
      valid = version == request.version &&
              crc == static_cast<int32_t>(static_cast<uint32_t>(request.crc) +
                                          static_cast<uint32_t>(request.mode));
    }
    const uint8_t* blob = static_cast<const uint8_t*>(sqlite3_column_blob(statement, 0));
    size_t length = static_cast<size_t>(sqlite3_column_bytes(statement, 0));
    result.bytes = LargeBlockPool::Acquire();
    if (valid && result.bytes && DecodeRow(blob, length, request, *result.bytes)) {
      result.state = kStoreResultFound;
    } else {
      result.bytes.Reset();
      result.state = kStoreResultMissing;
      deleteRow = database.IsWritable();
    }
  } else if (rc == SQLITE_DONE) {
    result.state = kStoreResultMissing;
  } else {
    result.state = kStoreResultError;
    sqlError = true;
  }
  sqlite3_reset(statement);

  if (IsBusyDatabaseCode(rc)) {
    // Asked again later: the run stops rather than taking it straight back.
    if (readRunOpen_) EndReadRun(database);
    Requeue(std::move(request), true);
    return;
  }
  if (IsBadDatabaseCode(rc)) {
    database.bad = true;
  }
  if (deleteRow) {
    // The delete is a write of its own, not part of a run of reads.
    if (readRunOpen_) EndReadRun(database);
    DeleteRow(database, request, true);
  }
  // A damaged writable file is replaced before the result can be taken, so
  // whoever takes it already sees the other groups' states fall back.
  if (database.bad && database.IsWritable()) {
    if (readRunOpen_) EndReadRun(database);
    OpenDatabase(database);
  }
  // The group's state is settled before its result can be taken, so whoever
  // takes the result never sees the group still busy.
  SetGroupState(archive, request.group,
                sqlError ? static_cast<uint8_t>(kStoreGroupNotStored) : static_cast<uint8_t>(result.state));
  PublishRead(std::move(result));
}

void SqlCacheStore::ExecuteWriteBatch(CacheRequest& request) {
  int32_t archive = request.archive;
  CacheDatabase& database = writable_[archive];
  if (!database.inTransaction) {
    sqlite3_stmt* begin = database.Prepare(CacheStatement::kBegin);
    if (begin != nullptr) {
      int rc = sqlite3_step(begin);
      sqlite3_reset(begin);
      if (rc == SQLITE_DONE) {
        database.inTransaction = true;
      } else if (IsBadDatabaseCode(rc)) {
        database.bad = true;
      }
    }
  }
  bool ok = database.IsWritable() && WriteRow(database, request, true);
  if (ok && !stopping_ && (workerCount_ > 0 || incomingCount_ > 0)) {
    std::lock_guard<std::mutex> lock(workerMutex_);
    // Writes usually arrive one by one while the previous batch runs; taking
    // the waiting ones in here keeps them in this transaction instead of
    // paying one commit each. Ordering is unchanged by an early drain.
    if (incomingCount_ > 0 && !moving_) {
      DrainIncomingLocked();
    }
    const ArchiveCounters& counters = workerCounters_[archive];
    if (counters.writes > 0 || counters.deletes > 0) {
      // Requests queued again during this walk land behind its end and wait
      // for the next pass.
      CacheRequestList::Node* last = workerList_.Tail();
      CacheRequestList::Node* node = workerList_.Head();
      while (node != nullptr && !stopping_) {
        CacheRequestList::Node* next = node == last ? nullptr : node->next;
        const CacheRequest& candidate = node->request;
        if (candidate.archive == archive &&
            (candidate.kind == kCacheRequestWrite || candidate.kind == kCacheRequestDelete)) {
          if (candidate.priority == 2 && (waitingByPriority_[0] > 0 || waitingByPriority_[1] > 0)) {
            break;
          }
          CacheRequest taken = workerList_.Take(node);
          --workerCount_;
          Count(workerCounters_[archive], taken.kind, -1);
          bool success = taken.kind == kCacheRequestWrite ? WriteRow(database, taken, false)
                                                          : DeleteRow(database, taken, false);
          if (!success) {
            break;
          }
        }
        node = next;
      }
    }
  }
  if (database.Commit()) {
    RefreshPageStatistic(database);
  }
}

void SqlCacheStore::CloseIdleDatabases() {
  for (int32_t a = 0; a < kCacheArchiveCount; ++a) {
    for (CacheDatabase* database : {&writable_[a], &core_[a]}) {
      if (database->handle != nullptr && busyMark_[a] == 0) {
        database->Close();
      }
    }
  }
}

void SqlCacheStore::CloseAll() {
  for (int32_t a = 0; a < kCacheArchiveCount; ++a) {
    for (CacheDatabase* database : {&writable_[a], &core_[a]}) {
      if (database->handle != nullptr) {
        database->Close();
      }
    }
  }
}

}  // namespace hlx
