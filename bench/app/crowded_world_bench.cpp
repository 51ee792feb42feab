// Frame and tick time in a crowded town beside the thin test world, in one
// run: the whole client in this process (as the world-frame benchmark starts
// it, at the settings the first start loads, 1280 x 720) against
// tools/localgame, round by round in each world in turn, the order swapped
// every round (thin, crowded, crowded, thin...), so that both worlds see the
// same machine load.
// The thin world is the test world as the world-frame benchmark plays it:
// its two squares, the pacing NPC, the cube on the ground. The crowded town
// (tools/defgen cache --crowd, tools/localgame --play crowd) is 5 x 5
// squares laid out as the test world's (with their lights and particle
// emitters) round the player's, 150 NPCs of 10 characters and 50 players of
// 5 looks walking round the player, in and out of the camera's view and,
// in turns, out of the client's view and back, and 20 piles of 50 items.
// At the default draw distance the client builds the 3 x 3 squares round
// the player of either world (the table shows how many it holds): in the
// town all nine are full squares, in the thin world two. The largest draw
// distance setting (3) builds the 5 x 5 round the player: the town played
// at that setting is a third world of each round, whose rows stand beside
// the other two (the goals are the default settings').
// Each round boots the client, enters the world, waits for the crowd (every
// NPC, player and pile listed) and the environment probes, then runs the
// event loop uncapped for kCrowdMeasureSeconds: each loop iteration
// (events, the ticks that fell due, the draw pass, the frame end and swap,
// finished on the GPU) is one frame, timed with the main thread's CPU time
// in it and the GL draws and triangles the main context counted; each game
// tick is timed, with its server-packet step (the read and decode of the
// tick's packets) on its own. Then the main thread's heap allocations are
// counted in the world frame's draw alone and in whole loop iterations.
// Goals: the crowded frame's p50 at most 1.5 times the thin world's (the
// median of the rounds' own ratios: a round's two worlds ran one after the
// other), its p99 at most 1.5 times its own p50, its tick's p99 under 2 ms,
// and no allocation in a frame once warm.
// Needs an X display:
//   LP_NUM_THREADS=6 taskset -c 2-7 xvfb-run -a -s "-screen 0 1920x1080x24"
//     build/rel/bench/app_bench --benchmark_filter=CrowdedWorld
// The machine is shared: beside the figures the table shows its load (the
// 1-minute average at each round's start, and the lowest and highest).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/EventLoop.h"
#include "bench/app/GameFrameSupport.h"
#include "bench/common/BenchTable.h"
#include "bench/common/CountingAllocator.h"
#include "core/memory/AllocatorStack.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/LocalGameCache.h"

namespace hlx {
namespace {

constexpr int kCrowdMeasureSeconds = 6;
constexpr int kCrowdArrivalSeconds = 90;  // at most, for every walker and pile to be listed
constexpr int kCrowdLoopWarmUpFrames = 20;
constexpr int kCrowdLoopCountedFrames = 100;
// What the crowded town holds (tools/gamepeer/gameworld.py's crowd); a
// tenth of the walkers is out of the client's view on a turnover tick.
constexpr double kCrowdNpcs = 150;
constexpr double kCrowdPlayers = 50;
constexpr double kCrowdPiles = 20;
constexpr const char* kPacketStep = "world steps: server packets";
// The largest draw distance setting, and the squares it builds round the player.
constexpr int kFarDrawDistance = 3;
constexpr double kFarSquares = 25;

// The worlds of a round: the thin test world, the town at the default
// settings, and the town at the largest draw distance.
enum class CrowdWorld { kThin, kCrowded, kCrowdedFar };

// One world's figures, over all its rounds.
struct CrowdWorldFigures {
  std::vector<double> frameMs;
  std::vector<double> frameCpuMs;  // the main thread's CPU time in each frame
  std::vector<double> frameTickCpuMs;  // the main thread's CPU in each frame's ticks
  std::vector<double> frameDrawMs;     // each frame's draw (the interfaces with the world view), wall time
  std::vector<double> draws;       // GL draws of each frame
  std::vector<double> triangles;
  std::vector<double> tickMs;
  std::vector<double> decodeMs;     // each tick's server-packet step, wall time
  std::vector<double> decodeCpuMs;  // and the main thread's CPU time in it
  double drawAllocations = 0;       // heap allocations per world frame draw, the highest round's
  double loopAllocations = 0;       // per whole loop iteration, the highest round's
  double npcs = 0, players = 0, piles = 0, pileItems = 0, squares = 0;  // listed when measured, last round
  double probeWaitSeconds = 0;      // the longest round's
  std::vector<double> roundP50;     // each round's frame p50
  std::vector<double> roundLoad;    // the machine's load at each round's start
};

// The players the client shows (the local player among them), the ground
// item piles it lists and the items in them.
double CrowdShownPlayers(GameFrameClient& app) {
  auto* protocol = Inside(app).gameProtocol.protocolClient.get();
  return protocol != nullptr ? static_cast<double>(protocol->entities.localList.size()) : -1.0;
}
void CrowdPiles(GameFrameClient& app, double& piles, double& items) {
  piles = items = -1.0;
  auto* protocol = Inside(app).gameProtocol.protocolClient.get();
  if (protocol == nullptr) return;
  piles = static_cast<double>(protocol->entities.objects.groundItems.piles.size());
  items = 0;
  for (const auto& entry : protocol->entities.objects.groundItems.piles) {
    items += static_cast<double>(entry.second.Size());
  }
}

// The map squares the world has built round the focus.
double CrowdLoadedSquares(GameFrameClient& app) {
  const WorldFrameDraw draw = test::ClientWorldFrame(app);
  if (draw.world == nullptr) return -1.0;
  double loaded = 0;
  for (const auto& [x, y] : draw.world->RequiredSquares()) loaded += draw.world->IsLoaded(x, y) ? 1 : 0;
  return loaded;
}

// The main thread's heap allocations per whole loop iteration (the ticks
// that fell due, the interfaces, the world frame, the swap), after a
// warm-up; -1 when it could not be measured.
double CrowdLoopAllocations(GameFrameClient& app) {
  for (int frame = 0; frame < kCrowdLoopWarmUpFrames && app.running; ++frame) GameFrameIteration(app);
  CountingAllocator allocator;
  allocator.onlyThread = std::this_thread::get_id();
  // HLX_BENCH_ALLOCATION_STACKS=N prints the N most frequent call stacks.
  const char* stacksWanted = std::getenv("HLX_BENCH_ALLOCATION_STACKS");
  std::unique_ptr<AllocationStacks> stacks;
  if (stacksWanted != nullptr && std::atoi(stacksWanted) > 0) {
    stacks = std::make_unique<AllocationStacks>(200000);
    allocator.stacks = stacks.get();
  }
  int counted = 0;
  AllocatorStack::Current()->PushAllocator(&allocator);
  for (; counted < kCrowdLoopCountedFrames && app.running; ++counted) {
    app.maxForegroundFps = 0;
    app.maxBackgroundFps = 0;
    RunLoopIteration(app);
  }
  AllocatorStack::Current()->PopAllocator();
  if (stacks != nullptr && counted > 0) stacks->Print(std::atoi(stacksWanted), counted);
  return counted > 0 ? static_cast<double>(allocator.count.load()) / counted : -1.0;
}

// One round in one world: boots, enters, waits for the crowd, measures.
// Null, or what failed.
const char* CrowdRound(CrowdWorld world, CrowdWorldFigures& out, double& loadLow, double& loadHigh) {
  const bool crowded = world != CrowdWorld::kThin;
  const std::string& cache = test::LocalGameCache(crowded ? test::TestWorldMotion::kCrowdedTown
                                                          : test::TestWorldMotion::kMoving);
  std::vector<std::string> play = crowded ? std::vector<std::string>{"--play", "crowd"}
                                          : std::vector<std::string>{"--play", "none", "--pacing-npc"};
  GameFrameSession session(cache, play);
  if (!session.Enter()) return session.failure;
  GameFrameClient& app = *session.app;
  if (crowded && !GameFrameRunUntil(app, kCrowdArrivalSeconds, [&] {
        double piles = 0, items = 0;
        CrowdPiles(app, piles, items);
        return GameFrameListedNpcs(app) >= kCrowdNpcs * 0.9 && CrowdShownPlayers(app) >= kCrowdPlayers * 0.9 &&
               piles >= kCrowdPiles;
      })) {
    return "the crowd did not come into the client's view";
  }
  // The settings are stored in the cache the rounds share: the town's
  // default rounds after this one must find the default again.
  struct RestoredSetting {
    GraphicsSettings* settings = nullptr;
    int value = 0;
    ~RestoredSetting() {
      if (settings != nullptr) settings->Set(GraphicsSettingId::DrawDistance, value);
    }
  } restored;
  if (world == CrowdWorld::kCrowdedFar) {
    GraphicsSettings& settings = *Inside(app).clientSettings.graphicsSettings;
    restored.value = settings.Value(GraphicsSettingId::DrawDistance);
    restored.settings = &settings;
    settings.Set(GraphicsSettingId::DrawDistance, kFarDrawDistance);
    if (!GameFrameRunUntil(app, kCrowdArrivalSeconds, [&] { return CrowdLoadedSquares(app) >= kFarSquares; })) {
      return "the largest draw distance did not build the 5 x 5 squares round the player";
    }
  }
  // The walkers' models are built once they come; the probes are captured again.
  GameFrameRunUntil(app, kGameFrameProbeWaitSeconds, [&] { return GameFrameProbesIdle(app); });
  out.probeWaitSeconds = std::max(out.probeWaitSeconds, session.probeWaitSeconds);
  RenderContext* main = app.MainContext();
  if (main == nullptr || main->Width() != kGameFrameWidth || main->Height() != kGameFrameHeight) {
    return "the window is not 1280 x 720";
  }
  const double loadStart = GameFrameLoadAverage();
  const size_t firstFrame = out.frameMs.size();
  app.tickMs.clear();
  app.tickSteps.ticks.clear();
  app.measuring = true;
  const auto start = std::chrono::steady_clock::now();
  while (app.running && std::chrono::steady_clock::now() - start < std::chrono::seconds(kCrowdMeasureSeconds)) {
    const double cpu = GameFrameThreadCpuMs();
    const size_t ticksBefore = app.tickCpuMs.size();
    const size_t drawsBefore = app.drawMs.size();
    out.frameMs.push_back(GameFrameIteration(app));
    out.frameCpuMs.push_back(GameFrameThreadCpuMs() - cpu);
    double tickCpu = 0, draw = 0;
    for (size_t t = ticksBefore; t < app.tickCpuMs.size(); ++t) tickCpu += app.tickCpuMs[t];
    for (size_t d = drawsBefore; d < app.drawMs.size(); ++d) draw += app.drawMs[d];
    out.frameTickCpuMs.push_back(tickCpu);
    out.frameDrawMs.push_back(draw);
    out.draws.push_back(main->cache.frame.drawCalls);
    out.triangles.push_back(main->cache.frame.triangles);
  }
  app.measuring = false;
  out.roundP50.push_back(GameFramePercentile(
      std::vector<double>(out.frameMs.begin() + static_cast<std::ptrdiff_t>(firstFrame), out.frameMs.end()), 0.50));
  out.roundLoad.push_back(loadStart);
  out.npcs = GameFrameListedNpcs(app);
  out.players = CrowdShownPlayers(app);
  CrowdPiles(app, out.piles, out.pileItems);
  out.squares = CrowdLoadedSquares(app);
  out.tickMs.insert(out.tickMs.end(), app.tickMs.begin(), app.tickMs.end());
  int step = 0;
  while (step < app.tickSteps.steps && std::strcmp(app.tickSteps.names[step], kPacketStep) != 0) ++step;
  for (const GameFrameTickSteps::Tick& tick : app.tickSteps.ticks) {
    if (step >= app.tickSteps.steps) break;
    out.decodeMs.push_back(tick[static_cast<size_t>(step)].wallMs);
    out.decodeCpuMs.push_back(tick[static_cast<size_t>(step)].cpuMs);
  }
  std::vector<double> drawMs;
  out.drawAllocations = std::max(out.drawAllocations, GameFrameWorldDrawAllocations(app, drawMs));
  out.loopAllocations = std::max(out.loopAllocations, CrowdLoopAllocations(app));
  const double loadEnd = GameFrameLoadAverage();
  loadLow = std::min({loadLow, loadStart, loadEnd});
  loadHigh = std::max({loadHigh, loadStart, loadEnd});
  if (Inside(app).clientState.Get() != ClientState::kInGame) return "the client left the world while measured";
  return nullptr;
}

double CrowdMean(const std::vector<double>& values) {
  double sum = 0;
  for (const double v : values) sum += v;
  return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

// A figure with two decimals, for a row's label.
std::string Fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// What the slowest frames of a world are made of: the frames at or above
// its p99 against all its frames, by the main thread's CPU in them (all of
// it, and its ticks' part), the time the main thread did not run in them
// (waiting for the rasteriser's threads to finish the frame, or switched
// out) and the wall time of their draw.
struct CrowdSlowFrames {
  double count = 0;
  double cpuMs = 0, allCpuMs = 0;          // main-thread CPU a frame, mean
  double tickCpuMs = 0, allTickCpuMs = 0;  // of it, the ticks', mean
  double offCpuMs = 0, allOffCpuMs = 0;    // wall time minus that CPU, mean
  double drawMs = 0, allDrawMs = 0;        // the draw's wall time, mean
};
CrowdSlowFrames CrowdSlowest(const CrowdWorldFigures& f) {
  CrowdSlowFrames out;
  const size_t n = std::min({f.frameMs.size(), f.frameCpuMs.size(), f.frameTickCpuMs.size(), f.frameDrawMs.size()});
  if (n == 0) return out;
  const double p99 = GameFramePercentile(f.frameMs, 0.99);
  for (size_t i = 0; i < n; ++i) {
    const double off = f.frameMs[i] - f.frameCpuMs[i];
    out.allCpuMs += f.frameCpuMs[i];
    out.allTickCpuMs += f.frameTickCpuMs[i];
    out.allOffCpuMs += off;
    out.allDrawMs += f.frameDrawMs[i];
    if (f.frameMs[i] < p99) continue;
    out.count += 1;
    out.cpuMs += f.frameCpuMs[i];
    out.tickCpuMs += f.frameTickCpuMs[i];
    out.offCpuMs += off;
    out.drawMs += f.frameDrawMs[i];
  }
  const double all = static_cast<double>(n);
  const double slow = std::max(out.count, 1.0);
  out.allCpuMs /= all;
  out.allTickCpuMs /= all;
  out.allOffCpuMs /= all;
  out.allDrawMs /= all;
  out.cpuMs /= slow;
  out.tickCpuMs /= slow;
  out.offCpuMs /= slow;
  out.drawMs /= slow;
  return out;
}

void BM_CrowdedWorldFrame(benchmark::State& state) {
  const int rounds = static_cast<int>(state.range(0));
  CrowdWorldFigures thin;
  CrowdWorldFigures crowd;
  CrowdWorldFigures far;
  double loadLow = 1e9;
  double loadHigh = -1.0;
  const char* failure = nullptr;
  for (auto _ : state) {
    constexpr CrowdWorld kOrder[] = {CrowdWorld::kThin, CrowdWorld::kCrowded, CrowdWorld::kCrowdedFar};
    for (int round = 0; round < rounds && failure == nullptr; ++round) {
      // Forwards in even rounds, backwards in odd ones.
      for (int side = 0; side < 3 && failure == nullptr; ++side) {
        const CrowdWorld world = kOrder[round % 2 == 0 ? side : 2 - side];
        CrowdWorldFigures& figures =
            world == CrowdWorld::kThin ? thin : world == CrowdWorld::kCrowded ? crowd : far;
        failure = CrowdRound(world, figures, loadLow, loadHigh);
      }
    }
  }
  if (failure != nullptr) {
    state.SkipWithError(failure);
    return;
  }
  const auto figure = [](const std::string& what, double value, const std::string& goal, bool met) {
    bench::RecordFigure(what, value, goal, met);
  };
  const auto info = [&figure](const std::string& what, double value) { figure(what, value, "(info)", true); };
  const double thinP50 = GameFramePercentile(thin.frameMs, 0.50);
  const double crowdP50 = GameFramePercentile(crowd.frameMs, 0.50);
  const double crowdP99 = GameFramePercentile(crowd.frameMs, 0.99);
  const double crowdTickP99 = GameFramePercentile(crowd.tickMs, 0.99);
  state.counters["thin_p50_ms"] = thinP50;
  state.counters["crowd_p50_ms"] = crowdP50;
  state.counters["crowd_p99_ms"] = crowdP99;
  state.counters["crowd_tick_p99_ms"] = crowdTickP99;
  // Each round's crowded p50 against the thin world's of the same round
  // (the two ran one after the other): their median is the figure least
  // moved by the machine's load changing between rounds.
  std::vector<double> pairRatios;
  for (size_t r = 0; r < thin.roundP50.size() && r < crowd.roundP50.size(); ++r) {
    if (thin.roundP50[r] > 0) pairRatios.push_back(crowd.roundP50[r] / thin.roundP50[r]);
  }
  const double pairMedian = GameFramePercentile(pairRatios, 0.50);
  // The goals first, each against its reference.
  figure("crowded frame p50 / thin world frame p50, median of the rounds", pairMedian, "<= 1.5",
         !pairRatios.empty() && pairMedian <= 1.5);
  info("  the same over all frames of all rounds", thinP50 > 0 ? crowdP50 / thinP50 : 0.0);
  figure("crowded frame p99 / its own p50", crowdP50 > 0 ? crowdP99 / crowdP50 : 0.0, "<= 1.5",
         crowdP50 > 0 && crowdP99 <= 1.5 * crowdP50);
  figure("crowded game tick p99 ms", crowdTickP99, "< 2", !crowd.tickMs.empty() && crowdTickP99 < 2.0);
  figure("crowded world frame draw: heap allocations per frame (warm)", crowd.drawAllocations, "0",
         crowd.drawAllocations == 0.0);
  figure("crowded whole frame (loop iteration: ticks, interfaces, world): heap allocations per frame (warm)",
         crowd.loopAllocations, "0", crowd.loopAllocations == 0.0);
  figure("crowded town at the largest draw distance: map squares loaded round the player", far.squares, "25",
         far.squares >= kFarSquares);
  const double farP50 = GameFramePercentile(far.frameMs, 0.50);
  info("  its frame p50 / the thin world's frame p50 (all frames)", thinP50 > 0 ? farP50 / thinP50 : 0.0);
  info("  its frame p99 / its own p50", farP50 > 0 ? GameFramePercentile(far.frameMs, 0.99) / farP50 : 0.0);
  for (size_t r = 0; r < pairRatios.size(); ++r) {
    char line[160];
    std::snprintf(line, sizeof line, "  round %zu: thin p50 %.1f ms (load %.1f), crowded p50 %.1f ms (load %.1f); ratio",
                  r + 1, thin.roundP50[r], thin.roundLoad[r], crowd.roundP50[r], crowd.roundLoad[r]);
    info(line, pairRatios[r]);
  }
  // Then each row of both worlds, side by side.
  for (const auto* side : {&thin, &crowd, &far}) {
    const std::string label = side == &thin ? "[thin]    " : side == &crowd ? "[crowded] " : "[crowded, far] ";
    const CrowdWorldFigures& f = *side;
    info(label + "frame p50 ms", GameFramePercentile(f.frameMs, 0.50));
    info(label + "frame p99 ms", GameFramePercentile(f.frameMs, 0.99));
    info(label + "frames measured", static_cast<double>(f.frameMs.size()));
    info(label + "GL draws per frame", CrowdMean(f.draws));
    info(label + "triangles per frame", CrowdMean(f.triangles));
    info(label + "main-thread CPU per frame, p50 ms", GameFramePercentile(f.frameCpuMs, 0.50));
    info(label + "main-thread CPU per frame, mean ms", CrowdMean(f.frameCpuMs));
    const CrowdSlowFrames slow = CrowdSlowest(f);
    info(label + "frames at or above its p99", slow.count);
    info(label + "  main-thread CPU, mean ms (all frames: " + Fixed(slow.allCpuMs) + ")", slow.cpuMs);
    info(label + "    of it the ticks', mean ms (all frames: " + Fixed(slow.allTickCpuMs) + ")", slow.tickCpuMs);
    info(label + "  wall time off the main thread's CPU, mean ms (all frames: " + Fixed(slow.allOffCpuMs) + ")",
         slow.offCpuMs);
    info(label + "  the draw's wall time, mean ms (all frames: " + Fixed(slow.allDrawMs) + ")", slow.drawMs);
    info(label + "game tick p50 ms", GameFramePercentile(f.tickMs, 0.50));
    info(label + "game tick p99 ms (" + std::to_string(f.tickMs.size()) + " ticks)",
         GameFramePercentile(f.tickMs, 0.99));
    info(label + "packet read and decode per tick, mean ms", CrowdMean(f.decodeMs));
    info(label + "packet read and decode per tick, p99 ms", GameFramePercentile(f.decodeMs, 0.99));
    info(label + "  its main-thread CPU, mean ms", CrowdMean(f.decodeCpuMs));
    info(label + "world frame draw: heap allocations per frame", f.drawAllocations);
    info(label + "whole loop iteration (ticks, interfaces, world): heap allocations per frame",
         f.loopAllocations);
    info(label + "NPCs listed", f.npcs);
    info(label + "players shown (the local player among them)", f.players);
    info(label + "ground item piles listed", f.piles);
    info(label + "  items in them", f.pileItems);
    info(label + "map squares loaded round the player", f.squares);
    info(label + "seconds waited for the environment probes, longest round", f.probeWaitSeconds);
    info(label + "rounds", static_cast<double>(f.roundP50.size()));
  }
  info("llvmpipe raster threads asked for (LP_NUM_THREADS, -1 unset)", GameFrameRasterThreads());
  info("machine load (1-minute average) at the rounds, lowest", loadLow);
  info("machine load (1-minute average) at the rounds, highest", loadHigh);
}
BENCHMARK(BM_CrowdedWorldFrame)->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace hlx
