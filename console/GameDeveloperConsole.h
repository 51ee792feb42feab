// GameDeveloperConsole: the console the game client makes -- the refusal to
// open on production for players without developer access, the welcome
// line, the page keys that may browse the history, the level-teleport wheel
// gesture, and the command tables rebuilt on every client-state change (with
// unregistered lines forwarded to the game server while connected).
//
// GameConsoleHost is what the commands need of the client; the application
// implements it and outlives the console. A host operation whose subsystem
// does not exist answers false, and the command says so instead of
// pretending. Commands that arrive from the server run only when their name
// is on the display-only allow-list (ServerCommandAllowed) and registered
// here; nothing the server sends is forwarded back to it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/ConsoleHost.h"
#include "console/DeveloperConsole.h"

namespace hlx {

class DebugOverlayManager;

struct WorldPosition {
  int32_t level = -1;
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// "%d,%d,%d,%d,%d (+%d,+%d,Y=%d)" of a position.
std::string PositionText(const WorldPosition& position);

// Every operation answers the client's own data; an operation answers false
// only when this client truly lacks the thing asked for (no local player, no
// connection, no camera yet), and the command then says so.
class GameConsoleHost : public ConsoleHost {
 public:
  virtual int32_t ClientState() = 0;
  // The kind of session the client runs: 7 and 8 are player sessions, whose
  // console stays shut on production without access.
  virtual int32_t SessionKind() = 0;
  // The local player's access level; false when there is no local player.
  virtual bool AccessLevel(int32_t& level) = 0;
  // The device token the platform gave this client; false when it has none.
  // The token is a secret: it goes to the clipboard, never to the output.
  virtual bool DeviceToken(std::string& token) = 0;
  // The "ConsoleKeyJavaStyle" graphics setting is 1.
  virtual bool PageKeysBrowseHistory() = 0;
  // Queues client packet 0 (body from its size byte on) on the connected
  // connection; false when no connection is connected.
  virtual bool QueueDeveloperCommand(const std::vector<uint8_t>& body) = 0;
  // Values of the "directlogin" node.
  virtual void StoreDirectLoginValue(const std::string& key, const std::string& value) = 0;
  // The login controller's gate: idle, no reconnection pending, not in a world.
  virtual bool CanStartLogin() = 0;
  virtual bool StartDirectLogin(const std::string& user, const std::string& password, const std::string& code) = 0;
  // The session's direct-login credentials, held in memory by the client's
  // sign-in (never stored, printed or sent anywhere but the login itself);
  // false when the client has no sign-in to hold them.
  virtual bool HoldDirectLoginCredentials(const std::string& user, const std::string& password) = 0;
  // The login controller holds an OAuth2 access token (from the launcher).
  virtual bool HasOAuthAccessToken() = 0;
  // A lobby login, or a world login, authenticated by that token; false
  // when the client has no login controller to start it.
  virtual bool StartLobbyLogin() = 0;
  virtual bool StartOAuthWorldLogin() = 0;
  // The login controller's flags; false when the client has no such flag
  // (the command then says so instead of claiming success).
  virtual bool DisableAutoWorldSelect() = 0;
  virtual bool EnableDesktopOneTimeLogin() = 0;
  // The lobby server entry: world, host name and two ports; false when the
  // client has no lobby entry to change.
  virtual bool SetLobbyServer(int32_t world, const std::string& host, uint16_t first, uint16_t second) = 0;
  // The web domain appended to a setlobby server label.
  virtual std::string WebDomain() = 0;
  virtual DebugOverlayManager* Overlays() = 0;
  // Clears the cache's memory and deletes the disk store's files; false
  // without a cache.
  virtual bool DeleteCaches() = 0;
  // The active camera's eye and focus; false without a camera.
  virtual bool CameraPositions(WorldPosition& position, WorldPosition& lookAt) = 0;
  // Client variables by id; false while the definitions are not ready or
  // the id has no definition. A varp's value comes as its text.
  virtual bool ReadVarBit(uint32_t id, int32_t& value) = 0;
  virtual bool ReadVarp(uint32_t id, std::string& text) = 0;
  // Drops the connected connection as if the link had gone; false when none is connected.
  virtual bool DropConnection() = 0;
  // The free-fly camera command; false without a camera.
  virtual bool ToggleDebugCamera() = 0;
  // The 360-degree capture; false when the client cannot capture.
  virtual bool TogglePanorama() = 0;
  virtual bool ToggleEntityOverlays() = 0;
  // The local player's tile position; false without one.
  virtual bool LocalPlayerTile(int32_t& level, int32_t& tileX, int32_t& tileZ) = 0;
  // Renderer lines: the GL version, vendor, renderer and extension names.
  virtual bool RendererStrings(std::string& version, std::string& vendor, std::string& renderer,
                               std::vector<std::string>& extensions) = 0;
};

// The names a server may run on the client: display-only commands, never
// ones that read credentials, the environment or files, or pick a server.
bool ServerCommandAllowed(const std::string& line);

// Environment variables whose values the console never shows.
bool SecretVariableName(const std::string& name);

class GameDeveloperConsole final : public DeveloperConsole {
 public:
  static constexpr int32_t kBuildNumber = 917;
  static constexpr int32_t kSubBuildNumber = 1;
  static constexpr size_t kMaxForwardedLength = 252;

  explicit GameDeveloperConsole(GameConsoleHost& host);

  void Toggle() override;
  bool PageKeysBrowseHistory() override { return gameHost.PageKeysBrowseHistory(); }
  bool OnWheel(float x, float y, float delta) override;
  // The command tables follow the client state.
  virtual void OnClientStateChange(int32_t oldState, int32_t newState);

  // A console command the server sent: run only when allowed.
  void ExecuteServerLine(const std::string& line);
  // The fallback while connected: the line goes to the server as a developer command.
  void ForwardCommandToServer(const std::string& line, bool fromTool, bool partial);

  static const char* WelcomeText(int32_t language);

  GameConsoleHost& gameHost;
  int32_t builtState = 0;
  bool welcomeShown = false;
  uint64_t refusedServerLines = 0;
};

// One console command of the client, declared beside the code it runs (see
// HLX_CONSOLE_COMMAND in ConsoleCommandTables.cpp): its name, the table it
// belongs to and when that table offers it, whether the server may run it,
// whether its arguments are masked in the input line, the line "commands"
// prints for it, and its body. Declarations link themselves, in the order of
// their file, into one list at static initialisation; the tables below
// register what that list holds. Immutable once made; read on the main thread.
class ConsoleCommandDeclaration {
 public:
  using Body = void (*)(GameDeveloperConsole& console, const std::vector<std::string>& args);
  enum Flag : uint32_t {
    kLogin = 1u << 0,         // the login table (every state)
    kGeneral = 1u << 1,       // the general table (every state)
    kConnected = 1u << 2,     // the table of the connected states
    kDeployedOnly = 1u << 3,  // only where the deployment is not production
    kNeedsAccess = 1u << 4,   // only for a player with developer access (or off production)
    kServerMayRun = 1u << 5,  // display-only: the server may run it on the client
  };
  static constexpr int32_t kNotMasked = -1;

  ConsoleCommandDeclaration(Body body, const char* name, uint32_t flags, const char* help = nullptr,
                            int32_t maskedShown = kNotMasked);
  ConsoleCommandDeclaration(const ConsoleCommandDeclaration&) = delete;
  ConsoleCommandDeclaration& operator=(const ConsoleCommandDeclaration&) = delete;

  static const ConsoleCommandDeclaration* First();
  const ConsoleCommandDeclaration* Next() const { return next; }

  const char* const name;
  const uint32_t flags;
  const Body body;
  const char* const help;      // the line "commands" prints; null: not listed
  const int32_t maskedShown;   // arguments shown before masking; kNotMasked: none

 private:
  // Set once, while the list is made at static initialisation.
  mutable const ConsoleCommandDeclaration* next = nullptr;
};

void RegisterLoginCommands(GameDeveloperConsole& console);
void RegisterGeneralCommands(GameDeveloperConsole& console);
void RegisterConnectedCommands(GameDeveloperConsole& console);

}  // namespace hlx
