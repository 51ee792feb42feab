#include "app/ClientApplication.h"

#include <SDL2/SDL.h>
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "app/SteadyClock.h"
#include "app/Window.h"
#include "core/threads/WorkerRegistry.h"
#include "render/gl/RenderContext.h"

namespace hlx {
namespace {

void InitCurlOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  // The web layer allocates through the C library, not through the program's allocator.
  curl_global_init_mem(CURL_GLOBAL_DEFAULT, std::malloc, std::free, std::realloc, strdup, std::calloc);
}

}  // namespace

ClientApplication::ClientApplication() : ClientApplication(SteadyClock::System()) {}

ClientApplication::ClientApplication(SteadyClock& clock) : Application(clock) {
  InitCurlOnce();
  ticksOnly = true;
}

ClientApplication::~ClientApplication() { launcher_.reset(); }

bool ClientApplication::Init(const InitParams& params) {
  if (!Application::Init(params)) return false;

  const std::string launcherText(GetArgument(params, kLauncherArgument));
  const uint64_t launcherId = launcherText.empty() ? 0 : std::strtoull(launcherText.c_str(), nullptr, 16);
  if (launcherId != 0) {
    LauncherPortFactory factory = GetLauncherPortFactory();
    if (factory == nullptr) {
      std::fprintf(stderr, "hlxclient: started for launcher %s, but this build cannot talk to a launcher\n",
                   launcherText.c_str());
      return false;
    }
    std::unique_ptr<LauncherPort> port = factory(*this);
    if (!port || !port->Connect(launcherId)) {
      std::fprintf(stderr, "hlxclient: the launcher did not answer\n");
      return false;
    }
    launcher_ = std::move(port);
    launcher_->SendLoadingProgress(kLauncherConnectedProgress);
  }
  return !quitBeforeActivation;
}

bool ClientApplication::OnInit(const InitParams& params) {
  clientParams = params;
  if (quitBeforeActivation) return false;
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  return InitJoysticks();
}

bool ClientApplication::InitJoysticks() {
  SDL_InitSubSystem(SDL_INIT_JOYSTICK);
  SDL_JoystickEventState(SDL_ENABLE);
  if (launcher_) launcher_->SendLoadingProgress(kJoysticksReadyProgress);
  return !quitBeforeActivation;
}

void ClientApplication::SetActive(bool active) {
  if (active) {
    activated = true;
    running = true;
    return;
  }
  if (activated) {
    running = false;
    return;
  }
  // A close before the loop runs is remembered: Init and OnInit then fail.
  quitBeforeActivation = true;
  closeDeferred = true;
}

void ClientApplication::ShowWindow() {
  if (windowHandle && windowHandle->sdlWindow != nullptr) SDL_ShowWindow(windowHandle->sdlWindow);
  if (launcher_ && !windowShownReported_) {
    windowShownReported_ = true;
    launcher_->OnWindowShown();
  }
}

void ClientApplication::OnWindowMoved(Window& movedWindow) {
  if (!launcher_ || !movedWindow.handle || movedWindow.handle->sdlWindow == nullptr) return;
  SDL_Window* sdlWindow = movedWindow.handle->sdlWindow;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(sdlWindow, &x, &y);
  SDL_GetWindowSize(sdlWindow, &w, &h);
  std::vector<uint8_t> body = BuildPlacementMessageBody(x, y, w, h);
  launcher_->SendMessage(LauncherPort::kWindowPlacementMessage, body.data(), body.size());
}

void ClientApplication::Tick(bool lastOfFrame) {
  // Nothing boots yet, so the first screen is ready at the first tick.
  if (ticksOnly) {
    ticksOnly = false;
    ShowWindow();
  }
}

void ClientApplication::Draw(float seconds) {
  if (RenderContext* main = MainContext()) main->Clear();
}

void ClientApplication::Shutdown() {
  SetFrameFlag(false);
  WorkerRegistry::Get().StopAll();
  Application::Shutdown();
}

}  // namespace hlx
