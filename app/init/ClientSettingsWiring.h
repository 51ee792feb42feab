// Owns: the options operations' host (one per process, made anew by each wiring, over the client's parts).
// Binds: the graphics settings, the window, the render context and the camera system to the options operations.
// Order: wired in the client init's step 12, after the camera system (step 5) and the runner.
//
// ClientSettingsWiring: the options operations' host over the running
// client: its graphics settings, the input report to the server, the main
// window (SDL full-screen switches, display modes, keyboard focus), the main
// render context's size and swap interval, and the camera system.
//
// Made and bound by the client init with the parts it reads (the frame
// loop's window and main context, the settings, the input report, the
// members' slot); it reads them on every call, so settings or a window made
// anew by a later boot are the ones used. The cache update progress is the
// background download's. A benchmark start runs the client init's benchmark
// (app/init/StartupWorkWiring.h). Main thread only.
#pragma once

#include "app/init/StartupWorkWiring.h"
#include "ops/ClientSettingsOperations.h"

namespace hlx {

class ScriptOpcodeTable;
struct ClientGameProtocol;

// What the options operations read of the running client: the start-up
// work's parts (the frame loop's window and main context, the settings, the
// members' slot, what a benchmark start reads) and the input report.
struct ClientSettingsParts {
  StartupWorkParts startup;
  const ClientGameProtocol& protocol;  // the input report
};

class ClientSettingsOperationHost final : public ClientSettingsHost {
 public:
  explicit ClientSettingsOperationHost(const ClientSettingsParts& parts) : parts_(parts) {}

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
  ClientSettingsParts parts_;
};

// Registers the operations and binds them to the application (once; the
// host lives as long as the process).
void WireClientSettingsOperations(const ClientSettingsParts& parts, ScriptOpcodeTable& table);

}  // namespace hlx
