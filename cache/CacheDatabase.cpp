#include "cache/CacheDatabase.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cache/CacheStore.h"

namespace hlx {

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS cache(KEY INTEGER PRIMARY KEY,DATA BLOB,VERSION INTEGER,CRC INTEGER);"
    "CREATE TABLE IF NOT EXISTS cache_index(KEY INTEGER PRIMARY KEY,DATA BLOB,VERSION INTEGER,CRC INTEGER);";

// Durability is traded for speed (no sync), but the rollback journal stays on:
// without it a process killed inside a write batch leaves half-written pages
// behind, and the batch's database would be lost as damaged.
constexpr const char* kPragmas =
    "PRAGMA page_size;PRAGMA page_count;PRAGMA freelist_count;PRAGMA temp_store=MEMORY;"
    "PRAGMA journal_mode=DELETE;PRAGMA synchronous=OFF;PRAGMA auto_vacuum=NONE;";

// Set before the schema: a new file's tables are then created without the
// default full sync (two or three fsyncs per file, tens of milliseconds
// each, for every archive of a first start). A connection setting only: the
// file's bytes are the same.
constexpr const char* kNoSyncPragma = "PRAGMA synchronous=OFF;";

constexpr const char* kApplicationIdPragma = "PRAGMA application_id";
constexpr const char* kUserVersionPragma = "PRAGMA user_version";
constexpr unsigned kApplicationId = 1651335508u;
constexpr unsigned kUserVersion = 2u;

constexpr const char* kStatementText[] = {
    "BEGIN",
    "END",
    "INSERT OR REPLACE INTO cache(KEY,DATA,VERSION,CRC) VALUES(?,?,?,?);",
    "INSERT OR REPLACE INTO cache_index(KEY,DATA,VERSION,CRC) VALUES(1,?,?,?)",
    "SELECT DATA,VERSION,CRC FROM cache WHERE KEY = ?",
    "SELECT DATA,VERSION,CRC FROM cache_index WHERE KEY = 1",
    "SELECT DATA,VERSION,CRC,KEY FROM cache",
    "DELETE FROM cache WHERE KEY = ?",
    "DELETE FROM cache_index WHERE KEY = 1",
    "PRAGMA page_count;",
    "PRAGMA freelist_count;",
};
static_assert(sizeof(kStatementText) / sizeof(kStatementText[0]) ==
              static_cast<size_t>(CacheStatement::kCount));

uint32_t ParseUnsigned(const char* text) {
  if (text == nullptr) {
    return 0;
  }
  return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
}

}  // namespace

bool IsBadDatabaseCode(int code) {
  switch (code & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_SCHEMA:
    case SQLITE_NOLFS:
    case SQLITE_FORMAT:
    case SQLITE_NOTADB:
      return true;
    default:
      return false;
  }
}

bool IsBusyDatabaseCode(int code) {
  int primary = code & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

CacheDatabase::~CacheDatabase() {
  if (handle != nullptr || statements[0] != nullptr) {
    Close();
  }
}

bool CacheDatabase::Open() {
  struct stat info;
  bool isNew = stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode);
  sqlite3* opened = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  handle = opened;
  lastOpenCode = rc;
  if (rc != SQLITE_OK) {
    if (rc == SQLITE_ERROR || IsBadDatabaseCode(rc)) {
      bad = true;
    }
    return false;
  }
  // Its failure shows in the schema step below, which reports it.
  sqlite3_exec(handle, kNoSyncPragma, nullptr, nullptr, nullptr);
  rc = sqlite3_exec(handle, kSchema, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    lastOpenCode = rc;
    sqlite3_close(handle);
    handle = nullptr;
    if (rc == SQLITE_ERROR || IsBadDatabaseCode(rc)) {
      bad = true;
    }
    return false;
  }
  ApplyPragmas(isNew);
  return true;
}

bool CacheDatabase::ApplyPragmas(bool isNew) {
  char text[512];
  int length = std::snprintf(text, sizeof(text), "%s", kPragmas);
  if (isNew) {
    std::snprintf(text + length, sizeof(text) - length, "%s=%u;%s=%u;", kApplicationIdPragma,
                  kApplicationId, kUserVersionPragma, kUserVersion);
  } else {
    std::snprintf(text + length, sizeof(text) - length, "%s;%s;", kApplicationIdPragma,
                  kUserVersionPragma);
  }
  return sqlite3_exec(handle, text, &CacheDatabase::OnPragmaRow, this, nullptr) == SQLITE_OK;
}

int CacheDatabase::OnPragmaRow(void* database, int columnCount, char** values, char** names) {
  CacheDatabase* self = static_cast<CacheDatabase*>(database);
  for (int i = 0; i < columnCount; ++i) {
    const char* name = names[i];
    if (name == nullptr) {
      continue;
    }
    if (std::strcmp(name, "page_size") == 0) {
      self->pageSize = ParseUnsigned(values[i]);
    } else if (std::strcmp(name, "page_count") == 0) {
      uint32_t count = ParseUnsigned(values[i]);
      if (count != self->pageCount) {
        self->pageCount = count;
        if (self->store != nullptr) {
          self->store->statsChanged_ = true;
        }
      }
    } else if (std::strcmp(name, "freelist_count") == 0) {
      self->freelistCount = ParseUnsigned(values[i]);
    }
  }
  return 0;
}

sqlite3_stmt* CacheDatabase::Prepare(CacheStatement slot) {
  int index = static_cast<int>(slot);
  if (statements[index] != nullptr) {
    return statements[index];
  }
  if (handle == nullptr) {
    return nullptr;
  }
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(handle, kStatementText[index], -1, &statement, nullptr);
  if (rc != SQLITE_OK) {
    if (IsBadDatabaseCode(rc)) {
      bad = true;
    }
    sqlite3_finalize(statement);
    return nullptr;
  }
  statements[index] = statement;
  return statement;
}

bool CacheDatabase::Close() {
  if (verifying) {
    if (!abortVerification.exchange(true)) {
      abortTime = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    }
    if (verifyingThread.load() != std::this_thread::get_id()) {
      while (verifying) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
  bool ok = true;
  if (handle != nullptr && inTransaction) {
    // Keep the rows of a batch whose commit is still pending.
    for (sqlite3_stmt* statement : statements) {
      if (statement != nullptr) {
        sqlite3_reset(statement);
      }
    }
    sqlite3_exec(handle, "END", nullptr, nullptr, nullptr);
  }
  for (sqlite3_stmt*& statement : statements) {
    if (statement != nullptr) {
      if (sqlite3_finalize(statement) != SQLITE_OK) {
        ok = false;
      }
      statement = nullptr;
    }
  }
  if (handle != nullptr) {
    int rc = sqlite3_close(handle);
    if (rc != SQLITE_OK) {
      if (IsBadDatabaseCode(rc)) {
        bad = true;
      }
      return false;
    }
    // Closing ends an open transaction by rolling it back.
    inTransaction = false;
    closed = true;
    handle = nullptr;
  }
  return ok;
}

bool CacheDatabase::Commit() {
  if (!inTransaction) {
    return true;
  }
  sqlite3_stmt* end = Prepare(CacheStatement::kEnd);
  if (end == nullptr) {
    return false;
  }
  int rc = sqlite3_step(end);
  sqlite3_reset(end);
  if (rc == SQLITE_DONE) {
    inTransaction = false;
    return true;
  }
  if (IsBusyDatabaseCode(rc)) {
    if (store != nullptr) {
      store->PushCommit(archive);
    }
    return false;
  }
  if (IsBadDatabaseCode(rc)) {
    bad = true;
  }
  // Any other failure would leave the transaction open for good, and with it
  // every later request of the archive waiting: give the batch up.
  if (!sqlite3_get_autocommit(handle)) {
    sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  inTransaction = false;
  return false;
}

}  // namespace hlx
