// SceneRendererHost: what the scene renderer asks of the client above it --
// the display settings of the window that turn its size into the scene's
// render resolution. The client implements it over its graphics settings
// and window; the renderer keeps it by pointer for its whole life.
//
// Called on the main thread only, whenever the renderer computes its render
// resolution (construction, window-size change).
#pragma once

#include <cstdint>

namespace hlx {

struct WindowDisplaySettings {
  float renderScale = 1.0f;       // factor applied to the chosen size
  bool fixedSizeEnabled = false;  // use the fixed size instead of the window's
  uint32_t fixedWidth = 0;
  uint32_t fixedHeight = 0;
  uint32_t maximumWidth = 0;      // both non-zero: upper bound of the window size
  uint32_t maximumHeight = 0;
};

class SceneRendererHost {
 public:
  virtual ~SceneRendererHost() = default;
  // The window's display settings now; false when the renderer draws into
  // no window of the client (then the window size is used as it is).
  virtual bool DisplaySettings(WindowDisplaySettings& out) = 0;
};

}  // namespace hlx
