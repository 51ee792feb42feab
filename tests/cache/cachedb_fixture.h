// Shared pieces of the cache store tests: a temporary cache folder, a host
// standing in for the cache manager's answers, a frame clock the test moves,
// and direct SQLite access to check what the store left on disk.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cache/CacheStore.h"

namespace hlx::cachetest {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cachedb-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    path_ = made != nullptr ? made : "";
  }
  ~TempDir() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Answers as the cache manager would, from tables the test sets.
class TestHost : public CacheStoreHost {
 public:
  void Declare(int32_t archive, uint32_t groupSlots, uint8_t storeMode = 1, uint32_t auxNumber = 99) {
    std::lock_guard<std::mutex> lock(mutex);
    archives[archive] = CacheStoreArchive{groupSlots, auxNumber, storeMode};
  }
  void SetTable(int32_t archive, CacheTableView table) {
    std::lock_guard<std::mutex> lock(mutex);
    tables[archive] = std::move(table);
  }

  int32_t HighestArchiveId() override {
    std::lock_guard<std::mutex> lock(mutex);
    return archives.empty() ? -1 : archives.rbegin()->first;
  }
  bool DescribeArchive(int32_t archive, CacheStoreArchive& out) override {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = archives.find(archive);
    if (it == archives.end()) {
      return false;
    }
    out = it->second;
    return true;
  }
  bool CopyCurrentTable(int32_t archive, CacheTableView& out) override {
    ++tableCopies;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = tables.find(archive);
    if (it == tables.end() || !it->second.Loaded()) {
      return false;
    }
    out = it->second;
    return true;
  }
  bool IsArchiveReady(int32_t archive) override { return true; }
  bool RequestCoreIndex(int32_t archive) override { return true; }
  bool GroupFileCount(int32_t archive, int32_t group, uint32_t& fileCount) override {
    fileCount = 1;
    return true;
  }

  std::mutex mutex;
  std::map<int32_t, CacheStoreArchive> archives;
  std::map<int32_t, CacheTableView> tables;
  std::atomic<int64_t> tableCopies{0};  // every CopyCurrentTable asked, from any thread
};

// Records what would go to the launcher about moved files; installed for
// its lifetime.
class TestMoveReporter : public FileMoveReporter {
 public:
  struct Report {
    bool finished;
    int error;
    std::string oldPath;
    std::string newPath;
  };
  TestMoveReporter() { FileMoveReporter::Install(this); }
  ~TestMoveReporter() override { FileMoveReporter::Install(nullptr); }
  void SendFileMoveStarted(const std::string& oldPath, const std::string& newPath) override {
    std::lock_guard<std::mutex> lock(mutex);
    reports.push_back({false, 0, oldPath, newPath});
  }
  void SendFileMoveFinished(int code, const std::string& oldPath, const std::string& newPath) override {
    std::lock_guard<std::mutex> lock(mutex);
    reports.push_back({true, code, oldPath, newPath});
  }
  std::mutex mutex;
  std::vector<Report> reports;
};

// A full table whose groups 0..count-1 carry crc base + id and version 1.
inline CacheTableView MakeTable(int32_t count, int32_t crcBase = 1000) {
  CacheTableView table;
  table.maxGroupId = count > 0 ? uint32_t(count - 1) : 0;
  for (int32_t g = 0; g < count; ++g) {
    table.groupIds.push_back(g);
    table.crcs.push_back(crcBase + g);
    table.versions.push_back(1);
  }
  return table;
}

inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = uint8_t((i * 7 + seed * 13) ^ (i >> 5));
  }
  return bytes;
}

inline std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) {
    b = uint8_t(random());
  }
  return bytes;
}

inline CacheBytes Share(const std::vector<uint8_t>& bytes) {
  CacheBytes shared = MakeSharedByteArray(uint32_t(bytes.size()));
  if (!bytes.empty()) {
    std::memcpy(shared->Data(), bytes.data(), bytes.size());
  }
  return shared;
}

inline std::vector<uint8_t> Vec(const ByteBuffer& buffer) {
  return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Capacity());
}
inline std::vector<uint8_t> Vec(const SharedByteArray& shared) {
  return shared ? Vec(*shared) : std::vector<uint8_t>();
}

// The row format of store mode 1, made independently with zlib.
inline std::vector<uint8_t> ZlbBlob(const std::vector<uint8_t>& data) {
  uLongf size = compressBound(uLong(data.size()));
  std::vector<uint8_t> blob(size + 8);
  blob[0] = 'Z';
  blob[1] = 'L';
  blob[2] = 'B';
  blob[3] = 1;
  uint32_t n = uint32_t(data.size());
  blob[4] = uint8_t(n >> 24);
  blob[5] = uint8_t(n >> 16);
  blob[6] = uint8_t(n >> 8);
  blob[7] = uint8_t(n);
  compress(blob.data() + 8, &size, data.data(), uLong(data.size()));
  blob.resize(size + 8);
  return blob;
}

// The row as this store writes it: ZlbBlob, then the seal that ties the
// bytes to the group's checksum and version: the CRC-32 of the stream's
// Adler-32, the checksum and the version (each 32-bit big-endian), itself
// written big-endian. A core database made elsewhere holds ZlbBlob rows.
inline std::vector<uint8_t> SealedZlbBlob(const std::vector<uint8_t>& data, int32_t crc, int32_t version) {
  std::vector<uint8_t> blob = ZlbBlob(data);
  auto put = [](std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
  };
  std::vector<uint8_t> fields;
  put(fields, uint32_t(adler32(adler32(0, nullptr, 0), data.data(), uInt(data.size()))));
  put(fields, uint32_t(crc));
  put(fields, uint32_t(version));
  put(blob, uint32_t(crc32(0, fields.data(), uInt(fields.size()))));
  return blob;
}

// Polls until the condition holds; the limit only keeps a broken build from
// hanging the suite.
inline bool WaitUntil(const std::function<bool()>& condition) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline std::vector<CacheResult> TakeResults(SqlCacheStore& store, size_t count) {
  std::vector<CacheResult> all;
  WaitUntil([&] {
    std::vector<CacheResult> some;
    store.TakeResults(some);
    for (CacheResult& r : some) {
      all.push_back(std::move(r));
    }
    return all.size() >= count;
  });
  return all;
}

// Writes the rows and waits until a read queued behind them has answered,
// which also means their batch was committed.
inline void WriteAndSettle(SqlCacheStore& store, int32_t archive,
                    const std::vector<std::pair<int32_t, std::vector<uint8_t>>>& rows, int32_t mode = 1) {
  for (const auto& [group, bytes] : rows) {
    store.EnqueueWrite(archive, group, Share(bytes), 1000 + group, 1, mode);
  }
  store.EnqueueRead(archive, rows.front().first, 1000 + rows.front().first, 1, mode, 3, false, false);
  TakeResults(store, 1);
}

inline CacheResult ReadOne(SqlCacheStore& store, int32_t archive, int32_t group, int32_t crc, int32_t version,
                    int32_t mode, bool fromCore = false) {
  store.EnqueueRead(archive, group, crc, version, mode, 0, true, fromCore);
  std::vector<CacheResult> results = TakeResults(store, 1);
  return results.empty() ? CacheResult{} : std::move(results.front());
}

// Direct access to a database file, as a second SQLite connection.
class Db {
 public:
  explicit Db(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  }
  ~Db() { sqlite3_close(handle); }
  int Exec(const std::string& sql) { return sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr); }
  // First column of the first row as text; "" when there is none.
  std::string Text(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr) {
      value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    return value;
  }
  int64_t Int(const std::string& sql) {
    std::string text = Text(sql);
    return text.empty() ? -1 : std::stoll(text);
  }
  void CreateTables() {
    Exec("CREATE TABLE IF NOT EXISTS cache(KEY INTEGER PRIMARY KEY,DATA BLOB,VERSION INTEGER,CRC INTEGER);"
         "CREATE TABLE IF NOT EXISTS cache_index(KEY INTEGER PRIMARY KEY,DATA BLOB,VERSION INTEGER,CRC INTEGER);");
  }
  void PutRow(const char* table, int32_t key, const std::vector<uint8_t>& data, int32_t version, int32_t crc) {
    std::string sql = std::string("INSERT OR REPLACE INTO ") + table + "(KEY,DATA,VERSION,CRC) VALUES(?,?,?,?)";
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr);
    sqlite3_bind_int(statement, 1, key);
    sqlite3_bind_blob(statement, 2, data.data(), int(data.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(statement, 3, version);
    sqlite3_bind_int(statement, 4, crc);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
  }

  sqlite3* handle = nullptr;
};

// A store over a temporary cache folder with a frame clock the test moves.
struct StoreRig {
  explicit StoreRig(bool firstInstance = true) {
    options.cacheFolder = folder.Path();
    options.subFolder = "cache";
    options.firstInstance = firstInstance;
    options.frameClock = [this] { return now.load(); };
  }
  std::unique_ptr<SqlCacheStore> Make() { return std::make_unique<SqlCacheStore>(host, options); }
  std::string CacheDir() const { return folder.Path() + "/cache"; }
  std::string WritablePath(int32_t archive) const {
    return CacheDir() + "/vs5-" + std::to_string(archive) + ".vcache";
  }
  std::string CorePath(int32_t archive) const {
    return CacheDir() + "/core-vs5-" + std::to_string(archive) + ".vcache";
  }

  TempDir folder;
  TestHost host;
  std::atomic<int64_t> now{1000000};
  CacheStoreOptions options;
};

}  // namespace hlx::cachetest
