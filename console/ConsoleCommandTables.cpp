// The console's commands, each declared once beside its body with
// HLX_CONSOLE_COMMAND (name, table, gates, help line, masking), and the
// three tables that register them: login and lobby, general, connected.
#include <cstdlib>
#include <string>
#include <vector>

#include "console/ConsoleText.h"
#include "console/DebugOverlay.h"
#include "console/GameDeveloperConsole.h"
#include "core/state/ClientStates.h"

namespace hlx {

namespace {

// The declarations in the order of this file: "commands" lists them so.
const ConsoleCommandDeclaration* gFirstDeclaration = nullptr;
// Both pointers start as constants, so they are already null when the first declaration's
// constructor runs during static initialisation.
const ConsoleCommandDeclaration* gLastDeclaration = nullptr;

}  // namespace

// Each declaration links itself to the tail of one list while the program starts. Objects in one
// source file are constructed from top to bottom, which gives the list its order. The list holds
// the address of the object itself, so a declaration must have static lifetime; a temporary would
// leave a dangling link.
ConsoleCommandDeclaration::ConsoleCommandDeclaration(Body commandBody, const char* commandName, uint32_t commandFlags,
                                                     const char* helpLine, int32_t shown)
    : name(commandName), flags(commandFlags), body(commandBody), help(helpLine), maskedShown(shown) {
  if (gLastDeclaration != nullptr) {
    gLastDeclaration->next = this;
  } else {
    gFirstDeclaration = this;
  }
  gLastDeclaration = this;
}

const ConsoleCommandDeclaration* ConsoleCommandDeclaration::First() { return gFirstDeclaration; }

namespace {

using Args = std::vector<std::string>;
using Declared = ConsoleCommandDeclaration;

// Declares the command and opens its body, which sees the console as `c` and
// the arguments as `args`.
#define HLX_CONSOLE_COMMAND(ident, ...)                                      \
  void ident(GameDeveloperConsole& c, const Args& args);                     \
  const ConsoleCommandDeclaration ident##Declaration(ident, __VA_ARGS__);    \
  void ident([[maybe_unused]] GameDeveloperConsole& c, [[maybe_unused]] const Args& args)

// Prints the reason for a refusal itself, so a caller only has to return. The screen is checked
// before the credentials, and only the first failure is reported.
bool SsoGate(GameDeveloperConsole& c) {
  if (c.gameHost.ClientState() != ClientStates::kLoginScreen) {
    c.Print(3, "Warning - Command only available on login screen");
    return false;
  }
  if (!c.gameHost.HasOAuthAccessToken()) {
    c.Print(3, "Warning - We do not have OAuth2 credentials, command ignored");
    return false;
  }
  return true;
}

// A deployment mode other than 0 lets everyone through. In mode 0 the host must know the access
// level and it must be above 1: level 2 passes, while level 1 or an unknown level does not.
bool AccessGate(GameDeveloperConsole& c) {
  if (c.gameHost.DeploymentMode() != 0) return true;
  int32_t access = 0;
  return c.gameHost.AccessLevel(access) && access > 1;
}

// Reads leading digits and ignores the rest: "12abc" gives 12, and text without a number gives 0.
// "-1" wraps to the largest id, which the messages print as -1 again through their signed cast.
uint32_t ReadId(const std::string& text) { return static_cast<uint32_t>(std::strtol(text.c_str(), nullptr, 10)); }

// ---- login and lobby ----

HLX_CONSOLE_COMMAND(SetLobby, "setlobby", Declared::kLogin | Declared::kDeployedOnly) {
  GameConsoleHost& host = c.gameHost;
  if (host.ClientState() != ClientStates::kLoginScreen) return;
  // args[0] is read only when both arguments are there; -1 marks a missing or unusable id, and one
  // test below catches both.
  const long n = args.size() >= 2 ? ParseDecimal(args[0]) : -1;
  if (args.size() < 2 || n == -1 || args[1].empty()) {
    c.Print(3, "Usage: setlobby <id> <server> (eg: setlobby 25 %s)", "local");
    return;
  }
  // Both values are stored before the switch is tried, so they remain even if SetLobbyServer
  // answers false.
  host.StoreDirectLoginValue("lobbyID", std::to_string(n));
  host.StoreDirectLoginValue("host", args[1]);
  const std::string hostName = args[1] + "." + host.WebDomain();
  // Id 25 becomes world 1124. In deployment mode 0 the two fixed ports are used; in the other
  // modes they follow from the world, here 41124 and 51124.
  const int32_t world = static_cast<int32_t>(n) + 1099;
  uint16_t first = 43594, second = 443;
  if (host.DeploymentMode() != 0) {
    first = static_cast<uint16_t>(world + 40000);
    second = static_cast<uint16_t>(world + 50000);
  }
  if (!host.SetLobbyServer(world, hostName, first, second)) {
    c.Print(3, "Lobby server selection is not available in this client");
    return;
  }
  c.Print(2, "Lobby server now node %d on %s", static_cast<int>(n), args[1].c_str());
}

HLX_CONSOLE_COMMAND(Review, "review", Declared::kLogin | Declared::kDeployedOnly) {}

HLX_CONSOLE_COMMAND(OpenShop, "openshop", Declared::kLogin | Declared::kDeployedOnly) {
  if (args.empty()) c.Print(3, "Usage: openshop <id> (eg: openshop 1)");
}

HLX_CONSOLE_COMMAND(DisableAutoWorldSelect, "disableautoworldselect", Declared::kLogin | Declared::kDeployedOnly) {
  // Away from the login screen this returns without a word, unlike the commands that go through
  // SsoGate.
  if (c.gameHost.ClientState() != ClientStates::kLoginScreen) return;
  if (!c.gameHost.DisableAutoWorldSelect()) {
    c.Print(3, "Auto world select is not available in this client");
    return;
  }
  c.Print(2, "Auto world select disabled");
}

HLX_CONSOLE_COMMAND(EnableDesktopSso, "enabledesktopsso", Declared::kLogin | Declared::kDeployedOnly) {
  if (c.gameHost.ClientState() != ClientStates::kLoginScreen) return;
  if (!c.gameHost.EnableDesktopOneTimeLogin()) {
    c.Print(3, "One-time login is not available in this client");
    return;
  }
  c.Print(2, "Enabled OTL on Desktop");
}

HLX_CONSOLE_COMMAND(GameSso, "directlogin-game-sso", Declared::kLogin | Declared::kDeployedOnly) {
  if (!SsoGate(c)) return;
  if (c.gameHost.CanStartLogin()) c.gameHost.StartOAuthWorldLogin();
  c.Print(2, "Attempting to login to world using OAuth2 credentials");
}

// The password is masked in the input line after the first argument.
HLX_CONSOLE_COMMAND(DirectLogin, "directlogin", Declared::kLogin | Declared::kDeployedOnly, nullptr, 1) {
  if (args.size() < 2) return;
  GameConsoleHost& host = c.gameHost;
  // The user name is kept for the next start; the password is handed to the
  // login and kept nowhere.
  host.StoreDirectLoginValue("username", args[0]);
  host.HoldDirectLoginCredentials(args[0], args[1]);
  // The third argument is optional; without it an empty code is passed on.
  const std::string code = args.size() >= 3 ? args[2] : std::string();
  if (host.CanStartLogin()) host.StartDirectLogin(args[0], args[1], code);
  c.Print(2, "Attempting direct login as: %s", args[0].c_str());
}
// A second name for the same body. Masking belongs to the declaration and not to the body, so the
// 1 must be repeated here or the password typed after "dl" would not be masked like the one after
// "directlogin".
const Declared kDlDeclaration(DirectLogin, "dl", Declared::kLogin | Declared::kDeployedOnly, nullptr, 1);

HLX_CONSOLE_COMMAND(EnvGetVar, "env-getvar", Declared::kLogin) {
  if (args.size() != 1) {
    c.Print(3, "Usage: env-getvar <key> (eg: 'env-getvar PATH' )");
    return;
  }
  const char* value = std::getenv(args[0].c_str());
  // A variable that is set but empty is answered like one that is not set. As this comes before
  // the masking, a masked answer still tells that the variable has a value.
  if (value == nullptr || value[0] == '\0') {
    c.Print(4, "Unable to get process environment variable");
    return;
  }
  // Sign-in tokens and deployment secrets live in the environment: their
  // values stay off the screen, the clipboard copy of the output and logs.
  if (SecretVariableName(args[0])) {
    c.Print(2, "'%s' is mapped to '%s'", args[0].c_str(), "********");
    return;
  }
  c.Print(2, "'%s' is mapped to '%s'", args[0].c_str(), value);
}

// Without kDeployedOnly this is registered in every deployment mode, unlike the world login above.
HLX_CONSOLE_COMMAND(LobbySso, "directlogin-lobby-sso", Declared::kLogin) {
  if (!SsoGate(c)) return;
  if (c.gameHost.CanStartLogin()) c.gameHost.StartLobbyLogin();
  c.Print(2, "Attempting to login to lobby");
}

// ---- general ----

HLX_CONSOLE_COMMAND(Help, "help", Declared::kGeneral) {
  // Walks all declarations, not just the registered ones, so getcamerapos is listed even before a
  // connection exists. Commands without a help line are left out.
  for (const Declared* d = Declared::First(); d != nullptr; d = d->Next()) {
    if (d->help != nullptr) c.Print(2, "%s - %s", d->name, d->help);
  }
}
// Runs the same body as "help" and carries the help line, so the listing shows this name.
const Declared kCommandsDeclaration(Help, "commands", Declared::kGeneral, "This command");

HLX_CONSOLE_COMMAND(Cls, "cls", Declared::kGeneral | Declared::kServerMayRun, "Clear console") { c.ClearOutput(); }

void DisplayFps(GameDeveloperConsole& c, bool full, bool small) {
  DebugOverlayManager* manager = c.gameHost.Overlays();
  if (manager == nullptr) {
    c.Print(3, "No diagnostic overlays in this client");
    return;
  }
  // Starts from nothing enabled, so the small display does not keep the memory, cache and
  // connection overlays of an earlier larger one.
  manager->DisableAll();
  manager->SetEnabledByKind(DebugOverlay::kFrameRate, true);
  if (!small) {
    manager->SetEnabledByKind(DebugOverlay::kMemory, true);
    manager->SetEnabledByKind(DebugOverlay::kDiskCache, true);
    manager->SetEnabledByKind(DebugOverlay::kConnectionStatus, true);
  }
  OverlayGraphsEnabled = small ? 0 : 1;
  manager->expandable = full ? 1 : 0;
  // The three commands flip one shared switch: displayfps followed by displayfpssmall ends hidden,
  // and the next of them shows the overlays again.
  manager->visible = manager->visible ? 0 : 1;
}

HLX_CONSOLE_COMMAND(DisplayFpsCommand, "displayfps", Declared::kGeneral | Declared::kServerMayRun,
                    "Toggle FPS and other information") {
  DisplayFps(c, false, false);
}
HLX_CONSOLE_COMMAND(DisplayFpsFull, "displayfpsfull", Declared::kGeneral | Declared::kServerMayRun) {
  DisplayFps(c, true, false);
}
HLX_CONSOLE_COMMAND(DisplayFpsSmall, "displayfpssmall", Declared::kGeneral | Declared::kServerMayRun) {
  DisplayFps(c, false, true);
}
HLX_CONSOLE_COMMAND(DisableSnow, "disablesnow", Declared::kGeneral | Declared::kServerMayRun) {
  c.snowEnabled = false;
}
HLX_CONSOLE_COMMAND(EnableSnow, "enablesnow", Declared::kGeneral | Declared::kServerMayRun) { c.snowEnabled = true; }

HLX_CONSOLE_COMMAND(Renderer, "renderer", Declared::kGeneral, "Print graphics renderer information") {
  std::string version, vendor, renderer;
  std::vector<std::string> extensions;
  c.Print(2, "Backend: %s", "OpenGL  (XGL)");
  // The backend line is already printed, so it appears even when the host has no strings to give.
  if (!c.gameHost.RendererStrings(version, vendor, renderer, extensions)) return;
  if (!version.empty()) c.Print(2, "Name: %s", version.c_str());
  if (!vendor.empty()) c.Print(2, "Vendor: %s", vendor.c_str());
  if (!renderer.empty()) c.Print(2, "Renderer: %s", renderer.c_str());
  std::string joined;
  for (const auto& name : extensions) {
    if (!joined.empty()) joined += ' ';
    joined += name;
  }
  // Joining and splitting again gives one name per item even if a single extension string held
  // several, separated by spaces.
  const auto names = SplitByAny(joined, " ");
  if (names.empty()) return;
  std::string line = "Capabilities:\b" + names[0];
  // The label counts as a cell, so the first line has room for three names and later lines for
  // four. Eight names give lines of three, four and one, the last filled up with three blank
  // cells.
  size_t cells = 2;
  for (size_t i = 1; i < names.size(); ++i) {
    // A full line is printed only when another name follows, so the last line, full or not, is
    // left to the print after the padding.
    if (cells == 4) {
      c.Print(2, "%s", line.c_str());
      line.clear();
      cells = 0;
    }
    line += "\b" + names[i];
    ++cells;
  }
  while (cells < 4) {
    line += "\b ";
    ++cells;
  }
  c.Print(2, "%s", line.c_str());
}

// ---- connected ----

HLX_CONSOLE_COMMAND(DeleteCaches, "deletevs5caches", Declared::kConnected) {
  if (!c.gameHost.DeleteCaches()) c.Print(3, "No disk cache to delete");
}

HLX_CONSOLE_COMMAND(GetCameraPos, "getcamerapos", Declared::kConnected,
                    "Print location and direction of camera for use in bug reports") {
  WorldPosition position, lookAt;
  if (!c.gameHost.CameraPositions(position, lookAt)) {
    c.Print(3, "No camera in this client");
    return;
  }
  c.Print(2, "Pos: %s", PositionText(position).c_str());
  c.Print(2, "Look: %s", PositionText(lookAt).c_str());
}

HLX_CONSOLE_COMMAND(GetClientVarpBit, "getclientvarpbit", Declared::kConnected | Declared::kNeedsAccess) {
  if (args.empty()) return;
  const uint32_t id = ReadId(args[0]);
  int32_t value = 0;
  if (!c.gameHost.ReadVarBit(id, value)) {
    c.Print(3, "Unknown %s %d", "varpbit", static_cast<int32_t>(id));
    return;
  }
  c.Print(2, "varpbit[%d] = %d", static_cast<int32_t>(id), value);
}

HLX_CONSOLE_COMMAND(GetClientVarp, "getclientvarp", Declared::kConnected | Declared::kNeedsAccess) {
  if (args.empty()) return;
  const uint32_t id = ReadId(args[0]);
  // A varp comes back as text, where a varbit is a plain number.
  std::string value;
  if (!c.gameHost.ReadVarp(id, value)) {
    c.Print(3, "Unknown %s %d", "varp", static_cast<int32_t>(id));
    return;
  }
  c.Print(2, "varp[%d] = %s", static_cast<int32_t>(id), value.c_str());
}

HLX_CONSOLE_COMMAND(ClientDrop, "clientdrop", Declared::kConnected | Declared::kNeedsAccess) {
  c.gameHost.DropConnection();
}

HLX_CONSOLE_COMMAND(DebugCamera, "debugcamera", Declared::kConnected | Declared::kNeedsAccess) {
  // Success prints nothing; only a client without the feature answers.
  if (!c.gameHost.ToggleDebugCamera()) c.Print(3, "No debug camera in this client");
}

HLX_CONSOLE_COMMAND(Panorama, "360camera", Declared::kConnected | Declared::kNeedsAccess) {
  if (!c.gameHost.TogglePanorama()) c.Print(3, "No panorama capture in this client");
}

HLX_CONSOLE_COMMAND(ToggleOverlays, "toggleoverlays",
                    Declared::kConnected | Declared::kNeedsAccess | Declared::kServerMayRun) {
  if (!c.gameHost.ToggleEntityOverlays()) c.Print(3, "No entity overlays in this client");
}

HLX_CONSOLE_COMMAND(CopyDeviceToken, "copydevicetoken", Declared::kConnected | Declared::kNeedsAccess) {
  std::string token;
  // An empty token counts as none, so the clipboard keeps what it held. The token itself is not
  // printed, only whether the copy worked.
  if (!c.gameHost.DeviceToken(token) || token.empty()) {
    c.Print(3, "No device token in this client");
    return;
  }
  if (!c.host.SetClipboardText(token)) {
    c.Print(3, "The clipboard did not take the device token");
    return;
  }
  c.Print(1, "Copied device token to clipboard");
}

#undef HLX_CONSOLE_COMMAND

// Registers the declared commands of one table that the console's gates let through.
void RegisterTable(GameDeveloperConsole& c, uint32_t table) {
  // The deployment mode and the access level are judged here, at registration, and not when a
  // command runs. If either changes later, the registered set stays as it is until the table is
  // registered again.
  const bool deployed = c.gameHost.DeploymentMode() != 0;
  bool accessChecked = false, access = false;
  for (const Declared* d = Declared::First(); d != nullptr; d = d->Next()) {
    if ((d->flags & table) == 0) continue;
    if ((d->flags & Declared::kDeployedOnly) != 0 && !deployed) continue;
    if ((d->flags & Declared::kNeedsAccess) != 0) {
      // The host is asked at most once per pass, and not at all when no command in the table needs
      // access.
      if (!accessChecked) access = AccessGate(c), accessChecked = true;
      if (!access) continue;
    }
    const Declared::Body body = d->body;
    // The handler keeps a reference to the console, so it must not outlive it. The body is a
    // copied pointer and does not depend on the loop variable.
    c.RegisterMasked(d->name, [&c, body](const Args& args) { body(c, args); }, d->maskedShown);
  }
}

}  // namespace

// An allow list: a name that is not declared, or lacks kServerMayRun, is refused. Only the
// command's name is compared, so "  cls" passes and "directlogin" does not. It reads the
// declarations alone and does not tell whether the command is registered at the moment.
bool ServerCommandAllowed(const std::string& line) {
  const std::string name(CommandNameOf(TrimSpacesTabs(line)));
  for (const Declared* d = Declared::First(); d != nullptr; d = d->Next()) {
    if ((d->flags & Declared::kServerMayRun) != 0 && name == d->name) return true;
  }
  return false;
}

void RegisterLoginCommands(GameDeveloperConsole& c) { RegisterTable(c, Declared::kLogin); }

void RegisterGeneralCommands(GameDeveloperConsole& c) { RegisterTable(c, Declared::kGeneral); }

// The only one of the three that sets a fallback; registering the login or general table leaves
// the handler alone. The handler refers to the console, which must live as long as it does.
void RegisterConnectedCommands(GameDeveloperConsole& c) {
  // A line no command takes goes to the server while connected.
  c.SetFallbackHandler([&c](const std::string& line, bool fromTool, bool partial) {
    c.ForwardCommandToServer(line, fromTool, partial);
  });
  RegisterTable(c, Declared::kConnected);
}

}  // namespace hlx
