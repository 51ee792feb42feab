/*
 * Joins the application and the launcher connection in both directions. Outgoing calls go through
 * connection_, which stays null until Connect succeeds. Close requests and tasks are queued for
 * the main thread, while ShowWindow and RaiseWindow call SDL directly and so belong inside such a
 * task.
 */
#include "app/ClientLauncherPort.h"

#include <SDL2/SDL.h>

#include "app/ClientApplication.h"
#include "app/Window.h"

namespace hlx {

std::unique_ptr<LauncherPort> CreateClientLauncherPort(ClientApplication& application) {
  return std::make_unique<ClientLauncherPort>(application);
}

// The shutdown sends message 12 through the connection before this; the
// connection's destructor calls nothing back.
ClientLauncherPort::~ClientLauncherPort() = default;

bool ClientLauncherPort::Connect(uint64_t launcherId) {
  // Held locally until the start succeeds, so a failed connection is destroyed here and never
  // reaches connection_.
  auto connection = std::make_unique<LauncherConnection>(*this, launcherId);
  connection->WindowConfig().width = application_.initParams.width;
  connection->WindowConfig().height = application_.initParams.height;
  // A true answer does not promise a connection: NoLauncher gives it too, with connection_ still
  // null.
  switch (connection->Connect()) {
    case LauncherStart::Connected:
      connection_ = std::move(connection);
      return true;
    case LauncherStart::NoLauncher:
      return true;  // unsafe pipes: run without the launcher
    case LauncherStart::Failed:
      return false;
  }
  return false;
}

void ClientLauncherPort::OnWindowShown() {
  if (connection_) connection_->OnWindowShown();
}

void ClientLauncherPort::SendLoadingProgress(float progress) {
  if (connection_) connection_->SendProgress(progress);
}

void ClientLauncherPort::SendMessage(uint16_t type, const uint8_t* body, size_t length) {
  if (connection_) connection_->SendMessage(type, body, length);
}

void ClientLauncherPort::RequestClose() {
  application_.RunOnMainThread([](ApplicationBase& application) { application.SetActive(false); });
}

void ClientLauncherPort::RunOnMainThread(std::function<void()> task) {
  // The task is moved into the closure because it runs after this call has returned.
  application_.RunOnMainThread([task = std::move(task)](ApplicationBase&) { task(); });
}

void ClientLauncherPort::ShowWindow() {
  // The window object can exist without an SDL window, so both are tested.
  if (application_.windowHandle && application_.windowHandle->sdlWindow != nullptr) {
    SDL_ShowWindow(application_.windowHandle->sdlWindow);
  }
}

void ClientLauncherPort::RaiseWindow() {
  if (application_.windowHandle && application_.windowHandle->sdlWindow != nullptr) {
    SDL_RaiseWindow(application_.windowHandle->sdlWindow);
  }
}

void ClientLauncherPort::GetStoreTotals(uint64_t& first, uint64_t& second) {
  // The application keeps no store totals yet: nothing has been counted.
  first = 0;
  second = 0;
}

}  // namespace hlx
