// The application's input and window report: built with the connections,
// fed by the application's own window, clock and settings.
#include <SDL2/SDL.h>

#include "app/ClientApplication.h"
#include "app/FrameClock.h"
#include "app/Window.h"
#include "app/client/ClientObject.h"
#include "app/init/camera/CameraWiring.h"
#include "app/init/ClientInit.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/tick/InputReport.h"
#include "render/gl/RenderContext.h"
#include "settings/GraphicsSettings.h"

namespace hlx {

void ClientApplication::CreateInputReport() {
  InputReportSources sources;
  sources.clientState = [this] { return clientState.Get(); };
  sources.gameConnection = [this] { return signInSession.gameConnection.get(); };
  sources.frameTime = [] { return static_cast<uint64_t>(GetFrameClock().frameTimeMs); };
  sources.windowMode = [this] { return GetWindow() != nullptr ? GetWindow()->GetMode() : 0; };
  sources.windowFocused = [this] {
    SDL_Window* sdlWindow = windowHandle ? windowHandle->sdlWindow : nullptr;
    return sdlWindow != nullptr && SDL_GetKeyboardFocus() == sdlWindow;
  };
  // The main render context's size, which follows the window's resizes.
  sources.renderWidth = [] { return MainContext() != nullptr ? MainContext()->Width() : 0; };
  sources.renderHeight = [] { return MainContext() != nullptr ? MainContext()->Height() : 0; };
  sources.antialiasingMode = [this] {
    return static_cast<uint8_t>(clientSettings.graphicsSettings ? clientSettings.graphicsSettings->Value(GraphicsSettingId::AntialiasingMode) : 0);
  };
  sources.settingsBlock = [this](std::vector<uint8_t>& out) {
    if (!clientSettings.graphicsSettings) return false;
    ByteBuffer block;
    clientSettings.graphicsSettings->WriteLoginBlock(block);
    out.assign(block.Data(), block.Data() + block.Capacity());
    return true;
  };
  sources.camera = [this]() -> CameraReportSource* {
    return clientMembers && clientMembers->cameraObserver ? clientMembers->cameraObserver.get() : nullptr;
  };
  sources.keyEvents = [this](std::vector<ReportedKeyEvent>& out) {
    auto* runtime = subsystems.interfaces.get();
    if (runtime == nullptr) return;
    for (const InputKeyEvent& key : runtime->Manager().KeyEventsB()) {
      ReportedKeyEvent reported;
      reported.keyCode = static_cast<uint8_t>(key.second);
      // A code past one byte has no place in the report.
      reported.skip = key.second < 0 || key.second > 0xFF ? 1 : 0;
      reported.time = static_cast<uint64_t>(key.timeMs);
      out.push_back(reported);
    }
  };
  // The client init registers it with the client state, first of its observers.
  gameProtocol.inputReport = std::make_unique<ClientInputReport>(std::move(sources));
}

void ClientApplication::TakeInput() {
  ClientObject* client = clientMembers ? clientMembers->clientObject.get() : nullptr;
  if (client == nullptr) return;
  auto* runtime = subsystems.interfaces.get();
  MouseEventRecord record;
  // The pointer trail of the input report pops the move ring.
  while (client->mouse.moveRing.Read(record)) {
    if (gameProtocol.inputReport) gameProtocol.inputReport->OnPointerMoved(record.windowX, record.windowY);
  }
  while (client->mouse.clickRing.Read(record)) {
    if (gameProtocol.inputReport && record.button == 0)
      gameProtocol.inputReport->OnLeftClick(record.windowX, record.windowY);
    if (runtime != nullptr) runtime->TakeClick(record);
  }
  if (runtime != nullptr) runtime->TakeClientInput(client->keyboard, client->mouse);
}

}  // namespace hlx
