// DebugOverlayManager, DebugOverlay and OverlayGraph: the diagnostic text
// boxes stacked down from the top right of the game screen (frame rate,
// memory, disk cache, connection status), each with a 15-second history
// graph to the left of its text, expanding under the pointer to show more
// lines. Switched by the display commands.
//
// The application keeps the manager as a shared reference; the manager owns
// its overlays (at most kMaxOverlays, in drawing order) and holds the draw
// surface by pointer (not owned; null draws nothing). Each overlay has a kind
// (1 frame rate, 8 memory, 10 disk cache, 18 connection status) and an
// enabled flag; the manager's visible flag shows or hides the whole column.
// A graph keeps at most the samples of 1.1 windows plus one older sample;
// a graph whose maximum is below 1 draws its bars against 1. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Transitions.h"

namespace hlx {

class DeveloperDrawSurface;
class DebugWidgetContainer;

// History graphs are drawn only while set (process-wide, main thread).
extern uint8_t OverlayGraphsEnabled;

// "%d bytes", "%.3fKB" above 1024 bytes, "%.3fMB" above 1 MiB.
std::string FormatByteSize(uint64_t bytes);

// 0xRRGGBBAA with alpha 255: red at from, green at to, beyond to towards
// blue; from > to runs the other way. Equal bounds give the colour at to.
uint32_t RampColour(int64_t value, int64_t from, int64_t to);


class OverlayGraph {
 public:
  struct Sample {
    int32_t value = 0;
    uint64_t time = 0;
  };

  // A step function: a value equal to the newest is not added.
  void AddSample(uint64_t now, int32_t value);
  // Background, then one rectangle per run of equal columns.
  void Draw(DeveloperDrawSurface& surface, int32_t x, int32_t y, int32_t w, int32_t h, uint64_t now,
            int32_t windowSecs, int32_t alpha);
  void Clear();

  std::deque<Sample> samples;
  uint64_t oldestTime = 0;
  uint8_t higherIsBetter = 0;
  int32_t windowSeconds = 15, x = 0, y = 0, w = 0, h = 0;
  int32_t maximum = 1;
  int32_t mean = 0, lowest = 0, peak = 0;
  std::vector<uint32_t> columns;
};

class DebugOverlayManager;

class DebugOverlay : public std::enable_shared_from_this<DebugOverlay> {
 public:
  static constexpr int32_t kFrameRate = 1;
  static constexpr int32_t kMemory = 8;
  static constexpr int32_t kDiskCache = 10;
  static constexpr int32_t kConnectionStatus = 18;
  static constexpr uint64_t kExpandMs = 500;

  DebugOverlay(int32_t kind, std::string name) : kind(kind), name(std::move(name)) { alphaTransition.endValue = 128; }
  virtual ~DebugOverlay() = default;

  virtual void Draw(uint64_t now, int32_t right, int32_t top);
  virtual bool Update(uint64_t now) { return UpdateData(now); }
  virtual void Tick(uint64_t) {}
  // Collapsed and expanded heights for a line height; the box snaps collapsed.
  virtual int32_t Layout(int32_t lineHeight);
  // Right-aligned left of the graph; answers the width the line needs.
  virtual int32_t DrawLine(const std::string& text, int32_t right, int32_t y, uint32_t colour, int32_t alpha);
  // 0 while line n is hidden by the box's height, up to 255 once it shows.
  virtual int32_t LineAlpha(int32_t n) const;
  virtual void DrawContent(int32_t, int32_t) {}
  virtual bool UpdateData(uint64_t) { return true; }
  // Adds the overlay's option widgets to a developer panel; an overlay
  // without options adds nothing.
  virtual void BuildOptions(DebugWidgetContainer&) {}

  DebugOverlayManager* manager = nullptr;
  int32_t expandState = 0;
  int32_t alpha = 128;
  FloatTransition alphaTransition;
  FloatTransition heightTransition;
  int32_t hitLeft = 0, hitTop = 0, hitWidth = 0, hitBottomOffset = 0;
  int32_t width = 60, height = 10;
  int32_t collapsedHeight = 1, expandedHeight = 1;
  bool enabled = false;
  bool keepExpanded = false;
  int32_t kind;
  std::string name;
  OverlayGraph graph;
  int32_t graphWidth = 0;
  uint64_t lastDrawTime = 0;
};

class DebugOverlayManager {
 public:
  static constexpr size_t kMaxOverlays = 20;

  DebugOverlayManager() { overlays.reserve(kMaxOverlays); }
  // Lays the overlay out and appends it; false when the column is full.
  bool AddOverlay(std::shared_ptr<DebugOverlay> overlay);
  void SetEnabledByKind(int32_t kind, bool enabled);
  void DisableAll();
  // Right edge and top of the column.
  void SetAnchor(int32_t right, int32_t top) { anchorX = right, anchorY = top; }
  // The interface component of the overlay position placed the column;
  // from then on the column stays where the interfaces put it.
  void MarkAnchor(int32_t right, int32_t top) {
    SetAnchor(right, top);
    anchorMarked = 1;
  }
  // The 20 ms game tick.
  void Tick(uint64_t now);
  // Once per frame after the interface: update, draw and expand the column
  // at the frame time now; pointer in surface pixels.
  void Draw(uint64_t now, float pointerX, float pointerY);
  // The font or the device changed: lay out again on the next draw.
  void InvalidateLayout() { layoutValid = 0; }

  DeveloperDrawSurface* surface = nullptr;
  uint8_t visible = 0;
  uint8_t expandable = 0;
  int32_t anchorX = 0, anchorY = 0;
  uint8_t anchorMarked = 0;  // an interface component placed the column
  int32_t lineHeight = 0;
  uint8_t layoutValid = 0;
  std::vector<std::shared_ptr<DebugOverlay>> overlays;
};

}  // namespace hlx
