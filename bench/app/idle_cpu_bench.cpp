// Idle CPU at the login screen: the client program of this build started as
// the launcher starts it (no sign-in tokens, so the login screen waits for
// the user) against tools/localgame over a cache that tools/defgen fills
// with everything the definition manager loads. Once the login screen shows
// and the cache is up to date, nothing moves: the process's CPU time (user +
// system, every thread: main, workers, the GL driver's) is read from
// /proc/<pid>/stat over 10 s of wall time, against 10 % of one core. Needs
// an X display:
//   xvfb-run -a build/rel/bench/app_bench --benchmark_filter=IdleCpu
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bench/common/BenchTable.h"
#include "tests/app/ClientProcess.h"
#include "tests/net/TestPeer.h"

namespace hlx {
namespace {

constexpr int kIdleCpuSeconds = 10;

struct IdleCpuFolder {
  IdleCpuFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hlx-idle-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~IdleCpuFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

// The definitions cache of the test world, made once.
const std::string& IdleCpuCache() {
  static IdleCpuFolder root;
  static const std::string dir = [] {
    const std::string out = root.path + "/cache";
    const std::string command = std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR +
                                "/tools/defgen/defgen.py cache --manager --seed 3 --out " + out +
                                " --archives 1,2,3,5,8,10,12,13,14,16,17,18,19,20,21,22,23,24,25,26,27,28,29,40,41,"
                                "42,47,48,49,52,54,55,56,57 > " +
                                out + ".log 2>&1";
    return root.path.empty() || std::system(command.c_str()) != 0 ? std::string() : out;
  }();
  return dir;
}

// CPU seconds (user + system) of every thread of a process; negative when
// its stat file cannot be read.
double IdleCpuProcessSeconds(pid_t process) {
  std::ifstream statFile("/proc/" + std::to_string(process) + "/stat");
  std::string stat;
  if (!std::getline(statFile, stat)) return -1.0;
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

void BM_IdleCpuAtTheLoginScreen(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display (xvfb-run)");
    return;
  }
  if (IdleCpuCache().empty()) {
    state.SkipWithError("defgen failed");
    return;
  }
  double share = 0.0;
  for (auto _ : state) {
    IdleCpuFolder logs;
    IdleCpuFolder home;
    test::TestPeer servers;
    if (!servers.Start("localgame/localgame.py", {"--cache", IdleCpuCache(), "--logs", logs.path, "--play", "none"})) {
      state.SkipWithError("the local servers did not start");
      return;
    }
    test::ClientProcess client;
    if (!client.Start(std::string(HLX_BINARY_DIR) + "/hlxclient", {servers.Ready()["launch"].asString()},
                      home.path)) {
      state.SkipWithError("the client did not start");
      return;
    }
    if (!client.WaitForLine("client state 1 -> 10", 240) || !client.WaitForLine("cache up to date", 240)) {
      client.Stop();
      state.SkipWithError("the client did not reach the login screen with its cache up to date");
      return;
    }
    // The login screen's first frames and the last of the start's work settle.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    client.Drain();
    const double before = IdleCpuProcessSeconds(client.Pid());
    const auto start = std::chrono::steady_clock::now();
    // Reads its output meanwhile: a client whose pipe is full would stall.
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(kIdleCpuSeconds)) {
      client.Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const double after = IdleCpuProcessSeconds(client.Pid());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    client.Stop();
    if (before < 0.0 || after < 0.0) {
      state.SkipWithError("the client's CPU time could not be read");
      return;
    }
    share = 100.0 * (after - before) / wall;
    state.SetIterationTime(wall);
  }
  state.counters["cpu_percent"] = share;
  bench::RecordFigure("idle CPU at the login screen, % of one core over 10 s", share, "< 10", share < 10.0);
}
BENCHMARK(BM_IdleCpuAtTheLoginScreen)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace hlx
