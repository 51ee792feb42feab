// Update link throughput: a generated cache (64 MiB by default; set
// HLX_VS5_BENCH_MB) downloaded over loopback from the local update server by
// the update worker, against a plain socket copy of the same bytes from the
// same server (its raw port); and the cost of one link update.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "cache/Vs5GroupRequest.h"
#include "cache/Vs5UpdateWorker.h"
#include "core/threads/WorkerRegistry.h"

namespace hlx_bench {
inline const char* SourceDir() {
  static const std::string dir = [] {
    std::string file = __FILE__;
    return file.substr(0, file.rfind("/bench/"));
  }();
  return dir.c_str();
}
}  // namespace hlx_bench
#define HLX_SOURCE_DIR (::hlx_bench::SourceDir())
#ifndef HLX_PYTHON
#define HLX_PYTHON "/usr/bin/python3"
#endif
#include "../../tests/net/TestPeer.h"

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

struct BenchCache {
  BenchFolder folder;
  Json::Value manifest;
  test::TestPeer server;
  uint64_t wireBytes = 0;
  bool ready = false;

  BenchCache() {
    const char* mb = std::getenv("HLX_VS5_BENCH_MB");
    const int groups = (mb != nullptr ? std::atoi(mb) : 64) * 32 / 64;  // about 2 MiB per group and archive set
    const std::string dir = folder.Path() + "/c";
    const std::string command = std::string(HLX_PYTHON) + " " + SOURCE() + "/tools/cachegen/cachegen.py cache --out " + dir +
                                " --archive-count 4 --groups " + std::to_string(groups) + "-" + std::to_string(groups) +
                                " --file-size 100000-400000 --no-digests --compression none >/dev/null";
    if (std::system(command.c_str()) != 0) return;
    std::ifstream in(dir + "/manifest.json");
    Json::CharReaderBuilder builder;
    std::string errors;
    Json::parseFromStream(builder, in, &manifest, &errors);
    for (const Json::Value& a : manifest["archives"]) {
      for (const Json::Value& g : a["groups"]) wireBytes += g["container"]["wire_length"].asUInt64();
    }
    ready = server.Start("updateserver/server.py", {"--cache", dir, "--raw-port", "0", "--preload", "--http-port", "-1"});
  }
  static const char* SOURCE() { return ::hlx_bench::SourceDir(); }
  std::string Host(const char* key) const { return "127.0.0.1:" + std::to_string(server.Port(key)); }
};

BenchCache& Cache() {
  static BenchCache cache;
  return cache;
}

class CountingSink : public Vs5AnswerSink {
 public:
  void OnMasterIndex(const MasterIndex&) override {}
  void OnIndexDownloaded(int32_t, int32_t, ByteBuffer&) override {}
  void OnGroupDownloaded(int32_t, int32_t, int32_t status, bool, const Vs5Buffer& store, const Vs5Buffer&) override {
    ++answers;
    if (status == kVs5Ok && store) bytes += store->Capacity();
  }
  size_t answers = 0;
  uint64_t bytes = 0;
};

// Every group, kept as downloaded (no decoding), by the worker on its thread.
void BM_Vs5Download(benchmark::State& state) {
  BenchCache& cache = Cache();
  if (!cache.ready) {
    state.SkipWithError("no cache or server");
    return;
  }
  for (auto _ : state) {
    WorkerRegistry registry;
    auto worker = std::make_shared<Vs5Worker>();
    CountingSink sink;
    Vs5GroupRequests requests(worker, Vs5PublicKey::Default(), sink);
    worker->SetDelivery([&](Vs5Buffer& m) { requests.OnWorkerMessage(m); });
    requests.SetStartupCommand(Vs5GroupRequests::MakeConfigure(cache.Host("primary_port").c_str(), "",
                                                               cache.Host("secondary_port").c_str(), 0,
                                                               Vs5Connection::MakeHandshake("bench", 1), 28),
                               false);
    registry.StartThread(Vs5Worker::kRoleName, worker);
    size_t total = 0;
    for (const Json::Value& a : cache.manifest["archives"]) {
      for (const Json::Value& g : a["groups"]) {
        GroupRequest fetch;
        fetch.archive = a["id"].asInt();
        fetch.group = g["id"].asInt();
        fetch.fileCount = 1;
        fetch.storeMode = 2;
        fetch.crc = static_cast<int32_t>(g["crc"].asUInt());
        fetch.version = g["version"].asInt();
        fetch.priority = 2;
        requests.RequestGroupFromNetwork(fetch);
        ++total;
      }
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (sink.answers < total && std::chrono::steady_clock::now() < limit) {
      requests.PumpVs5();
      registry.DeliverMainThreadMessages();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    registry.StopAll();
    if (sink.answers < total) state.SkipWithError("download incomplete");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * cache.wireBytes));
}
BENCHMARK(BM_Vs5Download)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same bytes as one plain stream from the server's raw port.
void BM_PlainSocketCopy(benchmark::State& state) {
  BenchCache& cache = Cache();
  if (!cache.ready) {
    state.SkipWithError("no cache or server");
    return;
  }
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(cache.server.Port("raw_port")));
    uint64_t got = 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      for (ssize_t n; (n = recv(fd, buffer.data(), buffer.size(), 0)) > 0;) got += static_cast<uint64_t>(n);
    }
    close(fd);
    if (got != cache.wireBytes) state.SkipWithError("short copy");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * cache.wireBytes));
}
BENCHMARK(BM_PlainSocketCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One update of a connected, idle link (the worker runs this every 5 ms).
void BM_Vs5IdleUpdate(benchmark::State& state) {
  BenchCache& cache = Cache();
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
