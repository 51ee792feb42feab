#include "app/init/ClientSettingsWiring.h"

#include <SDL2/SDL.h>

#include <memory>

#include "app/ClientApplication.h"
#include "app/SystemInfo.h"
#include "app/Window.h"
#include "app/init/ClientInit.h"
#include "app/init/scripts/ScriptContextHosts.h"
#include "app/init/StartupWorkWiring.h"
#include "render/gl/RenderContext.h"
#include "settings/GraphicsSettings.h"

namespace hlx {

void ClientSettingsOperationHost::ResetCacheUpdateProgress() {
  if (app_.clientMembers && app_.clientMembers->scriptHosts && app_.clientMembers->scriptHosts->progress) {
    app_.clientMembers->scriptHosts->progress->ResetUpdateCounts();
  }
}

bool ClientSettingsOperationHost::CacheUpdateProgress(uint32_t& done, uint32_t& total) {
  if (!app_.clientMembers || !app_.clientMembers->scriptHosts || !app_.clientMembers->scriptHosts->progress) return false;
  return app_.clientMembers->scriptHosts->progress->UpdateCounts(done, total);
}

GraphicsSettings* ClientSettingsOperationHost::Settings() { return app_.clientSettings.graphicsSettings.get(); }

void ClientSettingsOperationHost::ReportWindowState() {
  if (app_.gameProtocol.inputReport) app_.gameProtocol.inputReport->reporter.SendWindowStatus();
}

void ClientSettingsOperationHost::ReportSettings() {
  if (app_.gameProtocol.inputReport) app_.gameProtocol.inputReport->reporter.settingsSent = false;
}

int32_t ClientSettingsOperationHost::InstanceNumber() { return InstanceLock::GetInstanceNumber(); }

bool ClientSettingsOperationHost::IsFullScreen() {
  Window* window = app_.GetWindow();
  return window != nullptr && window->GetMode() == Window::kModeDesktopFullscreen;
}

// The scripts switch full screen through the window itself, so that the
// window's mode (what the settings and the start-up switch read) follows.
void ClientSettingsOperationHost::LeaveFullScreen() {
  if (Window* window = app_.GetWindow()) window->LeaveFullscreen();
}

bool ClientSettingsOperationHost::EnterFullScreen(int32_t width, int32_t height) {
  Window* window = app_.GetWindow();
  if (window == nullptr || !window->handle) return false;
  window->handle->fullscreenWidth = width;
  window->handle->fullscreenHeight = height;
  // Already full screen: the main context checks the window's size again.
  window->EnterDesktopFullscreen(app_.MainContext());
  return window->GetMode() == Window::kModeDesktopFullscreen;
}

std::vector<ReportedDisplayMode> ClientSettingsOperationHost::DisplayModes() {
  std::vector<ReportedDisplayMode> out;
  std::shared_ptr<WindowHandle> window = app_.GetWindowHandle();
  if (window == nullptr) return out;
  std::vector<DisplayMode> modes;
  window->GetDisplayModes(modes);
  for (const DisplayMode& m : modes) out.push_back({m.width, m.height});
  return out;
}

bool ClientSettingsOperationHost::MainWindowFocused() {
  std::shared_ptr<WindowHandle> window = app_.GetWindowHandle();
  return window != nullptr && window->sdlWindow != nullptr && SDL_GetKeyboardFocus() == window->sdlWindow;
}

void ClientSettingsOperationHost::RenderSize(int32_t& width, int32_t& height) {
  RenderContext* main = app_.MainContext();
  width = main != nullptr ? main->Width() : 0;
  height = main != nullptr ? main->Height() : 0;
}

CameraSystem* ClientSettingsOperationHost::Cameras() {
  return app_.clientMembers ? app_.clientMembers->cameraSystem.get() : nullptr;
}

bool ClientSettingsOperationHost::StartGpuBenchmark() { return StartClientGpuBenchmark(app_); }

void ClientSettingsOperationHost::SuspendVSyncForBenchmark() { SuspendVSyncForClientBenchmark(app_); }

void WireClientSettingsOperations(ClientApplication& app, ScriptOpcodeTable& table) {
  static std::unique_ptr<ClientSettingsOperationHost> host;
  host = std::make_unique<ClientSettingsOperationHost>(app);
  RegisterClientSettingsOperations(table);
  BindClientSettingsOperations(host.get());
}

}  // namespace hlx
