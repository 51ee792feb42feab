// Owns: ClientTickGpuTests (the tick's GPU-test slot, held by the application's subsystems).
// Binds: the members' GPU benchmark to the frame's benchmark and preload steps and to the tick's GPU-test slot.
// Order: the slot is made in the client init's step 9 with the benchmark; the frame runs the steps afterwards.
//
// The start-up work the frame advances in the running client: the GPU
// benchmark of the client init, its frame flag, and what the end of its run
// changes in the application (ApplicationBenchmarkHost).
//
// The frame caps are lifted while it runs and come back from the settings
// when it ends; a swap interval it chose reaches the renderer's setting
// target; its end starts the scene renderer's program preload, which the
// frame then advances one program at a time; it also clears the client
// object's start-up byte and allows the client world to load. A run that measured tests chooses the graphics
// settings from their scores at the end of its last frame (the client init
// gives the benchmark that sink).
//
// ClientTickGpuTests is the tick's GPU-test slot over the members'
// benchmark: it answers the running state (0: the tick's reduced branch)
// only while a run with tests is under way. The start-up run has no tests
// and ends with the first frame's step; until that frame it holds no tick
// back (a client whose frames have not begun still ticks in full).
//
// A script may start a new run once the first has ended, with the
// members' test source (the scene renderer's tests and target).
//
// Main thread; the benchmark is owned by the client init's members.
#pragma once

#include <memory>

#include "app/tick/GpuBenchmark.h"

namespace hlx {

class Application;
class BootSubsystems;
struct ClientMembers;
struct ClientRendering;
struct ClientSettings;
struct TickSubsystems;

// What the start-up work reads of the running client: the frame loop (its
// frame caps, its frame flag and its main context) and the application's own
// parts. The members and the boot's subsystems are read through the
// application's slots (made later than these parts); the scene renderer
// through the tick's subsystems.
struct StartupWorkParts {
  Application& frameLoop;                                 // the frame caps and the main context
  const ClientSettings& settings;                         // the frame caps and the swap interval of the settings
  const ClientRendering& rendering;                       // the frame renderer's swap interval
  const TickSubsystems& subsystems;                       // the scene renderer
  const std::unique_ptr<BootSubsystems>& bootSubsystems;  // the settings' targets
  const std::unique_ptr<ClientMembers>& members;          // the benchmark, the client object, the world
};

class ClientTickGpuTests final : public TickGpuTests {
 public:
  explicit ClientTickGpuTests(const std::unique_ptr<ClientMembers>& members) : members_(members) {}
  int32_t State() const override;

 private:
  const std::unique_ptr<ClientMembers>& members_;
};

class ApplicationBenchmarkHost final : public GpuBenchmarkHost {
 public:
  explicit ApplicationBenchmarkHost(const StartupWorkParts& parts) : parts_(parts) {}
  void LiftFrameCaps() override;
  void RestoreFrameCaps() override;
  // The client object's start-up byte (1 from the client init) becomes 0.
  void ClearStartupByte() override;
  void SetSwapInterval(int32_t interval) override;
  // The scene renderer's program preload starts (once it exists).
  void StartShaderPreload() override;
  // The client world's loading-allowed flag is set.
  void AllowWorldLoading() override;

 private:
  StartupWorkParts parts_;
};

// A script's start of the benchmark: true when its tests are queued.
bool StartClientGpuBenchmark(const std::unique_ptr<ClientMembers>& members);
// Before a started run: the current swap interval is kept for the run's end
// to restore, and vsync goes off.
void SuspendVSyncForClientBenchmark(const StartupWorkParts& parts);

// The benchmark of the client init (null before it).
GpuBenchmark* ClientGpuBenchmark(const std::unique_ptr<ClientMembers>& members);
// The start of the frame: the frame flag is set while the benchmark runs.
void UpdateFrameFlag(Application& frameLoop, const std::unique_ptr<ClientMembers>& members);
// The benchmark's step of the frame.
void RunBenchmarkStep(const StartupWorkParts& parts, float dt);
// The program preload's step of the frame: one listed program of the scene
// renderer's cache, once the benchmark has started the preload.
void RunShaderPreloadStep(const TickSubsystems& subsystems);

}  // namespace hlx
