// Owns: the options operations' host (one per process, made anew by each wiring, over the application).
// Binds: the graphics settings, the window, the render context and the camera system to the options operations.
// Order: wired in the client init's step 12, after the camera system (step 5) and the runner.
//
// ClientSettingsWiring: the options operations' host over the running
// client: its graphics settings, the input report to the server, the main
// window (SDL full-screen switches, display modes, keyboard focus), the main
// render context's size and swap interval, and the camera system.
//
// Made and bound by the client init; it reads the application's members on
// every call, so settings or a window made anew by a later boot are the ones
// used. The cache update progress is the background download's. A benchmark start runs the client init's benchmark
// (app/init/StartupWorkWiring.h). Main thread only.
#pragma once

#include "ops/ClientSettingsOperations.h"

namespace hlx {

class ClientApplication;
class ScriptOpcodeTable;

class ClientSettingsOperationHost final : public ClientSettingsHost {
 public:
  explicit ClientSettingsOperationHost(ClientApplication& app) : app_(app) {}

  GraphicsSettings* Settings() override;
  void ReportWindowState() override;
  void ReportSettings() override;
  // The background cache download's groups, through the client init's
  // progress record.
  void ResetCacheUpdateProgress() override;
  bool CacheUpdateProgress(uint32_t& done, uint32_t& total) override;
  int32_t InstanceNumber() override;
  bool IsFullScreen() override;
  void LeaveFullScreen() override;
  bool EnterFullScreen(int32_t width, int32_t height) override;
  std::vector<ReportedDisplayMode> DisplayModes() override;
  bool MainWindowFocused() override;
  void RenderSize(int32_t& width, int32_t& height) override;
  CameraSystem* Cameras() override;
  bool StartGpuBenchmark() override;
  void SuspendVSyncForBenchmark() override;

 private:
  ClientApplication& app_;
};

// Registers the operations and binds them to the application (once; the
// host lives as long as the process).
void WireClientSettingsOperations(ClientApplication& app, ScriptOpcodeTable& table);

}  // namespace hlx
