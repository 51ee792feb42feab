// The four diagnostic overlays of the overlay column: frame rate ("Main",
// and "Render" when the render context has its own thread), heap memory,
// disk-cache activity and the connections' traffic and state.
//
// They read the client through OverlaySources, which the application
// implements (frame statistics, the disk store, the connections); the
// sources object is not owned and must outlive the overlays (null reads as
// nothing available). Main thread only: the frame-rate and memory overlays
// sample every frame, the disk-cache and connection overlays every tenth
// game tick.
#pragma once

#include <cstdint>
#include <string>

#include "console/DebugOverlay.h"

namespace hlx {

struct WidgetEvent;

struct OverlayFrameStatistics {
  float fps = 0.0f;
  int32_t meanFps = 0, bestFps = 0, worstFps = 0;
  uint64_t lastFrameNs = 0;
  int32_t sampleCount = 0;  // frames the averages run over
};

struct OverlayConnectionStatus {
  bool connected = false;
  bool connecting = false;  // its socket exists and is still connecting
  uint32_t sent = 0, received = 0;
  int32_t ping = -1;  // milliseconds, -1 unknown
};

class OverlaySources {
 public:
  virtual ~OverlaySources() = default;
  // The main thread's statistics, or the render thread's (false: none).
  virtual bool FrameStatistics(bool renderThread, OverlayFrameStatistics& out) = 0;
  virtual void ResetFrameStatistics(bool renderThread) = 0;
  // Makes the statistics average over n frames, filled with the current
  // averages so they go on without a jump.
  virtual void ResizeFrameStatistics(bool renderThread, int32_t n) = 0;
  // The disk store's data size and pending requests; false without a store.
  virtual bool DiskStore(uint64_t& dataSize, int32_t& queueLength) = 0;
  // Operations the store completed since the last call.
  virtual uint32_t TakeDiskOperations() = 0;
  // The update (data) connection: false when there is none or it is not connected.
  virtual bool DataConnection(bool& messageFlag) = 0;
  // Process-wide socket totals and the bytes waiting at the last read.
  virtual uint64_t TotalSent() = 0;
  virtual uint64_t TotalReceived() = 0;
  virtual uint32_t WaitingBytes() = 0;
  // The first archive the login waits for, empty when none.
  virtual std::string WaitingArchive() = 0;
  virtual OverlayConnectionStatus Game() = 0;
  virtual OverlayConnectionStatus Lobby() = 0;
};

class FpsOverlay : public DebugOverlay {
 public:
  FpsOverlay(OverlaySources* sources, bool renderThread);
  bool UpdateData(uint64_t now) override;
  void DrawContent(int32_t right, int32_t top) override;
  // The statistics reset of its option panel.
  void Reset();
  // The option panel: "<name> FPS" with the display and keep-expanded
  // switches, the sample-count and update-delay sliders and the reset
  // button, whose callbacks hold the overlay weakly.
  void BuildOptions(DebugWidgetContainer& container) override;
  // The panel's callbacks: a refresh shows the current value, a change
  // applies the slider's value; the button's activation resets.
  void OnSampleCount(const WidgetEvent& event);
  void OnUpdateDelay(const WidgetEvent& event);
  void OnReset(const WidgetEvent& event);

  int64_t countdown = 0;
  uint64_t updatePeriod = 250000000;  // nanoseconds
  float shownFps = 0.0f;
  float shownFrameMs = 0.0f;

 private:
  OverlayFrameStatistics Statistics() const;
  OverlaySources* sources_;
  bool renderThread_;
};

class MemoryOverlay : public DebugOverlay {
 public:
  static constexpr int32_t kScaleKb = 2596864;
  MemoryOverlay();
  bool UpdateData(uint64_t now) override;
  void DrawContent(int32_t right, int32_t top) override;
  void BuildOptions(DebugWidgetContainer& container) override;
  int64_t inUseBytes = 0;
  int64_t peakBytes = 0;
};

class DiskCacheOverlay : public DebugOverlay {
 public:
  explicit DiskCacheOverlay(OverlaySources* sources);
  bool UpdateData(uint64_t now) override;
  void Tick(uint64_t now) override;
  void DrawContent(int32_t right, int32_t top) override;
  void BuildOptions(DebugWidgetContainer& container) override;
  int32_t tickCount = 0;
  int32_t queueLength = 0;
  float activityPerTick = 0.0f;

 private:
  OverlaySources* sources_;
};

class ConnectionStatusOverlay : public DebugOverlay {
 public:
  explicit ConnectionStatusOverlay(OverlaySources* sources);
  void Tick(uint64_t now) override;
  void DrawContent(int32_t right, int32_t top) override;
  void BuildOptions(DebugWidgetContainer& container) override;
  int32_t tickCount = 0;
  int32_t bytesPerSecond = 0;
  int32_t lastReceivedTotal = 0;

 private:
  std::string ConnectionLine(const char* label, const OverlayConnectionStatus& status) const;
  OverlaySources* sources_;
};

}  // namespace hlx
