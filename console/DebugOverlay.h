// DebugOverlayManager and DebugOverlay: the diagnostic text boxes stacked
// down from the top right of the game screen (frame rate, memory, disk cache,
// connection status), switched by the display commands.
//
// The application keeps the manager as a shared reference; the manager owns
// its overlays (at most kMaxOverlays, in drawing order). Each overlay has a
// kind (1 frame rate, 8 memory, 10 disk cache, 18 connection status) and an
// enabled flag; the manager's visible flag shows or hides the whole column.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hlx {

// History graphs are drawn only while set (process-wide, main thread).
extern uint8_t OverlayGraphsEnabled;

// "%d bytes", "%.3fKB" above 1024 bytes, "%.3fMB" above 1 MiB.
std::string FormatByteSize(uint64_t bytes);

class DebugOverlay {
 public:
  static constexpr int32_t kFrameRate = 1;
  static constexpr int32_t kMemory = 8;
  static constexpr int32_t kDiskCache = 10;
  static constexpr int32_t kConnectionStatus = 18;

  DebugOverlay(int32_t kind, std::string name) : kind(kind), name(std::move(name)) {}
  virtual ~DebugOverlay() = default;

  int32_t kind;
  std::string name;
  uint8_t enabled = 0;
};

class DebugOverlayManager {
 public:
  static constexpr size_t kMaxOverlays = 20;

  DebugOverlayManager() { overlays.reserve(kMaxOverlays); }
  // False when the column is full.
  bool AddOverlay(std::shared_ptr<DebugOverlay> overlay);
  void SetEnabledByKind(int32_t kind, bool enabled);
  void DisableAll();

  uint8_t visible = 0;
  uint8_t expandable = 0;
  std::vector<std::shared_ptr<DebugOverlay>> overlays;
};

}  // namespace hlx
