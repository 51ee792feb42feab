// CacheDatabase: one SQLite file of the disk cache store, the writable or the
// read-only core database of one archive.
//
// The record is owned by its SqlCacheStore (two per archive id) and lives as
// long as the store. It owns its connection and its prepared statements,
// which it prepares on first use and finalizes in Close. Only the store's
// worker thread uses a record, except that the cache-move thread closes,
// renames and reopens a writable database while it holds the archive's busy
// mark; the flags that other threads read (open, bad, needsVerification,
// verifying, abortVerification) and the page statistics are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

struct sqlite3;
struct sqlite3_stmt;

namespace hlx {

class SqlCacheStore;

// The SQLite primary result codes that mean the file is damaged or is not a
// database of ours: it is then discarded and made again, never repaired.
bool IsBadDatabaseCode(int code);

// Whether a code means "try again later" (SQLITE_BUSY or SQLITE_LOCKED).
bool IsBusyDatabaseCode(int code);

enum class CacheStatement : int {
  kBegin,
  kEnd,
  kInsertGroup,
  kInsertIndex,
  kSelectGroup,
  kSelectIndex,
  kSelectAll,
  kDeleteGroup,
  kDeleteIndex,
  kPageCount,
  kFreelistCount,
  kCount
};

class CacheDatabase {
 public:
  enum Kind : uint32_t { kCore = 0, kWritable = 1, kWritableWithCore = 2 };

  CacheDatabase() = default;
  ~CacheDatabase();
  CacheDatabase(const CacheDatabase&) = delete;
  CacheDatabase& operator=(const CacheDatabase&) = delete;

  // Opens path, creates the tables and applies the pragmas. A failure keeps
  // the handle SQLite gave (if any) unless the schema could not be created.
  bool Open();
  bool ApplyPragmas(bool isNew);
  static int OnPragmaRow(void* database, int columnCount, char** values, char** names);
  sqlite3_stmt* Prepare(CacheStatement slot);
  bool Close();
  bool Commit();
  bool IsWritable() const { return kind != kCore; }

  SqlCacheStore* store = nullptr;
  int32_t archive = -1;  // -1 while the record is unused
  std::atomic<bool> open{false};
  std::atomic<bool> needsVerification{false};  // rows must be checked against a new table
  std::atomic<bool> verifying{false};
  std::atomic<bool> abortVerification{false};
  std::atomic<int64_t> abortTime{0};  // steady clock, ns, of the first abort request
  std::atomic<bool> closed{true};
  uint32_t kind = kWritable;
  std::atomic<bool> bad{false};
  bool inTransaction = false;
  std::atomic<std::thread::id> verifyingThread{};
  std::string path;
  std::atomic<uint32_t> pageSize{0};
  std::atomic<uint32_t> pageCount{0};
  std::atomic<uint32_t> freelistCount{0};
  bool vacuumed = false;
  uint32_t statsToggle = 0;  // 0: the next refresh reads page_count, 1: freelist_count
  int lastOpenCode = 0;      // SQLite code of the last failed open, 0 after success
  sqlite3* handle = nullptr;
  sqlite3_stmt* statements[static_cast<int>(CacheStatement::kCount)] = {};
};

}  // namespace hlx
