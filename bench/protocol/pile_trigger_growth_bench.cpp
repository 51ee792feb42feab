// What one packet costs against what earlier packets left: a tile's pile
// (the zone packets' records, which are the pile node's entries) holding
// 100, 1,000 and 10,000 items, and the deferred trigger list holding 100,
// 1,000 and 10,000 operations that wait for their targets.
//
// One pile change is what a busy tile gets: the first item of an id taken
// (packet 11), one of that id dropped (packet 12) and its quantity changed
// (packet 93), through the packets' piles as the decoders call them. The
// items' definitions answer (the values order the pile), or never answer
// (each change asks a bounded number of ids again). One trigger change is a
// targeted sub-interface opened over the one before: its operation joins the
// list and the replaced one's is abandoned.
//
// Verdicts: the time per change at ten times the size over the time per
// change at the size below (the reference: the same changes on the smaller
// pile or list), at most 1.5 per tenfold. For information: the time per
// change, and the tick's walk of the waiting list per operation (each
// operation looks its target up once a tick; that walk is per tick, not per
// packet).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/BenchTable.h"
#include "interface/HookScripts.h"
#include "protocol/EntityWorld.h"
#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptRunner.h"

namespace hlx {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kSizes[] = {100, 1000, 10000};
constexpr int32_t kChanges = 3000;  // timed per size and round
constexpr int32_t kRounds = 9;
constexpr int32_t kItemsPerId = 10;
constexpr double kGrowthGoal = 1.5;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class BenchWorth final : public ItemWorthLookup {
 public:
  explicit BenchWorth(bool answers) : answers_(answers) {}
  bool Lookup(int32_t id, bool& stackable, int32_t& value) override {
    if (!answers_) return false;
    stackable = id % 3 == 0;
    value = static_cast<int32_t>((static_cast<uint32_t>(id) * 2654435761u >> 12) % 100000);
    return true;
  }

 private:
  bool answers_;
};

// Seconds per pile change on a pile of `size` items.
double PileChangeSeconds(int32_t size, bool answers) {
  BenchWorth worth(answers);
  GroundItemPiles piles;
  piles.worth = &worth;
  const TileKey tile{0, 3200, 3200};
  const int32_t ids = std::max(1, size / kItemsPerId);
  int32_t quantity = 1;
  for (int32_t i = 0; i < size; ++i) piles.Add(tile, 1 + i % ids, quantity++);
  const Clock::time_point start = Clock::now();
  for (int32_t k = 0; k < kChanges; ++k) {
    const int32_t id = 1 + k % ids;
    piles.Remove(tile, id);
    const int32_t dropped = quantity++;
    piles.Add(tile, id, dropped);
    piles.ChangeQuantity(tile, id, dropped, quantity++);
  }
  const double s = Seconds(start);
  benchmark::DoNotOptimize(piles.piles.size());
  return s / kChanges;
}

// A trigger operation whose target never comes, abandoned once its
// sub-interface closes.
class WaitingTrigger final : public DeferredTriggerOperation {
 public:
  explicit WaitingTrigger(const uint8_t* closed) : closed_(closed) {}
  bool Run(HookScripts&) override { return false; }
  bool Abandoned() const override { return *closed_ != 0; }

 private:
  const uint8_t* closed_;
};

class NoScripts final : public HookScriptSource {
 public:
  InterfaceStatus GetScript(int32_t, std::shared_ptr<const Script>&) override { return InterfaceStatus::Failed; }
};

struct TriggerBench {
  ScriptOpcodeTable table;
  ScriptContext context;
  ScriptRunner runner{context, table};
  NoScripts source;
  HookScripts scripts{runner, source, nullptr};
  // One closed flag per sub-interface ever opened (each operation's own).
  std::vector<uint8_t> closed;

  explicit TriggerBench(int32_t pending) {
    closed.reserve(static_cast<size_t>(pending + kChanges + 1));
    for (int32_t i = 0; i < pending; ++i) Open();
  }
  void Open() {
    closed.push_back(0);
    scripts.AddTriggerOperation(std::make_unique<WaitingTrigger>(&closed.back()));
  }
};

// Seconds per targeted open over the one before, with `pending` waiting.
double TriggerChangeSeconds(int32_t pending, double& tickSecondsPerOperation) {
  TriggerBench bench(pending);
  const Clock::time_point start = Clock::now();
  for (int32_t k = 0; k < kChanges; ++k) {
    bench.closed[bench.closed.size() - 1] = 1;  // the sub-interface replaced
    bench.Open();
  }
  const double s = Seconds(start);
  const Clock::time_point tick = Clock::now();
  bench.scripts.ProcessQueues();  // drops the abandoned ones, tries the rest
  tickSecondsPerOperation = Seconds(tick) / (pending + kChanges);
  benchmark::DoNotOptimize(bench.scripts.TriggerOperationCount());
  return s / kChanges;
}

std::string Size(int32_t n) {
  std::string s = std::to_string(n);
  for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<size_t>(i), ",");
  return s;
}

// The fastest round of each size (load only adds time), the sizes
// alternated within each round so that all see the same machine.
template <typename PerChange>
std::vector<double> FastestPerSize(PerChange&& perChange) {
  std::vector<double> fastest(std::size(kSizes), 1e30);
  for (int32_t round = 0; round < kRounds; ++round) {
    for (size_t i = 0; i < std::size(kSizes); ++i) {
      const size_t at = round % 2 == 0 ? i : std::size(kSizes) - 1 - i;
      fastest[at] = std::min(fastest[at], perChange(kSizes[at]));
    }
  }
  return fastest;
}

// Rows: the time per change at each size (for information), then the
// growth per tenfold (the goal).
void RecordGrowth(const std::string& what, const std::string& unit, const std::vector<double>& perChange) {
  for (size_t i = 0; i < std::size(kSizes); ++i) {
    bench::RecordFigure(what + ", " + Size(kSizes[i]) + " " + unit + ": ns per change (info)", perChange[i] * 1e9,
                        "-", true);
  }
  for (size_t i = 1; i < std::size(kSizes); ++i) {
    const double growth = perChange[i] / perChange[i - 1];
    bench::RecordFigure(what + ": growth from " + Size(kSizes[i - 1]) + " to " + Size(kSizes[i]) + " " + unit, growth,
                        "<= 1.50", growth <= kGrowthGoal);
  }
}

void BM_PileChangeGrowth(benchmark::State& state) {
  std::vector<double> known, unknown;
  for (auto _ : state) {
    known = FastestPerSize([](int32_t n) { return PileChangeSeconds(n, true); });
    unknown = FastestPerSize([](int32_t n) { return PileChangeSeconds(n, false); });
  }
  RecordGrowth("pile change, definitions answering", "items", known);
  RecordGrowth("pile change, definitions silent", "items", unknown);
}
BENCHMARK(BM_PileChangeGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TriggerChangeGrowth(benchmark::State& state) {
  std::vector<double> perChange;
  double bestTick = 1e30;
  for (auto _ : state) {
    perChange = FastestPerSize([&](int32_t n) {
      double tick = 0.0;
      const double s = TriggerChangeSeconds(n, tick);
      bestTick = std::min(bestTick, tick);
      return s;
    });
  }
  RecordGrowth("targeted open over the last", "triggers pending", perChange);
  bench::RecordFigure("the tick's walk of the trigger list: ns per operation (info)", bestTick * 1e9, "-", true);
}
BENCHMARK(BM_TriggerChangeGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hlx
