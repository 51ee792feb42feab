// SceneViewState: the per-scene state of the scene view rendering that the
// scene itself keeps: the visible entries of the current view, the second
// entry vector, the per-cascade refit counters and the water reflection.
//
// Embedded in its Scene; the vectors are emptied (not freed) before each
// view, so the steady state allocates nothing. Main thread only, except that
// a collection job fills a vector handed to it while the main thread waits.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "lighting/scene/VisibleNodes.h"
#include "lighting/scene/WaterReflection.h"

namespace hlx {

struct SceneViewState {
  std::vector<VisibleEntry> visible;  // the current view's visible entries
  std::vector<VisibleEntry> second;   // the entries of the view collected second
  std::array<int32_t, 4> refitCounters{0, 0, 0, 0};  // frames since each cascade was fitted
  WaterReflection reflection;  // persists across frames; clearing leaves it

  // What the manager's clearing does to the view state.
  void Clear() {
    visible.clear();
    second.clear();
    refitCounters = {0, 0, 0, 0};
  }
};

}  // namespace hlx
