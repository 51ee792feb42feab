// ClientApplication: the game client, last of the three application levels.
//
// The one application object of the process, built by the entry point. On
// top of Application it owns the input sink with its listener hub, the
// connection to the launcher (when the command line names one), opens the
// joysticks, answers close requests, runs the game tick (app/tick/GameTick.cpp)
// and the ordered shutdown (app/tick/Shutdown.cpp), and, until the frame pass
// exists, clears the screen on every drawn frame.
//
// The subsystems the tick and the shutdown reach beyond the shell are owned
// here, through `subsystems`, the parts of app/parts/ (cache and update,
// settings, rendering, sign-in session, game protocol, the tick's state; the
// shell's state, the run's options and the boot's record are plain values),
// each declared where it is made so that they go in the reverse order, and
// the members of each block below; the shutdown clears each member before
// destroying its object.
//
// Main thread only, except: OnWindowMoved, which SDL's event watch may call
// on the thread that pushes a window event (it only writes to the launcher,
// whose sends lock themselves), and the LauncherHost operations that the
// launcher's pipe threads call, which hand their work to the main thread.
#pragma once

#include <array>
#include <cstdarg>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/parts/BootRecord.h"
#include "app/parts/CacheUpdate.h"
#include "app/parts/GameProtocol.h"
#include "app/parts/Rendering.h"
#include "app/parts/RunOptions.h"
#include "app/parts/Settings.h"
#include "app/parts/ShellState.h"
#include "app/parts/SignInSession.h"
#include "app/parts/TickState.h"
#include "app/boot/BootDriver.h"
#include "app/boot/BootSubsystems.h"
#include "app/boot/ServerEndpoint.h"
#include "app/init/ClientInitParts.h"
#include "app/init/ClientStages.h"
#include "app/init/scripts/ScriptClientStateHosts.h"
#include "app/init/scripts/VariableDomains.h"
#include "app/client/ServerVariableDomain.h"
#include "app/client/SyncedVariables.h"
#include "app/login/ApplicationLoginParts.h"
#include "app/login/ClientSignIn.h"
#include "app/login/LobbyConnectStages.h"
#include "app/login/LoginController.h"
#include "app/login/LoginHost.h"
#include "app/login/OAuthTokens.h"
#include "app/login/PingReport.h"
#include "app/login/ServerAddress.h"
#include "app/login/WebLoginRequest.h"
#include "app/input/InputListeners.h"
#include "app/tick/InputReport.h"
#include "app/input/InputSink.h"
#include "app/tick/AgeSweptCache.h"
#include "app/tick/ApplicationClientHost.h"
#include "app/tick/ClientState.h"
#include "app/tick/ErrorPages.h"
#include "app/tick/FriendNotices.h"
#include "app/tick/GameStateReport.h"
#include "app/tick/TickRecords.h"
#include "app/tick/TickSubsystems.h"
#include "app/tick/TileStackRegistry.h"
#include "app/tick/WorldStateHolders.h"
#include "render/resources/DeviceResource.h"
#include "app/ClientErrorReports.h"
#include "cache/Vs5MasterIndex.h"
#include "core/crash/CrashHandler.h"
#include "core/diag/Log.h"
#include "core/threads/SyncPrimitives.h"
#include "net/Connection.h"
#include "net/LauncherConnection.h"
#include "net/LoginCrypto.h"
#include "net/PingService.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"
#include "protocol/ProtocolHost.h"

namespace hlx {

class ClientConsole;
struct ClientConsoleParts;
class DefinitionManager;
class FrameRenderer;
class ClientMaterialContext;
class LoadingText;
class Interface2D;
class ItemContainerStore;
struct ClientMembers;
struct ClientSound;
struct ClientWorldTickParts;
struct InterfaceRuntimeParts;
struct StartupWorkParts;
struct SettingsStageParts;
struct ClientInitStageParts;
struct LaunchStageParts;
struct RendererStageParts;
struct CacheStageParts;
struct SubsystemStageParts;
struct ClientSystemRecord;
class CacheDownloader;
class CacheManager;
class GraphicsSettings;
class PlayerSettings;
class ServerConnections;
class Vs5Worker;
struct StartupRecord;

class ClientApplication : public Application,
                          public InputSinkHost,
                          public LauncherHost,
                          public BootHost,
                          public ClientSubsystemHost,
                          public FatalErrorSink {
 public:
  static constexpr const char* kLauncherArgument = "launcher";
  static constexpr float kJoysticksReadyProgress = 6.0f;
  static constexpr float kLauncherConnectedProgress = 3.0f;
  static constexpr uint16_t kFatalErrorMessage = 24;

  explicit ClientApplication(SteadyClock& clock);
  ClientApplication();
  ~ClientApplication() override;

  bool Init(const InitParams& params) override;
  void Shutdown() override;
  void SetActive(bool active) override;
  bool OnInit(const InitParams& params) override;
  void OnWindowMoved(Window& movedWindow) override;
  // The user closed the window: with a launcher listening, the launcher
  // decides (message 32) unless it asked for the close itself.
  bool OnCloseRequested() override;
  void Tick(bool lastOfFrame) override;
  // Called, when set, as each group of the tick's steps ends (the worker
  // messages, the cache, the renderer, the definitions, the world steps, the
  // timed updaters, the materials, the asset pump, the target area, the
  // scripts), with the group's name: what a profile of the tick times the
  // groups by.
  using TickStepMark = void (*)(void* context, const char* step);
  void MarkTickStep(const char* step) const;
  // The client object's mouse record to the input report (moves and left
  // clicks) and the interfaces (clicks), then its keyboard and pointer state
  // to the interfaces (app/tick/InputReportSteps.cpp).
  void TakeInput() override;
  // The tick's cache steps again, between ticks, as soon as answers arrive.
  void OnAnswersArrived() override;
  bool TickAnswerWaiting() override;
  // Idle time prepares later screens only once the start no longer waits on
  // the cache: the definitions are loaded and the background download has
  // finished (or, on a cache that must be downloaded, fetches from the
  // network, which takes long enough that later screens must not wait for it).
  bool IdlePreparationAllowed() override;
  bool StepIdlePreparation() override;
  void Draw(float seconds) override;
  // The client object's mouse record forgets its held buttons and its
  // pending clicks and moves (the wheel total stays).
  void ResetInputState() override;
  // The sound manager's output device stops and goes on taking samples.
  void PauseAudio() override;
  void ResumeAudio() override;

  InputSink* GetInputSink() override { return &inputSink; }
  // A close was asked for before the loop ran (the start then fails).
  bool QuitBeforeActivation() const { return shell.quitBeforeActivation; }

  // BootHost. The staged boot builds the client's subsystems one stage per
  // tick until the boot driver marks the boot complete.
  bool StagedBoot() override;
  void ResetWindowDescription(const char* title) override;

  bool InitJoysticks();
  // The launcher's hello reply: title, size, saved placement and the four
  // placement words (minimum width and height, two further values) reach
  // the window object and the SDL window.
  void ApplyLauncherWindowConfig(const LauncherWindowConfig& config);
  LauncherConnection* Launcher() const { return launcher_.get(); }

  // InputSinkHost and LauncherHost.
  using ApplicationBase::RunOnMainThread;
  void RunOnMainThread(std::function<void()> task) override;
  void RequestClose() override;
  // Shows the window and tells the launcher, once.
  void ShowWindow() override;
  void RaiseWindow() override;
  void GetStoreTotals(uint64_t& first, uint64_t& second) override;
  // After messages 4 and 5: the window's flag keeps the opposite of inGame.
  void OnGameStateSent(bool inGame) override;
  void ChangeFolders(const std::string& cacheFolder, const std::string& userFolder) override;
  // The console key: opens or closes the developer console (app/ClientConsole.cpp).
  void ToggleDeveloperConsole() override;
  // The developer's direct-login key: a world login with this session's
  // direct-login credentials (app/login/ClientSignIn.cpp).
  void StartDirectLogin() override;
  // The game of the start-up record is the game table's first; false while
  // no record exists.
  bool RunsFirstGame() const override;
  const GraphicsSettings* GetGraphicsSettings() const override { return clientSettings.graphicsSettings.get(); }
  // The sign-in generator exists (a social sign-in was started) and its
  // second word is above 1.
  bool DebugCameraAllowed() const override;
  // The camera system's free-camera command, once the client init made it.
  void ToggleFreeFlyCamera() override;
  // The social sign-in's generator, created on first use from the process's
  // random source; null when the source delivered nothing.
  IsaacRandom* SignInRandom();

  // FatalErrorSink: on the failing thread. The main thread stops drawing
  // (it finishes the main context and, when the failure is elsewhere, waits
  // for fatalErrorEvent), then the launcher hears of it.
  // A crash (inside the signal handler) is only spooled, and the launcher
  // hears of it with one plain write: nothing there may lock or allocate.
  void OnCrashReport(const CrashReport& report) override;
  void OnException(const std::exception& exception) override;
  static constexpr int64_t kErrorReportRefreshMs = 1000;
  static constexpr int32_t kClientTokenParameter = 29;
  // Main thread (Init and every tick, at most once per refresh spacing):
  // arms the spool when the user folder exists and hands the reporter the
  // current service address, token and client-state block.
  void RefreshErrorReports(int64_t nowMs);

  // Game tick
  static constexpr uint64_t kTickCacheAgeLimit = 500;
  static constexpr int32_t kFrameCapLimit = 300;  // a cap setting at or above it means no cap
  // Opens the error page for reason and asks for the close; once per run.
  void OpenErrorPage(const std::string& reason);
  // Totals the sizes of the open file-system stores for the launcher.
  void SumStoreSizes();
  // The main render context is in a device reset.
  bool DeviceResetInProgress() const;
  // The disk cache is being moved to another folder; a close waits for it.
  virtual bool DiskCacheRelocating() const;
  static constexpr const char* kBrowserOpenerVariable = "HLX_BROWSER_OPENER";
  // The servers the client is pointed at, settings with the built-in values
  // as defaults: the web host of the launcher configuration address
  // (bootDriver->webHost) and the update server's master-index key, given as
  // "<modulus hex>:<exponent hex>". A key that does not read keeps the
  // built-in one and says so in the log.
  static constexpr const char* kConfigHostVariable = "HLX_CONFIG_HOST";
  static constexpr const char* kMissingContentMessage =
      "the game cache lacks what the client needs to start; missing archives: ";
  // The loading overlay's line while groups fail to download during the
  // start-up: groups failed, archive and status of the latest, groups asked
  // for again, groups given up.
  static constexpr const char* kGameDataFailureFormat =
      "Game data: %u group%s failed to download (last: archive %d, status %d); %u asked for again, %u given up";
  static constexpr const char* kUpdateKeyVariable = "HLX_UPDATE_KEY";
  // The sign-in's deployment values (read by the client init, see
  // app/login/ClientSignIn.h): the login key, given as "<modulus
  // hex>:<exponent hex>" (unset: no login block can be sent), and the
  // desktop client's secret of the token service (unset: empty).
  static constexpr const char* kLoginKeyVariable = "HLX_LOGIN_KEY";
  static constexpr const char* kClientSecretVariable = "HLX_CLIENT_SECRET";
  // Reads the three settings above from the environment.
  void ReadServerSettings();

  // Staged boot. StagedBoot runs the boot list (ClientStages::Boot,
  // app/init/ClientStages.h) in order. A stage whose subsystem is not there
  // yet (BootSubsystems) makes the boot wait at that stage: later ticks
  // resume there instead of making everything again, and meanwhile the tick
  // keeps the cache updating (ServiceCacheWhileBooting). Main thread only.
  // RunBootStages runs a given list the same way; a list whose order puts a
  // stage before one it needs stops before its first stage and says which.
  bool RunBootStages(const std::array<BootStage, ClientStages::kBootStageCount>& stages);
  // The shutdown's part that a list gives: each stage's stop, last stage
  // first, then each stage's release the same way (app/tick/Shutdown.cpp).
  void TakeDownStages(const std::array<BootStage, ClientStages::kBootStageCount>& stages);
  // The launcher's last shutdown phase, told just before its connection closes.
  static constexpr uint8_t kLastShutdownPhase = 29;
  static constexpr int64_t kCacheReportSpacingMs = ClientBootRecord::kCacheReportSpacingMs;
  // True when the application has been asked to quit.
  bool QuitRequested() const override;
  // Tells the launcher (message 13) and prints the percentage on stdout.
  void ReportBootProgress(float percent);
  // While the boot waits: worker messages, the update connection, the
  // update-error check and the background download, with progress on stdout.
  void ServiceCacheWhileBooting();
  // The error page an update failure calls for (null for none); a new one
  // is printed on the console.
  const char* UpdateErrorReason();

  // ClientSubsystemHost, the console stage: the overlays, then the console,
  // with the launcher told of the progress; false when the application is
  // asked to quit meanwhile.
  bool CreateDeveloperTools() override;
  // The renderer stage, once the render device and its main context exist:
  // builds the scene renderer (app/init/SceneRendererWiring.cpp) into
  // subsystems.renderer, replacing an earlier one. False when its built-in
  // objects or scene targets could not be made, or a quit was asked for.
  bool CreateRenderer() override;
  // The client init (the init list, ClientStages::Init,
  // app/init/ClientInitStages.cpp): makes clientMembers anew (releasing
  // earlier ones), each object given the parts it reads, stage by stage.
  void InitClient() override;
  // Takes the registered observers off the client state, then runs the
  // releases of the init list's stages, last stage first; the members
  // record itself stays.
  void ReleaseClientMembers();
  ClientConsoleParts ConsoleParts();  // what the console is given (app/ClientConsole.cpp)
  // The definition manager of the definitions stage; null before it.
  DefinitionManager* DefinitionManagerOrNull() const;
  // The variable that puts the logger at debug level, the lines for
  // developers shown, when set and not "0" (as the "Diagnostics" setting does).
  static constexpr const char* kDebugVariable = "HLX_DEBUG";
  // A line of the sign-in ("sign-in: ..."): on stdout, and as the login
  // screen's status (the loading overlay's sign-in message) once the client
  // init has made the overlay.
  void ShowSignInStatus(const std::string& line);
  // The loading bar's percentage: the boot's last report while it runs,
  // then the launcher's figure for the definitions (25 plus their share),
  // full once the definitions are loaded.
  float LoadingPercent() const;

  // Client state
  // Tells the observers (last registered first) and stores the new state;
  // the same state again does nothing.
  void SetClientState(int32_t newState);
  // Empties the world-state holders that exist by announcing the current
  // state to them as (current, current); the state does not change.
  void BroadcastClientState();
  // After a device reset: the world holders emptied (the pooled entity list
  // keeps its second list), the world's GPU state rebuilt and, in the game
  // world, the world connection retired.
  void ResetDeviceWork();
  // A device reset's phase (0: the GL context is about to go): phase 0 runs
  // ResetDeviceWork, the others do nothing.
  void OnDeviceReset(int32_t phase);
  // The application's place among the render device's resources (category
  // 1, registered with the construction: the device exists from the
  // Application base on). It holds no GL object itself; it brings the
  // world-state holders into a device reset.
  class ApplicationDeviceResource final : public DeviceResource {
   public:
    static constexpr int32_t kCategory = 1;
    explicit ApplicationDeviceResource(ClientApplication& owner) : DeviceResource(kCategory), owner(owner) {}
    // The shutdown's release walk comes after the world-state holders and
    // the connections are destroyed: there is nothing left to rebuild and
    // no world connection to retire, so the walk has nothing to do here.
    void ReleaseGpuObjects() override {}
    void OnDeviceReset(int32_t phase) override { owner.OnDeviceReset(phase); }

   private:
    ClientApplication& owner;
  };
  // The game's first screen is ready: ticks-only mode off, 20 ms ticks, the
  // window shown and the launcher told once.
  void EnterLoginScreen();
  // Whether the login screen has its interface. Without an interface
  // runtime there is no login interface to wait for, so the bare window is
  // the login screen and counts as ready.
  bool LoginInterfaceReady() const {
    return interfaceTree == nullptr || interfaceTree->RootInterfaceId() != kNoRootInterface;
  }
  static constexpr int32_t kNoRootInterface = -1;
  static constexpr int32_t kTicksPerSecond = 50;

  // Login steps: the connections, addresses and login objects the tick
  // advances (OAuthTokens::Instance() is process-wide). Built by
  // CreateLoginSteps in the constructor; the connections are never null.
  class ApplicationLoginHost final : public LoginHost {
   public:
    explicit ApplicationLoginHost(const ApplicationLoginParts& parts) : parts_(parts) {}
    int32_t CurrentClientState() override { return parts_.clientState.Get(); }
    void SetClientState(int32_t state) override { parts_.setClientState(state); }
    // The current music fades out (over the sound manager's 1.2 s, the time
    // the login asks for) without telling the music-end listener.
    void FadeOutLoginMusic(float seconds) override;
    void TellLauncherInGame(bool inGame) override;
    bool ArchiveReady(int32_t archive) override;
    uint32_t ArchiveChecksum(int32_t archive) override;
    bool ReadTrustValue(int32_t accountHash, int32_t& value) override;
    void StoreTrustValue(int32_t accountHash, int32_t value) override;
    bool ReadLoginValue(const std::string& key, std::string& value) override;
    void StoreLoginValue(const std::string& key, const std::string& value) override;
    bool OpenUrl(const std::string& url) override;
    void ReportStall(const LoginStall& stall) override;
    bool LobbyStepIdle() override;
    void StartLocalPlayer(int32_t playerIndex, int32_t accessLevel) override;
    bool RestorePreviousWorld() override;
    bool SwitchTarget(ServerAddress& address) override;
    void ClearClientVariables() override;
    bool StoreClientVariables(ByteBuffer& entries) override;

   private:
    ApplicationLoginParts parts_;
  };
  // What the game protocol asks of the application, and the observer that
  // passes client-state changes on to the packet decoders.
  class ApplicationProtocolHost final : public ProtocolHost, public ClientStateObserver {
   public:
    ApplicationProtocolHost(const ApplicationLoginParts& parts, LoginHost& login) : parts_(parts), login_(login) {}
    int32_t CurrentClientState() override { return parts_.clientState.Get(); }
    void SetClientState(int32_t state) override { parts_.setClientState(state); }
    // A script the runner keeps suspended (waiting for data to load) holds
    // the packets back, as they would change what it reads when it resumes.
    bool ScriptsWaiting() override;
    bool LobbySessionActive() override {
      return parts_.session.lobbyConnect && parts_.session.lobbyConnect->Stage() == LobbyConnectStages::kLoggedIn;
    }
    bool LoginInProgress() override {
      return parts_.session.loginController && parts_.session.loginController->stage != LoginController::kIdle;
    }
    void KeepLocalPlayerName(const std::string& name) override;
    void OnStateChange(int32_t oldState, int32_t newState) override {
      if (parts_.protocol.packetDecoders) parts_.protocol.packetDecoders->OnStateChange(oldState, newState);
    }

   private:
    ApplicationLoginParts parts_;
    LoginHost& login_;
  };
  // The game connection holder the device-reset work retires the world
  // connection through: the connected socket is parked (the one parked
  // before goes), the current one cleared, and the game connection updated
  // without reading, which finds the loss and starts the way back into the
  // world.
  class ApplicationConnectionHolder final : public WorldConnectionHolder {
   public:
    ApplicationConnectionHolder(const ClientSignInSession& session, const ClientGameProtocol& protocol)
        : session_(session), protocol_(protocol) {}
    void RetireWorldConnection() override;
    uint32_t retired = 0;  // world connections retired so far

   private:
    const ClientSignInSession& session_;
    const ClientGameProtocol& protocol_;
  };
  void CreateLoginSteps();
  // The tick's ping report, client state 30.
  void UpdatePingReport(int64_t nowMs);
  // The parts the two hosts below are given (app/login/LoginSteps.cpp).
  ApplicationLoginParts LoginParts();
  ApplicationClientParts ClientObjectParts();  // what the client object's host reads (app/tick/ApplicationClientHost.h)
  SettingsStageParts SettingsParts();          // what the settings stages read (app/init/settings/SettingsStages.h)
  SubsystemStageParts SubsystemParts();        // what the subsystem stages read (app/init/SubsystemStages.h)
  LaunchStageParts LaunchParts();              // what the boot's own stages read (app/boot/LaunchStages.h)
  CacheStageParts CacheParts();                // what the cache stage reads (app/init/cache/CacheStage.h)
  ClientInitStageParts InitStageParts();       // what the client init stage reads (app/init/ClientInitStages.h)
  ClientInitParts MakeInitParts();             // what the init list's stages read (app/init/ClientInitParts.h)
  RendererStageParts RendererParts();          // what the renderer stages read (app/init/renderer/RendererStages.h)
  // The sign-in's session kind; the default kind before the client init.
  int32_t SessionKind() const { return signInSession.SessionKind(); }
  // The input and window report to the game server (app/tick/InputReport.h).
  void CreateInputReport();
  // The parts the wiring over the application is given, each the record of its wiring's header.
  InterfaceRuntimeParts InterfaceParts();  // app/init/interfaces/InterfaceRuntime.h
  ClientWorldTickParts WorldTickParts();   // app/init/world/WorldTickWiring.h
  StartupWorkParts StartupParts();         // app/init/StartupWorkWiring.h

 private:
  // The parts of the client, in the order they are made and (reversed) destroyed.
  // Tests read them through tests/app/ClientHarness.h.
  // What the init list's stages are handed: first made and last destroyed,
  // so that a callback a stage left holding it outlives every part.
  ClientInitParts initParts_{MakeInitParts()};
  TickStepMark tickStepMark = nullptr;
  void* tickStepMarkContext = nullptr;
  Event fatalErrorEvent;
  // The error reporter with the client's values; the spool is armed at start
  // and its reports of the run before are sent once the service is known.
  ClientErrorReports errorReports;
  InputSink inputSink{this};
  InputListeners inputListeners;
  ClientShellState shell;  // activation, the start's parameters, the launcher's title
  // Owned by the application from construction; the tick drives it until
  // the boot is complete.
  std::unique_ptr<BootDriver> bootDriver;
  ClientState clientState;
  // What the cache lacks for the start-up (empty: nothing known); the
  // loading overlay shows it while the definitions load.
  std::string loadingMessage;
  ClientRunOptions runOptions;                     // the URL opener, error page address, language, developer switches
  TickSubsystems subsystems;                       // created by the client init; an absent one skips its steps
  ClientTickState tickState;                       // the game tick's records, caches and flags
  ClientCacheUpdate cacheUpdate;                   // the game cache, its connections and its updating
  ClientSettings clientSettings;                   // graphics and player settings, made after the cache
  std::unique_ptr<BootSubsystems> bootSubsystems;  // the calls into subsystems made after the cache
  ClientRendering rendering;  // frame renderer, materials, 2-D layer, loading text (the renderer stage on)
  std::unique_ptr<ItemContainerStore> itemContainers;  // world preparation, room for 8
  std::unique_ptr<ClientSystemRecord> systemRecord;    // world preparation
  std::unique_ptr<ClientMembers> clientMembers;        // the client init's objects
  std::unique_ptr<ClientConsole> developerConsole;     // the console stage (CreateDeveloperTools)
  std::unique_ptr<ClientSound> sound;                  // the sound manager (the sound stage to shutdown)
  ScriptVariableDomains variableDomains;               // registered by the definitions stage
  ClientBootRecord bootRecord;                         // the stage the boot waits at and what it reported
  ServerVariableDomain serverVariables;
  std::unique_ptr<TileStackRegistry> tileStacks;     // created by the client init
  WorldStateHolders worldHolders;                    // null until their subsystems exist
  ApplicationDeviceResource deviceResource{*this};   // after worldHolders: a reset reaches them
  const InterfaceTreeRoot* interfaceTree = nullptr;  // the interface runtime's tree; not owned
  ApplicationClientHost clientHost{ClientObjectParts()};  // given to the client object
  ApplicationLoginHost loginHost{LoginParts()};
  ApplicationProtocolHost protocolHost{LoginParts(), loginHost};
  ApplicationConnectionHolder connectionHolder{signInSession, gameProtocol};
  ClientSignInSession signInSession;  // the login objects and the session's connections
  ClientGameProtocol gameProtocol;    // the packets' side of the session; goes before its connections

 protected:
  // Where the launcher's pipes are.
  virtual std::string LauncherPipeFolder() const { return LauncherConnection::kPipeFolder; }

 private:
  int64_t errorReportsRefreshedMs_ = -1;
  // Steps of the game tick; false from a step that ends the tick.
  bool HandleUpdateErrors();
  void UpdateRendererAndFrameCaps();
  void ReportLoadingProgress();
  // Once: what the cache lacks for the definitions, on the console and as
  // the loading message (see ShowGameDataState).
  void ReportMissingContent(const std::string& missing);
  // While the definitions load: the loading overlay's game-data message
  // says what the cache lacks or which groups fail to download; it goes
  // once they are loaded.
  void ShowGameDataState(bool definitionsReady);
  // False in the start-up states, whose tick skips the input, notice and login-screen steps.
  bool AdvanceClientState(bool lastTickOfFrame, uint32_t ticks, uint32_t frames);
  void InWorldSteps(bool lastTickOfFrame, uint32_t ticks, uint32_t frames);
  void LoginScreenSteps();
  void UpdateFocus();
  void RunBackgroundPrefetch();
  // The next server variable whose change became visible; false when none is left.
  bool CommitServerVariable(int64_t nowMs, int32_t& id, int64_t& value);
  // Tells the launcher every shutdown phase not told yet up to this one.
  void ReportShutdownStage(uint8_t stage);
  friend struct ClientInside;  // the tests' harness (tests/app/ClientHarness.h)
  // Tells the launcher the percentage; a quit asked for meanwhile stops the boot.
  StageResult ReportBootProgressUnlessQuit(float percent);
  // What the script machine's client-state hosts read (app/init/scripts/ScriptClientStateHosts.h).
  ScriptClientStateParts ScriptStateParts();
  // The renderer's swap interval from the "VSync" setting, once both exist.
  void ApplySwapInterval();
  void PrintCacheProgress();
  // Applies the player's variable changes that are due (tick step 5).
  void ApplyScheduledVariables();

  std::unique_ptr<LauncherConnection> launcher_;
};

}  // namespace hlx
