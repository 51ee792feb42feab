// ClientSettingsOperations: the script operations of the options interface:
// graphics and audio settings by their script index (0..33) and by name,
// their availability, the disk cache size and the cache update percentage,
// the window mode, the display modes and the full-screen size, the main
// window's focus, the camera's field of view, and the GPU benchmark start.
//
// The settings object, the window, the reporter to the server and the
// benchmark are reached through a ClientSettingsHost that the application
// implements (SDL for the window) and binds once; unbound, the operations
// pop their operands, change nothing and push 0. Main thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "protocol/ProtocolReaders.h"

namespace hlx {

class CameraSystem;
class GraphicsSettings;
class ScriptOpcodeTable;

class ClientSettingsHost {
 public:
  virtual ~ClientSettingsHost() = default;
  // Null before the boot made the settings.
  virtual GraphicsSettings* Settings() = 0;
  // Sends the window state report and lets the next report carry the settings.
  virtual void ReportWindowState() = 0;
  // Lets the next report carry the settings.
  virtual void ReportSettings() = 0;
  // The cache update progress: its request markers, done amounts and request
  // progress restart; false from the progress read when no update runs.
  virtual void ResetCacheUpdateProgress() = 0;
  virtual bool CacheUpdateProgress(uint32_t& done, uint32_t& total) = 0;
  // 0 for the first running client, 1..15 for further ones.
  virtual int32_t InstanceNumber() = 0;

  virtual bool IsFullScreen() = 0;
  // Back to a window; the full-screen flag stays set when the switch fails.
  virtual void LeaveFullScreen() = 0;
  // Full screen at this size (already in full screen: the render size is
  // read again); false when the switch failed (the window stays as it was).
  virtual bool EnterFullScreen(int32_t width, int32_t height) = 0;
  virtual std::vector<ReportedDisplayMode> DisplayModes() = 0;
  virtual bool MainWindowFocused() = 0;
  virtual void RenderSize(int32_t& width, int32_t& height) = 0;
  virtual CameraSystem* Cameras() = 0;

  // Builds, prepares and queues the benchmark tests unless a run is under
  // way; false (nothing queued) when that failed or a run was under way.
  virtual bool StartGpuBenchmark() = 0;
  // Saves the swap interval for the benchmark to restore and turns vsync off.
  virtual void SuspendVSyncForBenchmark() = 0;
};

void BindClientSettingsOperations(ClientSettingsHost* host);
void RegisterClientSettingsOperations(ScriptOpcodeTable& table);

}  // namespace hlx
