/*
 * Answers the pinned value while the flag is set, otherwise the steady-clock time since a start
 * point fixed by the first unpinned reading.
 */
#include "render/gl/RenderFrameClock.h"

#include <atomic>
#include <chrono>

namespace hlx {
namespace {

std::atomic<bool> gPinned{false};
std::atomic<float> gPinnedValue{0.0f};

std::chrono::steady_clock::time_point Start() {
  static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  return start;
}

}  // namespace

float RenderFrameClock::Seconds() {
  if (gPinned.load()) return gPinnedValue.load();
  const auto elapsed = std::chrono::steady_clock::now() - Start();
  return std::chrono::duration<float>(elapsed).count();
}

void RenderFrameClock::Pin(float seconds) {
  // Stored before the flag, so a reader that sees the pin also sees its value.
  gPinnedValue.store(seconds);
  gPinned.store(true);
}

void RenderFrameClock::Unpin() { gPinned.store(false); }

}  // namespace hlx
