/*
 * Answers the script operations on client settings from the window, the main render context, the
 * graphics settings, the input report and the client members. These are looked up on each call,
 * and a missing one gives false, zero, null or an empty list. WireClientSettingsOperations
 * registers the operations in an opcode table and then binds the host that serves them.
 */
#include "app/init/ClientSettingsWiring.h"

#include <SDL2/SDL.h>

#include <memory>

#include "app/Application.h"
#include "app/SystemInfo.h"
#include "app/Window.h"
#include "app/init/ClientInit.h"
#include "app/init/scripts/ScriptContextHosts.h"
#include "app/parts/GameProtocol.h"
#include "app/parts/Settings.h"
#include "app/tick/InputReport.h"
#include "render/gl/RenderContext.h"
#include "settings/GraphicsSettings.h"

namespace hlx {

void ClientSettingsOperationHost::ResetCacheUpdateProgress() {
  if (parts_.startup.members && parts_.startup.members->scriptHosts && parts_.startup.members->scriptHosts->progress) {
    parts_.startup.members->scriptHosts->progress->ResetUpdateCounts();
  }
}

bool ClientSettingsOperationHost::CacheUpdateProgress(uint32_t& done, uint32_t& total) {
  const std::unique_ptr<ClientMembers>& members = parts_.startup.members;
  if (!members || !members->scriptHosts || !members->scriptHosts->progress) return false;
  return members->scriptHosts->progress->UpdateCounts(done, total);
}

GraphicsSettings* ClientSettingsOperationHost::Settings() { return parts_.startup.settings.graphicsSettings.get(); }

void ClientSettingsOperationHost::ReportWindowState() {
  if (parts_.protocol.inputReport) parts_.protocol.inputReport->reporter.SendWindowStatus();
}

// Sends nothing itself: clearing the mark leaves the settings counted as not yet sent. The window
// state above is sent at once instead.
void ClientSettingsOperationHost::ReportSettings() {
  if (parts_.protocol.inputReport) parts_.protocol.inputReport->reporter.settingsSent = false;
}

int32_t ClientSettingsOperationHost::InstanceNumber() { return InstanceLock::GetInstanceNumber(); }

bool ClientSettingsOperationHost::IsFullScreen() {
  Window* window = parts_.startup.frameLoop.GetWindow();
  return window != nullptr && window->GetMode() == Window::kModeDesktopFullscreen;
}

// The scripts switch full screen through the window itself, so that the
// window's mode (what the settings and the start-up switch read) follows.
void ClientSettingsOperationHost::LeaveFullScreen() {
  if (Window* window = parts_.startup.frameLoop.GetWindow()) window->LeaveFullscreen();
}

bool ClientSettingsOperationHost::EnterFullScreen(int32_t width, int32_t height) {
  Window* window = parts_.startup.frameLoop.GetWindow();
  if (window == nullptr || !window->handle) return false;
  // The size is stored on the handle before the switch because EnterDesktopFullscreen is not given
  // one.
  window->handle->fullscreenWidth = width;
  window->handle->fullscreenHeight = height;
  // Already full screen: the main context checks the window's size again.
  window->EnterDesktopFullscreen(parts_.startup.frameLoop.MainContext());
  // Read back from the window, so a switch that did not take effect returns false.
  return window->GetMode() == Window::kModeDesktopFullscreen;
}

std::vector<ReportedDisplayMode> ClientSettingsOperationHost::DisplayModes() {
  std::vector<ReportedDisplayMode> out;
  std::shared_ptr<WindowHandle> window = parts_.startup.frameLoop.GetWindowHandle();
  if (window == nullptr) return out;
  std::vector<DisplayMode> modes;
  window->GetDisplayModes(modes);
  // Only the sizes are passed on, in the window's order; modes of equal size stay separate
  // entries.
  for (const DisplayMode& m : modes) out.push_back({m.width, m.height});
  return out;
}

bool ClientSettingsOperationHost::MainWindowFocused() {
  std::shared_ptr<WindowHandle> window = parts_.startup.frameLoop.GetWindowHandle();
  // SDL returns null when no window has the keyboard focus. Without the sdlWindow test, that null
  // would equal a missing window and count as focused.
  return window != nullptr && window->sdlWindow != nullptr && SDL_GetKeyboardFocus() == window->sdlWindow;
}

void ClientSettingsOperationHost::RenderSize(int32_t& width, int32_t& height) {
  // Both outputs are written in either case, so a caller sees 0 by 0 while there is no main
  // context.
  RenderContext* main = parts_.startup.frameLoop.MainContext();
  width = main != nullptr ? main->Width() : 0;
  height = main != nullptr ? main->Height() : 0;
}

CameraSystem* ClientSettingsOperationHost::Cameras() {
  return parts_.startup.members ? parts_.startup.members->cameraSystem.get() : nullptr;
}

bool ClientSettingsOperationHost::StartGpuBenchmark() { return StartClientGpuBenchmark(parts_.startup.members); }

void ClientSettingsOperationHost::SuspendVSyncForBenchmark() { SuspendVSyncForClientBenchmark(parts_.startup); }

void WireClientSettingsOperations(const ClientSettingsParts& parts, ScriptOpcodeTable& table) {
  // Static because the binding receives a raw pointer that must stay valid after this function
  // returns. A further call replaces the host and binds the new one.
  static std::unique_ptr<ClientSettingsOperationHost> host;
  host = std::make_unique<ClientSettingsOperationHost>(parts);
  RegisterClientSettingsOperations(table);
  BindClientSettingsOperations(host.get());
}

}  // namespace hlx
