/*
 * Keeps timed samples, draws them as bar graphs and stacks the overlays that own them downwards
 * from an anchor point. The manager's Draw lays the overlays out once the font is known, then
 * updates and draws each, which leaves a hit rectangle behind. It tests the pointer against that
 * rectangle and starts the height and alpha transitions, which the overlay reads at its next draw.
 * Colours are RGBA with alpha in the low byte.
 */
#include "console/DebugOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/DeveloperDrawSurface.h"

namespace hlx {

uint8_t OverlayGraphsEnabled = 1;

std::string FormatByteSize(uint64_t n) {
  char buffer[64];
  // The limits are exclusive: 1024 prints as "1024 bytes" and 1536 as "1.500KB". The last branch
  // therefore has at most 1024 to cast to int.
  if (n > 1048576) {
    std::snprintf(buffer, sizeof buffer, "%.3fMB", static_cast<double>(static_cast<float>(n) * (1.0f / 1048576.0f)));
  } else if (n > 1024) {
    std::snprintf(buffer, sizeof buffer, "%.3fKB", static_cast<double>(static_cast<float>(n) * (1.0f / 1024.0f)));
  } else {
    std::snprintf(buffer, sizeof buffer, "%d bytes", static_cast<int32_t>(n));
  }
  return buffer;
}

namespace {

uint32_t Rgba(int64_t r, int64_t g, int64_t b) {
  return (static_cast<uint32_t>(r & 255) << 24) | (static_cast<uint32_t>(g & 255) << 16) |
         (static_cast<uint32_t>(b & 255) << 8) | 255u;
}

uint32_t WithAlpha(uint32_t colour, int32_t alpha) {
  return (colour & 0xFFFFFF00u) | static_cast<uint32_t>(std::clamp(alpha, 0, 255));
}

}  // namespace

// Runs from red at from over yellow to green at to, and past to on towards blue. With from above
// to the scale is mirrored: value 10 on 40 .. 0 becomes 30 on 0 .. 40, so t is 191 and the colour
// (128, 255, 64).
uint32_t RampColour(int64_t value, int64_t from, int64_t to) {
  // Equal ends would make span zero and the divisions below fail.
  if (from == to) return Rgba(0, 255, 64);
  if (from > to) return RampColour(from + to - value, to, from);
  const int64_t span = to - from;
  if (value > to) {
    const int64_t u = (value - to) * 255 / span;
    return Rgba(std::min<int64_t>(u, 128), std::max<int64_t>(255 - 2 * u, 128), std::min<int64_t>(3 * u + 64, 255));
  }
  const int64_t t = (value - from) * 255 / span;
  if (t <= 0) return Rgba(255, 0, 64);
  if (t < 128) return Rgba(255, 2 * t, 64);
  return Rgba(510 - 2 * t, 255, 64);
}

// ---- graph ----

void OverlayGraph::AddSample(uint64_t now, int32_t value) {
  // Only changes are stored, so a sample's value holds until the time of the next one.
  if (!samples.empty() && samples.back().value == value) return;
  samples.push_back({value, now});
  maximum = std::max(maximum, value);
  // Keeps 1100 ms for each second of the window, a tenth more than is drawn: 15 seconds keep 16500
  // ms.
  const uint64_t window = static_cast<uint64_t>(std::max(windowSeconds, 0)) * 1100;
  // The times are unsigned, so early in the clock the subtraction would wrap to a huge cut-off.
  const uint64_t cutOff = now > window ? now - window : 0;
  oldestTime = samples.front().time;
  if (oldestTime < cutOff) {
    // Keep the newest sample before the cut-off so the graph reaches the left edge.
    while (samples.size() > 1 && samples[1].time < cutOff) samples.pop_front();
    oldestTime = samples.front().time;
  }
}

void OverlayGraph::Clear() {
  samples.clear();
  columns.clear();
  maximum = 0;
}

// Walks from the newest sample to the oldest, filling one bar height per column, then draws the
// columns. Each value covers the columns from its own time up to the next newer sample; a column
// where two samples meet shows the higher bar. The mean, lowest and peak values are set on the way
// and stay as they were when there are no samples.
void OverlayGraph::Draw(DeveloperDrawSurface& surface, int32_t gx, int32_t gy, int32_t gw, int32_t gh, uint64_t now,
                        int32_t windowSecs, int32_t alpha) {
  x = gx, y = gy, w = std::max(gw, 0), h = std::max(gh, 0);
  windowSeconds = windowSecs;
  surface.FillRect(x, y, w, h, static_cast<uint32_t>(std::clamp(alpha, 0, 255)));
  if (w == 0) return;
  const double window = std::max(windowSecs, 1) * 1000.0;
  columns.assign(static_cast<size_t>(w), 0);
  const int32_t scale = std::max(maximum, 1);
  int64_t sum = 0;
  int64_t count = 0;
  int32_t low = 0, high = 0;
  int32_t previous = w;
  for (size_t i = samples.size(); i-- > 0;) {
    const Sample s = samples[i];
    const double age = now >= s.time ? static_cast<double>(now - s.time) : 0.0;
    // Now is the right edge and the window's age the left one: with w 150 and 15 seconds, an age
    // of 3000 ms gives column 120.
    const double p = w - age * w / window;
    const int32_t c = p >= w ? w - 1 : static_cast<int32_t>(std::max(p, 0.0));
    int64_t bar = int64_t{h} * s.value / scale;
    // A small positive value would round down to nothing beside a large maximum, so it gets one
    // pixel.
    if (s.value >= 1 && bar < 1) bar = 1;
    const uint32_t b = static_cast<uint32_t>(std::clamp<int64_t>(bar, 0, INT32_MAX));
    if (s.value >= 1) {
      for (int32_t k = c + 1; k < previous && k < w; ++k) columns[k] = b;
      if (c >= 0 && c < w) columns[c] = std::max(columns[c], b);
      if (previous >= 0 && previous < w) columns[previous] = std::max(columns[previous], b);
    }
    sum += s.value;
    low = count == 0 ? s.value : std::min(low, s.value);
    high = count == 0 ? s.value : std::max(high, s.value);
    ++count;
    previous = c;
    if (p < 0.0) {
      // This sample began before the left edge but still fills columns from 0, so it stays and
      // just the older ones go. The loop must end here, as the erase shifts the indices.
      samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (count > 0) {
    mean = static_cast<int32_t>(sum / count);
    lowest = low;
    peak = high;
  }
  // Neighbouring columns of equal height are drawn as one rectangle to save fill calls.
  for (int32_t s = 0; s < w;) {
    const uint32_t u = columns[s];
    int32_t n = 1;
    while (s + n < w && columns[s + n] == u) ++n;
    if (u != 0) {
      const int32_t clipped = static_cast<int32_t>(std::min<uint32_t>(u, static_cast<uint32_t>(h)));
      // When lower is better the ramp is reversed, so a full-height bar is red instead of green.
      const uint32_t colour = higherIsBetter ? RampColour(u, 0, h) : RampColour(u, h, 0);
      surface.FillRect(x + s, y + h - clipped, n, clipped, WithAlpha(colour, alpha));
    }
    s += n;
  }
}

// ---- overlay ----

int32_t DebugOverlay::Layout(int32_t lineHeight) {
  collapsedHeight = lineHeight + 2;
  expandedHeight = 3 * lineHeight + 8;
  heightTransition.endTime = 0;
  heightTransition.endValue = static_cast<float>(lineHeight + 2);
  return expandedHeight;
}

int32_t DebugOverlay::LineAlpha(int32_t n) const {
  if (collapsedHeight <= 0) return 0;
  const float f = static_cast<float>(height - n * collapsedHeight) / static_cast<float>(collapsedHeight);
  return static_cast<int32_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f);
}

// Sets the text right-aligned, two pixels left of the graph, and returns the width of both
// together. It also updates width, which Draw turns into the hit rectangle: collapsed, the last
// line drawn decides it; expanded, the widest.
int32_t DebugOverlay::DrawLine(const std::string& text, int32_t right, int32_t lineY, uint32_t colour,
                               int32_t shadowAlpha) {
  DeveloperDrawSurface* surface = manager != nullptr ? manager->surface : nullptr;
  if (surface == nullptr || !surface->HasFont()) return 0;
  const int32_t textWidth = surface->MeasureWidth(text, true);
  const int32_t end = right - graphWidth - 2;
  surface->DrawText(end - textWidth, lineY + height - collapsedHeight, text, colour,
                    static_cast<uint32_t>(std::clamp(shadowAlpha, 0, 255)), true, 0);
  const int32_t n = graphWidth + textWidth + 2;
  width = expandState == 0 ? n : std::max(width, n);
  return n;
}

// The order matters: the height sets the graph's width, DrawLine places text by graphWidth, and
// the hit rectangle needs the width that DrawContent leaves.
void DebugOverlay::Draw(uint64_t now, int32_t right, int32_t top) {
  if (now == 0) return;
  height = static_cast<int32_t>(heightTransition.At(now));
  alpha = static_cast<int32_t>(alphaTransition.At(now));
  DeveloperDrawSurface* surface = manager != nullptr ? manager->surface : nullptr;
  if (OverlayGraphsEnabled && surface != nullptr) {
    graphWidth = 5 * height;
    graph.Draw(*surface, right - graphWidth, top, graphWidth, height - 2, now, 15, alpha);
  } else {
    graphWidth = 0;
  }
  DrawContent(right, top);
  hitTop = top;
  lastDrawTime = now;
  hitWidth = width;
  hitLeft = right - width;
  hitBottomOffset = height - 1;
}

// ---- manager ----

bool DebugOverlayManager::AddOverlay(std::shared_ptr<DebugOverlay> overlay) {
  if (!overlay || overlays.size() >= kMaxOverlays) return false;
  // The overlay reaches the surface through this plain pointer, so the manager must stay at its
  // address while the overlay draws.
  overlay->manager = this;
  overlay->Layout(lineHeight);
  overlays.push_back(std::move(overlay));
  return true;
}

void DebugOverlayManager::SetEnabledByKind(int32_t kind, bool enabled) {
  for (auto& overlay : overlays) {
    if (overlay->kind == kind) overlay->enabled = enabled ? 1 : 0;
  }
}

void DebugOverlayManager::DisableAll() {
  for (auto& overlay : overlays) overlay->enabled = 0;
}

void DebugOverlayManager::Tick(uint64_t now) {
  for (auto& overlay : overlays) overlay->Tick(now);
}

void DebugOverlayManager::Draw(uint64_t now, float pointerX, float pointerY) {
  if (!visible || surface == nullptr || !surface->HasFont()) return;
  // Line height comes from the font, so the layout waits for the first draw that has one.
  if (!layoutValid) {
    lineHeight = surface->Ascent() + surface->Descent();
    for (auto& overlay : overlays) overlay->Layout(lineHeight);
    layoutValid = 1;
  }
  surface->BeginPass();
  if (overlays.empty()) return;
  const int32_t mx = static_cast<int32_t>(std::lround(pointerX));
  const int32_t my = static_cast<int32_t>(std::lround(pointerY));
  const int32_t x = anchorX;
  int32_t y = anchorY;
  for (auto& overlay : overlays) {
    DebugOverlay& o = *overlay;
    // Update also runs for disabled overlays; one that returns false is neither drawn nor given
    // room.
    if (!o.Update(now)) continue;
    o.width = 0;
    if (!o.enabled) continue;
    o.Draw(now, x, y);
    // Uses the height of the running transition, so the overlays below slide along as this one
    // grows.
    y += o.height;
    bool expand = false;
    if (expandable) {
      const bool inside = mx >= o.hitLeft && mx <= o.hitLeft + o.hitWidth && my >= o.hitTop &&
                          my <= o.hitTop + o.hitBottomOffset;
      expand = inside || o.keepExpanded;
    }
    // The state check starts a transition once per change; restarting it in each frame would keep
    // it from finishing. Overlays whose two heights are equal do not expand.
    if (expand && o.expandState != 1 && o.expandedHeight != o.collapsedHeight) {
      o.heightTransition.Start(static_cast<float>(o.expandedHeight), DebugOverlay::kExpandMs, now);
      o.alphaTransition.Start(255.0f, DebugOverlay::kExpandMs, now);
      o.expandState = 1;
    } else if (!expand && o.expandState != 0) {
      o.heightTransition.Start(static_cast<float>(o.collapsedHeight), DebugOverlay::kExpandMs, now);
      o.alphaTransition.Start(128.0f, DebugOverlay::kExpandMs, now);
      o.expandState = 0;
    }
  }
}

}  // namespace hlx
