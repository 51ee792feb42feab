#include "app/StartupFullScreen.h"

#include <vector>

#include "app/Window.h"
#include "protocol/ProtocolReaders.h"
#include "settings/GraphicsSettings.h"

namespace hlx {

bool SwitchToFullScreenAtStartup(Window& window, RenderContext* mainContext, GraphicsSettings& settings,
                                 uint32_t framesPresented) {
  if (framesPresented != 1) return false;
  if (settings.Value(GraphicsSettingId::WindowMode) != Window::kModeDesktopFullscreen) return false;
  if (!window.handle) return false;
  std::vector<DisplayMode> displayModes;
  window.handle->GetDisplayModes(displayModes);
  std::vector<ReportedDisplayMode> modes;
  modes.reserve(displayModes.size());
  for (const DisplayMode& mode : displayModes) modes.push_back({mode.width, mode.height});
  int32_t width = settings.FullScreenWidth();
  int32_t height = settings.FullScreenHeight();
  if (FindDisplayModeIndex(modes, width, height) == -1) {
    GetDisplayModeSize(modes, 0, width, height);
    settings.SetFullScreenSize(width, height);
  }
  window.handle->fullscreenWidth = width;
  window.handle->fullscreenHeight = height;
  window.EnterDesktopFullscreen(mainContext);
  return true;
}

}  // namespace hlx
