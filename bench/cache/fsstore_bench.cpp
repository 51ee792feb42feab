// File-system SQL store throughput: a batch of writes or reads through the
// store (queue, worker, completions on this thread) against the same rows
// written and read by a bare prepared-statement loop on one connection.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cache/FileSystemStore.h"
#include "cache/SqliteMemory.h"
#include "cache/FolderListener.h"

namespace hlx {
namespace {

constexpr int kRows = 1000;
constexpr int kValueBytes = 64;

// The stores keep their files in the run's private folder.
class BenchFolders : public StoreFolderHost {
 public:
  explicit BenchFolders(std::string folder) : folder_(std::move(folder)) {}
  std::string CacheFolder() override { return folder_; }
  std::string UserFolder() override { return folder_; }

 private:
  std::string folder_;
};

// A private folder for the whole run; removed at exit.
const std::string& BenchHome() {
  // Kept for the whole process: the exit handler below still needs it.
  static const std::string& root = *new std::string([] {
    std::string pattern = (std::filesystem::temp_directory_path() / "hlx-bench-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    std::string made = mkdtemp(buffer.data());
    StoreFolderHost::Install(new BenchFolders(made));  // lives for the whole process
    InstallSqliteMemoryHooks();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(BenchHome(), ignored);
    });
    return made;
  }());
  return root;
}

std::string Key(int i) { return "row-" + std::to_string(i); }

void PumpUntilDone(const int& done, int want) {
  while (done < want) {
    PumpFileSystemStores();
    if (done < want) usleep(50);
  }
}

void BM_StoreWrites(benchmark::State& state) {
  BenchHome();
  auto store = FileSystemSqlStore::Acquire("BenchStore", FolderKind::Cache, "Bench", false);
  FileSystemBytes value(kValueBytes, 'v');
  for (auto _ : state) {
    int done = 0;
    for (int i = 0; i < kRows; ++i) {
      store->SubmitWrite(Key(i), value, [&done](const std::string&) { ++done; }, nullptr);
    }
    PumpUntilDone(done, kRows);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_StoreWrites)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StoreReads(benchmark::State& state) {
  BenchHome();
  auto store = FileSystemSqlStore::Acquire("BenchStore", FolderKind::Cache, "Bench", false);
  FileSystemBytes value(kValueBytes, 'v');
  int written = 0;
  for (int i = 0; i < kRows; ++i) {
    store->SubmitWrite(Key(i), value, [&written](const std::string&) { ++written; }, nullptr);
  }
  PumpUntilDone(written, kRows);
  for (auto _ : state) {
    int done = 0;
    for (int i = 0; i < kRows; ++i) {
      store->SubmitRead(Key(i), [&done](const std::string&, const FileSystemBytes&) { ++done; }, nullptr);
    }
    PumpUntilDone(done, kRows);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_StoreReads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file settings and statements as the store, without queue or thread.
struct BareDatabase {
  BareDatabase() {
    std::string path = BenchHome() + "/bare.vcache";
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(db,
                 "PRAGMA temp_store=MEMORY;PRAGMA journal_mode=OFF;PRAGMA synchronous=OFF;"
                 "PRAGMA auto_vacuum=NONE;"
                 "CREATE TABLE IF NOT EXISTS cache(KEY      STRING PRIMARY KEY UNIQUE,DATA     BLOB);",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO cache(KEY,DATA) VALUES(?,?)", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "SELECT DATA FROM cache WHERE KEY = ?", -1, &select, nullptr);
  }
  ~BareDatabase() {
    sqlite3_finalize(insert);
    sqlite3_finalize(select);
    sqlite3_close(db);
  }
  void Write(const std::string& key, const FileSystemBytes& value) {
    sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
    sqlite3_clear_bindings(insert);
  }
  FileSystemBytes Read(const std::string& key) {
    FileSystemBytes out;
    sqlite3_bind_text(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(select) == SQLITE_ROW) {
      auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(select, 0));
      out.assign(bytes, bytes + sqlite3_column_bytes(select, 0));
    }
    sqlite3_reset(select);
    return out;
  }
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* select = nullptr;
};

void BM_BareSqliteWrites(benchmark::State& state) {
  BareDatabase bare;
  FileSystemBytes value(kValueBytes, 'v');
  for (auto _ : state) {
    for (int i = 0; i < kRows; ++i) bare.Write(Key(i), value);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BareSqliteWrites)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSqliteReads(benchmark::State& state) {
  BareDatabase bare;
  FileSystemBytes value(kValueBytes, 'v');
  for (int i = 0; i < kRows; ++i) bare.Write(Key(i), value);
  for (auto _ : state) {
    for (int i = 0; i < kRows; ++i) benchmark::DoNotOptimize(bare.Read(Key(i)));
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BareSqliteReads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace hlx
