// The player update of a crowded view: 2,000 players shown, each taking one
// step per packet, decoded and applied to the scene's actors. The goal is a
// whole packet within 2 ms; the figure is the mean time per packet.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/common/BenchTable.h"
#include "tests/protocol/WorldPacketTestSupport.h"

namespace {

constexpr int kShown = 2000;

void BM_PlayerUpdate2000(benchmark::State& state) {
  hlx::test::WorldFixture f;
  f.d.decoders.enteredGame = true;
  const hlx::test::CrowdPackets crowd{kShown};
  f.Call(48, hlx::test::EnterWorldPacket());
  f.Call(1, crowd.Enter());
  if (f.World().localList.size() != static_cast<size_t>(kShown)) state.SkipWithError("crowd not in view");
  if (f.Call(1, crowd.StepAll(true)) != 0) state.SkipWithError("first step refused");
  const std::vector<uint8_t> packet = crowd.StepAll(false);
  double total = 0;
  int64_t count = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (f.Call(1, packet) != 0) state.SkipWithError("refused");
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++count;
  }
  const double perPacket = count > 0 ? total / static_cast<double>(count) : 0;
  state.counters["ms_per_packet"] = perPacket;
  hlx::bench::RecordFigure("player update, 2,000 players shown, ms per packet", perPacket, "<= 2", perPacket <= 2.0);
}
BENCHMARK(BM_PlayerUpdate2000)->Unit(benchmark::kMillisecond);

}  // namespace
