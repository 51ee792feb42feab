// Frame and tick time in the world at 1280 x 720: the whole client, in this
// process, started as scripts/run-client starts it (the launcher's sign-in
// tokens, no launcher pipes) against tools/localgame over a cache that
// tools/defgen fills with everything the definition manager loads and the
// test world's squares. The client boots, signs in through the lobby, enters
// the world, and the game server opens its game frame (chat box, minimap,
// map view, inventory, the model components, the local player's model) and
// keeps sending its packets every second. Once the frame has settled and
// the world's environment probes are captured (their capture draws a face a
// frame for a while after the world appears), the event loop runs uncapped for kGameFrameSeconds: each loop iteration (the
// events, the ticks that fell due, the draw pass, the frame end and swap,
// finished on the GPU) is one frame, and each ClientApplication tick (the
// game's 20 ms logic step: packets, world update, scripts, entities) is timed
// on its own. Reports p50 and p99 of both against 16 ms and 2 ms, the frame
// against the bare GL frame (clear and swap) of the same window, and beside
// the tick's wall time the main thread's CPU time in it, and for the ticks of
// 2 ms or more their CPU time, how often the main thread blocked in them and
// whether the scheduler switched it out while it could run. In the same world
// the scene renderer's own steady state, its 20 ms tick and its frame end
// (the shared objects' query read-back, the depth sharing check and the
// target pool's ageing), is run on its own with the main thread's heap
// allocations counted (goal: none once the world is drawn) and each of its
// frames timed (p50 and p99 in µs, for information).
// The world has the game peer's pacing NPC walking beside the local player,
// and the world frame's draw alone (the frame the world view hands to the
// scene renderer, drawn again between the client's own loop iterations,
// whose ticks move the NPC) is counted for the main thread's heap
// allocations too. Goal: none. Each of those draws is also timed alone,
// finished on the GPU, for information.
// Then the same draw is drawn again with each of its steps finished on the
// GPU and timed (the scene view's steps, then the post-processing and the
// composition): per step the median wall time and the CPU time the whole
// process spent in it, for information.
// Beside the frame's figures the table shows what the measured frames were
// made of, per frame: the GL draws and triangles, the passes the world's
// main view ran, and the views drawn besides it (sun cascades, the water's
// reflection and caustics views, environment probe faces).
// With the argument 1 the client first does what a new user's first start of
// a game does: the login screen's script starts the GPU benchmark, whose end
// chooses the graphics settings from its scores (the automatic set-up), and
// the world frame is measured at those settings; the table then shows the
// scores and the settings chosen. With 0 the world is drawn at the settings
// the first start loads (every setting at its default).
// Needs an X display:
//   LP_NUM_THREADS=6 taskset -c 2-7 xvfb-run -a -s "-screen 0 1920x1080x24"
//     build/rel/bench/app_bench --benchmark_filter=GameFrame
// The figures mean what they say only in a release build on an idle machine;
// beside them the table shows the machine's load (the 1-minute average at the
// start and at the end of the measure) and the llvmpipe raster threads asked
// for: LP_NUM_THREADS, or -1 when it is unset, where llvmpipe starts one
// raster thread per CPU the process may run on (the client sets nothing).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/ClientApplication.h"
#include "app/EventLoop.h"
#include "app/FramePacing.h"
#include "app/Window.h"
#include "app/init/ClientInit.h"
#include "app/init/StartupWorkWiring.h"
#include "app/init/renderer/BenchmarkTestsWiring.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "assets/pool/AssetWorkerRole.h"
#include "audio/AudioWorkerRoles.h"
#include "bench/common/BenchTable.h"
#include "bench/common/CountingAllocator.h"
#include "core/memory/AllocatorStack.h"
#include "core/threads/ThreadPool.h"
#include "core/threads/WorkerRegistry.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/views/SceneView.h"
#include "renderer/views/WorldProbeCapture.h"
#include "settings/GraphicsSettings.h"
#include "world/update/World.h"
#include "tests/net/TestPeer.h"
#include "tests/app/ClientScriptRun.h"
#include "tests/app/ClientWorldFrame.h"
#include "tests/app/LocalGameCache.h"
#include "tests/support/CacheGen.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

constexpr int32_t kGameFrameWidth = 1280;
constexpr int32_t kGameFrameHeight = 720;
constexpr int32_t kGameFrameInterface = 12;  // the game server's game frame
constexpr int kGameFrameReachSeconds = 240;
constexpr int kGameFrameSettleSeconds = 8;  // models built, the world map loaded, the first chat lines in
constexpr int kGameFrameProbeWaitSeconds = 180;  // at most, for the environment probes' capture
constexpr int kGameFrameSeconds = 10;
constexpr int kGameFrameBareFrames = 300;
constexpr int kRendererWarmUpFrames = 20;
constexpr int kRendererCountedFrames = 500;
constexpr int kWorldDrawWarmUpFrames = 30;
constexpr int kWorldDrawCountedFrames = 200;
constexpr int kStepProfileFrames = 100;
constexpr int kAutoSetupSeconds = 180;  // at most, for the GPU benchmark's run at the login screen

double GameFramePercentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

double GameFrameMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// The machine's 1-minute load average, or -1 when it cannot be read.
double GameFrameLoadAverage() {
  std::FILE* file = std::fopen("/proc/loadavg", "r");
  if (file == nullptr) return -1.0;
  double load = -1.0;
  if (std::fscanf(file, "%lf", &load) != 1) load = -1.0;
  std::fclose(file);
  return load;
}

// The llvmpipe raster threads the environment asks for, or -1 when unset.
double GameFrameRasterThreads() {
  const char* text = std::getenv("LP_NUM_THREADS");
  if (text == nullptr || *text == '\0') return -1.0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return end != text ? static_cast<double>(value) : -1.0;
}

// The CPU time the calling thread has used, in ms.
double GameFrameThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// The calling thread's context switches so far: `waits` where it blocked
// (voluntary), `preemptions` where the scheduler switched it out while it
// could still run (involuntary).
struct GameFrameSwitches {
  long waits = 0;
  long preemptions = 0;
};
GameFrameSwitches GameFrameThreadSwitches() {
  rusage usage{};
  if (getrusage(RUSAGE_THREAD, &usage) != 0) return {};
  return {usage.ru_nvcsw, usage.ru_nivcsw};
}

// Each measured tick's groups of steps (the tick's step marks): per group
// its wall time, the main thread's CPU time and the times it blocked.
struct GameFrameTickSteps {
  static constexpr int kMaxSteps = 20;
  struct Step {
    double wallMs = 0.0;
    double cpuMs = 0.0;
    double waits = 0.0;
  };
  using Tick = std::array<Step, kMaxSteps>;
  const char* names[kMaxSteps] = {};
  int steps = 0;
  std::vector<Tick> ticks;
  Tick current{};
  std::chrono::steady_clock::time_point last;
  double lastCpu = 0.0;
  long lastWaits = 0;

  void Begin() {
    current = Tick{};
    last = std::chrono::steady_clock::now();
    lastCpu = GameFrameThreadCpuMs();
    lastWaits = GameFrameThreadSwitches().waits;
  }
  void End(const char* name) {
    const auto now = std::chrono::steady_clock::now();
    const double cpu = GameFrameThreadCpuMs();
    const long waits = GameFrameThreadSwitches().waits;
    // A group is found by its name: a tick that ends early runs fewer.
    int index = 0;
    while (index < steps && std::strcmp(names[index], name) != 0) ++index;
    if (index == steps && steps < kMaxSteps) names[steps++] = name;
    if (index < steps) {
      Step& out = current[static_cast<size_t>(index)];
      out.wallMs += std::chrono::duration<double, std::milli>(now - last).count();
      out.cpuMs += cpu - lastCpu;
      out.waits += static_cast<double>(waits - lastWaits);
    }
    last = now;
    lastCpu = cpu;
    lastWaits = waits;
  }
  static void Mark(void* context, const char* name) { static_cast<GameFrameTickSteps*>(context)->End(name); }
};

// The client with its ticks and draw passes timed while `measuring` is set.
class GameFrameClient final : public ClientApplication {
 public:
  void Tick(bool lastOfFrame) override {
    if (measuring) {
      Inside(*this).tickStepMark = &GameFrameTickSteps::Mark;
      Inside(*this).tickStepMarkContext = &tickSteps;
      tickSteps.Begin();
    }
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = GameFrameThreadCpuMs();
    const GameFrameSwitches switchesStart = GameFrameThreadSwitches();
    ClientApplication::Tick(lastOfFrame);
    if (measuring) {
      tickMs.push_back(GameFrameMs(start));
      tickCpuMs.push_back(GameFrameThreadCpuMs() - cpuStart);
      const GameFrameSwitches switches = GameFrameThreadSwitches();
      tickPreempted.push_back(switches.preemptions != switchesStart.preemptions);
      tickWaits.push_back(static_cast<double>(switches.waits - switchesStart.waits));
      tickSteps.End("the tick's end");
      tickSteps.ticks.push_back(tickSteps.current);
    }
    Inside(*this).tickStepMark = nullptr;
    Inside(*this).tickStepMarkContext = nullptr;
  }
  void Draw(float seconds) override {
    const auto start = std::chrono::steady_clock::now();
    ClientApplication::Draw(seconds);
    if (measuring) drawMs.push_back(GameFrameMs(start));
  }

  bool measuring = false;
  std::vector<double> tickMs;
  std::vector<double> tickCpuMs;  // the main thread's CPU time in each tick
  std::vector<bool> tickPreempted;  // whether the scheduler switched the main thread out in it
  std::vector<double> tickWaits;    // the times the main thread blocked in it
  GameFrameTickSteps tickSteps;     // each measured tick's groups of steps
  std::vector<double> drawMs;
};

// The top-level interface the client's interface runtime shows, or -1.
int32_t GameFrameTopLevel(ClientApplication& app) {
  auto* runtime = Inside(app).subsystems.interfaces.get();
  return runtime != nullptr ? runtime->Manager().TopLevelId() : -1;
}

// One loop iteration as the entry point runs it, without the frame cap, and
// finished on the GPU.
double GameFrameIteration(GameFrameClient& app) {
  app.maxForegroundFps = 0;
  app.maxBackgroundFps = 0;
  GetFramePacing().screenMayIdle = false;
  const auto start = std::chrono::steady_clock::now();
  RunLoopIteration(app);
  Gl().Finish();
  return GameFrameMs(start);
}

// Runs the client's loop (at its own frame cap) for up to `seconds` or until
// `done` answers true; false when the client stopped or time ran out.
template <typename Done>
bool GameFrameRunUntil(GameFrameClient& app, int seconds, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (app.running && std::chrono::steady_clock::now() < deadline) {
    RunLoopIteration(app);
    if (done()) return true;
  }
  return false;
}

// True once the world's environment probes have nothing left to capture or
// read back: no face queued, no cycle due, no read-back or lighting task
// outstanding. The frames measured after it are the world's steady state.
bool GameFrameProbesIdle(GameFrameClient& app) {
  auto* holder = ClientSceneEntry(app);
  const WorldFrameDraw draw = test::ClientWorldFrame(app);
  if (holder == nullptr || draw.world == nullptr) return false;
  const EnvironmentProbeManager& probes = draw.world->probes;
  if (!probes.queue.empty() || probes.RefreshPending()) return false;
  return !holder->probes || (holder->probes->manager.readbackQueue.empty() && holder->probes->manager.pendingTasks.empty());
}

// The NPCs the client lists in the world (-1 without its entities).
double GameFrameListedNpcs(ClientApplication& app) {
  const ClientMembers* members = Inside(app).clientMembers.get();
  return members != nullptr && members->entities ? members->entities->npcs.localCount : -1.0;
}

// What the measured frames were made of: the GL draws and triangles the
// main context's state cache counted in each, the passes the world frame's
// main view ran, and the views drawn beside it (the sun's cascades, the
// water's reflection and caustics views, the environment probes' faces),
// from the counters the world's scene views and probe capture keep.
struct GameFrameComposition {
  double frames = 0;
  double draws = 0;
  double triangles = 0;
  double mainPasses = 0;
  uint64_t views[4] = {0, 0, 0, 0};  // cascades, reflections, caustics, probe faces (summed since start)
};

void GameFrameViewCounters(GameFrameClient& app, uint64_t (&out)[4]) {
  for (uint64_t& v : out) v = 0;
  auto* holder = ClientSceneEntry(app);
  if (holder == nullptr) return;
  if (holder->CurrentSceneView()) {
    out[0] = holder->CurrentSceneView()->cascadesDrawn;
    out[1] = holder->CurrentSceneView()->reflectionViewsDrawn;
    out[2] = holder->CurrentSceneView()->causticsViewsDrawn;
  }
  if (holder->probes) out[3] = holder->probes->facesDrawn;
}

// Adds the frame that just ended; read before the next frame begins (the
// state cache rolls its counts over then).
void GameFrameCountFrame(GameFrameClient& app, GameFrameComposition& out) {
  RenderContext* main = app.MainContext();
  if (main == nullptr) return;
  out.frames += 1;
  out.draws += main->cache.frame.drawCalls;
  out.triangles += main->cache.frame.triangles;
  auto* holder = ClientSceneEntry(app);
  if (holder != nullptr && holder->CurrentSceneView()) {
    out.mainPasses += static_cast<double>(holder->CurrentSceneView()->lastPassRuns.size());
  }
}

// The main thread's heap allocations per world frame draw: the frame the
// client's world view drew last, handed to the scene renderer again after
// each of the client's own loop iterations, counted after a warm-up. -1
// when it could not be measured. Each counted draw is also timed on its own,
// finished on the GPU before and after (the finish lies outside the count),
// into `drawMs`, whose room is made before the count starts.
double GameFrameWorldDrawAllocations(GameFrameClient& app, std::vector<double>& drawMs) {
  auto* holder = ClientSceneEntry(app);
  RenderContext* main = app.MainContext();
  if (holder == nullptr || main == nullptr) return -1.0;
  CountingAllocator allocator;
  allocator.onlyThread = std::this_thread::get_id();
  drawMs.clear();
  drawMs.reserve(kWorldDrawCountedFrames);
  int counted = 0;
  for (int frame = 0; frame < kWorldDrawWarmUpFrames + kWorldDrawCountedFrames && app.running; ++frame) {
    RunLoopIteration(app);
    const WorldFrameDraw draw = test::ClientWorldFrame(app);
    if (draw.world == nullptr || !main->BeginFrame()) return -1.0;
    const bool counting = frame >= kWorldDrawWarmUpFrames;
    Gl().Finish();
    const auto start = std::chrono::steady_clock::now();
    if (counting) AllocatorStack::Current()->PushAllocator(&allocator);
    holder->DrawWorldFrame(draw);
    if (counting) {
      AllocatorStack::Current()->PopAllocator();
      ++counted;
      Gl().Finish();
      drawMs.push_back(GameFrameMs(start));
    }
    main->EndFrame();
  }
  return counted > 0 ? static_cast<double>(allocator.count.load()) / counted : -1.0;
}

// The steps of the world frame draw, each finished on the GPU: the scene
// view's own steps (its step mark, called as each ends; the first also holds
// the frame's set-up before the view: the sky pass, the probes' update, the
// canopy measure) and, after the last, the post-processing and the
// composition into the game view. Per step its wall time and the CPU time
// the whole process spent in it (the raster threads' work, which a loaded
// machine stretches less than the wall time).
struct GameFrameStepProfile {
  static constexpr int kMaxSteps = 12;
  const char* names[kMaxSteps] = {};
  std::vector<double> wallMs[kMaxSteps];
  double cpuMs[kMaxSteps] = {};
  int steps = 0;
  int step = 0;  // within the frame being drawn
  std::chrono::steady_clock::time_point last;
  double lastCpu = 0.0;

  static double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
  }
  void Begin() {
    Gl().Finish();
    step = 0;
    last = std::chrono::steady_clock::now();
    lastCpu = ProcessCpuMs();
  }
  void End(const char* name) {
    Gl().Finish();
    const double cpu = ProcessCpuMs();
    if (step < kMaxSteps) {
      if (step == steps) names[steps++] = name;
      wallMs[step].push_back(GameFrameMs(last));
      cpuMs[step] += cpu - lastCpu;
      ++step;
    }
    last = std::chrono::steady_clock::now();
    lastCpu = cpu;
  }
  static void Mark(void* context, const char* name) { static_cast<GameFrameStepProfile*>(context)->End(name); }
};

// Draws the world frame as GameFrameWorldDrawAllocations does, kStepProfileFrames
// times, with the scene view's step mark set; false when it could not.
bool GameFrameProfileSteps(GameFrameClient& app, GameFrameStepProfile& out) {
  auto* holder = ClientSceneEntry(app);
  RenderContext* main = app.MainContext();
  if (holder == nullptr || main == nullptr || !holder->CurrentSceneView()) return false;
  for (int frame = 0; frame < kStepProfileFrames && app.running; ++frame) {
    RunLoopIteration(app);
    const WorldFrameDraw draw = test::ClientWorldFrame(app);
    if (draw.world == nullptr || !holder->CurrentSceneView() || !main->BeginFrame()) return false;
    holder->CurrentSceneView()->stepMark = &GameFrameStepProfile::Mark;
    holder->CurrentSceneView()->stepMarkContext = &out;
    out.Begin();
    holder->DrawWorldFrame(draw);
    out.End("post-processing and composition");
    holder->CurrentSceneView()->stepMark = nullptr;
    holder->CurrentSceneView()->stepMarkContext = nullptr;
    main->EndFrame();
  }
  return out.steps > 0;
}

// A new user's first start: once the client's scripts run, a script starts
// the GPU benchmark as a game's login screen does, and the client's frames
// run it to its end, which chooses the graphics settings. The scores the
// choice read go to `scores`; false when the run did not end in time.
bool GameFrameRunAutoSetup(GameFrameClient& app, BenchmarkResults& scores) {
  const bool scriptsRun = GameFrameRunUntil(app, kAutoSetupSeconds, [&] {
    // The start-up run (with no tests) has ended and been wrapped up.
    return Inside(app).clientMembers && Inside(app).clientMembers->scriptRunner &&
           ClientGpuBenchmark(Inside(app).clientMembers) != nullptr &&
           ClientGpuBenchmark(Inside(app).clientMembers)->State() == GpuBenchmark::kIdle &&
           Inside(app).clientSettings.graphicsSettings;
  });
  if (!scriptsRun) return false;
  const char* start = "script 1 \"login screen: the first start measures the device\"\n"
                      "  op @StartGpuBenchmark\n  op @ReturnFromScript\nend\n";
  if (test::RunClientScript(app, start).status != ScriptStatus::Continue) return false;
  GpuBenchmark* benchmark = ClientGpuBenchmark(Inside(app).clientMembers);
  if (benchmark->State() != GpuBenchmark::kRunning) return false;
  if (!GameFrameRunUntil(app, kAutoSetupSeconds, [&] { return benchmark->State() == GpuBenchmark::kIdle; })) {
    return false;
  }
  scores = ScoresOf(benchmark->Results());
  return true;
}

void BM_GameFrameInTheWorld(benchmark::State& state) {
  const bool autoSetup = state.range(0) != 0;
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display (run under xvfb-run)");
    return;
  }
  if (test::LocalGameCache().empty()) {
    state.SkipWithError("defgen failed");
    return;
  }
  test::ScratchFolder logs;
  test::ScratchFolder home;
  test::TestPeer servers;
  if (!servers.Start("localgame/localgame.py", {"--cache", test::LocalGameCache(), "--logs", logs.Path(), "--play", "none", "--pacing-npc"})) {
    state.SkipWithError("the local servers did not start");
    return;
  }
  // The client's environment as scripts/run-client gives it.
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome != nullptr ? oldHome : "";
  setenv("HOME", home.Path().c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("HLX_LOGIN_KEY", servers.Ready()["login_key_setting"].asCString(), 1);
  setenv("VX_ACCESS_TOKEN", "local-access", 1);
  setenv("VX_REFRESH_TOKEN", "local-refresh", 1);

  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(0) < 0) {
    state.SkipWithError("SDL did not start");
    return;
  }
  ThreadPool::Get();
  RegisterAudioWorkerRoles(WorkerRegistry::Get());
  RegisterAssetWorkerRole(WorkerRegistry::Get());
  auto* app = new GameFrameClient();
  SetApplication(app);
  const std::string launch = servers.Ready()["launch"].asString();
  std::vector<std::string> argumentTexts = {"hlxclient", launch};
  std::vector<char*> arguments;
  for (std::string& text : argumentTexts) arguments.push_back(text.data());
  InitParams params = InitParams::FromCommandLine(static_cast<int>(arguments.size()), arguments.data());

  std::vector<double> frameMs;
  std::vector<double> bareMs;
  double loadAtStart = -1.0;
  double loadAtEnd = -1.0;
  double rendererAllocations = -1.0;  // per tick and frame end; -1: not measured
  std::vector<double> rendererUs;     // each counted tick and frame end, in µs
  const char* failure = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  double worldDrawAllocations = -1.0;  // per world frame draw; -1: not measured
  double listedNpcs = -1.0;            // when the world frame draw was counted
  GameFrameComposition composition;
  std::vector<std::pair<std::string, double>> chosen;  // the graphics settings the world was drawn at
  PostProcessChain::RunRecord postRun;  // what the world's post-processing ran in the last profiled frame
  double probeWaitSeconds = -1.0;  // after the settling, until the probes were captured
  std::vector<double> worldDrawMs;     // each counted world frame draw alone, finished on the GPU
  GameFrameStepProfile stepProfile;    // the same draw's steps
  bool stepsProfiled = false;
  BenchmarkResults autoSetupScores;
  if (!app->Init(params) || app->startAborted) {
    failure = "the client did not start";
  } else {
    app->SetActive(true);
    SDL_StartTextInput();
    if (app->windowHandle && app->windowHandle->sdlWindow != nullptr) {
      SDL_SetWindowSize(app->windowHandle->sdlWindow, kGameFrameWidth, kGameFrameHeight);
    }
    if (autoSetup && !GameFrameRunAutoSetup(*app, autoSetupScores)) {
      failure = "the GPU benchmark's run did not end";
    } else if (!GameFrameRunUntil(*app, kGameFrameReachSeconds, [&] {
                 return Inside(*app).clientState.Get() == ClientState::kInGame &&
                        GameFrameTopLevel(*app) == kGameFrameInterface;
               })) {
      failure = "the client did not reach the world's game frame";
    } else {
      GameFrameRunUntil(*app, kGameFrameSettleSeconds, [] { return false; });
      // With few raster threads the probes' capture cycles (six faces a
      // square, one face a frame, twice: again once the sky has faded in)
      // outlast the settling time; the measure waits for them.
      const auto probeWait = std::chrono::steady_clock::now();
      GameFrameRunUntil(*app, kGameFrameProbeWaitSeconds, [&] { return GameFrameProbesIdle(*app); });
      probeWaitSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - probeWait).count();
      RenderContext* main = app->MainContext();
      if (main == nullptr || main->Width() != kGameFrameWidth || main->Height() != kGameFrameHeight) {
        if (app->windowHandle && app->windowHandle->sdlWindow != nullptr) {
          SDL_SetWindowSize(app->windowHandle->sdlWindow, kGameFrameWidth, kGameFrameHeight);
        }
        GameFrameRunUntil(*app, 2, [] { return false; });
      }
      main = app->MainContext();
      if (main == nullptr || Inside(*app).clientState.Get() != ClientState::kInGame) {
        failure = "the client left the world while it settled";
      } else {
        width = main->Width();
        height = main->Height();
        loadAtStart = GameFrameLoadAverage();
        uint64_t viewsBefore[4];
        GameFrameViewCounters(*app, viewsBefore);
        for (auto _ : state) {
          app->measuring = true;
          const auto start = std::chrono::steady_clock::now();
          while (app->running && std::chrono::steady_clock::now() - start < std::chrono::seconds(kGameFrameSeconds)) {
            frameMs.push_back(GameFrameIteration(*app));
            GameFrameCountFrame(*app, composition);
          }
          app->measuring = false;
        }
        GameFrameViewCounters(*app, composition.views);
        for (int i = 0; i < 4; ++i) composition.views[i] -= viewsBefore[i];
        worldDrawAllocations = GameFrameWorldDrawAllocations(*app, worldDrawMs);
        stepsProfiled = GameFrameProfileSteps(*app, stepProfile);
        listedNpcs = GameFrameListedNpcs(*app);
        if (SceneRenderer* renderer = ClientRenderer(*app)) postRun = renderer->worldPostRun;
        if (Inside(*app).clientState.Get() != ClientState::kInGame)
          failure = "the client left the world while measured";
        // The renderer's tick and frame end with the world loaded, as the
        // client's frames call them, counting the main thread's allocations.
        if (SceneRenderer* renderer = failure == nullptr ? ClientRenderer(*app) : nullptr) {
          for (int frame = 0; frame < kRendererWarmUpFrames; ++frame) {
            renderer->Tick();
            renderer->OnFrameEnd();
          }
          // Each counted tick and frame end is timed too; the room for the
          // times is made before the count starts, so they add no allocation.
          rendererUs.assign(kRendererCountedFrames, 0.0);
          CountingAllocator allocator;
          allocator.onlyThread = std::this_thread::get_id();
          AllocatorStack::Current()->PushAllocator(&allocator);
          for (int frame = 0; frame < kRendererCountedFrames; ++frame) {
            const auto start = std::chrono::steady_clock::now();
            renderer->Tick();
            renderer->OnFrameEnd();
            rendererUs[static_cast<size_t>(frame)] =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
          }
          AllocatorStack::Current()->PopAllocator();
          rendererAllocations = static_cast<double>(allocator.count.load()) / kRendererCountedFrames;
        }
        // The floor: the same window's frame with nothing but a clear and the swap.
        for (int frame = 0; frame < kGameFrameBareFrames && failure == nullptr; ++frame) {
          const auto start = std::chrono::steady_clock::now();
          if (main->BeginFrame()) {
            Gl().ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            Gl().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
          }
          main->EndFrame();
          main->Swap();
          if (RenderDevice* device = RenderDevice::Get()) device->NotifyFrameListeners();
          Gl().Finish();
          bareMs.push_back(GameFrameMs(start));
        }
        loadAtEnd = GameFrameLoadAverage();
      }
    }
    if (Inside(*app).clientSettings.graphicsSettings) {
      using Id = GraphicsSettingId;
      const std::pair<const char*, Id> shown[] = {
          {"Texturing", Id::Texturing},         {"GroundBlending", Id::GroundBlending},
          {"Shadows", Id::Shadows},             {"ShadowQuality", Id::ShadowQuality},
          {"LightingQuality", Id::LightingQuality}, {"DrawDistance", Id::DrawDistance},
          {"Reflections", Id::Reflections},     {"AntialiasingMode", Id::AntialiasingMode},
          {"AnisotropicFiltering", Id::AnisotropicFiltering}, {"Bloom", Id::Bloom},
          {"AmbientOcclusion", Id::AmbientOcclusion}, {"VolumetricLighting", Id::VolumetricLighting},
          {"SmoothClipFade", Id::SmoothClipFade}, {"CanopyCutout", Id::CanopyCutout},
          {"GroundDecor", Id::GroundDecor},     {"EntityHighlights", Id::EntityHighlights}};
      for (const auto& [name, id] : shown)
        chosen.emplace_back(name, Inside(*app).clientSettings.graphicsSettings->Value(id));
    }
    SDL_StopTextInput();
    app->Shutdown();
  }
  app->DestroyWindow();
  const std::vector<double> tickMs = std::move(app->tickMs);
  const std::vector<double> tickCpuMs = std::move(app->tickCpuMs);
  const std::vector<bool> tickPreempted = std::move(app->tickPreempted);
  const std::vector<double> tickWaits = std::move(app->tickWaits);
  const GameFrameTickSteps tickSteps = std::move(app->tickSteps);
  const std::vector<double> drawMs = std::move(app->drawMs);
  delete app;
  SetApplication(nullptr);
  for (const char* name : {"SDL_AUDIODRIVER", "HLX_LOGIN_KEY", "VX_ACCESS_TOKEN", "VX_REFRESH_TOKEN"}) unsetenv(name);
  setenv("HOME", savedHome.c_str(), 1);
  servers.Stop();
  if (failure != nullptr) {
    state.SkipWithError(failure);
    return;
  }
  if (frameMs.size() < 2) return;
  // The verdict table keeps one figure per row name: each run's rows begin
  // with its label, so that the two runs' figures stand side by side.
  const std::string rowLabel = autoSetup ? "[after the automatic set-up] " : "[defaults] ";
  const auto figure = [&rowLabel](const std::string& what, double value, const std::string& goal, bool met) {
    bench::RecordFigure(rowLabel + what, value, goal, met);
  };
  const auto ratio = [&rowLabel](const std::string& what, double value, double goal) {
    bench::RecordRatio(rowLabel + what, value, goal);
  };
  const double p50 = GameFramePercentile(frameMs, 0.50);
  const double p99 = GameFramePercentile(frameMs, 0.99);
  const double bareP99 = GameFramePercentile(bareMs, 0.99);
  figure(autoSetup ? "the settings the GPU benchmark's automatic set-up chose:"
                                : "the settings the first start loads (the defaults):",
                      0.0, "(info)", true);
  for (const BenchmarkResult& score : autoSetupScores) {
    figure("  benchmark score (frame rate) of test " + std::to_string(score.testId), score.score,
                        "(info)", true);
  }
  for (const auto& [name, value] : chosen) figure("  setting " + name, value, "(info)", true);
  state.counters["frames"] = static_cast<double>(frameMs.size());
  state.counters["p50_ms"] = p50;
  state.counters["p99_ms"] = p99;
  state.counters["width"] = width;
  state.counters["height"] = height;
  // The frame a player gets on a software rasteriser of six threads: at
  // least twice the frame rate of a peer client measured on the same cores
  // (86 ms a frame), steady enough that its slow frames stay near its middle.
  const bool fullSize = width == kGameFrameWidth && height == kGameFrameHeight;
  const std::string frameRow = "game frame in the world at " + std::to_string(width) + " x " + std::to_string(height);
  figure(frameRow + ", p50 ms", p50, "<= 45", p50 <= 45.0 && fullSize);
  figure(frameRow + ", p99 ms", p99, "< 16", p99 < 16.0 && fullSize);
  figure("  its p99 / p50", p50 > 0.0 ? p99 / p50 : 0.0, "<= 1.5", p50 > 0.0 && p99 <= 1.5 * p50);
  figure("  of which the draw pass, p99 ms", GameFramePercentile(drawMs, 0.99), "(info)", true);
  if (composition.frames > 0) {
    const double n = composition.frames;
    figure("  per frame: GL draws", composition.draws / n, "(info)", true);
    figure("  per frame: triangles", composition.triangles / n, "(info)", true);
    figure("  per frame: passes of the world's main view", composition.mainPasses / n, "(info)", true);
    static const char* const kViewRows[4] = {"  per frame: sun cascades drawn", "  per frame: water reflection views",
                                             "  per frame: water caustics views",
                                             "  per frame: environment probe faces"};
    for (int i = 0; i < 4; ++i) {
      figure(kViewRows[i], static_cast<double>(composition.views[i]) / n, "(info)", true);
    }
  }
  figure("  seconds waited after settling for the environment probes' capture", probeWaitSeconds,
                      "(info)", true);
  figure("  bare GL frame (clear + swap) of the same window, p99 ms", bareP99, "(info)", true);
  if (p99 > 0.0) ratio("  bare GL frame p99 / game frame p99", bareP99 / p99, 0.0);
  figure("  llvmpipe raster threads asked for (LP_NUM_THREADS, -1 unset)", GameFrameRasterThreads(),
                      "(info)", true);
  figure("  machine load (1-minute average) before the measure", loadAtStart, "(info)", true);
  figure("  machine load (1-minute average) after the bare frames", loadAtEnd, "(info)", true);
  state.counters["world_draw_allocs/frame"] = worldDrawAllocations;
  figure("world frame draw (scene renderer): heap allocations per frame", worldDrawAllocations, "0",
                      worldDrawAllocations == 0.0);
  figure("  NPCs the client lists in the world meanwhile", listedNpcs, "(info)", true);
  if (!worldDrawMs.empty()) {
    figure("  the world frame draw alone (scene and composition), p50 ms",
                        GameFramePercentile(worldDrawMs, 0.50), "(info)", true);
    figure("  the world frame draw alone (scene and composition), p99 ms",
                        GameFramePercentile(worldDrawMs, 0.99), "(info)", true);
  }
  if (stepsProfiled) {
    const double frames = static_cast<double>(stepProfile.wallMs[0].size());
    for (int i = 0; i < stepProfile.steps; ++i) {
      const std::string name = stepProfile.names[i];
      figure("  step " + name + ", p50 ms", GameFramePercentile(stepProfile.wallMs[i], 0.50), "(info)",
                          true);
      figure("  step " + name + ", process CPU ms", stepProfile.cpuMs[i] / frames, "(info)", true);
    }
  }
  // What the post-processing step was made of: the scene copied with its
  // depth for the effects, and the effects run, by kind (1 tone map, 2 FXAA,
  // 3 outline and shadow, 6 depth of field).
  figure("  post-processing: scene copied with its depth (1 yes)", postRun.copiedScene ? 1.0 : 0.0,
                      "(info)", true);
  figure("  post-processing: one copy only, no effect (1 yes)", postRun.blitOnly ? 1.0 : 0.0, "(info)",
                      true);
  for (const int32_t kind : postRun.executed) {
    figure("  post-processing: effect run, kind", kind, "(info)", true);
  }
  const double tickP50 = GameFramePercentile(tickMs, 0.50);
  const double tickP99 = GameFramePercentile(tickMs, 0.99);
  state.counters["ticks"] = static_cast<double>(tickMs.size());
  state.counters["tick_p50_ms"] = tickP50;
  state.counters["tick_p99_ms"] = tickP99;
  figure("game tick in the world, p50 ms", tickP50, "(info)", true);
  char loadText[32];
  std::snprintf(loadText, sizeof loadText, "%.0f-%.0f", loadAtStart, loadAtEnd);
  figure("game tick in the world, p99 ms (" + std::to_string(tickMs.size()) + " ticks, machine load " +
                          loadText + ")",
                      tickP99, "< 2", tickP99 < 2.0 && !tickMs.empty());
  // On a shared machine a tick's wall time includes the time the main thread
  // waited for a core; its own CPU time tells the tick's work from the wait.
  figure("  of which the main thread's CPU time, p99 ms", GameFramePercentile(tickCpuMs, 0.99), "(info)",
                      true);
  // What the slow ticks did: their own work, a wait for a core while the
  // scheduler ran another thread (the machine's, or the client's raster and
  // asset workers on the same cores), or a block on another thread or the
  // system that ended late.
  double slowTicks = 0, slowPreempted = 0, slowCpuMs = 0, slowWallMs = 0, slowWaits = 0, allWaits = 0;
  for (size_t i = 0; i < tickMs.size(); ++i) {
    if (i < tickWaits.size()) allWaits += tickWaits[i];
    if (tickMs[i] < 2.0) continue;
    if (i < tickWaits.size()) slowWaits += tickWaits[i];
    slowTicks += 1;
    slowWallMs += tickMs[i];
    slowCpuMs += tickCpuMs[i];
    if (i < tickPreempted.size() && tickPreempted[i]) slowPreempted += 1;
  }
  if (!tickMs.empty()) {
    figure("  times the main thread blocked in a tick, mean", allWaits / static_cast<double>(tickMs.size()),
                        "(info)", true);
  }
  figure("  ticks of 2 ms or more", slowTicks, "(info)", true);
  if (slowTicks > 0) {
    figure("    of them switched out by the scheduler while runnable", slowPreempted, "(info)", true);
    figure("    their wall time, mean ms", slowWallMs / slowTicks, "(info)", true);
    figure("    their main-thread CPU time, mean ms", slowCpuMs / slowTicks, "(info)", true);
    figure("    times the main thread blocked in them, mean", slowWaits / slowTicks, "(info)", true);
  }
  // Where the p99 ticks (those at or above the p99 time) spent it, group by
  // group of the tick's steps: the wall time, the main thread's CPU time and
  // its blocks, each a mean over those ticks, beside the mean over all ticks.
  if (!tickMs.empty() && tickSteps.ticks.size() == tickMs.size() && tickSteps.steps > 0) {
    using Step = GameFrameTickSteps::Step;
    std::array<Step, GameFrameTickSteps::kMaxSteps> slow{};
    std::array<Step, GameFrameTickSteps::kMaxSteps> all{};
    double slowCount = 0;
    for (size_t i = 0; i < tickMs.size(); ++i) {
      const bool isSlow = tickMs[i] >= tickP99;
      slowCount += isSlow ? 1 : 0;
      for (int k = 0; k < tickSteps.steps; ++k) {
        const Step& step = tickSteps.ticks[i][static_cast<size_t>(k)];
        for (auto* sum : {&all, isSlow ? &slow : nullptr}) {
          if (sum == nullptr) continue;
          (*sum)[static_cast<size_t>(k)].wallMs += step.wallMs;
          (*sum)[static_cast<size_t>(k)].cpuMs += step.cpuMs;
          (*sum)[static_cast<size_t>(k)].waits += step.waits;
        }
      }
    }
    const double count = static_cast<double>(tickMs.size());
    figure("  the p99 ticks (at or above the p99 time), by group of steps: ticks", slowCount, "(info)",
                        true);
    for (int k = 0; k < tickSteps.steps && slowCount > 0; ++k) {
      const Step& s = slow[static_cast<size_t>(k)];
      const Step& a = all[static_cast<size_t>(k)];
      char line[200];
      std::snprintf(line, sizeof line, "    %s: CPU %.3f ms, blocked %.2f times (all ticks: %.3f ms, CPU %.3f, %.2f)",
                    tickSteps.names[k], s.cpuMs / slowCount, s.waits / slowCount, a.wallMs / count, a.cpuMs / count,
                    a.waits / count);
      figure(line, s.wallMs / slowCount, "(info)", true);
    }
  }
  state.counters["renderer_allocs/frame"] = rendererAllocations;
  figure("scene renderer tick and frame end in the world: heap allocations per frame",
                      rendererAllocations, "0", rendererAllocations == 0.0);
  if (!rendererUs.empty()) {
    const double rendererP50 = GameFramePercentile(rendererUs, 0.50);
    const double rendererP99 = GameFramePercentile(rendererUs, 0.99);
    state.counters["renderer_p50_us"] = rendererP50;
    state.counters["renderer_p99_us"] = rendererP99;
    figure("  the same tick and frame end, p50 us per frame", rendererP50, "(info)", true);
    figure("  the same tick and frame end, p99 us per frame (" + std::to_string(rendererUs.size()) +
                            " frames)",
                        rendererP99, "(info)", true);
  }
}
BENCHMARK(BM_GameFrameInTheWorld)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace hlx
