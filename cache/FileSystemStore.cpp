// The database side of the file-system SQL store: the file, its schema and
// migration, damaged-file recovery and what each request does to the rows.
// Everything here runs on the store's worker with executionMutex held.
#include "cache/FileSystemStore.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <algorithm>

#include "cache/CacheDatabase.h"
#include "cache/StoreFiles.h"
#include "core/hash/NameHash.h"

namespace hlx {

namespace {

// The rollback journal stays on, as for the cache databases: a process killed
// in a write (or a crash) must leave a file that the next open rolls back to
// its last commit, not a half-written one. Durability against power loss is
// traded for speed (no sync).
constexpr const char* kOpenPragmas =
    "PRAGMA temp_store=MEMORY;PRAGMA journal_mode=DELETE;PRAGMA synchronous=OFF;"
    "PRAGMA auto_vacuum=NONE;PRAGMA page_size;PRAGMA page_count;";
constexpr const char* kQuickCheck = "PRAGMA quick_check;";
constexpr const char* kFileStoreJournalSuffix = "-journal";
constexpr const char* kObjectType = "SELECT type FROM sqlite_master WHERE name = ?;";
// %w doubles a double quote inside the name, so the name stays one quoted identifier. A table name
// cannot be bound as a parameter, so it has to be formatted into the text.
constexpr const char* kTableColumns = "PRAGMA table_info(\"%w\");";
constexpr const char* kDropView = "DROP VIEW \"%w\";";
constexpr const char* kDropTable = "DROP TABLE \"%w\";";
// Six names fill this format. The old table steps aside under an OLD_ name, so the new one can be
// filled from it before it is dropped. Rows with a NULL key are left behind, and of rows with
// equal keys the last one copied stays.
constexpr const char* kReshapeTable =
    "BEGIN;ALTER TABLE \"%w\" RENAME TO \"OLD_%w\";"
    "CREATE TABLE \"%w\"(KEY      STRING PRIMARY KEY UNIQUE,DATA     TEXT);"
    "INSERT OR REPLACE INTO \"%w\"(KEY,DATA) SELECT KEY,DATA FROM \"OLD_%w\" WHERE KEY IS NOT NULL;"
    "DROP TABLE \"OLD_%w\";END;";
constexpr const char* kApplicationIdPragma = "PRAGMA application_id";
constexpr const char* kUserVersionPragma = "PRAGMA user_version";
constexpr const char* kSingleTableSchema =
    "CREATE TABLE IF NOT EXISTS cache(KEY      STRING PRIMARY KEY UNIQUE,DATA     BLOB);";
constexpr const char* kNamedTableSchema =
    "CREATE TABLE IF NOT EXISTS \"%w\"(KEY      STRING PRIMARY KEY UNIQUE,DATA     TEXT);"
    "PRAGMA page_size;PRAGMA page_count;";
constexpr const char* kListTables = "SELECT name FROM sqlite_master WHERE type = 'table';";
// Has no BEGIN of its own: Migrate joins one copy per table inside a single transaction. SELECT *
// fits only a table with two columns, so another shape fails the whole script.
constexpr const char* kMigrateTable =
    "ALTER TABLE \"%w\" RENAME TO \"OLD_%w\";"
    "CREATE TABLE IF NOT EXISTS \"%w\"(  KEY      STRING PRIMARY KEY UNIQUE,  DATA     TEXT  );"
    "INSERT INTO \"%w\" SELECT * FROM \"OLD_%w\";DROP TABLE \"OLD_%w\";";
constexpr const char* kSelectTable = "SELECT KEY,DATA FROM \"%w\";";
constexpr const char* kInsertRow = "INSERT OR REPLACE INTO \"%w\"(KEY,DATA) VALUES(?,?);";
constexpr const char* kDeleteRow = "DELETE FROM \"%w\" WHERE KEY = ?;";

// sqlite3_mprintf text that frees itself.
struct SqlText {
  char* text;
  explicit SqlText(char* t) : text(t) {}
  ~SqlText() { sqlite3_free(text); }
  SqlText(const SqlText&) = delete;
  SqlText& operator=(const SqlText&) = delete;
};

bool IsSeparator(char c) { return c == '/' || c == ':' || c == '\\'; }

// strtoull wraps a negative number round and the cast keeps the low 32 bits: "-2" becomes
// 18446744073709551614 and then 4294967294, the same bits as a signed 32-bit -2. Null gives 0.
uint32_t ParseUnsigned(const char* text) {
  return text ? static_cast<uint32_t>(std::strtoull(text, nullptr, 10)) : 0;
}

// Collects the first column of every row.
int OnTextRow(void* list, int columns, char** values, char**) {
  if (columns > 0) static_cast<std::vector<std::string>*>(list)->push_back(values[0] ? values[0] : "");
  return 0;
}

// Collects the column names of PRAGMA table_info (its second column).
int OnColumnRow(void* list, int columns, char** values, char**) {
  if (columns > 1) static_cast<std::vector<std::string>*>(list)->push_back(values[1] ? values[1] : "");
  return 0;
}

// The whole file is readable: a damaged page found here costs one re-created
// file instead of values that vanish halfway through a read.
bool PassesQuickCheck(sqlite3* connection) {
  std::vector<std::string> rows;
  if (sqlite3_exec(connection, kQuickCheck, &OnTextRow, &rows, nullptr) != SQLITE_OK) return false;
  // A sound file yields exactly one row, "ok"; a damaged one can yield rows that describe the
  // damage while the call itself still returns SQLITE_OK.
  return rows.size() == 1 && rows[0] == "ok";
}

}  // namespace

// Prepares on first use and keeps the statement for later calls. If preparing fails the pointer
// stays null, which callers test for, and the next call tries again.
sqlite3_stmt* FileSystemSqlStore::StatementSlot::Get(sqlite3* db) {
  if (!statement) sqlite3_prepare_v2(db, text, -1, &statement, nullptr);
  return statement;
}

// Going back to null lets the next Get prepare against whatever connection is open then; a
// statement belongs to the connection it was made on.
void FileSystemSqlStore::StatementSlot::Finalize() {
  if (statement) sqlite3_finalize(statement);
  statement = nullptr;
}

uint32_t FileSystemSqlStore::HashTableName(const std::string& table) { return HashName(table); }

bool FileSystemSqlStore::IsAllowedTableName(const std::string& table) {
  if (table.empty()) return false;
  for (char c : table) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Receives the rows of scripts run by Exec and picks values by column name. page_count is
// multiplied by the pageSize already stored, so a script has to ask for page_size first: 4096 and
// then 300 give 1228800 bytes.
int FileSystemSqlStore::OnPragmaRow(void* self, int columns, char** values, char** names) {
  auto* store = static_cast<FileSystemSqlStore*>(self);
  for (int i = 0; i < columns; ++i) {
    if (!names[i]) continue;
    if (std::strcmp(names[i], "page_size") == 0) {
      store->pageSize = static_cast<int32_t>(ParseUnsigned(values[i]));
    } else if (std::strcmp(names[i], "page_count") == 0) {
      // 64-bit product: a store beyond 4 GiB reports its real size.
      uint64_t pages = values[i] ? std::strtoull(values[i], nullptr, 10) : 0;
      store->sizeBytes.store(pages * static_cast<uint64_t>(store->pageSize > 0 ? store->pageSize : 0));
    } else if (std::strcmp(names[i], "user_version") == 0) {
      store->userVersion = ParseUnsigned(values[i]);
    } else if (std::strcmp(names[i], "application_id") == 0) {
      store->applicationId = ParseUnsigned(values[i]);
    }
  }
  return 0;
}

int FileSystemSqlStore::OnTableNameRow(void* list, int columns, char** values, char**) {
  auto* tableList = static_cast<std::map<uint32_t, std::string>*>(list);
  for (int i = 0; i < columns; ++i) {
    if (!values[i]) continue;
    std::string table = values[i];
    tableList->emplace(HashTableName(table), table);  // keeps an existing entry of that hash
  }
  return 0;
}

int FileSystemSqlStore::Exec(const char* sql) {
  return sqlite3_exec(connection, sql, &FileSystemSqlStore::OnPragmaRow, this, nullptr);
}

void FileSystemSqlStore::RefreshSizeBytes() {
  sqlite3_stmt* pageCount = pageCountSlot.Get(connection);
  if (pageCount == nullptr) return;
  if (sqlite3_step(pageCount) == SQLITE_ROW) {
    // 64-bit product: a store beyond 4 GiB reports its real size.
    const auto pages = static_cast<uint64_t>(sqlite3_column_int64(pageCount, 0));
    sizeBytes.store(pages * static_cast<uint64_t>(pageSize > 0 ? pageSize : 0));
  }
  // Without the reset the stepped statement would keep its read lock on the file.
  sqlite3_reset(pageCount);
}

void FileSystemSqlStore::RemoveStoreFile() {
  const std::string path = FilePath();
  StoreFiles::RemoveFile(path);
  // A journal left beside a removed file must not be rolled into its successor.
  const std::string journal = path + kFileStoreJournalSuffix;
  if (StoreFiles::IsRegularFile(journal)) StoreFiles::RemoveFile(journal);
}

// Opens or creates the file, then settles its tables. A file that fails with SQLITE_ERROR or a
// bad-database code is deleted once its connection has closed, and the next attempt starts from a
// new one; other codes keep the file and give false.
bool FileSystemSqlStore::OpenDatabase() {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    std::string path = FilePath();
    // Taken before the file is created, because it later chooses between reading the ids of an old
    // file and writing those of a new one.
    bool exists = StoreFiles::IsRegularFile(path);
    // SQLite would create the file world-readable; it is made private first.
    if (!exists) StoreFiles::CreateEmptyPrivateFile(path);
    int code = sqlite3_open_v2(path.c_str(), &connection,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (code == SQLITE_OK) {
      std::string pragmas = kOpenPragmas;
      if (exists) {
        SqlText tail(sqlite3_mprintf("%s;%s;", kApplicationIdPragma, kUserVersionPragma));
        pragmas += tail.text;
      } else {
        SqlText tail(sqlite3_mprintf("%s=%u;%s=%u;", kApplicationIdPragma, kApplicationId, kUserVersionPragma,
                                     kUserVersion));
        pragmas += tail.text;
      }
      applicationId = 0;
      userVersion = 0;
      code = Exec(pragmas.c_str());
      // A failed check becomes SQLITE_CORRUPT, so the block below handles it as a failed open.
      if (code == SQLITE_OK && exists && !PassesQuickCheck(connection)) code = SQLITE_CORRUPT;
    }
    if (code != SQLITE_OK) {
      if (code == SQLITE_ERROR || IsBadDatabaseCode(code)) {
        bool closed = sqlite3_close(connection) == SQLITE_OK;
        connection = nullptr;
        if (closed) {
          RemoveStoreFile();
          tables.clear();
          shapedTables.clear();
        }
        continue;
      }
      sqlite3_close(connection);
      connection = nullptr;
      return false;
    }
    if (applicationId == kApplicationId && userVersion <= 1) Migrate();
    if (namedTables) {
      CheckResult(sqlite3_exec(connection, kListTables, &FileSystemSqlStore::OnTableNameRow, &tables, nullptr));
    } else {
      sqlite3_exec(connection, kSingleTableSchema, nullptr, nullptr, nullptr);
    }
    // CheckResult above may have replaced the database and failed to reopen it, so the connection
    // itself gives the answer.
    return connection != nullptr;
  }
  return false;
}

// The statements are finalized first because sqlite3_close refuses with SQLITE_BUSY while one is
// left. True also covers a store that had nothing open.
bool FileSystemSqlStore::CloseDatabase() {
  if (!connection) return true;
  insertSlot.Finalize();
  selectSlot.Finalize();
  deleteSlot.Finalize();
  beginSlot.Finalize();
  endSlot.Finalize();
  pageCountSlot.Finalize();
  int code = sqlite3_close(connection);
  if (code != SQLITE_OK) {
    CheckResult(code);
    return false;
  }
  connection = nullptr;
  inTransaction = false;
  return true;
}

// Throws the file away with its rows and starts an empty one. The slots' statements are finalized
// here, so a caller has to be finished with a statement before it calls this and must fetch it
// again afterwards.
void FileSystemSqlStore::ResetDatabase() {
  if (connection) {
    insertSlot.Finalize();
    selectSlot.Finalize();
    deleteSlot.Finalize();
    beginSlot.Finalize();
    endSlot.Finalize();
  pageCountSlot.Finalize();
    if (sqlite3_close(connection) == SQLITE_OK) connection = nullptr;
  }
  if (connection) return;  // still busy: keep the file rather than delete it under SQLite
  inTransaction = false;
  RemoveStoreFile();
  tables.clear();
  shapedTables.clear();
  OpenDatabase();
}

// Only SQLITE_OK counts as success, so code that steps a statement sorts out SQLITE_DONE and
// SQLITE_ROW before it comes here. The call can replace the connection through ResetDatabase.
bool FileSystemSqlStore::CheckResult(int code) {
  if (code == SQLITE_OK) return true;
  if (IsBadDatabaseCode(code)) ResetDatabase();
  return false;
}

void FileSystemSqlStore::Migrate() {
  std::map<uint32_t, std::string> found;
  if (!CheckResult(sqlite3_exec(connection, kListTables, &FileSystemSqlStore::OnTableNameRow, &found, nullptr))) {
    return;
  }
  // The script keeps the table names, so this list holds whether it succeeds or is rolled back.
  tables = found;
  bool hadTransaction = inTransaction;
  // The script begins its own transaction, and SQLite does not nest BEGIN.
  if (hadTransaction) EndTransaction();
  std::string script = "BEGIN;";
  for (const auto& [hash, table] : found) {
    const char* t = table.c_str();
    SqlText step(sqlite3_mprintf(kMigrateTable, t, t, t, t, t, t));
    script += step.text;
  }
  SqlText version(sqlite3_mprintf("PRAGMA user_version=%u;", kUserVersion));
  script += version.text;
  // VACUUM cannot run inside a transaction, so it follows END. The version is set before END and
  // so changes together with the tables or not at all.
  script += "END;VACUUM;";
  if (Exec(script.c_str()) != SQLITE_OK) {
    // A failed step leaves the script's transaction open; give the old tables back.
    if (!sqlite3_get_autocommit(connection)) sqlite3_exec(connection, "ROLLBACK;", nullptr, nullptr, nullptr);
    return;
  }
  if (hadTransaction) BeginTransaction();
}

// Works by the name's hash. A table already checked passes at once; a listed one is checked, and
// perhaps rebuilt, on first use; for an unlisted one a view of that name is cleared away first.
// With create false, a missing table gives false and is not made.
bool FileSystemSqlStore::HasTable(const std::string& table, bool create) {
  const uint32_t hash = HashTableName(table);
  if (tables.count(hash)) {
    if (shapedTables.count(hash)) return true;
    if (!GiveTableItsShape(table)) return false;
    // The check may have dropped the table; it is then treated below like a missing one.
    if (tables.count(hash)) return true;
  } else {
    DropForeignObject(table);
  }
  return create && CreateTable(table);
}

// True means that no step failed, not that the table exists: a table without both columns is
// dropped and taken off the list, and HasTable then decides whether to make a new one.
bool FileSystemSqlStore::GiveTableItsShape(const std::string& table) {
  std::vector<std::string> columns;
  SqlText info(sqlite3_mprintf(kTableColumns, table.c_str()));
  if (!CheckResult(sqlite3_exec(connection, info.text, &OnColumnRow, &columns, nullptr))) return false;
  const uint32_t hash = HashTableName(table);
  // table_info lists columns in declaration order, so DATA before KEY counts as a foreign shape
  // too.
  if (columns == std::vector<std::string>{"KEY", "DATA"}) {
    shapedTables.insert(hash);
    return true;
  }
  // Written by something else: rows could be neither read nor written, and
  // every write would fail without a word. The table is rebuilt with the
  // rows' keys and values kept where it has both columns.
  const bool keepRows = std::count(columns.begin(), columns.end(), "KEY") == 1 &&
                        std::count(columns.begin(), columns.end(), "DATA") == 1;
  const char* t = table.c_str();
  SqlText sql(keepRows ? sqlite3_mprintf(kReshapeTable, t, t, t, t, t, t) : sqlite3_mprintf(kDropTable, t));
  const int code = sqlite3_exec(connection, sql.text, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) {
    if (!sqlite3_get_autocommit(connection)) sqlite3_exec(connection, "ROLLBACK;", nullptr, nullptr, nullptr);
    CheckResult(code);
    return false;
  }
  if (keepRows) {
    shapedTables.insert(hash);
  } else {
    tables.erase(hash);
  }
  return true;
}

void FileSystemSqlStore::DropForeignObject(const std::string& table) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(connection, kObjectType, -1, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return;
  }
  sqlite3_bind_text(statement, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
  std::string type;
  if (sqlite3_step(statement) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    if (text != nullptr) type = text;
  }
  // Finalized before the DROP, so this read of sqlite_master is no longer open on the connection.
  sqlite3_finalize(statement);
  // A view (or index, trigger) under the table's name would block the table.
  if (type == "view") {
    SqlText sql(sqlite3_mprintf(kDropView, table.c_str()));
    sqlite3_exec(connection, sql.text, nullptr, nullptr, nullptr);
  }
}

bool FileSystemSqlStore::CreateTable(const std::string& table) {
  SqlText sql(sqlite3_mprintf(kNamedTableSchema, table.c_str()));
  int code = Exec(sql.text);
  if (code == SQLITE_OK) {
    tables[HashTableName(table)] = table;
    shapedTables.insert(HashTableName(table));
    return true;
  }
  CheckResult(code);
  return false;
}

// Splits at the last separator. For prefs/volume the scan stops at 6, giving table prefs and row
// volume. a/b/c gives table a/b, which the name test rejects; prefs/ passes with an empty row.
bool FileSystemSqlStore::SplitKey(const std::string& key, std::string& table, std::string& row) const {
  size_t at = key.size();
  while (at > 0 && !IsSeparator(key[at - 1])) --at;
  if (at == 0) return false;  // no table part
  table = key.substr(0, at - 1);
  row = key.substr(at);
  return IsAllowedTableName(table);
}

// A store with named tables is read a whole table at a time: the row part must be kWholeTable, and
// a single row gives EINVAL. Without named tables, one key gives one value.
void FileSystemSqlStore::Read(FileSystemRequest& request) {
  if (namedTables) {
    std::string table, row;
    if (!SplitKey(request.key, table, row) || row != kWholeTable) {
      request.error = EINVAL;
      Complete(std::move(request));
      return;
    }
    ReadTable(request, table);
    return;
  }
  sqlite3_stmt* select = selectSlot.Get(connection);
  if (!select) {
    request.error = EIO;
    Complete(std::move(request));
    return;
  }
  sqlite3_bind_text(select, 1, request.key.data(), static_cast<int>(request.key.size()), SQLITE_TRANSIENT);
  int code = sqlite3_step(select);
  if (code == SQLITE_ROW) {
    const void* blob = sqlite3_column_blob(select, 0);
    // SQLite returns null both for NULL and for a blob of no bytes, so a value written empty reads
    // back as ENOENT.
    if (!blob) {
      request.error = ENOENT;
      request.data.clear();
    } else {
      auto* bytes = static_cast<const uint8_t*>(blob);
      request.data.assign(bytes, bytes + sqlite3_column_bytes(select, 0));
    }
    // The bytes are copied out before this, as the reset ends the life of the blob pointer.
    sqlite3_reset(select);
  } else if (code == SQLITE_DONE) {
    request.error = ENOENT;
    request.data.clear();
    sqlite3_reset(select);
  } else {
    // Comes before CheckResult, which may finalize this statement.
    sqlite3_reset(select);
    request.error = EIO;
    CheckResult(code);
  }
  // A reset above may have finalized the slot; clear what is still prepared.
  if (selectSlot.statement) sqlite3_clear_bindings(selectSlot.statement);
  Complete(std::move(request));
}

// Sends each row through Complete as a request of its own, then one more with the key kEndMarker.
// The original request is completed only when the read fails.
void FileSystemSqlStore::ReadTable(FileSystemRequest& request, const std::string& table) {
  if (!HasTable(table, false)) {
    request.error = ENOENT;
    Complete(std::move(request));
    return;
  }
  SqlText sql(sqlite3_mprintf(kSelectTable, table.c_str()));
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(connection, sql.text, -1, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    request.error = ENOENT;
    Complete(std::move(request));
    return;
  }
  // The callbacks are copied, not moved: every row needs them, and the original must still be able
  // to report a failure.
  auto derived = [&request](std::string key, FileSystemBytes data) {
    FileSystemRequest record;
    record.kind = request.kind;
    record.key = std::move(key);
    record.data = std::move(data);
    record.OnCleared = request.OnCleared;
    record.OnDone = request.OnDone;
    record.OnRow = request.OnRow;
    record.OnError = request.OnError;
    return record;
  };
  int code;
  while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
    auto* key = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
    // A value written empty is stored as NULL by StepNamedRow and is passed over here.
    if (!key || !value) continue;
    auto* bytes = reinterpret_cast<const uint8_t*>(value);
    Complete(derived(key, FileSystemBytes(bytes, bytes + std::strlen(value))));
  }
  // Finalized before CheckResult: ResetDatabase cannot close the connection while this statement
  // is open, and would then keep the damaged file.
  sqlite3_finalize(statement);
  if (code == SQLITE_DONE) {
    Complete(derived(kEndMarker, FileSystemBytes()));
    return;
  }
  // The rows so far went out; the failure ends the read instead of an end
  // marker, so a reader is told exactly once that the table is done.
  CheckResult(code);
  request.error = EIO;
  Complete(std::move(request));
}

// Runs one insert or delete and returns the code of its step, SQLITE_DONE on success. HasTable is
// asked to create, so even a delete makes a missing table.
int FileSystemSqlStore::StepNamedRow(const char* format, const std::string& table, const std::string& row,
                                     const FileSystemBytes* data) {
  if (!HasTable(table, true)) return SQLITE_ERROR;
  SqlText sql(sqlite3_mprintf(format, table.c_str()));
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(connection, sql.text, -1, &statement, nullptr);
  if (code == SQLITE_OK) {
    sqlite3_bind_text(statement, 1, row.data(), static_cast<int>(row.size()), SQLITE_TRANSIENT);
    // A parameter left unbound counts as NULL, which is how empty data is stored.
    if (data != nullptr && !data->empty()) {
      sqlite3_bind_text(statement, 2, reinterpret_cast<const char*>(data->data()), static_cast<int>(data->size()),
                        SQLITE_TRANSIENT);
    }
    code = sqlite3_step(statement);
  }
  sqlite3_finalize(statement);
  return code;
}

void FileSystemSqlStore::Write(FileSystemRequest& request) {
  // This value stays when the statement cannot be prepared, so the request ends with EIO.
  int code = SQLITE_ERROR;
  if (namedTables) {
    std::string table, row;
    if (!SplitKey(request.key, table, row)) {
      request.error = EINVAL;
      // Goes through CompleteWrite, as a good write does, so that within a batch it is answered in
      // its place.
      CompleteWrite(std::move(request));
      return;
    }
    code = StepNamedRow(kInsertRow, table, row, &request.data);
  } else if (sqlite3_stmt* insert = insertSlot.Get(connection)) {
    sqlite3_bind_text(insert, 1, request.key.data(), static_cast<int>(request.key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 2, request.data.empty() ? nullptr : request.data.data(),
                      static_cast<int>(request.data.size()), SQLITE_TRANSIENT);
    code = sqlite3_step(insert);
    sqlite3_reset(insert);
    sqlite3_clear_bindings(insert);
  }
  if (code == SQLITE_DONE) {
    if (!batchingWrites) RefreshSizeBytes();  // a batch refreshes once, at its end
  } else {
    CheckResult(code);
    request.error = EIO;
  }
  CompleteWrite(std::move(request));
}

void FileSystemSqlStore::CompleteWrite(FileSystemRequest&& request) {
  if (batchingWrites) {
    batchDone.push_back(std::move(request));  // handed over, in order, when the batch has committed
  } else {
    Complete(std::move(request));
  }
}

void FileSystemSqlStore::Delete(FileSystemRequest& request) {
  int code = SQLITE_ERROR;
  if (namedTables) {
    std::string table, row;
    if (!SplitKey(request.key, table, row)) {
      request.error = EINVAL;
      Complete(std::move(request));
      return;
    }
    code = StepNamedRow(kDeleteRow, table, row, nullptr);
  } else if (sqlite3_stmt* remove = deleteSlot.Get(connection)) {
    sqlite3_bind_text(remove, 1, request.key.data(), static_cast<int>(request.key.size()), SQLITE_TRANSIENT);
    code = sqlite3_step(remove);
    sqlite3_reset(remove);
    sqlite3_clear_bindings(remove);
  }
  // A delete that matches no row also ends in SQLITE_DONE, so a missing key is no error.
  if (code != SQLITE_DONE) {
    CheckResult(code);
    request.error = EIO;
  }
  Complete(std::move(request));
}

void FileSystemSqlStore::Clear(FileSystemRequest& request) {
  // Only this store's own file goes; other files that share the folder stay.
  if (!CloseDatabase()) {
    request.error = EIO;
    Complete(std::move(request));
    return;
  }
  RemoveStoreFile();
  // SQLite creates a missing file but not a missing folder.
  StoreFiles::CreateDirectory(folder);
  tables.clear();
  shapedTables.clear();
  sizeBytes.store(0);
  if (!OpenDatabase()) request.error = EIO;
  Complete(std::move(request));
}

// A failure is not returned to the caller: inTransaction stays false, and the writes that follow
// commit one by one.
void FileSystemSqlStore::BeginTransaction() {
  if (inTransaction) return;
  sqlite3_stmt* begin = beginSlot.Get(connection);
  if (!begin) return;
  int code = sqlite3_step(begin);
  sqlite3_reset(begin);
  if (code == SQLITE_DONE) {
    inTransaction = true;
  } else if (IsBadDatabaseCode(code)) {
    ResetDatabase();
  }
}

// True when no transaction is left open, including when none was running. After a failure
// inTransaction stays true, unless ResetDatabase replaced the file, so the commit can be tried
// again.
bool FileSystemSqlStore::EndTransaction() {
  if (!inTransaction) return true;
  sqlite3_stmt* end = endSlot.Get(connection);
  if (!end) return false;
  int code = sqlite3_step(end);
  sqlite3_reset(end);
  if (code == SQLITE_DONE) {
    inTransaction = false;
    return true;
  }
  if (IsBadDatabaseCode(code)) ResetDatabase();
  return false;
}

// Holds executionMutex for the whole move, so nothing else that takes it runs between close and
// reopen. pathMutex is held only while the path is read or changed, not during the file work.
void FileSystemSqlStore::MoveTo(const std::string& newFolder) {
  std::lock_guard<std::mutex> execution(executionMutex);
  std::string oldFolder;
  std::string oldPath;
  std::string newPath;
  {
    std::lock_guard<std::mutex> lock(pathMutex);
    oldFolder = folder;
    oldPath = StoreFiles::Join(folder, name + kFileExtension);
    newPath = StoreFiles::Join(newFolder, name + kFileExtension);
  }
  if (oldPath == newPath || !StoreFiles::CreateDirectory(newFolder)) return;
  {
    std::lock_guard<std::mutex> lock(pathMutex);
    folder = newFolder;
  }
  FileMoveReporter* reporter = FileMoveReporter::Current();
  if (reporter) reporter->SendFileMoveStarted(oldPath, newPath);
  // Noted first because CloseDatabase clears the connection; a store that was closed stays closed
  // after the move.
  bool wasOpen = connection != nullptr;
  if (!CloseDatabase()) {
    if (reporter) reporter->SendFileMoveFinished(0, oldPath, newPath);
    return;
  }
  int error = 0;
  // Without an old file there is nothing to move: error stays 0 and the new folder stands.
  if (StoreFiles::IsRegularFile(oldPath)) {
    if (!StoreFiles::MoveFile(oldPath, newPath, &error) && error == EEXIST) {
      StoreFiles::RemoveFile(newPath);
      StoreFiles::MoveFile(oldPath, newPath, &error);
    }
  }
  if (error == 0) {
    StoreFiles::RemoveEmptyDirectory(oldFolder);
  } else {
    std::lock_guard<std::mutex> lock(pathMutex);
    folder = oldFolder;
  }
  if (wasOpen) OpenDatabase();
  if (reporter) reporter->SendFileMoveFinished(static_cast<int16_t>(error), oldPath, newPath);
}

}  // namespace hlx
