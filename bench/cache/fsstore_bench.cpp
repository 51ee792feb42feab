// File-system SQL store throughput: a batch of writes or reads through the
// store (queue, worker, completions on this thread) against the same rows
// written and read by a bare prepared-statement loop on one connection.
//
// The store runs writes that wait one behind another in transactions of at
// most FileSystemSqlStore::kWritesPerBatch, so the fair reference for its
// writes is the bare loop with the same grouping: the same file settings
// (rollback journal, no sync), the same statements (BEGIN, INSERT OR REPLACE,
// END, and the page count the store reads after each batch), the same page
// size, the same rows. BM_StoreWritesVsBareBatches alternates both sides
// round by round in one run (the machine is shared) and gives the ratio of
// the fastest rounds and the median round. The bare loop with one commit per
// row and the bare loop in one transaction stay for information.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/common/BenchTable.h"
#include "bench/common/Interleave.h"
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

// As the client's main loop: run what has finished; wait a little only when
// a pass found nothing new (a pass runs at most kCompletionsPerPump).
void PumpUntilDone(const int& done, int want) {
  while (done < want) {
    const int before = done;
    PumpFileSystemStores();
    if (done == before) usleep(50);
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
                 "PRAGMA temp_store=MEMORY;PRAGMA journal_mode=DELETE;PRAGMA synchronous=OFF;"
                 "PRAGMA auto_vacuum=NONE;PRAGMA application_id=1651335508;PRAGMA user_version=2;"
                 "CREATE TABLE IF NOT EXISTS cache(KEY      STRING PRIMARY KEY UNIQUE,DATA     BLOB);",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO cache(KEY,DATA) VALUES(?,?)", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "SELECT DATA FROM cache WHERE KEY = ?", -1, &select, nullptr);
    sqlite3_prepare_v2(db, "BEGIN", -1, &begin, nullptr);
    sqlite3_prepare_v2(db, "END", -1, &end, nullptr);
    sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &pageCount, nullptr);
  }
  ~BareDatabase() {
    for (sqlite3_stmt* statement : {insert, select, begin, end, pageCount}) sqlite3_finalize(statement);
    sqlite3_close(db);
  }
  static void Run(sqlite3_stmt* statement) {
    sqlite3_step(statement);
    sqlite3_reset(statement);
  }
  // The rows in transactions of the store's batch size, the page count read after each.
  void WriteInBatches(const std::vector<std::string>& keys, const FileSystemBytes& value) {
    for (size_t first = 0; first < keys.size(); first += FileSystemSqlStore::kWritesPerBatch) {
      const size_t last = std::min(keys.size(), first + FileSystemSqlStore::kWritesPerBatch);
      Run(begin);
      for (size_t i = first; i < last; ++i) Write(keys[i], value);
      Run(end);
      if (sqlite3_step(pageCount) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int64(pageCount, 0));
      sqlite3_reset(pageCount);
    }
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
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* end = nullptr;
  sqlite3_stmt* pageCount = nullptr;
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

// The same writes in one transaction, as the store runs writes that wait one
// behind another: the limit for the store's batched writes.
void BM_BareSqliteWritesOneTransaction(benchmark::State& state) {
  BareDatabase bare;
  FileSystemBytes value(kValueBytes, 'v');
  for (auto _ : state) {
    sqlite3_exec(bare.db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kRows; ++i) bare.Write(Key(i), value);
    sqlite3_exec(bare.db, "END", nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BareSqliteWritesOneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime();

// The store's writes and the bare loop with the store's grouping, alternated
// round by round (order swapped each round) in one run.
void BM_StoreWritesVsBareBatches(benchmark::State& state) {
  BenchHome();
  auto store = FileSystemSqlStore::Acquire("BenchStore", FolderKind::Cache, "Bench", false);
  BareDatabase bare;
  FileSystemBytes value(kValueBytes, 'v');
  std::vector<std::string> keys;
  for (int i = 0; i < kRows; ++i) keys.push_back(Key(i));
  using Clock = std::chrono::steady_clock;
  auto storeRound = [&] {
    const Clock::time_point start = Clock::now();
    int done = 0;
    for (int i = 0; i < kRows; ++i) {
      store->SubmitWrite(Key(i), value, [&done](const std::string&) { ++done; }, nullptr);
    }
    PumpUntilDone(done, kRows);
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  auto bareRound = [&] {
    const Clock::time_point start = Clock::now();
    // Keys made inside the round, as the store's caller makes them.
    std::vector<std::string> roundKeys;
    roundKeys.reserve(kRows);
    for (int i = 0; i < kRows; ++i) roundKeys.push_back(Key(i));
    bare.WriteInBatches(roundKeys, value);
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  // The warm-up rounds leave both files holding the rows before the first timed round.
  const bench::InterleavedRatios ratios = bench::RunInterleaved(state, storeRound, bareRound);
  if (!ratios.timed) return;
  state.counters["store_ms"] = ratios.fastestClientSeconds * 1e3;
  state.counters["bare_ms"] = ratios.fastestReferenceSeconds * 1e3;
  hlx::bench::RecordRatio("File-system store writes vs bare loop, same batches (fastest rounds)", ratios.fastest,
                          0.8);
  hlx::bench::RecordRatio("File-system store writes vs bare loop, same batches (median round)", ratios.median, 0.8);
  state.SetItemsProcessed(state.iterations() * kRows * 2);
}
BENCHMARK(BM_StoreWritesVsBareBatches)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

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

const bool kVerdictRows = [] {
  hlx::bench::Compare({"File-system store writes vs bare loop, one commit per row", "BM_StoreWrites/real_time",
                       "BM_BareSqliteWrites/real_time", 0});
  hlx::bench::Compare({"File-system store writes vs bare loop, one transaction", "BM_StoreWrites/real_time",
                       "BM_BareSqliteWritesOneTransaction/real_time", 0});
  hlx::bench::Compare({"File-system store reads vs bare sqlite3 loop", "BM_StoreReads/real_time",
                       "BM_BareSqliteReads/real_time", 0.8});
  return true;
}();

}  // namespace
}  // namespace hlx
