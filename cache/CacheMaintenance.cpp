// Background upkeep of SqlCacheStore, run by its worker: archive scans,
// verification of a writable database against a new reference table, and
// vacuuming of the most fragmented database.
#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "cache/CacheStore.h"
#include "core/threads/MainThreadWake.h"

namespace hlx {

namespace {

constexpr int64_t kCloseDelayMs = 750;
constexpr int64_t kIdleDelayMs = 5000;
constexpr int64_t kVacuumDelayMs = 15000;
constexpr const char* kVerifySql = "SELECT KEY, CRC, VERSION FROM cache";
constexpr const char* kVacuumSql = "VACUUM; PRAGMA page_count;";

int32_t WithMode(int32_t crc, int32_t mode) {
  return static_cast<int32_t>(static_cast<uint32_t>(crc) + static_cast<uint32_t>(mode));
}

}  // namespace

// Runs with workerMutex_ held.
bool SqlCacheStore::ScanArchive(int32_t archive) {
  CacheTableView table;
  if (!host_.CopyCurrentTable(archive, table)) {
    return false;
  }
  if (coreInstalled_[archive] && !host_.RequestCoreIndex(archive)) {
    return false;
  }
  // The cache move may hold the archive's files right now.
  if (busyMark_[archive] != 0) {
    return false;
  }
  CacheDatabase& database = writable_[archive];
  if (database.closed) {
    OpenDatabase(database);
  }
  int32_t status = scanStatus_[archive];
  int32_t mode = storeMode_[archive];

  // Entry per group id of the table: 0 for ids that are no group.
  std::vector<uint8_t> entries(table.versions.size(), 0);
  for (int32_t id : table.groupIds) {
    if (id >= 0 && static_cast<size_t>(id) < entries.size()) {
      entries[id] = kStoreGroupNotStored;
    }
  }

  std::vector<CacheResult> found;
  uint64_t foundBytes = 0;
  sqlite3_stmt* statement = database.Prepare(CacheStatement::kSelectAll);
  int rc = SQLITE_DONE;
  if (statement != nullptr) {
    int64_t now = Now();
    // A row that must go: its group (if it still is one) is fetched again.
    auto removeRow = [&](int32_t key) {
      SetGroupState(archive, key, kStoreGroupBusy);
      ++requestsIssued_;
      CacheRequest remove;
      remove.kind = kCacheRequestDelete;
      remove.archive = archive;
      remove.group = key;
      remove.priority = 2;
      remove.urgent = true;
      remove.mode = mode;
      QueueIncoming(std::move(remove), true);
      closeDeadline_ = now + kCloseDelayMs;
      idleDeadline_ = now + kIdleDelayMs;
      wakeUp_.notify_all();
    };
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      int32_t key = sqlite3_column_int(statement, 3);
      int32_t version = sqlite3_column_int(statement, 1);
      int32_t crc = sqlite3_column_int(statement, 2);
      int32_t expectedCrc;
      int32_t expectedVersion;
      table.Expected(key, expectedCrc, expectedVersion);
      bool listed = key >= 0 && static_cast<size_t>(key) < entries.size() && entries[key] != 0;
      if (crc == WithMode(expectedCrc, mode) && version == expectedVersion) {
        const uint8_t* blob = static_cast<const uint8_t*>(sqlite3_column_blob(statement, 0));
        size_t length = static_cast<size_t>(sqlite3_column_bytes(statement, 0));
        // The columns only say which group the row was meant for; its bytes
        // must be that group's too, every one of them: a row damaged inside
        // or holding another group's data is not stored, whatever its
        // columns and its last bytes say. A delivering scan decodes the row
        // (which checks it); a counting one checks it the same way without
        // keeping what it decodes to.
        CacheRequest row;
        row.kind = kCacheRequestRead;
        row.archive = archive;
        row.group = key;
        row.version = expectedVersion;
        row.crc = expectedCrc;
        row.priority = 0;
        row.urgent = true;
        row.preloaded = true;
        row.mode = mode;
        bool sound = true;
        if (status == kScanDeliver) {
          CacheResult result;
          result.request = row;
          result.bytes = LargeBlockPool::Acquire();
          if (!result.bytes) {
            // No memory for the answer says nothing about the row.
          } else if (DecodeRow(blob, length, result.request, *result.bytes)) {
            result.state = kStoreResultFound;
            foundBytes += result.bytes->Capacity();
            found.push_back(std::move(result));
          } else {
            sound = false;
          }
          // The rows found so far go out while the rest are read, for the
          // same reason a run of reads ends at its byte limit: the caller
          // works on them meanwhile, in memory that is still in the caches.
          if (foundBytes >= kReadRunByteLimit) {
            PublishScanPart(found);
            foundBytes = 0;
          }
        } else {
          sound = RowIntact(blob, length, row);
        }
        if (!sound) {
          if (listed) {
            entries[key] = kStoreGroupNotStored;
          }
          removeRow(key);
        } else if (listed) {
          entries[key] = kStoreGroupStored;
        }
      } else if (key < 0 || static_cast<uint32_t>(key) > table.maxGroupId) {
        // Rows above the table's last group are left alone.
      } else if (expectedCrc != 0 && expectedCrc != -1) {
        if (listed) {
          entries[key] = kStoreGroupNotStored;
        }
      } else {
        removeRow(key);  // the group no longer exists
      }
    }
    sqlite3_reset(statement);
  }
  if (IsBusyDatabaseCode(rc)) {
    return false;  // scanned again on a later pass
  }
  if (IsBadDatabaseCode(rc)) {
    database.bad = true;
  }
  database.Close();

  if (!found.empty()) {
    std::lock_guard<std::mutex> lock(resultMutex_);
    for (CacheResult& result : found) {
      results_.push_back(std::move(result));
    }
  }
  {
    std::lock_guard<std::mutex> lock(archiveMutex_[archive]);
    GroupRecord& record = groupRecord_[archive];
    int32_t missing = 0;
    for (int32_t id : table.groupIds) {
      if (id < 0 || static_cast<size_t>(id) >= entries.size()) {
        continue;
      }
      uint8_t entry = entries[id];
      if (entry == kStoreGroupNotStored) {
        ++missing;
      }
      size_t position = static_cast<size_t>(id) + 1;
      if (position < record.groupStates.size() && record.groupStates[position] != kStoreGroupBusy) {
        record.groupStates[position] = entry;
      }
    }
    if (status == kScanDeliver) {
      scanStatus_[archive] = kScanDelivered;
      record.missingCount = 0;
    } else {
      scanStatus_[archive] = kScanDone;
      record.missingCount = missing;
    }
  }
  // The archive's figures (and any delivered groups) are there to be taken.
  MainThreadWake::Get().Notify();
  return true;
}

// Runs with workerMutex_ held, from ScanArchive.
void SqlCacheStore::PublishScanPart(std::vector<CacheResult>& found) {
  {
    std::lock_guard<std::mutex> lock(resultMutex_);
    for (CacheResult& result : found) {
      results_.push_back(std::move(result));
    }
  }
  found.clear();
  MainThreadWake::Get().Notify();
}

// Runs with workerMutex_ released, while the worker list is empty.
void SqlCacheStore::BackgroundWork() {
  if (!backgroundEnabled_ || !verificationEnabled_) {
    return;
  }
  if (!moving_) {
    int32_t chosen = -1;
    {
      std::lock_guard<std::mutex> lock(workerMutex_);
      for (int32_t a = 0; a < kCacheArchiveCount; ++a) {
        CacheDatabase& database = writable_[a];
        if (database.archive != -1 && database.needsVerification && !database.verifying &&
            database.kind != CacheDatabase::kCore && busyMark_[a] == 0) {
          busyMark_[a] = kWorkerId;
          chosen = a;
          break;
        }
      }
    }
    if (chosen >= 0) {
      if (Now() < idleDeadline_) {
        busyMark_[chosen] = 0;
        return;
      }
      currentDatabase_ = chosen;
      VerifyDatabase(chosen);
      currentDatabase_ = -1;
      busyMark_[chosen] = 0;
    }
  }
  VacuumStep();
}

void SqlCacheStore::VerifyDatabase(int32_t archive) {
  CacheDatabase& database = writable_[archive];
  if (database.closed) {
    OpenDatabase(database);
  }
  database.verifying = true;
  database.abortVerification = false;
  database.abortTime = 0;
  database.verifyingThread = std::this_thread::get_id();
  auto finish = [&database] {
    database.verifying = false;
    database.verifyingThread = std::thread::id();
  };
  if (scanStatus_[archive] == kScanDone) {
    database.needsVerification = false;
    finish();
    return;
  }
  CacheTableView table;
  if (!host_.IsArchiveReady(archive) || !host_.CopyCurrentTable(archive, table) ||
      database.handle == nullptr) {
    finish();  // tried again on a later pass
    return;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(database.handle, kVerifySql, -1, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    finish();
    return;
  }
  std::vector<uint8_t> local;
  {
    std::lock_guard<std::mutex> lock(archiveMutex_[archive]);
    local = groupRecord_[archive].groupStates;
  }
  int32_t mode = storeMode_[archive];
  bool completed = false;
  for (;;) {
    if (stopping_ || database.abortVerification) {
      break;
    }
    if (moving_) {
      completed = true;
      break;
    }
    int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW) {
      completed = rc == SQLITE_DONE;
      if (IsBadDatabaseCode(rc)) {
        database.bad = true;
      }
      break;
    }
    if (Now() < idleDeadline_) {
      // A request arrived: give the worker back and start over later.
      database.abortTime = 0;
      break;
    }
    int32_t key = sqlite3_column_int(statement, 0);
    int32_t crc = sqlite3_column_int(statement, 1);
    int32_t version = sqlite3_column_int(statement, 2);
    if (key < 0 || static_cast<uint32_t>(key) > table.maxGroupId) {
      continue;
    }
    size_t position = static_cast<size_t>(key) + 1;
    if (position < local.size() && local[position] == kStoreGroupUnknown) {
      int32_t expectedCrc;
      int32_t expectedVersion;
      table.Expected(key, expectedCrc, expectedVersion);
      bool valid = crc == WithMode(expectedCrc, mode) && version == expectedVersion;
      local[position] = valid ? kStoreGroupStored : kStoreGroupNotStored;
    }
  }
  if (completed) {
    std::vector<bool> isGroup(static_cast<size_t>(table.maxGroupId) + 1, false);
    for (int32_t id : table.groupIds) {
      if (id >= 0 && static_cast<size_t>(id) < isGroup.size()) {
        isGroup[id] = true;
      }
    }
    std::lock_guard<std::mutex> lock(archiveMutex_[archive]);
    GroupRecord& record = groupRecord_[archive];
    int32_t missing = 0;
    for (size_t position = 0; position < record.groupStates.size(); ++position) {
      uint8_t& state = record.groupStates[position];
      if (state == kStoreGroupUnknown) {
        state = position < local.size() ? local[position] : static_cast<uint8_t>(kStoreGroupUnknown);
        if (state == kStoreGroupUnknown) {
          state = kStoreGroupNotStored;
        }
      }
      size_t group = position - 1;
      if (position >= 1 && state == kStoreGroupNotStored && group < isGroup.size() && isGroup[group]) {
        ++missing;
      }
    }
    record.missingCount = missing;
    database.needsVerification = false;
  }
  sqlite3_finalize(statement);
  database.Close();
  finish();
}

void SqlCacheStore::VacuumStep() {
  if (vacuumDone_ || Now() < nextVacuumTime_) {
    return;
  }
  std::unique_lock<std::mutex> vacuumLock(vacuumMutex_, std::try_to_lock);
  if (!vacuumLock.owns_lock()) {
    return;
  }
  nextVacuumTime_ = Now() + kVacuumDelayMs;
  std::vector<VacuumFigures> figures;
  for (int32_t a = 0; a < kCacheArchiveCount; ++a) {
    const CacheDatabase& database = writable_[a];
    if (database.archive == -1) {
      continue;
    }
    figures.push_back({a, database.open.load(), database.vacuumed, database.pageCount.load(),
                       database.freelistCount.load()});
  }
  int32_t archive = ChooseVacuum(figures);
  if (archive < 0) {
    vacuumDone_ = true;  // nothing worth it; not again while the store lives
    return;
  }
  bool marked = false;
  {
    std::lock_guard<std::mutex> lock(workerMutex_);
    if (busyMark_[archive] == 0) {
      busyMark_[archive] = kWorkerId;
      marked = true;
    }
  }
  if (marked) {
    CacheDatabase& database = writable_[archive];
    currentDatabase_ = archive;
    if (database.closed) {
      OpenDatabase(database);
    }
    if (database.handle != nullptr) {
      int rc = sqlite3_exec(database.handle, kVacuumSql, &CacheDatabase::OnPragmaRow, &database,
                            nullptr);
      if (rc == SQLITE_OK) {
        database.freelistCount = 0;
        database.vacuumed = true;
      } else if (IsBadDatabaseCode(rc)) {
        database.bad = true;
      }
    }
    currentDatabase_ = -1;
    busyMark_[archive] = 0;
  }
  nextVacuumTime_ = Now() + kVacuumDelayMs;
}

}  // namespace hlx
