// What the world-frame benchmarks share: the whole client as
// scripts/run-client starts it, with its ticks and draw passes timed while
// measuring, its loop run as the entry point runs it (uncapped and finished
// on the GPU, or at its own cap until a condition holds), and the readings
// beside the times (the machine's load, the llvmpipe threads asked for, the
// main thread's CPU time and context switches, the GL draws and triangles
// of a frame, the heap allocations of the world frame's draw).
// Benchmark code only: main thread, one client at a time.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <string>
#include <utility>

#include <SDL2/SDL.h>

#include "app/ClientApplication.h"
#include "app/EventLoop.h"
#include "app/FramePacing.h"
#include "app/init/ClientInit.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/Window.h"
#include "app/init/world/EntityWiring.h"
#include "assets/pool/AssetWorkerRole.h"
#include "audio/AudioWorkerRoles.h"
#include "core/threads/ThreadPool.h"
#include "core/threads/WorkerRegistry.h"
#include "bench/common/CountingAllocator.h"
#include "core/memory/AllocatorStack.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/views/SceneView.h"
#include "renderer/views/WorldProbeCapture.h"
#include "world/update/World.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ClientWorldFrame.h"
#include "tests/net/TestPeer.h"
#include "tests/support/CacheGen.h"

namespace hlx {

inline constexpr int32_t kGameFrameWidth = 1280;
inline constexpr int32_t kGameFrameHeight = 720;
inline constexpr int32_t kGameFrameInterface = 12;  // the game server's game frame
inline constexpr int kGameFrameReachSeconds = 240;
inline constexpr int kGameFrameSettleSeconds = 8;  // models built, the world map loaded, the first chat lines in
inline constexpr int kGameFrameProbeWaitSeconds = 180;  // at most, for the environment probes' capture
inline constexpr int kWorldDrawWarmUpFrames = 30;
inline constexpr int kWorldDrawCountedFrames = 200;

inline double GameFramePercentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

inline double GameFrameMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// The machine's 1-minute load average, or -1 when it cannot be read.
inline double GameFrameLoadAverage() {
  std::FILE* file = std::fopen("/proc/loadavg", "r");
  if (file == nullptr) return -1.0;
  double load = -1.0;
  if (std::fscanf(file, "%lf", &load) != 1) load = -1.0;
  std::fclose(file);
  return load;
}

// The llvmpipe raster threads the environment asks for, or -1 when unset.
inline double GameFrameRasterThreads() {
  const char* text = std::getenv("LP_NUM_THREADS");
  if (text == nullptr || *text == '\0') return -1.0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return end != text ? static_cast<double>(value) : -1.0;
}

// The CPU time the calling thread has used, in ms.
inline double GameFrameThreadCpuMs() {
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
inline GameFrameSwitches GameFrameThreadSwitches() {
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
inline int32_t GameFrameTopLevel(ClientApplication& app) {
  auto* runtime = Inside(app).subsystems.interfaces.get();
  return runtime != nullptr ? runtime->Manager().TopLevelId() : -1;
}

// One loop iteration as the entry point runs it, without the frame cap, and
// finished on the GPU.
inline double GameFrameIteration(GameFrameClient& app) {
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
inline bool GameFrameRunUntil(GameFrameClient& app, int seconds, Done done) {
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
inline bool GameFrameProbesIdle(GameFrameClient& app) {
  auto* holder = ClientSceneEntry(app);
  const WorldFrameDraw draw = test::ClientWorldFrame(app);
  if (holder == nullptr || draw.world == nullptr) return false;
  const EnvironmentProbeManager& probes = draw.world->probes;
  if (!probes.queue.empty() || probes.RefreshPending()) return false;
  return !holder->probes || (holder->probes->manager.readbackQueue.empty() && holder->probes->manager.pendingTasks.empty());
}

// The NPCs the client lists in the world (-1 without its entities).
inline double GameFrameListedNpcs(ClientApplication& app) {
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

inline void GameFrameViewCounters(GameFrameClient& app, uint64_t (&out)[4]) {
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
inline void GameFrameCountFrame(GameFrameClient& app, GameFrameComposition& out) {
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
inline double GameFrameWorldDrawAllocations(GameFrameClient& app, std::vector<double>& drawMs) {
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

// One client session in a local world: tools/localgame started over
// `cache` with `serverArguments`, the client's environment as
// scripts/run-client gives it (the launcher's sign-in tokens, no launcher
// pipes, a HOME of its own, SDL's dummy audio), and the client made and
// started in this process at 1280 x 720. Enter() signs in, reaches the
// world's game frame, lets it settle and waits for the environment probes'
// capture; the destructor shuts the client down, stops the servers and
// gives the environment back. `failure` names the first step that failed.
class GameFrameSession {
 public:
  GameFrameSession(const std::string& cache, std::vector<std::string> serverArguments) {
    if (std::getenv("DISPLAY") == nullptr) {
      failure = "needs an X display (run under xvfb-run)";
      return;
    }
    if (cache.empty()) {
      failure = "defgen failed";
      return;
    }
    std::vector<std::string> arguments = {"--cache", cache, "--logs", logs_.Path()};
    for (std::string& argument : serverArguments) arguments.push_back(std::move(argument));
    if (!servers_.Start("localgame/localgame.py", arguments)) {
      failure = "the local servers did not start";
      return;
    }
    const char* oldHome = std::getenv("HOME");
    savedHome_ = oldHome != nullptr ? oldHome : "";
    setenv("HOME", home_.Path().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("HLX_LOGIN_KEY", servers_.Ready()["login_key_setting"].asCString(), 1);
    setenv("VX_ACCESS_TOKEN", "local-access", 1);
    setenv("VX_REFRESH_TOKEN", "local-refresh", 1);
    environmentSet_ = true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(0) < 0) {
      failure = "SDL did not start";
      return;
    }
    ThreadPool::Get();
    RegisterAudioWorkerRoles(WorkerRegistry::Get());
    RegisterAssetWorkerRole(WorkerRegistry::Get());
    app = new GameFrameClient();
    SetApplication(app);
    std::vector<std::string> argumentTexts = {"hlxclient", servers_.Ready()["launch"].asString()};
    std::vector<char*> argv;
    for (std::string& text : argumentTexts) argv.push_back(text.data());
    InitParams params = InitParams::FromCommandLine(static_cast<int>(argv.size()), argv.data());
    if (!app->Init(params) || app->startAborted) {
      failure = "the client did not start";
      return;
    }
    started_ = true;
    app->SetActive(true);
    SDL_StartTextInput();
    ResizeWindow();
  }
  GameFrameSession(const GameFrameSession&) = delete;
  GameFrameSession& operator=(const GameFrameSession&) = delete;
  ~GameFrameSession() {
    if (app != nullptr) {
      if (started_) {
        SDL_StopTextInput();
        app->Shutdown();
      }
      app->DestroyWindow();
      delete app;
      SetApplication(nullptr);
    }
    if (environmentSet_) {
      for (const char* name : {"SDL_AUDIODRIVER", "HLX_LOGIN_KEY", "VX_ACCESS_TOKEN", "VX_REFRESH_TOKEN"}) {
        unsetenv(name);
      }
      setenv("HOME", savedHome_.c_str(), 1);
    }
    servers_.Stop();
  }

  // Signs in and reaches the world's game frame, settles, then waits for the
  // environment probes; false (with `failure`) when it could not.
  bool Enter() {
    if (failure != nullptr) return false;
    if (!GameFrameRunUntil(*app, kGameFrameReachSeconds, [&] {
          return Inside(*app).clientState.Get() == ClientState::kInGame && GameFrameTopLevel(*app) == kGameFrameInterface;
        })) {
      failure = "the client did not reach the world's game frame";
      return false;
    }
    GameFrameRunUntil(*app, kGameFrameSettleSeconds, [] { return false; });
    // With few raster threads the probes' capture cycles (six faces a
    // square, one face a frame, twice: again once the sky has faded in)
    // outlast the settling time; the measure waits for them.
    const auto probeWait = std::chrono::steady_clock::now();
    GameFrameRunUntil(*app, kGameFrameProbeWaitSeconds, [&] { return GameFrameProbesIdle(*app); });
    probeWaitSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - probeWait).count();
    RenderContext* main = app->MainContext();
    if (main == nullptr || main->Width() != kGameFrameWidth || main->Height() != kGameFrameHeight) {
      ResizeWindow();
      GameFrameRunUntil(*app, 2, [] { return false; });
    }
    if (app->MainContext() == nullptr || Inside(*app).clientState.Get() != ClientState::kInGame) {
      failure = "the client left the world while it settled";
      return false;
    }
    return true;
  }

  const char* failure = nullptr;
  GameFrameClient* app = nullptr;  // owned; set once the servers are up
  double probeWaitSeconds = -1.0;  // after the settling, until the probes were captured

 private:
  void ResizeWindow() {
    if (app->windowHandle && app->windowHandle->sdlWindow != nullptr) {
      SDL_SetWindowSize(app->windowHandle->sdlWindow, kGameFrameWidth, kGameFrameHeight);
    }
  }

  test::ScratchFolder logs_;
  test::ScratchFolder home_;
  test::TestPeer servers_;
  std::string savedHome_;
  bool environmentSet_ = false;
  bool started_ = false;
};

}  // namespace hlx
