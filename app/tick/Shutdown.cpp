// The close request, the ordered shutdown and the destructor of the client
// application.
//
// The shutdown tells the launcher each stage (message 22; the connection
// sends a stage once) and destroys the subsystems users first: interfaces,
// entities and the world before the definitions, the definitions before the
// renderer, the renderer before the cache, the render device last but for the
// launcher connection and the thread pool. Each object is taken out of its
// member before it is destroyed, so a later caller finds it absent.
#include "app/ClientApplication.h"

#include <cstdio>

#include "app/ClientConsole.h"
#include "app/boot/BootSubsystems.h"
#include "app/boot/ServerConnections.h"
#include "app/boot/StartupRecord.h"
#include "app/boot/FrameRenderer.h"
#include "app/tick/Interface2D.h"
#include "core/diag/Log.h"
#include "core/random/SystemRandom.h"
#include "app/tick/LoadingText.h"
#include "app/login/ClientSignIn.h"
#include "app/client/ItemContainerStore.h"
#include "app/init/ClientInit.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/renderer/MaterialContextWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/audio/SoundWiring.h"
#include "app/init/world/WorldTickWiring.h"
#include "app/tick/FriendNotices.h"
#include "cache/BackgroundDownload.h"
#include "cache/CacheManager.h"
#include "core/memory/BlockAllocator.h"
#include "core/threads/ThreadPool.h"
#include "core/threads/WorkerRegistry.h"
#include "settings/GraphicsSettings.h"
#include "settings/PlayerSettings.h"
#include "text/TextMarkup.h"

namespace hlx {
namespace {

// Takes the object out of its member first, then destroys it.
template <typename T>
void Destroy(std::unique_ptr<T>& member) {
  std::unique_ptr<T> object = std::move(member);
  object.reset();
}

}  // namespace

void ClientApplication::SetActive(bool active) {
  if (active) {
    shell.activated = true;
    running = true;
    return;
  }
  if (DiskCacheRelocating()) {
    // The tick asks again every tick until the move is over.
    shell.closeDeferred = true;
    return;
  }
  if (shell.activated) {
    running = false;
    return;
  }
  // A close before the loop runs is remembered: Init and OnInit then fail.
  shell.quitBeforeActivation = true;
  shell.closeDeferred = true;
}

void ClientApplication::ReportShutdownStage(uint8_t stage) {
  if (launcher_) launcher_->SendShutdownPhase(stage);
}

void ClientApplication::Shutdown() {
  SetFrameFlag(false);
  // Any login ends. A client past its start-up leaves the world (or the
  // lobby) as a logout does; one still starting has never shown the login
  // screen, and a quit does not bring it up on the way out.
  const int32_t stateAtQuit = clientState.Get();
  Log(LogLevel::kInfo, log_tag::kClient, "shutting down in client state %d", stateAtQuit);
  if (signInSession.loginController) {
    if (ClientState::IsStartup(stateAtQuit)) {
      signInSession.loginController->Cancel();
    } else {
      signInSession.loginController->WorldLogin(false);
    }
  }
  // The asset preload list is written, when it changed, as the members are
  // released, before the object cache store closes.
  ReportBlockPools();

  ReportShutdownStage(0);
  WorkerRegistry::Get().StopAll();
  Destroy(cacheUpdate.startupRecord);
  Destroy(cacheUpdate.cacheDownloader);
  // The disk store's worker stops with the cache manager, which joins it.

  ReportShutdownStage(1);
  ReportShutdownStage(2);
  Destroy(developerConsole);  // saves its history; off the input sink and the client state
  Destroy(clientSettings.playerSettings);  // the settings store, saved as it goes
  if (clientSettings.graphicsSettings) {
    std::unique_ptr<GraphicsSettings> settings = std::move(clientSettings.graphicsSettings);
    settings->Save();
  }
  tickState.countdown = TickCountdown();

  ReportShutdownStage(3);
  Destroy(subsystems.assets);  // its destructor stops and joins the asset workers
  ReportShutdownStage(4);
  Destroy(tileStacks);
  ReportShutdownStage(5);
  ReportShutdownStage(6);
  Destroy(subsystems.gpuTests);
  ReportShutdownStage(7);
  Destroy(subsystems.interfaces);
  ReportShutdownStage(8);
  Destroy(subsystems.chat);
  tickState.changeTracker = ChangeTracker();
  tickState.friendNotices.clear();
  tickState.valueFormatterInstalled = false;
  ReportShutdownStage(9);
  ReportShutdownStage(10);
  // The client init's objects: off the client state first, then destroyed.
  ReleaseClientMembers();
  Destroy(clientMembers);
  Destroy(itemContainers);
  Destroy(systemRecord);
  Destroy(subsystems.clientInput);
  Destroy(tickState.statTable);
  Destroy(signInSession.signIn);  // it refers to the login controller
  if (signInSession.loginController) clientState.RemoveObserver(*signInSession.loginController);
  Destroy(signInSession.loginController);
  ReportShutdownStage(11);
  ReportShutdownStage(12);
  tickState.timedUpdaters.entries.clear();
  tickState.timedUpdaters.entries.shrink_to_fit();
  ReportShutdownStage(13);
  Destroy(subsystems.protocol);
  clientState.RemoveObserver(protocolHost);
  worldHolders.gameConnections = nullptr;  // a device reset has no world connection to retire from here on
  Destroy(gameProtocol.packetDecoders);    // before the connections it reads
  Destroy(gameProtocol.protocolClient);
  Destroy(signInSession.gameConnection);
  tickState.timedRecords.clear();
  ReportShutdownStage(14);
  Destroy(subsystems.world);
  ReportShutdownStage(15);
  if (signInSession.lobbyConnect) clientState.RemoveObserver(*signInSession.lobbyConnect);
  Destroy(signInSession.lobbyConnect);  // before the lobby connection it uses
  Destroy(signInSession.webLogin);
  Destroy(signInSession.lobbyConnection);
  ReportShutdownStage(16);
  ReportShutdownStage(17);
  Destroy(subsystems.definitions);
  ReportShutdownStage(18);
  // The 2-D programs come from the scene renderer's cache until it goes.
  if (rendering.interface2D) rendering.interface2D->SetProgramCache(nullptr);
  if (rendering.materialContext)
    rendering.materialContext->SetTextureParameters(nullptr);  // the renderer's table goes with it
  Destroy(subsystems.renderer);  // writes the program preload list on its way
  Destroy(rendering.materialContext);  // after every model owner and the asset workers, before the render device
  Destroy(rendering.frameRenderer);    // after the graphics settings that point at it
  Destroy(rendering.loadingText);      // its GL objects go while the render device is there
  SetSpriteLookup(nullptr);  // it reads the sprite sets of interface2D
  Destroy(rendering.interface2D);  // the shared 2-D renderer, after the console and the loading text
  ReportShutdownStage(19);
  ReportShutdownStage(20);
  Destroy(cacheUpdate.cacheManager);  // its destructor joins its threads
  StopBootWorker();
  ReportShutdownStage(21);
  inputListeners.Clear();
  ReportShutdownStage(22);
  Destroy(subsystems.sound);
  ResetClientSound(sound);
  serverVariables.Clear();
  ReportShutdownStage(23);
  for (auto& cache : tickState.tickCaches) {
    if (cache) cache->Clear();
    Destroy(cache);
  }
  ReportShutdownStage(25);
  ReportShutdownStage(26);
  shell.startupMarker = false;
  ReportShutdownStage(27);
  Application::Shutdown();
  ReportShutdownStage(28);
  Destroy(subsystems.hostResolver);
  signInSession.pingService.reset();
  PingService::StopGlobal();  // its threads end here, before the process exit handlers
  ReportShutdownStage(29);
  if (launcher_) {
    launcher_->Close();
    Destroy(launcher_);
  }
  StopThreadPool();
}

ClientApplication::~ClientApplication() {
  if (GetFatalErrorSink() == this) SetFatalErrorSink(nullptr);
  // The console unregisters from the input sink, the client state and the
  // game state, all of which outlive it only until the members go.
  developerConsole.reset();
  // The interfaces hold the game state's registry bound to their own set:
  // they go before the protocol client that owns the registry.
  subsystems.interfaces.reset();
  // Builds on the asset workers may still take material sets: the workers
  // stop first. The members go next, as the shutdown lets them go before the
  // subsystems: what outlives them here (the scene renderer's holder, which
  // reads them as it goes) then finds them gone, not their storage freed
  // under a pointer that still looks set.
  subsystems.assets.reset();
  clientMembers.reset();
  rendering.materialContext.reset();
  // What the shutdown did not reach goes here; the preferences are saved all the same.
  if (clientSettings.graphicsSettings) {
    std::unique_ptr<GraphicsSettings> settings = std::move(clientSettings.graphicsSettings);
    settings->Save();
  }
  launcher_.reset();
  // The markup's sprite lookup reads this application's sprite sets.
  SetSpriteLookup(nullptr);
  if (signInSession.holdsRandomSource) SystemRandom::Release();
}

}  // namespace hlx
