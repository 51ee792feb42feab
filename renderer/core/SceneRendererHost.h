// SceneRendererHost: what the scene renderer asks of the client above it --
// the display settings of the window that turn its size into the scene's
// render resolution, the frame clock its timed values are read at, and the
// colour-remap tables of its post-process settings and the sky cube
// textures the global environment map fades between (LoadCubeTexture). The
// client implements it over its graphics settings, window, frame clock and
// textures; the renderer keeps it by pointer for its whole life.
//
// Called on the main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "lighting/state/EnvironmentCubeFade.h"

namespace hlx {

class GlTexture;

struct WindowDisplaySettings {
  float renderScale = 1.0f;       // factor applied to the chosen size
  bool fixedSizeEnabled = false;  // use the fixed size instead of the window's
  uint32_t fixedWidth = 0;
  uint32_t fixedHeight = 0;
  uint32_t maximumWidth = 0;      // both non-zero: upper bound of the window size
  uint32_t maximumHeight = 0;
};

class SceneRendererHost : public CubeTextureSource {
 public:
  virtual ~SceneRendererHost() = default;
  // The window's display settings now; false when the renderer draws into
  // no window of the client (then the window size is used as it is).
  virtual bool DisplaySettings(WindowDisplaySettings& out) = 0;
  // Milliseconds of the monotonic clock taken at the start of the frame.
  virtual uint64_t FrameTimeMs() = 0;
  // The colour-remap table of an encoded image id, as a 3-D texture when
  // `volume` is set; null while it is not loaded.
  virtual std::shared_ptr<GlTexture> RemapTexture(int32_t id, bool volume) = 0;
};

}  // namespace hlx
