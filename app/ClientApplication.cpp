#include "app/ClientApplication.h"

#include "app/init/renderer/SceneRendererWiring.h"
#include "app/ClientConsole.h"

#include <SDL2/SDL.h>
#include <curl/curl.h>
#include <algorithm>
#include <iterator>

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "app/ClientBlockPools.h"
#include "app/ClientLauncherConnection.h"
#include "app/FrameClock.h"
#include "app/QuitSignal.h"
#include "app/StartupFullScreen.h"
#include "app/SteadyClock.h"
#include "app/Window.h"
#include "app/WindowIcon.h"
#include "app/WindowPlacement.h"
#include "app/boot/BootSubsystems.h"
#include "app/boot/ServerConnections.h"
#include "app/boot/StartupRecord.h"
#include "app/boot/FrameRenderer.h"
#include "app/tick/DefaultGraphicsRefresh.h"
#include "app/client/ItemContainerStore.h"
#include "app/init/ClientInit.h"
#include "app/init/renderer/MaterialContextWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/camera/CameraWiring.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/audio/SoundWiring.h"
#include "app/client/ClientObject.h"
#include "audio/AudioDevice.h"
#include "core/diag/Log.h"
#include "core/random/SystemRandom.h"
#include "audio/SoundManager.h"
#include "app/init/renderer/GameViewWiring.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/world/WorldViewWiring.h"
#include "app/init/world/WorldTickWiring.h"
#include "app/tick/DefinitionTicker.h"
#include "app/tick/FriendNotices.h"
#include "app/tick/LoadingFrame.h"
#include "app/tick/Interface2D.h"
#include "app/tick/LoadingText.h"
#include "app/init/renderer/LoadingOverlayWiring.h"
#include "app/init/renderer/LoadingBoxWiring.h"
#include "app/init/StartupWorkWiring.h"
#include "cache/BackgroundDownload.h"
#include "cache/CacheManager.h"
#include "cache/FileSystemStore.h"
#include "cache/Vs5UpdateWorker.h"
#include "core/threads/ThreadIdentity.h"
#include "core/threads/WorkerRegistry.h"
#include "render/gl/RenderContext.h"
#include "settings/GraphicsSettings.h"
#include "settings/PlayerSettings.h"
#include "settings/UserFolders.h"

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
  // The members are made in the order they are declared and go in the
  // reverse. Where one holds references into another, that order is checked
  // here, so that moving a declaration fails the build instead of leaving an
  // object that refers to one already gone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  // The packet decoders read the session's two connections.
  static_assert(offsetof(ClientApplication, signInSession) < offsetof(ClientApplication, gameProtocol));
  // A device reset reaches the world-state holders.
  static_assert(offsetof(ClientApplication, worldHolders) < offsetof(ClientApplication, deviceResource));
#pragma GCC diagnostic pop
  InitCurlOnce();
  SetFatalErrorSink(this);
  ticksOnly = true;
  bootDriver = std::make_unique<BootDriver>(*this, [&clock] { return static_cast<int64_t>(clock.NowMs()); });
  CreateLoginSteps();
  ReadServerSettings();
}

void ClientApplication::ReadServerSettings() {
  // The desktop's URL opener can be replaced, for a desktop without
  // xdg-open and for tests that record what would be opened.
  if (const char* opener = std::getenv(kBrowserOpenerVariable); opener != nullptr && *opener != '\0') {
    runOptions.browserOpener = opener;
  }
  // Each client starts at the level its environment asks for; the console
  // follows the "Diagnostics" setting from there.
  SetLogLevel(LogLevelFor(std::getenv(kDebugVariable), false));
  if (const char* host = std::getenv(kConfigHostVariable); host != nullptr && *host != '\0') {
    bootDriver->webHost = host;
  }
  if (const char* key = std::getenv(kUpdateKeyVariable); key != nullptr && *key != '\0') {
    const std::string text(key);
    const size_t colon = text.find(':');
    Vs5PublicKey given;
    if (colon != std::string::npos && given.Set(text.substr(0, colon).c_str(), text.substr(colon + 1).c_str())) {
      cacheUpdate.updateKey = given;
    } else {
      Log(LogLevel::kWarning, log_tag::kUpdate,
          "%s is not \"<modulus hex>:<exponent hex>\"; the built-in update key stays", kUpdateKeyVariable);
    }
  }
}

void ClientApplication::OnCrashReport(const CrashReport& report) {
  // Inside the signal handler: the main render context is not finished, the
  // main thread is not stopped and the fatal-error event is not signalled
  // (each locks or allocates); the process ends when the handler returns.
  errorReports.SpoolCrash(report);
  if (launcher_) {
    const uint8_t kind = 1;
    launcher_->SendMessageSignalSafe(kFatalErrorMessage, &kind, 1);
  }
}

void ClientApplication::OnException(const std::exception& exception) {
  if (MainContext() != nullptr) {
    if (OnMainThread()) {
      MainContext()->Finish();
    } else {
      ApplicationBase::RunOnMainThread([this](ApplicationBase&) {
        if (RenderContext* main = MainContext()) main->Finish();
        fatalErrorEvent.Wait();
      });
    }
  }
  errorReports.Report(exception.what(), 0, nullptr);
  if (launcher_) {
    const uint8_t kind = 0;
    launcher_->SendMessage(kFatalErrorMessage, &kind, 1);
  }
  fatalErrorEvent.Signal();
}

bool ClientApplication::Init(const InitParams& params) {
  if (!Application::Init(params)) return false;
  // The main thread's and the shared block pools, before the launcher link
  // and the game allocate through them.
  ConfigureClientBlockPools();
  InstallQuitSignalHandlers();
  RefreshErrorReports(static_cast<int64_t>(Clock().NowMs()));

  const std::string launcherText(GetArgument(params, kLauncherArgument));
  const uint64_t launcherId = launcherText.empty() ? 0 : std::strtoull(launcherText.c_str(), nullptr, 16);
  if (launcherId != 0) {
    launcher_.reset();
    launcher_ = std::make_unique<ClientLauncherConnection>(*this, launcherId, LauncherPipeFolder());
    switch (launcher_->Connect()) {
      case LauncherStart::Connected:
        launcher_->SendProgress(kLauncherConnectedProgress);
        ApplyLauncherWindowConfig(launcher_->WindowConfig());
        break;
      case LauncherStart::NoLauncher:
        launcher_.reset();  // the pipes were refused: the client runs on its own
        break;
      case LauncherStart::Failed:
        if (launcher_->HelloRejected()) {
          // The launcher turned the start down: its close request is queued
          // for this thread, and the start ends as a close, not a failure.
          launcher_.reset();
          DrainMainThreadQueue();
          return false;
        }
        Log(LogLevel::kError, log_tag::kLauncher, "launcher %s did not answer", launcherText.c_str());
        launcher_.reset();
        return false;
    }
  }
  DrainMainThreadQueue();  // what the launcher's hello handed to the main thread
  bootDriver->commandLine.texts = params.arguments;
  return !shell.quitBeforeActivation;
}

bool ClientApplication::OnInit(const InitParams& params) {
  shell.clientParams = params;
  if (shell.quitBeforeActivation) return false;
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  // The login's key words come from the process's one random source; the
  // application is its first user and keeps it open until it is destroyed.
  if (!signInSession.holdsRandomSource) {
    SystemRandom::Acquire();
    signInSession.holdsRandomSource = true;
  }
  // The window shows the client's own icon; without it, SDL's default.
  if (windowHandle) SetWindowIcon(windowHandle->sdlWindow);
  // Staged boot: the launcher hand-off is made with the window icon; the
  // boot driver then reads the command line or downloads the configuration.
  // The start-up marker lives until two frames were presented; while it does,
  // a fatal update error ends the tick at once.
  bootDriver->EnterParameterStage();
  shell.startupMarker = true;
  return InitJoysticks();
}

bool ClientApplication::RunsFirstGame() const {
  return cacheUpdate.startupRecord != nullptr && cacheUpdate.startupRecord->game == &kGames[0];
}

IsaacRandom* ClientApplication::SignInRandom() {
  if (!signInSession.signInRandom) {
    uint32_t seed[4];
    if (!SystemRandom::ReadWords(seed, 4)) return nullptr;
    signInSession.signInRandom = std::make_unique<IsaacRandom>();
    signInSession.signInRandom->Seed(seed);
  }
  return signInSession.signInRandom.get();
}

bool ClientApplication::DebugCameraAllowed() const {
  return signInSession.signInRandom && signInSession.signInRandom->Result(1) > 1;
}

void ClientApplication::ToggleFreeFlyCamera() {
  if (clientMembers && clientMembers->cameraSystem) clientMembers->cameraSystem->FreeCameraCommand();
}

bool ClientApplication::TickAnswerWaiting() {
  // The configuration download is the start's one wait before the boot: its
  // answer is taken the moment it is there, not at the next 20 ms tick.
  return !bootDriver->BootComplete() && bootDriver->DownloadEnded();
}

bool ClientApplication::InitJoysticks() {
  SDL_InitSubSystem(SDL_INIT_JOYSTICK);
  SDL_JoystickEventState(SDL_ENABLE);
  inputSink.LinkListeners(inputListeners);
  if (launcher_) launcher_->SendProgress(kJoysticksReadyProgress);
  return !shell.quitBeforeActivation;
}

bool ClientApplication::OnCloseRequested() {
  if (!launcher_ || !launcher_->BothOpen()) {
    SetActive(false);
    return false;
  }
  if (launcher_->CloseRequested()) {
    SetActive(false);
    return true;
  }
  launcher_->SendMessage(LauncherConnection::kCloseHandOff, nullptr, 0);
  return true;
}

void ClientApplication::RunOnMainThread(std::function<void()> task) {
  ApplicationBase::RunOnMainThread([task = std::move(task)](ApplicationBase&) { task(); });
}

void ClientApplication::RequestClose() {
  RunOnMainThread([this] { SetActive(false); });
}

void ClientApplication::ShowWindow() {
  if (windowHandle && windowHandle->sdlWindow != nullptr) SDL_ShowWindow(windowHandle->sdlWindow);
  // The connection sends its message once. The launcher's menu texts are
  // kept but no menu is made: SDL2 has no window-menu API on Linux, so the
  // items that would send 27, 29 and 30 have no window to live in.
  if (launcher_) launcher_->OnWindowShown();
}

// The listener hub keeps no record table beside its lists, and the client
// object no further table or values of that kind: nothing in this client
// writes them, so the mouse record is all there is to reset.
void ClientApplication::ResetInputState() {
  ClientObject* client = clientMembers ? clientMembers->clientObject.get() : nullptr;
  if (client == nullptr) return;
  ClientMouseState& mouse = client->mouse;
  std::fill(std::begin(mouse.held), std::end(mouse.held), uint8_t{0});
  mouse.clickRing.Clear();
  mouse.moveRing.Clear();
}

void ClientApplication::PauseAudio() {
  AudioDevice* device = sound && sound->manager ? sound->manager->Device() : nullptr;
  if (device != nullptr) device->Pause();
}

void ClientApplication::ResumeAudio() {
  AudioDevice* device = sound && sound->manager ? sound->manager->Device() : nullptr;
  if (device != nullptr) device->Resume();
}

void ClientApplication::RaiseWindow() {
  if (windowHandle && windowHandle->sdlWindow != nullptr) SDL_RaiseWindow(windowHandle->sdlWindow);
}

void ClientApplication::ChangeFolders(const std::string& cacheFolder, const std::string& userFolder) {
  UserFolders::ChangeFolders(cacheFolder, userFolder);
}

void ClientApplication::GetStoreTotals(uint64_t& first, uint64_t& second) {
  // The totals of the game tick's last SumStoreSizes.
  first = FileSystemStoresCacheBytes();
  second = FileSystemStoresUserBytes();
}

void ClientApplication::OnWindowMoved(Window& movedWindow) {
  if (!launcher_ || !movedWindow.handle || movedWindow.handle->sdlWindow == nullptr) return;
  SDL_Window* sdlWindow = movedWindow.handle->sdlWindow;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(sdlWindow, &x, &y);
  SDL_GetWindowSize(sdlWindow, &w, &h);
  std::vector<uint8_t> body = BuildPlacementMessageBody(x, y, w, h);
  launcher_->SendMessage(kWindowPlacementMessage, body.data(), body.size());
}

void ClientApplication::ApplyLauncherWindowConfig(const LauncherWindowConfig& config) {
  Window* target = GetWindow();
  SDL_Window* sdlWindow = windowHandle ? windowHandle->sdlWindow : nullptr;
  if (target == nullptr) return;
  if (config.titleSet) {
    shell.launcherTitle = config.title;
    target->title = HeapString(config.title.c_str());
    if (sdlWindow != nullptr) SDL_SetWindowTitle(sdlWindow, config.title.c_str());
  }
  if (config.placementSet) ApplyLauncherPlacementWords(*this, *target, config.placement);
  int32_t width = config.width;
  int32_t height = config.height;
  PlacementRect rect;
  const bool placed = ReadVisiblePlacement(config.stateBytes.data(), config.stateBytes.size(), rect);
  if (!config.stateBytes.empty()) {
    // The saved placement is kept for the window as the launcher gave it.
    target->placement.Resize(config.stateBytes.size());
    target->placement.SetPosition(0);
    target->placement.WriteBytes(config.stateBytes.data(), config.stateBytes.size());
    target->placement.SetPosition(0);
  }
  if (placed) {
    width = rect.width;
    height = rect.height;
    if (sdlWindow != nullptr) SDL_SetWindowPosition(sdlWindow, rect.x, rect.y);
  }
  if (width > 0 && height > 0) {
    target->width = static_cast<float>(width);
    target->height = static_cast<float>(height);
    if (sdlWindow != nullptr) SDL_SetWindowSize(sdlWindow, width, height);
    target->resizeListeners.Dispatch(width, height);
  }
}

void ClientApplication::OnGameStateSent(bool inGame) {
  if (Window* target = GetWindow()) target->windowFlag = !inGame;
}

void ClientApplication::ResetWindowDescription(const char* title) {
  // The title the launcher's hello gave is part of the window's description
  // from then on: the boot's reset keeps it instead of the game's own title.
  if (shell.launcherTitle) title = shell.launcherTitle->c_str();
  if (title != nullptr && windowHandle && windowHandle->sdlWindow != nullptr) {
    SDL_SetWindowTitle(windowHandle->sdlWindow, title);
  }
}

float ClientApplication::LoadingPercent() const {
  if (!bootDriver->BootComplete()) return bootRecord.bootProgress.empty() ? 0.0f : bootRecord.bootProgress.back();
  if (clientState.Get() != ClientState::kStartup) return 100.0f;
  if (!subsystems.definitions) return kLauncherProgressBase;
  return kLauncherProgressBase + LoadingProgress(subsystems.definitions->LoadStatus());
}

DefinitionManager* ClientApplication::DefinitionManagerOrNull() const {
  return subsystems.DefinitionManagerOrNull();
}

InterfaceRuntimeParts ClientApplication::InterfaceParts() {
  return InterfaceRuntimeParts{clientState,    runOptions,    cacheUpdate,   clientSettings, rendering, gameProtocol,
                               signInSession,  subsystems,    clientMembers, developerConsole, bootDriver,
                               itemContainers, interfaceTree, inputSink,     [this] { EnterLoginScreen(); }};
}

ClientWorldTickParts ClientApplication::WorldTickParts() {
  return ClientWorldTickParts{clientMembers, gameProtocol, subsystems, cacheUpdate, clientState, signInSession,
                              Clock()};
}

StartupWorkParts ClientApplication::StartupParts() {
  return StartupWorkParts{*this, clientSettings, rendering, subsystems, bootSubsystems, clientMembers};
}

// Until the scene renderer exists the frame is the loading frame: the clear
// and the loading bar, through the main context.
void ClientApplication::Draw(float seconds) {
  UpdateFrameFlag(*this, clientMembers);
  UpdateClientSound(sound, clientMembers, seconds);
  RenderContext* main = MainContext();
  if (main == nullptr) {
    UpdateClientCameras(clientMembers, MainContext(), seconds);
    UpdateClientEntityFrame(clientMembers.get(), rendering, subsystems);
    return;
  }
  if (rendering.frameRenderer && rendering.frameRenderer->resizePending) {
    rendering.frameRenderer->resizePending = false;
    main->CheckBackBufferSize(true);
  }
  if (SceneRenderer* renderer = ClientRenderer(subsystems)) {
    renderer->pendingSubmitState = PendingSubmitStateOf(renderer->pendingSubmissions);
  }
  if (window && clientSettings.graphicsSettings) SwitchToFullScreenAtStartup(*window, main, *clientSettings.graphicsSettings, framesPresented);
  const float percent = LoadingPercent();
  // The bar and its text show the start-up and the world's loading; once in
  // the world with the loading screen over, only the clear remains under
  // the game frame.
  const LoadingOverlay* overlay = ClientLoadingOverlay(clientMembers);
  const bool loadingShown = clientState.Get() != ClientState::kInGame || (overlay != nullptr && overlay->loading);
  DrawLoadingFrame(*main, main->Width(), main->Height(), -1.0f);
  if (!rendering.interface2D) rendering.interface2D = std::make_unique<Interface2D>();
  // One program cache: the 2-D programs come from the scene renderer's.
  SceneRenderer* sceneRenderer = ClientRenderer(subsystems);
  rendering.interface2D->SetProgramCache(sceneRenderer != nullptr ? &sceneRenderer->programCache : nullptr);
  const bool fontReady =
      rendering.interface2D->Prepare(*main, DefinitionManagerOrNull(), cacheUpdate.cacheManager.get());
  FollowInterfaceScale(subsystems, clientMembers.get(), rendering);
  RefreshDefaultGraphics(rendering.interface2D->Graphics(), DefinitionManagerOrNull());
  if (!rendering.loadingText) rendering.loadingText = std::make_unique<LoadingText>(clientState);
  if (cacheUpdate.startupRecord && cacheUpdate.startupRecord->language != nullptr)
    rendering.loadingText->SetLanguage(cacheUpdate.startupRecord->language->Id);
  EndLoadingScreenStep({clientMembers, rendering, subsystems, clientState, interfaceTree});
  RunShaderPreloadStep(subsystems);
  RunBenchmarkStep(StartupParts(), seconds);
  UpdateLoadingMessages({clientMembers, rendering, subsystems, clientState, interfaceTree});
  // The loading bar, its text and the box a script configured: under the
  // interface tree while one is shown, else over the black screen the
  // interface pass leaves (the loading screen covers the window).
  const auto drawLoading = [&] {
    if (loadingShown) DrawLoadingBar(*main, main->Width(), main->Height(), percent);
    rendering.interface2D->BeginPass(*main);
    const bool drawn = loadingShown && rendering.loadingText->Draw(*main, *rendering.interface2D, fontReady, percent);
    DrawClientLoadingBox(clientMembers, rendering);  // the box a script configured, over the loading text
    if (drawn && !rendering.loadingTextShown)
      Log(LogLevel::kDebug, log_tag::kClient, "loading frame text drawn with font %d", rendering.interface2D->FontId());
    rendering.loadingTextShown = rendering.loadingTextShown || drawn;
    rendering.interface2D->EndPass();
  };
  const bool covered = !subsystems.interfaces || subsystems.interfaces->CoversWindow();
  if (!covered) drawLoading();
  // The game view among the interfaces draws the world (and moves the
  // cameras with it); without it the cameras still follow their targets.
  const bool worldDrawn = subsystems.interfaces && subsystems.interfaces->DrawFrame(main->Width(), main->Height()) &&
                          WorldViewDrawnThisFrame(subsystems);
  if (covered) drawLoading();
  // The entities' frame follows the world's draw (the game view runs it then).
  if (!worldDrawn) {
    UpdateClientCameras(clientMembers, MainContext(), seconds);
    UpdateClientEntityFrame(clientMembers.get(), rendering, subsystems);
  }
  if (developerConsole) {
    rendering.interface2D->BeginPass(*main, false);
    // With interfaces the overlays are drawn in their pass, under the menu.
    if (!subsystems.interfaces) developerConsole->DrawOverlays(rendering.interface2D->Surface());
    developerConsole->console.SetSurface(rendering.interface2D->Surface());
    developerConsole->Draw();
    rendering.interface2D->EndPass();
  }
}

}  // namespace hlx
