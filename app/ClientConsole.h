// ClientConsole: the developer console as the running client has it -- the
// GameDeveloperConsole with the host answers it needs from the application,
// its input layer "2console" in the input sink, the client-state observer
// that rebuilds its command tables, the game state's console sink (server
// console commands that passed the protocol's allow-list) and the overlay
// manager the display commands switch.
//
// Made once by ClientApplication::CreateDeveloperTools (the boot's console stage)
// from the application's parts (ClientConsoleParts) and owned by the
// ClientApplication; destroyed before the input sink, the client state and
// the protocol client it registered with (it unregisters from each). The
// drawing surface comes from the text layer; until one is given the console
// works without a font: nothing draws and opening does not swallow the next
// character. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/ConsoleCompletionBridge.h"
#include "app/input/InputListeners.h"
#include "app/tick/ClientState.h"
#include "app/ClientOverlaySources.h"
#include "console/DebugOverlay.h"
#include "settings/Setting.h"
#include "console/GameDeveloperConsole.h"
#include "protocol/GameState.h"
#include "settings/SettingsStore.h"

namespace hlx {

class BootDriver;
class InputSink;
class ScriptVariableDomains;
class SteadyClock;
class Window;
struct ClientCacheUpdate;
struct ClientGameProtocol;
struct ClientMembers;
struct ClientRunOptions;
struct ClientSettings;
struct ClientSignInSession;
struct FrameTimer;
struct TickSubsystems;

// What the console reads of the running client: the application's own parts,
// all of which outlive it. The window, the boot driver and the members are
// read through the application's slots at each use (the window can be
// replaced, the members are remade); the tick count is the application's own
// counter, and the main context is the render device's.
struct ClientConsoleParts {
  SteadyClock& clock;                            // the frame time and the overlays' clock
  const uint32_t& ticksRun;                      // the ticks the application has run
  FrameTimer& frameTimer;                        // the frame-rate overlay
  const std::unique_ptr<Window>& window;         // the window whose width the pointer scale divides
  InputSink& input;                              // the console's layer and the controller listeners
  ClientState& clientState;                      // the current state and its observers
  ClientCacheUpdate& cache;                      // the history's game, the lobby endpoint, the cache manager
  ClientSettings& settings;                      // the diagnostics and console-key settings
  ClientSignInSession& session;                  // the login controller, the sign-in, values, addresses, connections
  ClientGameProtocol& protocol;                  // the game state's console sink, the local player
  const ClientRunOptions& runOptions;            // the display language, debug lines
  const std::unique_ptr<BootDriver>& boot;       // the deployment mode and the web host
  const TickSubsystems& subsystems;              // the scene renderer the panorama capture belongs to
  const ScriptVariableDomains& variables;        // the player's variable stores
  const std::unique_ptr<ClientMembers>& members; // the entity overlay, the cameras, the definitions, the entities
};

class ClientConsole final : public GameConsoleHost, public ClientStateObserver, public ConsoleSink {
 public:
  explicit ClientConsole(const ClientConsoleParts& parts);
  ~ClientConsole() override;
  ClientConsole(const ClientConsole&) = delete;
  ClientConsole& operator=(const ClientConsole&) = delete;

  // Per game tick: the server's kept console commands (the only road they
  // take to the console), then completion or the next pending line.
  void Tick();
  // Per frame, over everything else.
  void Draw() { console.Draw(); }
  // The first opening reads the saved history.
  void Toggle();
  // Per frame after the interfaces: the overlay column on the surface.
  // While the column is shown in its full (expandable) form, the open
  // console carries the overlays' option panel as its second canvas.
  void DrawOverlays(DeveloperDrawSurface* surface);
  // Installs or drops the option panel to match the column's form.
  void SyncOptionPanel();
  // The diagnostics setting: 1 shows the column with graphs, not expandable;
  // any other value hides it.
  void ApplyDiagnostics(int32_t value);
  // A controller event (kind 3 value 1 toggles, the rest go to the open console).
  void OnControllerEvent(int32_t kind, int32_t value);

  // ConsoleHost / GameConsoleHost
  uint64_t FrameTimeMs() override;
  uint32_t TickCount() override;
  const uint64_t* FrameCounter() override { return &frameNumber_; }
  bool KeyHeld(int32_t key) override;
  bool LeftButtonHeld() override;
  bool SetClipboardText(const std::string& text) override;
  std::string GetClipboardText() override;
  // The main context's drawable width over the window's width.
  float PointerScale() override;
  int32_t DisplayLanguage() override;
  int32_t DeploymentMode() override;
  int32_t ClientState() override;
  int32_t SessionKind() override;
  // The access level the world login gave the local player.
  bool AccessLevel(int32_t& level) override;
  bool DeviceToken(std::string& token) override;
  bool PageKeysBrowseHistory() override;
  bool QueueDeveloperCommand(const std::vector<uint8_t>& body) override;
  void StoreDirectLoginValue(const std::string& key, const std::string& value) override;
  bool CanStartLogin() override;
  bool StartDirectLogin(const std::string& user, const std::string& password, const std::string& code) override;
  bool HoldDirectLoginCredentials(const std::string& user, const std::string& password) override;
  bool HasOAuthAccessToken() override;
  bool StartLobbyLogin() override;
  bool StartOAuthWorldLogin() override;
  bool DisableAutoWorldSelect() override;
  bool EnableDesktopOneTimeLogin() override;
  bool SetLobbyServer(int32_t world, const std::string& host, uint16_t first, uint16_t second) override;
  // The boot's web host without a leading "www.".
  std::string WebDomain() override;
  DebugOverlayManager* Overlays() override { return overlays.get(); }
  bool DeleteCaches() override;
  bool CameraPositions(WorldPosition& position, WorldPosition& lookAt) override;
  // The player's variables, by their definitions.
  bool ReadVarBit(uint32_t id, int32_t& value) override;
  bool ReadVarp(uint32_t id, std::string& text) override;
  bool DropConnection() override;
  bool ToggleDebugCamera() override;
  bool TogglePanorama() override;
  bool LocalPlayerTile(int32_t& level, int32_t& tileX, int32_t& tileZ) override;
  // Turns the game view's overhead overlays of the client init on or off.
  bool ToggleEntityOverlays() override;
  bool RendererStrings(std::string& version, std::string& vendor, std::string& renderer,
                       std::vector<std::string>& extensions) override;

  // ClientStateObserver
  void OnStateChange(int32_t oldState, int32_t newState) override {
    console.OnClientStateChange(oldState, newState);
  }

  // ConsoleSink (the game state's server packets)
  void Print(int32_t level, const StringBase& text) override;
  void ReplaceInputLine(const StringBase& text) override;
  void ExecuteCommand(const StringBase& command) override;

  // Declared before the console, which saves its history into it when destroyed.
  SettingsStore historyNode_;
  std::unique_ptr<ClientOverlaySources> overlaySources;
  std::shared_ptr<DebugOverlayManager> overlays;
  GameDeveloperConsole console{*this};
  ConsoleCompletionBridge completions{console};

 private:
  void BindInput();

  ClientConsoleParts parts_;
  std::shared_ptr<DebugWidgetCanvas> optionPanel_;
  bool historyRead_ = false;
  bool panoramaUnavailableSaid_ = false;
  bool diagnosticsHooked_ = false;
  Setting::ChangeCallback previousDiagnosticsListener_;
  uint64_t frameNumber_ = 0;
  InputListeners layer_;
  InputListeners::PointerList::Listener pressed_, released_, moved_, hovered_;
  InputListeners::WheelList::Listener wheel_;
  InputListeners::KeyList::Listener keyDown_, keyUp_;
  InputListeners::TextList::Listener text_;
  InputListeners::JoystickButtonList::Listener controller_;
  InputListeners* controllerList_ = nullptr;  // the application's, which outlives the console
};

}  // namespace hlx
