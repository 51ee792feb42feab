// SwitchToFullScreenAtStartup: the frame pass's one full-screen switch for a
// client configured for borderless full screen. It is tried only while no
// frame has reached presentation, so the first presented frame already has
// the full-screen size. The configured size is looked up among the display
// modes of the window; a size the display does not offer is replaced by the
// first mode's size (0 x 0 when the display lists none), written back into
// the settings so that the next start and the settings menu see it.
//
// Main thread only (SDL window calls).
#pragma once

#include <cstdint>

namespace hlx {

class GraphicsSettings;
class RenderContext;
class Window;

// True when the switch ran this frame (the window was asked to be or was
// already full screen); false when the gates skipped it.
bool SwitchToFullScreenAtStartup(Window& window, RenderContext* mainContext, GraphicsSettings& settings,
                                 uint32_t framesPresented);

}  // namespace hlx
