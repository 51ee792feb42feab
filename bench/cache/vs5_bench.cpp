// Update link throughput and latency over loopback, against the local update
// server.
//
// Throughput: a generated cache (64 MiB by default; set HLX_VS5_BENCH_MB)
// downloaded by the update worker (every group in one burst of normal
// requests, kept as received), against a plain socket read of the same
// stream from the same server process: its raw port sends every group's
// response exactly as the socket port does (same blocks, same code), so the
// server does the same work on both paths and the ratio measures the client.
// The link checks every group as it must (CRC-32 and, the requests carrying
// each group's digest, Whirlpool); the reference does the same work on the
// stream without the link's queues: it frames the blocks, copies each group
// once into its own buffer and takes its CRC-32 and Whirlpool digest
// (BM_PlainSocketFramed: the limit). Reading into one reused buffer and
// hashing it whole (BM_PlainSocketChecked) and the bare read
// (BM_PlainSocketDiscard, the loopback's ceiling) are shown beside it. What
// the link does beyond the limit: one message per group to the main thread.
// All report container bytes per second and the client process's CPU time
// per run (client_cpu_ms).
//
// Latency: one small group asked for on the main thread and answered there
// through the worker, with the connection up; and the cost of one update of
// an idle link.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <vector>
#include <zlib.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unordered_map>
#include <string>
#include <thread>

#include "bench/common/BenchTable.h"
#include "cache/Vs5GroupRequest.h"
#include "cache/Vs5Protocol.h"
#include "cache/Vs5UpdateWorker.h"
#include "core/hash/Whirlpool.h"
#include "core/threads/WorkerRegistry.h"

#include "tests/net/TestPeer.h"

namespace hlx {
namespace {

// A temporary folder removed at exit.
struct BenchFolder {
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hlx-vs5-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~BenchFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  const std::string& Path() const { return path; }
  std::string path;
};

double ProcessCpuMs() {
  timespec t = {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// A generated cache folder and the update server on it.
struct BenchCache {
  BenchFolder folder;
  Json::Value manifest;
  test::TestPeer server;
  uint64_t wireBytes = 0;    // the containers as sent
  uint64_t streamBytes = 0;  // with their block headers
  bool ready = false;

  explicit BenchCache(const std::string& options) {
    const std::string dir = folder.Path() + "/c";
    const std::string command = std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR +
                                "/tools/cachegen/cachegen.py cache --out " + dir + " " + options + " >/dev/null";
    if (std::system(command.c_str()) != 0) return;
    std::ifstream in(dir + "/manifest.json");
    Json::CharReaderBuilder builder;
    std::string errors;
    Json::parseFromStream(builder, in, &manifest, &errors);
    for (const Json::Value& a : manifest["archives"]) {
      for (const Json::Value& g : a["groups"]) {
        const uint64_t wire = g["container"]["wire_length"].asUInt64();
        wireBytes += wire;
        streamBytes += wire + kVs5BlockHeader * ((wire + kVs5BlockSize - kVs5BlockHeader - 1) /
                                                 (kVs5BlockSize - kVs5BlockHeader));
      }
    }
    // Each group's digest, for requests that ask the link to check it. The
    // generator leaves digests out (its Whirlpool is slow); they are the
    // digest of the container without its two-byte trailer.
    for (const Json::Value& a : manifest["archives"]) {
      for (const Json::Value& g : a["groups"]) {
        std::ifstream file(dir + "/" + g["container"]["path"].asString(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<uint8_t> digest(kWhirlpoolDigestBytes);
        if (bytes.size() >= static_cast<size_t>(kVs5GroupTrailer)) {
          WhirlpoolDigest(bytes.data(), bytes.size() - kVs5GroupTrailer, digest.data());
        }
        digests[std::to_string(a["id"].asInt()) + "/" + std::to_string(g["id"].asInt())] = digest;
      }
    }
    ready = server.Start("updateserver/server.py", {"--cache", dir, "--raw-port", "0", "--preload", "--http-port", "-1"});
  }
  std::map<std::string, std::vector<uint8_t>> digests;  // "archive/group"
  std::string Host(const char* key) const { return "127.0.0.1:" + std::to_string(server.Port(key)); }
};

BenchCache& LargeCache() {
  static BenchCache cache([] {
    const char* mb = std::getenv("HLX_VS5_BENCH_MB");
    const int groups = (mb != nullptr ? std::atoi(mb) : 64) * 32 / 64;  // about 0.5 MiB per group, 4 archives
    return "--archive-count 4 --groups " + std::to_string(groups) + "-" + std::to_string(groups) +
           " --file-size 100000-400000 --no-digests --compression none";
  }());
  return cache;
}

BenchCache& SmallCache() {
  static BenchCache cache("--archive-count 1 --groups 4-4 --files 1-1 --file-size 1000-1000 --no-digests "
                          "--compression none");
  return cache;
}

class CountingSink : public Vs5AnswerSink {
 public:
  void OnMasterIndex(const MasterIndex&) override {}
  void OnIndexDownloaded(int32_t, int32_t, ByteBuffer&) override {}
  void OnHttpValidated(int32_t, bool) override {}
  void OnStatus(int32_t, int32_t) override {}
  void OnFailure(int32_t) override { ++failures; }
  size_t failures = 0;
  void OnGroupDownloaded(int32_t, int32_t, int32_t status, bool, const Vs5Buffer& store, const Vs5Buffer&) override {
    ++answers;
    if (status == kVs5Ok && store) bytes += store->Capacity();
  }
  size_t answers = 0;
  uint64_t bytes = 0;
};

// The update worker on its thread with the main side that files requests.
struct Client {
  explicit Client(const BenchCache& cache)
      : cache(cache), worker(std::make_shared<Vs5Worker>()), requests(worker, Vs5PublicKey::Default(), sink) {
    worker->SetDelivery([this](Vs5Buffer& m) { requests.OnWorkerMessage(m); });
    requests.SetStartupCommand(Vs5GroupRequests::MakeConfigure(cache.Host("primary_port").c_str(), "",
                                                               cache.Host("secondary_port").c_str(), 0,
                                                               Vs5Connection::MakeHandshake("bench", 1), 28),
                               false);
    registry.StartThread(Vs5Worker::kRoleName, worker);
  }
  ~Client() { registry.StopAll(); }

  void Request(const Json::Value& archive, const Json::Value& group) {
    GroupRequest fetch;
    fetch.archive = archive["id"].asInt();
    fetch.group = group["id"].asInt();
    fetch.fileCount = 1;
    fetch.storeMode = 2;
    fetch.crc = static_cast<int32_t>(group["crc"].asUInt());
    fetch.version = group["version"].asInt();
    fetch.priority = 2;
    const auto digest = cache.digests.find(archive["id"].asString() + "/" + group["id"].asString());
    if (digest != cache.digests.end()) fetch.digest = digest->second;
    requests.RequestGroupFromNetwork(fetch);
  }

  // The main thread's part until `answers` answers arrived; false after 120 s.
  // pauseUs > 0 sleeps between passes as a game tick would.
  bool RunUntil(size_t answers, int pauseUs) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (sink.answers < answers) {
      if (std::chrono::steady_clock::now() > limit) return false;
      requests.PumpVs5();
      registry.DeliverMainThreadMessages();
      if (pauseUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
    }
    return true;
  }

  const BenchCache& cache;
  WorkerRegistry registry;
  std::shared_ptr<Vs5Worker> worker;
  CountingSink sink;
  Vs5GroupRequests requests;
};

// The main thread takes the worker's answers once per game tick (50 a
// second), as the client does; the worker never waits for it.
constexpr int kTickUs = 20000;

// Every group, kept as received (no decoding), by the worker on its thread.
void BM_Vs5Download(benchmark::State& state) {
  BenchCache& cache = LargeCache();
  if (!cache.ready) {
    state.SkipWithError("no cache or server");
    return;
  }
  double cpuMs = 0.0;
  for (auto _ : state) {
    const double cpuStart = ProcessCpuMs();
    Client client(cache);
    size_t total = 0;
    for (const Json::Value& a : cache.manifest["archives"]) {
      for (const Json::Value& g : a["groups"]) {
        client.Request(a, g);
        ++total;
      }
    }
    if (!client.RunUntil(total, kTickUs) || client.sink.bytes != cache.wireBytes + total * kVs5GroupTrailer) {
      state.SkipWithError("download incomplete");
    }
    cpuMs += ProcessCpuMs() - cpuStart;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * cache.wireBytes));
  state.counters["client_cpu_ms"] = cpuMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Vs5Download)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// What the link does with the stream, without its queues and messages:
// every block header read, each group's container copied once into a buffer
// of its own across the blocks that carry it, then its CRC-32 and Whirlpool
// digest taken. A block holds at most kVs5BlockSize bytes, its header
// included, and names its group in the header: the server interleaves the
// blocks of the groups in flight, so a group's next block may come after
// blocks of others. Each group ends its block.
class ReferenceFramer {
 public:
  // False when the stream does not follow the framing.
  bool Feed(const uint8_t* bytes, uint64_t count) {
    while (count > 0) {
      if (current_ == nullptr) {
        const uint64_t take = std::min<uint64_t>(count, kVs5BlockHeader - headerFill_);
        std::memcpy(header_ + headerFill_, bytes, take);
        headerFill_ += take;
        bytes += take;
        count -= take;
        if (headerFill_ < kVs5BlockHeader) continue;
        headerFill_ = 0;
        const uint64_t key = (uint64_t{header_[0]} << 32) | ((uint64_t{header_[1]} << 24) | (uint64_t{header_[2]} << 16) |
                                                            (uint64_t{header_[3]} << 8) | header_[4]);
        currentKey_ = key;
        current_ = &partial_[key];
        blockBytes_ = kVs5BlockHeader;
        continue;
      }
      Partial& group = *current_;
      if (!group.bytes) {
        const uint64_t take = std::min<uint64_t>(count, kVs5ContainerHeader - headerFill_);
        std::memcpy(header_ + headerFill_, bytes, take);
        headerFill_ += take;
        blockBytes_ += take;
        bytes += take;
        count -= take;
        if (headerFill_ < kVs5ContainerHeader) continue;
        headerFill_ = 0;
        const uint8_t type = header_[0];
        const int64_t length = static_cast<int32_t>((uint32_t(header_[1]) << 24) | (uint32_t(header_[2]) << 16) |
                                                    (uint32_t(header_[3]) << 8) | header_[4]);
        if (type > 3 || length < 0 || length > kVs5MaxContainerBytes) return false;
        group.size = static_cast<uint64_t>(9 + length - (type == 0 ? 4 : 0));
        group.bytes.reset(new uint8_t[group.size]);
        std::memcpy(group.bytes.get(), header_, kVs5ContainerHeader);
        group.fill = kVs5ContainerHeader;
        if (group.fill == group.size) FinishGroup();
        continue;
      }
      const uint64_t blockLeft = kVs5BlockSize > blockBytes_ ? kVs5BlockSize - blockBytes_ : 0;
      const uint64_t take = std::min({count, blockLeft, group.size - group.fill});
      std::memcpy(group.bytes.get() + group.fill, bytes, take);
      group.fill += take;
      blockBytes_ += take;
      bytes += take;
      count -= take;
      if (group.fill == group.size) {
        FinishGroup();
      } else if (blockBytes_ >= static_cast<uint64_t>(kVs5BlockSize)) {
        current_ = nullptr;  // the group goes on in a later block
      }
    }
    return true;
  }
  // True when no group was left part-way.
  bool Complete() const { return partial_.empty() && current_ == nullptr; }
  uint64_t groups = 0;
  uint64_t groupBytes = 0;

 private:
  struct Partial {
    std::unique_ptr<uint8_t[]> bytes;
    uint64_t size = 0;
    uint64_t fill = 0;
  };

  void FinishGroup() {
    Partial& group = *current_;
    const uLong crc = crc32_z(0, group.bytes.get(), static_cast<z_size_t>(group.size));
    WhirlpoolDigest(group.bytes.get(), group.size, digest_);
    benchmark::DoNotOptimize(crc);
    benchmark::DoNotOptimize(digest_);
    ++groups;
    groupBytes += group.size;
    partial_.erase(currentKey_);
    current_ = nullptr;
  }

  uint8_t header_[kVs5BlockHeader > kVs5ContainerHeader ? kVs5BlockHeader : kVs5ContainerHeader] = {};
  uint64_t headerFill_ = 0;
  uint64_t blockBytes_ = 0;
  std::unordered_map<uint64_t, Partial> partial_;  // groups begun and not yet whole, by block key
  Partial* current_ = nullptr;                     // the group of the block being read
  uint64_t currentKey_ = 0;
  uint8_t digest_[kWhirlpoolDigestBytes] = {};
};

// The same stream, read plainly from the server's raw port into one reused
// 1 MiB buffer. With `check` set every chunk also goes through zlib's CRC-32
// and Whirlpool, the checks the link must make of the same bytes: the limit
// the link is measured against. Without, the loopback's ceiling.
enum class PlainWork { kDiscard, kCheck, kFrame };

void PlainRead(benchmark::State& state, PlainWork work) {
  BenchCache& cache = LargeCache();
  if (!cache.ready) {
    state.SkipWithError("no cache or server");
    return;
  }
  double cpuMs = 0.0;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[1u << 20]);
  uint8_t digest[kWhirlpoolDigestBytes];
  for (auto _ : state) {
    const double cpuStart = ProcessCpuMs();
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(cache.server.Port("raw_port")));
    uint64_t got = 0;
    uLong crc = crc32_z(0, nullptr, 0);
    ReferenceFramer framer;
    bool framed = true;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      for (;;) {
        const ssize_t n = recv(fd, buffer.get(), 1u << 20, 0);
        if (n <= 0) break;
        got += static_cast<uint64_t>(n);
        if (work == PlainWork::kCheck) {
          crc = crc32_z(crc, buffer.get(), static_cast<z_size_t>(n));
          WhirlpoolDigest(buffer.get(), static_cast<uint64_t>(n), digest);
        } else if (work == PlainWork::kFrame && framed) {
          framed = framer.Feed(buffer.get(), static_cast<uint64_t>(n));
        }
      }
    }
    close(fd);
    benchmark::DoNotOptimize(crc);
    benchmark::DoNotOptimize(digest);
    if (got != cache.streamBytes) state.SkipWithError("short read");
    if (work == PlainWork::kFrame && (!framed || !framer.Complete() || framer.groupBytes != cache.wireBytes)) {
      state.SkipWithError("the stream did not frame into its groups");
    }
    cpuMs += ProcessCpuMs() - cpuStart;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * cache.wireBytes));
  state.counters["client_cpu_ms"] = cpuMs / static_cast<double>(state.iterations());
}
void BM_PlainSocketFramed(benchmark::State& state) { PlainRead(state, PlainWork::kFrame); }
BENCHMARK(BM_PlainSocketFramed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
void BM_PlainSocketChecked(benchmark::State& state) { PlainRead(state, PlainWork::kCheck); }
BENCHMARK(BM_PlainSocketChecked)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
void BM_PlainSocketDiscard(benchmark::State& state) { PlainRead(state, PlainWork::kDiscard); }
BENCHMARK(BM_PlainSocketDiscard)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

const bool kVerdictRows = [] {
  hlx::bench::Compare({"Update link download vs blocks framed, groups copied, CRC-32 + Whirlpool",
                       "BM_Vs5Download/iterations:5/real_time", "BM_PlainSocketFramed/iterations:5/real_time",
                       0.8});
  hlx::bench::Compare({"Update link download vs plain read + CRC-32 + Whirlpool (information)",
                       "BM_Vs5Download/iterations:5/real_time", "BM_PlainSocketChecked/iterations:5/real_time",
                       0.0});
  return true;
}();

// One 1 KB group from the main thread's request to its answer on the main
// thread, the connection already up: what a game tick waits for a group.
void BM_Vs5RequestLatency(benchmark::State& state) {
  BenchCache& cache = SmallCache();
  if (!cache.ready) {
    state.SkipWithError("no cache or server");
    return;
  }
  Client client(cache);
  const Json::Value& archive = cache.manifest["archives"][0];
  const Json::Value& group = archive["groups"][0];
  // The first request also opens the connection.
  client.Request(archive, group);
  if (!client.RunUntil(1, 0)) {
    state.SkipWithError("no answer");
    return;
  }
  for (auto _ : state) {
    client.Request(archive, group);
    if (!client.RunUntil(client.sink.answers + 1, 0)) {
      state.SkipWithError("no answer");
      break;
    }
  }
}
BENCHMARK(BM_Vs5RequestLatency)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

// One update of a connected, idle link (the worker runs one at least every 5 ms).
void BM_Vs5IdleUpdate(benchmark::State& state) {
  BenchCache& cache = SmallCache();
  if (!cache.ready) {
    state.SkipWithError("no cache or server");
    return;
  }
  Vs5Connection connection(Vs5SteadyMs, nullptr);
  connection.Configure(HeapString(cache.Host("primary_port")), HeapString(cache.Host("secondary_port")),
                       Vs5Connection::MakeHandshake("bench", 1), 28);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (connection.ProtocolState() != 3 && std::chrono::steady_clock::now() < limit) connection.Update();
  for (auto _ : state) connection.Update();
}
BENCHMARK(BM_Vs5IdleUpdate);

}  // namespace
}  // namespace hlx
