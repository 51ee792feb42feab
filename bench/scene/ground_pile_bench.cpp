// 10,000 items dropped on one tile, one packet each, as the tile's pile node
// takes them: each drop is one insertion into the ordered pile, its worth
// asked once of a definition store behind a lock (as the client's item
// definitions answer), then the three drawn entries found again.
//
// Verdicts:
// - the 10,000 drops take less than one 20 ms game tick (a tick that falls
//   behind stops the keep-alives);
// - against a reference doing the same work plainly: an ordered set of
//   (worth, arrival) that asks the same store once per item. The pile keeps
//   four ordered indexes where the reference keeps one (the entries, each
//   id's entries, the first and the last entry of each id) and two hashed
//   ones (each id's ends, the entries of each count), and copies the drawn
//   entries, so the goal is that it stays within 8 times of it;
// - growth: the time per item of one 10,000-item pile over that of ten
//   1,000-item piles (the same drops); a drop costs the logarithm of the
//   pile, not its length, so the goal is at most 1.6;
// - for information, the pile re-sorted whole on every drop, a look-up per
//   comparison (what a pile did before it kept its order), on 1,000 items.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/common/BenchTable.h"
#include "bench/common/Interleave.h"
#include "scene/actors/Actor.h"
#include "scene/ground/MultiModelNode.h"

namespace hlx {
namespace {

constexpr int32_t kDrops = 10000;
constexpr int32_t kSmallPile = 1000;
constexpr int32_t kKinds = 2000;

class PileBenchWorld final : public SceneOwner {
 public:
  PileBenchWorld() { root = TransformNode::Create(8); }
  ~PileBenchWorld() override { TransformNode::Destroy(root); }
  int32_t GetTileFlags(int32_t, int32_t, int32_t) override { return 0; }
  uint32_t GetLoadFlags() override { return 0; }
  SceneStatus GetGroundHeight(float& h, int32_t, float, float) override {
    h = 0.0f;
    return SceneStatus::Done;
  }
  bool HasCurrentWorld() override { return true; }
  TransformNode* RootTransform() override { return root; }
  uint64_t FrameTimeNs() override { return 1000000000; }
  int32_t TickLengthMs() override { return 20; }
  int32_t OccupiedHintIcons() override { return 0; }
  const RoofMask* GetRoofMask() override { return nullptr; }
  bool GroundDecorationHidden() override { return false; }
  const AmbientTransition* GetAmbientAt(float, float) override { return nullptr; }
  WorldMap* GetGroundMap() override { return nullptr; }
  // The bench's world keeps outlines switched off, as a world whose
  // settings leave them off does: the piles' nodes read its view all the same.
  const HighlightView* GetHighlightView() override { return &highlights; }
  HighlightView highlights;
  TransformNode* root = nullptr;
};

// A definition store answering under its lock, as the item definitions do.
class LockedWorth final : public ItemWorthLookup {
 public:
  LockedWorth() {
    uint32_t seed = 7;
    for (int32_t id = 1; id <= kKinds; ++id) {
      seed = seed * 1103515245u + 12345u;
      items_[id] = {id % 3 == 0, static_cast<int32_t>((seed >> 8) % 100000)};
    }
  }
  bool Lookup(int32_t id, bool& stackable, int32_t& value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = items_.find(id);
    if (it == items_.end()) return false;
    stackable = it->second.first;
    value = it->second.second;
    return true;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<int32_t, std::pair<bool, int32_t>> items_;
};

struct Drop {
  int32_t id, count;
};

std::vector<Drop> Drops(int32_t n) {
  std::vector<Drop> drops;
  drops.reserve(static_cast<size_t>(n));
  uint32_t seed = 12345;
  for (int32_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int32_t id = 1 + static_cast<int32_t>((seed >> 8) % kKinds);
    seed = seed * 1103515245u + 12345u;
    drops.push_back({id, 1 + static_cast<int32_t>((seed >> 8) % 1000)});
  }
  return drops;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The client: every drop into one pile node.
double DropOnOneTile(SharedRef<PileBenchWorld>& world, LockedWorth& worth, const std::vector<Drop>& drops,
                     size_t from, size_t to) {
  MultiModelNode node(SharedRef<SceneOwner>(world), 0, 10, 10, &worth);
  const Clock::time_point start = Clock::now();
  for (size_t i = from; i < to; ++i) node.AddItem(drops[i].id, drops[i].count);
  const double s = Seconds(start);
  benchmark::DoNotOptimize(node.drawnEntries.data());
  return s;
}

// The reference: an ordered set of worths, one locked look-up per item.
double OrderedWorths(LockedWorth& worth, const std::vector<Drop>& drops) {
  // Items without an answer first (false sorts first), then the more worth first, then arrival.
  std::set<std::tuple<bool, int64_t, uint64_t>> order;
  const Clock::time_point start = Clock::now();
  uint64_t arrival = 0;
  for (const Drop& d : drops) {
    bool stackable = false;
    int32_t value = 0;
    const bool known = worth.Lookup(d.id, stackable, value);
    const int32_t w = stackable ? static_cast<int32_t>(static_cast<uint32_t>(value) * (static_cast<uint32_t>(d.count) + 1u))
                                : value;
    order.emplace(known, -static_cast<int64_t>(w), arrival++);
  }
  const double s = Seconds(start);
  benchmark::DoNotOptimize(order.size());
  return s;
}

void BM_PileDrops10000(benchmark::State& state) {
  SharedRef<PileBenchWorld> world = MakeShared<PileBenchWorld>();
  LockedWorth worth;
  const std::vector<Drop> drops = Drops(kDrops);
  const bench::InterleavedRatios ratios = bench::RunInterleaved(
      state, [&] { return DropOnOneTile(world, worth, drops, 0, drops.size()); },
      [&] { return OrderedWorths(worth, drops); });
  if (!ratios.timed) return;
  state.counters["pile_us_per_drop"] = ratios.fastestClientSeconds * 1e6 / kDrops;
  state.counters["reference_us_per_drop"] = ratios.fastestReferenceSeconds * 1e6 / kDrops;
  const double ms = ratios.fastestClientSeconds * 1e3;
  bench::RecordFigure("10,000 drops on one tile, the pile node (ms)", ms, "< 20", ms < 20.0);
  bench::RecordRatio("  the same against an ordered set of worths", ratios.fastest, 0.125);
  state.SetItemsProcessed(state.iterations() * kDrops * 2);
}
BENCHMARK(BM_PileDrops10000)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_PileDropGrowth(benchmark::State& state) {
  SharedRef<PileBenchWorld> world = MakeShared<PileBenchWorld>();
  LockedWorth worth;
  const std::vector<Drop> drops = Drops(kDrops);
  const bench::InterleavedRatios ratios = bench::RunInterleaved(
      state, [&] { return DropOnOneTile(world, worth, drops, 0, drops.size()); },
      [&] {
        double s = 0.0;
        for (size_t from = 0; from < drops.size(); from += kSmallPile) {
          s += DropOnOneTile(world, worth, drops, from, from + kSmallPile);
        }
        return s;
      });
  if (!ratios.timed) return;
  // Growth is the inverse of the speed ratio: one large pile's time over the small piles'.
  const double growth = 1.0 / ratios.fastest;
  state.counters["growth"] = growth;
  bench::RecordFigure("  time per drop, one pile of 10,000 over ten of 1,000", growth, "<= 1.60", growth <= 1.6);
  state.SetItemsProcessed(state.iterations() * kDrops * 2);
}
BENCHMARK(BM_PileDropGrowth)->Iterations(20)->Unit(benchmark::kMillisecond);

// The pile re-sorted whole on every drop, asking the store on every comparison.
void BM_PileResortedPerDrop1000(benchmark::State& state) {
  LockedWorth worth;
  const std::vector<Drop> drops = Drops(kSmallPile);
  SharedRef<PileBenchWorld> world = MakeShared<PileBenchWorld>();
  const auto resorted = [&] {
    std::vector<Drop> pile;
    const Clock::time_point start = Clock::now();
    for (const Drop& d : drops) {
      pile.push_back(d);
      std::sort(pile.begin(), pile.end(), [&](const Drop& a, const Drop& b) {
        bool sa = false, sb = false;
        int32_t va = 0, vb = 0;
        const bool ha = worth.Lookup(a.id, sa, va);
        const bool hb = worth.Lookup(b.id, sb, vb);
        if (!ha) return hb;
        if (!hb) return false;
        const auto w = [](bool s, int32_t v, int32_t c) {
          return s ? static_cast<int32_t>(static_cast<uint32_t>(v) * (static_cast<uint32_t>(c) + 1u)) : v;
        };
        return w(sb, vb, b.count) < w(sa, va, a.count);
      });
    }
    const double s = Seconds(start);
    benchmark::DoNotOptimize(pile.data());
    return s;
  };
  const bench::InterleavedRatios ratios =
      bench::RunInterleaved(state, [&] { return DropOnOneTile(world, worth, drops, 0, drops.size()); }, resorted);
  if (!ratios.timed) return;
  bench::RecordRatio("  (info) 1,000 drops: the pile node against a whole re-sort per drop", ratios.fastest, 0.0);
}
BENCHMARK(BM_PileResortedPerDrop1000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hlx
