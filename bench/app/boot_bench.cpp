// Boot to an up-to-date cache: the client program started as the launcher
// starts it, against tools/localgame over a generated cache of about 64 MiB
// (HLX_BOOT_BENCH_MB to change it), timed from process start to its "cache up
// to date" line; against the download of the same group bytes from the same
// update server (its raw port) with the per-byte work the client cannot skip
// on the way to its store (CRC-32 and the store's zlib compression; the
// plain read alone is reported as plain_ms). What differs: the reference
// does its download, check and compression on one thread, while the client
// compresses the rows on its thread pool's threads as its store's one
// worker inserts the ones before them; the client alone starts a process,
// a GL window and its boot stages, decodes each group's container and
// inserts the rows into SQLite. A second reference hands its compression to
// a thread pool of the client's size, as the client does (its ratio is
// reported for information). Needs an X display:
//   xvfb-run -a build/test/bench/app_bench --benchmark_filter=Boot
// The client is the hlxclient of the same build folder.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>

#include "bench/common/BenchTable.h"
#include "core/threads/ThreadPool.h"
#include "tests/app/ClientProcess.h"
#include "tests/net/TestPeer.h"

namespace hlx {
namespace {

constexpr const char* kDeclaredArchives =
    "1,2,3,5,8,10,12,13,14,16,17,18,19,20,21,22,23,24,25,26,27,28,29,40,41,42,47,48,49,52,54,55,56,57";
constexpr const char* kBigArchives[] = {"2", "3", "5", "10"};

struct BenchFolder {
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hlx-boot-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~BenchFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

// The client program of this build.
std::string ClientProgram() { return std::string(HLX_BINARY_DIR) + "/hlxclient"; }

// Every declared archive (the background download waits for all their
// indexes); four of them carry the bulk: 32 one-file groups each of about
// MB / 128 MiB.
struct BenchCache {
  BenchFolder folder;
  Json::Value manifest;
  uint64_t wireBytes = 0;
  bool ready = false;

  BenchCache() {
    const char* mb = std::getenv("HLX_BOOT_BENCH_MB");
    const uint64_t fileBytes = (mb != nullptr ? std::strtoull(mb, nullptr, 10) : 64) * 1048576ull / 128;
    const std::string size = std::to_string(fileBytes * 3 / 4) + "-" + std::to_string(fileBytes * 5 / 4);
    std::string command = std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR + "/tools/cachegen/cachegen.py cache --out " +
                          folder.path + "/cache --archives " + kDeclaredArchives +
                          " --seed 3 --groups 1-2 --files 1-1 --file-size 0-200 --image-size 2-2 --images 1-1"
                          " --no-digests --compression none";
    for (const char* archive : kBigArchives) {
      command += std::string(" --set-archive ") + archive + ":groups=32-32,files=1-1,file-size=" + size;
    }
    if (std::system((command + " >/dev/null").c_str()) != 0) return;
    std::ifstream in(folder.path + "/cache/manifest.json");
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!Json::parseFromStream(builder, in, &manifest, &errors)) return;
    for (const Json::Value& a : manifest["archives"]) {
      for (const Json::Value& g : a["groups"]) wireBytes += g["container"]["wire_length"].asUInt64();
    }
    ready = true;
  }
};

BenchCache& Cache() {
  static BenchCache cache;
  return cache;
}

bool StartServers(test::TestPeer& servers, const std::string& logs) {
  return servers.Start("localgame/localgame.py", {"--cache", Cache().folder.path + "/cache", "--logs", logs,
                                                  "--server-arg=--preload", "--server-arg=--raw-port",
                                                  "--server-arg=0", "--play", "none"});
}

// CPU seconds the calling thread has used.
double ThreadCpuNow() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A connection to the update server's raw port on loopback; -1 when it fails.
int ConnectRawPort(test::TestPeer& servers) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(servers.Port("raw_port")));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Seconds to read every group's bytes in one plain stream from the update
// server's raw port into one reused buffer; negative when fewer bytes came.
// With `storeWork`, every chunk also gets the per-byte work the client cannot
// skip on the way to its disk store: zlib's CRC-32 (the check against the
// reference table) and zlib's compress at the default level (the store keeps
// groups compressed so), into one reused output buffer. Not included: the
// SQLite inserts, the process start and the boot stages.
// `compressSeconds`, when given, receives the CPU time spent in compress alone
// (CPU time, as the store worker's figure it is compared with).
double PlainDownloadSeconds(test::TestPeer& servers, uint64_t expected, bool storeWork = false,
                            double* compressSeconds = nullptr) {
  std::vector<char> buffer(1 << 20);
  std::vector<Bytef> packed(compressBound(static_cast<uLong>(buffer.size())));
  uLong crc = crc32_z(0, nullptr, 0);
  const auto start = std::chrono::steady_clock::now();
  const int fd = ConnectRawPort(servers);
  uint64_t total = 0;
  if (fd >= 0) {
    for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) {
      total += static_cast<uint64_t>(n);
      if (storeWork) {
        const auto* bytes = reinterpret_cast<const Bytef*>(buffer.data());
        crc = crc32_z(crc, bytes, static_cast<z_size_t>(n));
        uLongf packedSize = static_cast<uLongf>(packed.size());
        const double packStart = ThreadCpuNow();
        compress(packed.data(), &packedSize, bytes, static_cast<uLong>(n));
        if (compressSeconds != nullptr) *compressSeconds += ThreadCpuNow() - packStart;
      }
    }
  }
  if (fd >= 0) close(fd);
  benchmark::DoNotOptimize(crc);
  benchmark::DoNotOptimize(packed.data());
  if (total < expected) return -1.0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same download and CRC-32 on this thread with the compression of each
// chunk handed to a thread pool of the client's size (one worker per
// hardware thread, as the client's shared pool), as the client's store
// hands its rows to that pool: seconds until the last chunk is compressed;
// negative when fewer bytes came.
double PooledCompressionDownloadSeconds(test::TestPeer& servers, uint64_t expected) {
  constexpr size_t kChunk = 1 << 20;
  ThreadPool pool;
  pool.Start(ThreadPool::HardwareWorkerCount());
  std::vector<std::future<void>> packed;
  uLong crc = crc32_z(0, nullptr, 0);
  const auto start = std::chrono::steady_clock::now();
  const int fd = ConnectRawPort(servers);
  uint64_t total = 0;
  if (fd >= 0) {
    for (;;) {
      // Each chunk in a buffer of its own, as each row is: the pool reads it
      // while the next one arrives.
      auto chunk = std::make_shared<std::vector<Bytef>>(kChunk);
      const ssize_t n = read(fd, chunk->data(), chunk->size());
      if (n <= 0) break;
      chunk->resize(static_cast<size_t>(n));
      total += static_cast<uint64_t>(n);
      crc = crc32_z(crc, chunk->data(), static_cast<z_size_t>(n));
      packed.push_back(pool.Post([chunk] {
        std::vector<Bytef> out(compressBound(static_cast<uLong>(chunk->size())));
        uLongf outSize = static_cast<uLongf>(out.size());
        compress(out.data(), &outSize, chunk->data(), static_cast<uLong>(chunk->size()));
        benchmark::DoNotOptimize(out.data());
      }));
    }
  }
  if (fd >= 0) close(fd);
  for (auto& done : packed) done.get();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  pool.Stop();
  benchmark::DoNotOptimize(crc);
  return total < expected ? -1.0 : seconds;
}

// CPU seconds (user + system) of a /proc stat file: the whole process's for
// /proc/<pid>/stat, one thread's for a task's; negative when unreadable.
double StatCpuSeconds(const std::filesystem::path& statPath) {
  std::ifstream statFile(statPath);
  std::string stat;
  std::getline(statFile, stat);
  // Fields after the name in brackets: state is field 3; utime, stime are 14, 15.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1.0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  double ticks = 0.0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number >= 14) ticks += std::strtod(field.c_str(), nullptr);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU seconds the thread of `process` named `threadName` has used so far;
// negative when there is no such thread.
double ThreadCpuSeconds(pid_t process, const std::string& threadName) {
  const std::string tasks = "/proc/" + std::to_string(process) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream commFile(task.path() / "comm");
    std::string comm;
    if (!std::getline(commFile, comm) || comm != threadName) continue;
    return StatCpuSeconds(task.path() / "stat");
  }
  return -1.0;
}

// CPU seconds all threads of `process` whose names begin with `prefix` have
// used so far (0 when there are none).
double ThreadsCpuSeconds(pid_t process, const std::string& prefix) {
  const std::string tasks = "/proc/" + std::to_string(process) + "/task";
  std::error_code error;
  double total = 0.0;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream commFile(task.path() / "comm");
    std::string comm;
    if (!std::getline(commFile, comm) || comm.compare(0, prefix.size(), prefix) != 0) continue;
    total += std::max(StatCpuSeconds(task.path() / "stat"), 0.0);
  }
  return total;
}

// The three phases of a start, by the client's own lines: its start up to
// the boot's first line (libraries, window, GL context and capability
// check, the application's objects), the staged boot, and from "boot
// complete" to "cache up to date" (definition loaders, downloads and the
// cache check, paced by the 20 ms game tick).
constexpr int kPhases = 3;
constexpr const char* kPhaseEnds[kPhases] = {"boot 6%", "boot complete", "cache up to date"};
// The cache store's one worker: it writes every downloaded group.
constexpr const char* kStoreThread = "SQLCache-1";
// The thread pool's workers: they compress the rows (the stored row format)
// ahead of the store's worker.
constexpr const char* kPoolThreadPrefix = "ThreadPool-";
// The login screen: the background download of the archives the
// definitions did not need starts only there.
constexpr const char* kLoginScreenLine = "client state 1 -> 10";
// The thread that runs events, the 20 ms ticks and the frames.
constexpr const char* kMainThread = "Main";

// Starts the client on `home` as the launcher would and adds the seconds of
// each phase to `phases`; answers why it could not, or null. `seconds` is
// process start to "cache up to date".
// `storeCpuSeconds`, when given, receives the CPU time of the cache store's
// worker thread up to "cache up to date", and `poolCpuSeconds` that of the
// thread pool's workers together; `phaseCpu`, when given, gets the
// CPU time of the main thread (which runs the ticks) in each phase added.
// `atLoginScreen`, when given, receives the seconds from process start to
// the login screen and the store worker's CPU seconds then (both 0 when the
// client did not say it reached it). `storePhaseCpu`, when given, gets the
// CPU time of the cache store's worker in each phase added.
struct LoginScreenMark {
  double seconds = 0.0;
  double storeCpuSeconds = 0.0;
};
const char* TimeToCacheUpToDate(test::TestPeer& servers, const BenchFolder& home, int timeoutSeconds,
                                double& seconds, double phases[kPhases], double* storeCpuSeconds = nullptr,
                                double* phaseCpu = nullptr, LoginScreenMark* atLoginScreen = nullptr,
                                double* storePhaseCpu = nullptr, double* poolCpuSeconds = nullptr) {
  test::ClientProcess client;
  const auto start = std::chrono::steady_clock::now();
  if (!client.Start(ClientProgram(), {servers.Ready()["launch"].asString()}, home.path)) {
    return "the client did not start";
  }
  double previous = 0.0;
  double previousCpu = 0.0;
  double previousStoreCpu = 0.0;
  for (int i = 0; i < kPhases; ++i) {
    if (i == kPhases - 1 && atLoginScreen != nullptr && client.WaitForLine(kLoginScreenLine, timeoutSeconds)) {
      atLoginScreen->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      atLoginScreen->storeCpuSeconds = ThreadCpuSeconds(client.Pid(), kStoreThread);
    }
    if (!client.WaitForLine(kPhaseEnds[i], timeoutSeconds)) {
      client.Stop();
      return "the cache did not come up to date";
    }
    const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    phases[i] += at - previous;
    previous = at;
    if (phaseCpu != nullptr) {
      const double cpu = ThreadCpuSeconds(client.Pid(), kMainThread);
      phaseCpu[i] += cpu - previousCpu;
      previousCpu = cpu;
    }
    if (storePhaseCpu != nullptr) {
      // The worker starts with the cache manager, during the boot.
      const double cpu = std::max(ThreadCpuSeconds(client.Pid(), kStoreThread), 0.0);
      storePhaseCpu[i] += cpu - previousStoreCpu;
      previousStoreCpu = cpu;
    }
  }
  seconds = previous;
  if (storeCpuSeconds != nullptr) *storeCpuSeconds = ThreadCpuSeconds(client.Pid(), kStoreThread);
  if (poolCpuSeconds != nullptr) *poolCpuSeconds = ThreadsCpuSeconds(client.Pid(), kPoolThreadPrefix);
  client.Stop();
  return nullptr;
}

// The phases' means as counters and as rows of the table.
void RecordPhases(benchmark::State& state, const std::string& start, const double phases[kPhases]) {
  const double runs = static_cast<double>(state.iterations());
  const char* names[kPhases] = {"to_boot_s", "boot_s", "after_boot_s"};
  const char* rows[kPhases] = {"process start to the boot's first line", "the staged boot",
                               "boot complete to cache up to date"};
  for (int i = 0; i < kPhases; ++i) {
    state.counters[names[i]] = phases[i] / runs;
    hlx::bench::RecordFigure("  " + start + ", of which " + rows[i] + " (s)", phases[i] / runs, "(info)", true);
  }
}

// Process start to "cache up to date", from an empty user folder each time;
// the counter "ratio" divides it by the plain download of the same bytes.
void BM_BootToCacheUpToDate(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display (xvfb-run)");
    return;
  }
  BenchCache& cache = Cache();
  test::TestPeer servers;
  BenchFolder logs;
  if (!cache.ready || !StartServers(servers, logs.path)) {
    state.SkipWithError("no cache or servers");
    return;
  }
  const double plain = PlainDownloadSeconds(servers, cache.wireBytes);
  double compressSeconds = 0.0;
  const double fair = PlainDownloadSeconds(servers, cache.wireBytes, true, &compressSeconds);
  const double pooledFair = PooledCompressionDownloadSeconds(servers, cache.wireBytes);
  double total = 0.0;
  double storeCpu = 0.0;
  double poolCpu = 0.0;
  double phases[kPhases] = {0.0, 0.0, 0.0};
  // Per run: start to the login screen plus the store worker's CPU after it.
  double loginFloor = 0.0;
  bool loginSeen = true;
  for (auto _ : state) {
    BenchFolder home;
    double seconds = 0.0;
    double storeCpuRun = 0.0;
    double poolCpuRun = 0.0;
    LoginScreenMark login;
    if (const char* error = TimeToCacheUpToDate(servers, home, 600, seconds, phases, &storeCpuRun, nullptr, &login,
                                                nullptr, &poolCpuRun)) {
      state.SkipWithError(error);
      return;
    }
    state.SetIterationTime(seconds);
    total += seconds;
    storeCpu += storeCpuRun;
    poolCpu += poolCpuRun;
    loginSeen = loginSeen && login.seconds > 0.0;
    loginFloor += login.seconds + (storeCpuRun - login.storeCpuSeconds);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * cache.wireBytes));
  state.counters["MiB"] = static_cast<double>(cache.wireBytes) / 1048576.0;
  state.counters["plain_ms"] = plain * 1000.0;
  state.counters["fair_ms"] = fair * 1000.0;
  if (plain > 0.0) state.counters["ratio_plain"] = total / static_cast<double>(state.iterations()) / plain;
  if (fair > 0.0) {
    const double ratio = total / static_cast<double>(state.iterations()) / fair;
    state.counters["ratio"] = ratio;
    hlx::bench::RecordFigure("Cold boot to cache up to date / download + CRC-32 + store compression", ratio,
                             "<= 1.50", ratio <= 1.5);
    // The same without the start before the boot (the GL window and the
    // client's objects, which the reference does not have).
    const double afterBoot = (phases[1] + phases[2]) / static_cast<double>(state.iterations());
    state.counters["ratio_from_boot"] = afterBoot / fair;
    hlx::bench::RecordFigure("  cold boot from its first line to cache up to date / the same reference",
                             afterBoot / fair, "(info)", true);
  }
  hlx::bench::RecordFigure("  fair reference: download + CRC-32 + store compression (s)", fair, "(info)", true);
  if (pooledFair > 0.0) {
    // The reference with its compression spread as the client spreads it.
    state.counters["ratio_pooled"] = total / static_cast<double>(state.iterations()) / pooledFair;
    hlx::bench::RecordFigure("  cold boot / the reference with its compression on a thread pool of the client's size",
                             total / static_cast<double>(state.iterations()) / pooledFair, "(info)", true);
    hlx::bench::RecordFigure("  cold boot from its first line / that reference",
                             (phases[1] + phases[2]) / static_cast<double>(state.iterations()) / pooledFair, "(info)",
                             true);
  }
  RecordPhases(state, "cold boot", phases);
  // The limit: the store's one worker inserts every group (the thread
  // pool compresses the rows ahead of it); that thread's busy time is a
  // floor under the download part of the cold boot that no other thread can
  // take over.
  const double runs = static_cast<double>(state.iterations());
  if (storeCpu > 0.0 && fair > 0.0) {
    const double busy = storeCpu / runs;
    state.counters["store_cpu_s"] = busy;
    state.counters["compress_s"] = compressSeconds;
    hlx::bench::RecordFigure("  store worker CPU during the cold boot (s)", busy, "(limit)", true);
    hlx::bench::RecordFigure("  zlib compress CPU of the same bytes at the stored level (s)", compressSeconds,
                             "(limit)", true);
    state.counters["pool_cpu_s"] = poolCpu / runs;
    hlx::bench::RecordFigure("  thread pool CPU during the cold boot, the rows' compression in it (s)", poolCpu / runs,
                             "(info)", true);
    hlx::bench::RecordFigure("  store worker CPU alone / fair reference", busy / fair, "(limit)", true);
    // The download starts only after the boot, so the start before it and
    // the worker's serial work add up: the least this design can reach.
    const double floor = (phases[0] / runs + busy) / fair;
    state.counters["floor_ratio"] = floor;
    hlx::bench::RecordFigure("  floor: (start before the boot + store worker CPU) / fair reference", floor,
                             "(limit)", true);
    if (loginSeen) {
      // Tighter: the archives the definitions do not load are fetched only
      // from the login screen on, and what the worker still has to do then
      // runs serially after it.
      const double afterLogin = loginFloor / runs / fair;
      state.counters["floor_login_ratio"] = afterLogin;
      hlx::bench::RecordFigure(
          "  floor: (start to the login screen + store worker CPU after it) / fair reference", afterLogin, "(limit)",
          true);
    }
  }
}
BENCHMARK(BM_BootToCacheUpToDate)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// The floor under any start-up on this display: a bare program that opens a
// GL window of the client's kind and shows one frame (bench/limits), timed
// from process start to its "frame shown" line. Loading the GL driver
// (llvmpipe under Xvfb: LLVM) is most of it; the warm start below is
// reported beside it.
double gBareGlStartSeconds = 0.0;

void BM_BareGlStart(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display (xvfb-run)");
    return;
  }
  BenchFolder home;
  double total = 0.0;
  for (auto _ : state) {
    test::ClientProcess bare;
    const auto start = std::chrono::steady_clock::now();
    if (!bare.Start(std::string(HLX_BINARY_DIR) + "/bench/bare_gl_start", {}, home.path) ||
        !bare.WaitForLine("frame shown", 60)) {
      state.SkipWithError("the bare GL program did not show its frame");
      return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bare.Wait(30);
    state.SetIterationTime(seconds);
    total += seconds;
  }
  gBareGlStartSeconds = total / static_cast<double>(state.iterations());
  hlx::bench::RecordFigure("Bare GL window start, process start to first frame (s): the display's floor",
                           gBareGlStartSeconds, "(limit)", true);
}
BENCHMARK(BM_BareGlStart)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Warm start: one boot fills the user folder's cache, then each timed run
// starts the client again on that folder, from process start to its
// "cache up to date" line: every group is already stored.
void BM_WarmStart(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display (xvfb-run)");
    return;
  }
  BenchCache& cache = Cache();
  test::TestPeer servers;
  BenchFolder logs;
  if (!cache.ready || !StartServers(servers, logs.path)) {
    state.SkipWithError("no cache or servers");
    return;
  }
  BenchFolder home;
  {
    test::ClientProcess first;
    if (!first.Start(ClientProgram(), {servers.Ready()["launch"].asString()}, home.path) ||
        !first.WaitForLine("cache up to date", 600)) {
      state.SkipWithError("the first boot did not fill the cache");
      return;
    }
    first.Stop();
  }
  double phases[kPhases] = {0.0, 0.0, 0.0};
  double phaseCpu[kPhases] = {0.0, 0.0, 0.0};
  double storePhaseCpu[kPhases] = {0.0, 0.0, 0.0};
  double total = 0.0;
  for (auto _ : state) {
    double seconds = 0.0;
    if (const char* error =
            TimeToCacheUpToDate(servers, home, 120, seconds, phases, nullptr, phaseCpu, nullptr, storePhaseCpu)) {
      state.SkipWithError(error);
      return;
    }
    state.SetIterationTime(seconds);
    total += seconds;
  }
  const double runs = static_cast<double>(state.iterations());
  const double mean = total / runs;
  RecordPhases(state, "warm start", phases);
  // The goal is the client's own part: at most 0.5 s beyond a bare program
  // that opens a GL window of the same kind on the same display (without
  // that figure, the whole start is held to 0.5 s).
  if (gBareGlStartSeconds > 0.0) {
    hlx::bench::RecordFigure("Warm start: process start to cache up to date (s)", mean, "(info)", true);
    const double beyond = mean - gBareGlStartSeconds;
    state.counters["beyond_bare_gl_s"] = beyond;
    hlx::bench::RecordFigure("Warm start beyond the bare GL window start (s)", beyond, "<= 0.50", beyond <= 0.5);
  } else {
    hlx::bench::RecordFigure("Warm start: process start to cache up to date (s)", mean, "<= 0.50", mean <= 0.5);
  }
  // After the boot the steps that wait on the cache (definition loaders,
  // the cache check) run again as soon as a worker has answered, between
  // the 20 ms game ticks; the client states still move with the ticks. The
  // main thread's CPU share shows how much of the phase is work.
  const double afterBoot = phases[2] / runs;
  const double afterBootCpu = phaseCpu[2] / runs;
  state.counters["after_boot_main_cpu_s"] = afterBootCpu;
  hlx::bench::RecordFigure("  after the boot: 20 ms game ticks it spans", afterBoot / 0.020, "(info)", true);
  if (afterBoot > 0.0) {
    hlx::bench::RecordFigure("  after the boot: main thread CPU / wall time", afterBootCpu / afterBoot, "(info)",
                             true);
    // The other thread the phase waits on: the store's one worker reads and
    // unpacks every group the definitions load. Its share near 1 makes it
    // the phase's critical path, whatever the main thread does.
    const double storeCpu = storePhaseCpu[2] / runs;
    state.counters["after_boot_store_cpu_s"] = storeCpu;
    hlx::bench::RecordFigure("  after the boot: cache store worker CPU / wall time", storeCpu / afterBoot, "(info)",
                             true);
  }
}
BENCHMARK(BM_WarmStart)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The same group bytes in one plain stream from the update server's raw port.
void BM_BootPlainDownload(benchmark::State& state) {
  BenchCache& cache = Cache();
  test::TestPeer servers;
  BenchFolder logs;
  if (!cache.ready || !StartServers(servers, logs.path)) {
    state.SkipWithError("no cache or servers");
    return;
  }
  for (auto _ : state) {
    if (PlainDownloadSeconds(servers, cache.wireBytes) < 0.0) {
      state.SkipWithError("short plain download");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * cache.wireBytes));
}
BENCHMARK(BM_BootPlainDownload)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hlx
