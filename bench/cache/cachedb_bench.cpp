// The cache store against a bare SQLite loop doing the same work (same rows,
// same zlib compression, same pragmas), its reads with a long queue against
// the same reads queued in short batches, and the request list's ordering
// against the insertion pass it replaces.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/BenchTable.h"
#include "bench/common/Interleave.h"
#include "cache/CacheStore.h"
#include "core/threads/MainThreadWake.h"

namespace hlx {
namespace {

constexpr int32_t kRows = 200;
constexpr double kQueueGrowthGoal = 1.5;

class BenchHost : public CacheStoreHost {
 public:
  int32_t HighestArchiveId() override { return 1; }
  bool DescribeArchive(int32_t archive, CacheStoreArchive& out) override {
    if (archive != 1) {
      return false;
    }
    out = CacheStoreArchive{kRows, 99, 1};
    return true;
  }
  bool CopyCurrentTable(int32_t, CacheTableView&) override { return false; }
  bool IsArchiveReady(int32_t) override { return true; }
  bool RequestCoreIndex(int32_t) override { return true; }
  bool GroupFileCount(int32_t, int32_t, uint32_t&) override { return false; }
};

struct Folder {
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cachedb-bench-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Folder() { std::filesystem::remove_all(path); }
  std::string path;
};

// Game data compresses to about half: bytes drawn from 16 values.
std::vector<CacheBytes> MakeGroups(size_t size) {
  std::mt19937 random(size);
  std::vector<CacheBytes> groups;
  for (int32_t g = 0; g < kRows; ++g) {
    CacheBytes bytes = MakeSharedByteArray(uint32_t(size));
    for (size_t i = 0; i < size; ++i) {
      bytes->Data()[i] = uint8_t(random() & 15);
    }
    groups.push_back(std::move(bytes));
  }
  return groups;
}

// CPU seconds of the whole process (every thread) so far: the store's reads
// run on its worker, which the benchmark's own CPU column does not see.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Waits until the queued writes are done: a read queued after them answers
// after them. It asks for row 0 as written (CRC 1000, version 1, mode 1):
// a read that did not match would make the store delete the row, and the
// reads timed after would find one row fewer than the bare loop.
void Settle(SqlCacheStore& store) {
  store.EnqueueRead(1, 0, 1000, 1, 1, 3, false, false);
  std::vector<CacheResult> results;
  while (results.empty()) {
    store.TakeResults(results);
    if (results.empty()) {
      std::this_thread::yield();
    }
  }
}

void BM_StoreWrite(benchmark::State& state) {
  Folder folder;
  BenchHost host;
  CacheStoreOptions options{folder.path, "cache", true, {}};
  SqlCacheStore store(host, options);
  store.Open();
  std::vector<CacheBytes> groups = MakeGroups(size_t(state.range(0)));
  for (auto _ : state) {
    for (int32_t g = 0; g < kRows; ++g) {
      store.EnqueueWrite(1, g, groups[g], 1000 + g, 1, 1);
    }
    Settle(store);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.SetBytesProcessed(state.iterations() * kRows * state.range(0));
}

void BM_StoreRead(benchmark::State& state) {
  Folder folder;
  BenchHost host;
  CacheStoreOptions options{folder.path, "cache", true, {}};
  SqlCacheStore store(host, options);
  store.Open();
  std::vector<CacheBytes> groups = MakeGroups(size_t(state.range(0)));
  for (int32_t g = 0; g < kRows; ++g) {
    store.EnqueueWrite(1, g, groups[g], 1000 + g, 1, 1);
  }
  Settle(store);
  std::vector<CacheResult> results;
  const double cpuStart = ProcessCpuSeconds();
  for (auto _ : state) {
    for (int32_t g = 0; g < kRows; ++g) {
      store.EnqueueRead(1, g, 1000 + g, 1, 1, 1, true, false);
    }
    size_t taken = 0;
    while (taken < size_t(kRows)) {
      results.clear();
      const uint64_t seen = MainThreadWake::Get().Count();
      store.TakeResults(results);
      taken += results.size();
      if (results.empty()) {
        // The caller sleeps until answers are published. A caller spinning
        // on yield (or polling on short sleeps, each a system call of tens of
        // microseconds on a virtual machine) takes up to half of the
        // process's share from the reading thread on a loaded machine, where
        // the scheduler shares time out per session, not per thread.
        MainThreadWake::Get().WaitUntil(seen, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
      }
    }
  }
  state.counters["process_cpu_ms"] = (ProcessCpuSeconds() - cpuStart) * 1e3 / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * kRows);
  state.SetBytesProcessed(state.iterations() * kRows * state.range(0));
}

// Reads as the queue grows. Both sides read the same `count` requests (row
// i % kRows at level i % 4, stored 1 KiB rows, results taken by the same
// loop) through the same store: the client side queues them all at once,
// the reference queues them in batches of kSmallQueue and takes each batch's
// results before queuing the next, so its queue never holds more than
// kSmallQueue. The two alternate round by round (Interleave.h); the verdict
// is the time per read at `count` queued over that at kSmallQueue, from the
// fastest round of each side, with the median round's figure as a counter.
constexpr int64_t kSmallQueue = 1000;

// Queues reads first .. first + count - 1 and waits for every result.
void ReadBatch(SqlCacheStore& store, int64_t first, int64_t count, std::vector<CacheResult>& results) {
  for (int64_t i = first; i < first + count; ++i) {
    const int32_t g = int32_t(i % kRows);
    store.EnqueueRead(1, g, 1000 + g, 1, 1, int32_t(i % 4), false, false);
  }
  int64_t taken = 0;
  while (taken < count) {
    results.clear();
    const uint64_t seen = MainThreadWake::Get().Count();
    store.TakeResults(results);
    taken += int64_t(results.size());
    if (results.empty()) {
      // Sleeps until answers are published, as BM_StoreRead's caller: a
      // caller spinning on yield takes the reading thread's share of a
      // loaded machine, the longer the queue the more.
      MainThreadWake::Get().WaitUntil(seen, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
    }
  }
}

void BM_StoreReadQueueGrowth(benchmark::State& state) {
  Folder folder;
  BenchHost host;
  CacheStoreOptions options{folder.path, "cache", true, {}};
  SqlCacheStore store(host, options);
  store.Open();
  std::vector<CacheBytes> groups = MakeGroups(1 << 10);
  for (int32_t g = 0; g < kRows; ++g) {
    store.EnqueueWrite(1, g, groups[g], 1000 + g, 1, 1);
  }
  Settle(store);
  const int64_t count = state.range(0);
  std::vector<CacheResult> results;
  using Clock = std::chrono::steady_clock;
  // The process's CPU time of each side's fastest round (the store's worker
  // included), for information beside the wall times.
  double longCpu = 1e30;
  double shortCpu = 1e30;
  auto longQueue = [&] {
    const double cpuStart = ProcessCpuSeconds();
    const Clock::time_point start = Clock::now();
    ReadBatch(store, 0, count, results);
    longCpu = std::min(longCpu, ProcessCpuSeconds() - cpuStart);
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  auto shortQueue = [&] {
    const double cpuStart = ProcessCpuSeconds();
    const Clock::time_point start = Clock::now();
    for (int64_t first = 0; first < count; first += kSmallQueue) {
      ReadBatch(store, first, std::min(kSmallQueue, count - first), results);
    }
    shortCpu = std::min(shortCpu, ProcessCpuSeconds() - cpuStart);
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  const bench::InterleavedRatios ratios = bench::RunInterleaved(state, longQueue, shortQueue);
  if (!ratios.timed) return;
  // Growth is the inverse of the speed ratio: long-queue time over short-queue time.
  const double growthFastest = 1.0 / ratios.fastest;
  const double growthMedian = 1.0 / ratios.median;
  state.counters["long_us_per_read"] = ratios.fastestClientSeconds * 1e6 / double(count);
  state.counters["short_us_per_read"] = ratios.fastestReferenceSeconds * 1e6 / double(count);
  state.counters["growth_fastest"] = growthFastest;
  state.counters["growth_median"] = growthMedian;
  char goal[16];
  std::snprintf(goal, sizeof goal, "<= %.2f", kQueueGrowthGoal);
  const std::string what = "Store reads: time per read at " + std::to_string(count / 1000) + "k queued over 1k";
  hlx::bench::RecordFigure(what, growthFastest, goal, growthFastest <= kQueueGrowthGoal);
  if (shortCpu > 0 && shortCpu < 1e30) {
    hlx::bench::RecordFigure("  " + std::to_string(count / 1000) + "k: process CPU time per read over 1k (fastest rounds)", longCpu / shortCpu, "(info)", true);
  }
  state.SetItemsProcessed(state.iterations() * count * 2);
}
BENCHMARK(BM_StoreReadQueueGrowth)->Arg(10000)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreReadQueueGrowth)->Arg(100000)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same rows through one connection, without queues or threads, with
// one kept zlib stream each way as the store has.
struct BareDb {
  explicit BareDb(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(db,
                 "CREATE TABLE IF NOT EXISTS cache(KEY INTEGER PRIMARY KEY,DATA BLOB,VERSION INTEGER,CRC INTEGER);"
                 "PRAGMA temp_store=MEMORY;PRAGMA journal_mode=DELETE;PRAGMA synchronous=OFF;",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO cache(KEY,DATA,VERSION,CRC) VALUES(?,?,?,?);", -1, &insert,
                       nullptr);
    sqlite3_prepare_v2(db, "SELECT DATA,VERSION,CRC FROM cache WHERE KEY = ?", -1, &select, nullptr);
  }
  ~BareDb() {
    if (deflaterReady) deflateEnd(&deflater);
    if (inflaterReady) inflateEnd(&inflater);
    sqlite3_finalize(insert);
    sqlite3_finalize(select);
    sqlite3_close(db);
  }
  void Write(const std::vector<CacheBytes>& groups) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    std::vector<uint8_t> packed;
    for (int32_t g = 0; g < kRows; ++g) {
      const ByteBuffer& data = *groups[g];
      uLongf size = compressBound(uLong(data.Capacity()));
      packed.resize(size + 8);
      std::memcpy(packed.data(), "ZLB\x01", 4);
      uint32_t n = uint32_t(data.Capacity());
      packed[4] = uint8_t(n >> 24);
      packed[5] = uint8_t(n >> 16);
      packed[6] = uint8_t(n >> 8);
      packed[7] = uint8_t(n);
      // One deflate stream for all rows, reset per row, as the store keeps its own.
      if (!deflaterReady) {
        deflateInit(&deflater, Z_DEFAULT_COMPRESSION);
        deflaterReady = true;
      } else {
        deflateReset(&deflater);
      }
      deflater.next_in = const_cast<Bytef*>(data.Data());
      deflater.avail_in = uInt(data.Capacity());
      deflater.next_out = packed.data() + 8;
      deflater.avail_out = uInt(size);
      deflate(&deflater, Z_FINISH);
      size = uLongf(deflater.total_out);
      sqlite3_bind_int(insert, 1, g);
      sqlite3_bind_blob(insert, 2, packed.data(), int(size + 8), SQLITE_STATIC);
      sqlite3_bind_int(insert, 3, 1);
      sqlite3_bind_int(insert, 4, 1000 + g + 1);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_exec(db, "END", nullptr, nullptr, nullptr);
  }
  // The rows are read in one read transaction, as the store's worker reads
  // a run of queued requests: a transaction per row would cost the
  // reference a lock of the file per read, which the store does not pay.
  size_t Read(std::vector<uint8_t>& out) {
    size_t total = 0;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int32_t g = 0; g < kRows; ++g) {
      sqlite3_bind_int(select, 1, g);
      if (sqlite3_step(select) == SQLITE_ROW) {
        const uint8_t* blob = static_cast<const uint8_t*>(sqlite3_column_blob(select, 0));
        int length = sqlite3_column_bytes(select, 0);
        uint32_t n = (uint32_t(blob[4]) << 24) | (uint32_t(blob[5]) << 16) | (uint32_t(blob[6]) << 8) | blob[7];
        out.resize(n);
        if (!inflaterReady) {
          inflateInit(&inflater);
          inflaterReady = true;
        } else {
          inflateReset(&inflater);
        }
        inflater.next_in = const_cast<Bytef*>(blob + 8);
        inflater.avail_in = uInt(length - 8);
        inflater.next_out = out.data();
        inflater.avail_out = uInt(n);
        inflate(&inflater, Z_FINISH);
        total += inflater.total_out;
      }
      sqlite3_reset(select);
    }
    sqlite3_exec(db, "END", nullptr, nullptr, nullptr);
    return total;
  }
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* select = nullptr;
  z_stream deflater{};
  z_stream inflater{};
  bool deflaterReady = false;
  bool inflaterReady = false;
};

void BM_BareWrite(benchmark::State& state) {
  Folder folder;
  BareDb bare(folder.path + "/bare.vcache");
  std::vector<CacheBytes> groups = MakeGroups(size_t(state.range(0)));
  for (auto _ : state) {
    bare.Write(groups);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.SetBytesProcessed(state.iterations() * kRows * state.range(0));
}

void BM_BareRead(benchmark::State& state) {
  Folder folder;
  BareDb bare(folder.path + "/bare.vcache");
  bare.Write(MakeGroups(size_t(state.range(0))));
  std::vector<uint8_t> out;
  const double cpuStart = ProcessCpuSeconds();
  for (auto _ : state) {
    benchmark::DoNotOptimize(bare.Read(out));
  }
  state.counters["process_cpu_ms"] = (ProcessCpuSeconds() - cpuStart) * 1e3 / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * kRows);
  state.SetBytesProcessed(state.iterations() * kRows * state.range(0));
}

BENCHMARK(BM_StoreWrite)->Arg(1 << 10)->Arg(16 << 10)->Arg(100 << 10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWrite)->Arg(1 << 10)->Arg(16 << 10)->Arg(100 << 10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreRead)->Arg(1 << 10)->Arg(16 << 10)->Arg(100 << 10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRead)->Arg(1 << 10)->Arg(16 << 10)->Arg(100 << 10)->UseRealTime()->Unit(benchmark::kMillisecond);

// Store reads and the bare loop alternated round by round in one run
// (Interleave.h), so that both see the same load: each round reads every
// row once on each side, the store through its queue and worker with the
// caller waiting as the client's main thread does, the bare loop on the
// calling thread. The verdict is the ratio of the fastest round of each side.
void BM_StoreReadInterleaved(benchmark::State& state) {
  Folder folder;
  BenchHost host;
  CacheStoreOptions options{folder.path, "cache", true, {}};
  SqlCacheStore store(host, options);
  store.Open();
  const std::vector<CacheBytes> groups = MakeGroups(size_t(state.range(0)));
  for (int32_t g = 0; g < kRows; ++g) {
    store.EnqueueWrite(1, g, groups[g], 1000 + g, 1, 1);
  }
  Settle(store);
  Folder bareFolder;
  BareDb bare(bareFolder.path + "/bare.vcache");
  bare.Write(groups);
  std::vector<CacheResult> results;
  std::vector<uint8_t> out;
  using Clock = std::chrono::steady_clock;
  bool complete = true;
  auto storeRound = [&] {
    const Clock::time_point start = Clock::now();
    for (int32_t g = 0; g < kRows; ++g) {
      store.EnqueueRead(1, g, 1000 + g, 1, 1, 1, true, false);
    }
    size_t taken = 0;
    uint64_t bytes = 0;
    while (taken < size_t(kRows)) {
      results.clear();
      const uint64_t seen = MainThreadWake::Get().Count();
      store.TakeResults(results);
      taken += results.size();
      for (const CacheResult& r : results) bytes += r.state == kStoreResultFound && r.bytes ? r.bytes->Capacity() : 0;
      if (results.empty()) {
        MainThreadWake::Get().WaitUntil(seen, Clock::now() + std::chrono::milliseconds(100));
      }
    }
    complete &= bytes == uint64_t(kRows) * uint64_t(state.range(0));
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  auto bareRound = [&] {
    const Clock::time_point start = Clock::now();
    complete &= bare.Read(out) == size_t(kRows) * size_t(state.range(0));
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  const bench::InterleavedRatios ratios = bench::RunInterleaved(state, storeRound, bareRound);
  if (!complete) {
    state.SkipWithError("a read came back short");
    return;
  }
  if (!ratios.timed) return;
  hlx::bench::RecordRatio("Store reads " + std::to_string(state.range(0)) +
                              " B rows vs bare sqlite3 + zlib, interleaved",
                          ratios.fastest, 0.8);
}
BENCHMARK(BM_StoreReadInterleaved)->Arg(1 << 10)->Arg(100 << 10)->Iterations(60)->Unit(benchmark::kMillisecond);

// Ordering a worker list of 9999 requests of mixed kinds and levels.
std::vector<CacheRequest> MixedRequests(int count) {
  std::mt19937 random(3);
  std::vector<CacheRequest> requests(count);
  for (CacheRequest& r : requests) {
    r.kind = random() % 16 == 0 ? kCacheRequestCommit : int32_t(1 + random() % 3);
    r.group = random() % 50 == 0 ? -1 : int32_t(random() % 1000);
    r.priority = int32_t(random() % 4);
  }
  return requests;
}

void BM_QueueOrder(benchmark::State& state) {
  std::vector<CacheRequest> requests = MixedRequests(int(state.range(0)));
  CacheRequestList list;
  for (auto _ : state) {
    state.PauseTiming();
    list.Clear();
    for (CacheRequest r : requests) {
      list.PushBack(std::move(r));
    }
    state.ResumeTiming();
    list.Order();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The node-by-node insertion pass over a linked list that Order replaces.
bool MovesPast(const CacheRequest& x, const CacheRequest& p) {
  constexpr int64_t kLargest = 0x7FFFFFFF;
  bool xCommit = x.kind == kCacheRequestCommit;
  bool pCommit = p.kind == kCacheRequestCommit;
  int64_t pValue = p.group == -1 ? kLargest : p.priority;
  if (xCommit) {
    return !pCommit || (x.group != -1 && pValue > x.priority);
  }
  return x.group != -1 && !pCommit && pValue > x.priority;
}

struct Linked {
  CacheRequest request;
  Linked* prev;
  Linked* next;
};

void BM_QueueInsertionPass(benchmark::State& state) {
  std::vector<CacheRequest> requests = MixedRequests(int(state.range(0)));
  std::vector<Linked> nodes(requests.size());
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < nodes.size(); ++i) {
      nodes[i] = {requests[i], i ? &nodes[i - 1] : nullptr, i + 1 < nodes.size() ? &nodes[i + 1] : nullptr};
    }
    Linked* head = nodes.empty() ? nullptr : &nodes[0];
    state.ResumeTiming();
    for (Linked* node = head ? head->next : nullptr; node != nullptr;) {
      Linked* next = node->next;
      Linked* place = node->prev;
      while (place != nullptr && MovesPast(node->request, place->request)) {
        place = place->prev;
      }
      if (place != node->prev) {
        node->prev->next = node->next;
        if (node->next) node->next->prev = node->prev;
        Linked* after = place ? place->next : head;
        node->prev = place;
        node->next = after;
        after->prev = node;
        if (place) {
          place->next = node;
        } else {
          head = node;
        }
      }
      node = next;
    }
    benchmark::DoNotOptimize(head);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_QueueOrder)->Arg(9999);

const bool kVerdictRows = [] {
  for (const char* size : {"1024", "16384", "102400"}) {
    const std::string tail = std::string("/") + size + "/real_time";
    hlx::bench::Compare({std::string("Store writes ") + size + " B rows vs bare sqlite3 + zlib", "BM_StoreWrite" + tail,
                         "BM_BareWrite" + tail, 0.0});
    // Reads go through the queue, the worker thread and a result buffer of
    // their own; the bare loop has none of that. At least 0.8 of its speed.
    hlx::bench::Compare({std::string("Store reads ") + size + " B rows vs bare sqlite3 + zlib", "BM_StoreRead" + tail,
                         "BM_BareRead" + tail, 0.8});
  }
  return true;
}();
BENCHMARK(BM_QueueInsertionPass)->Arg(9999)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hlx
