// The console's command tables: login and lobby commands, the general
// commands and the connected-state commands, and their bodies.
#include <cstdlib>
#include <string>
#include <vector>

#include "console/ConsoleText.h"
#include "console/DebugOverlay.h"
#include "console/GameDeveloperConsole.h"

namespace hlx {

namespace {

using Args = std::vector<std::string>;
constexpr int32_t kLoginScreen = 10;

void SetLobby(GameDeveloperConsole& c, const Args& args) {
  GameConsoleHost& host = c.gameHost;
  if (host.ClientState() != kLoginScreen) return;
  const long n = args.size() >= 2 ? ParseDecimal(args[0]) : -1;
  if (args.size() < 2 || n == -1 || args[1].empty()) {
    c.Print(3, "Usage: setlobby <id> <server> (eg: setlobby 25 %s)", "local");
    return;
  }
  host.StoreDirectLoginValue("lobbyID", std::to_string(n));
  host.StoreDirectLoginValue("host", args[1]);
  const std::string hostName = args[1] + "." + host.WebDomain();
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

void DirectLogin(GameDeveloperConsole& c, const Args& args) {
  if (args.size() < 2) return;
  GameConsoleHost& host = c.gameHost;
  // The user name is kept for the next start; the password is handed to the
  // login and kept nowhere.
  host.StoreDirectLoginValue("username", args[0]);
  host.HoldDirectLoginCredentials(args[0], args[1]);
  const std::string code = args.size() >= 3 ? args[2] : std::string();
  if (host.CanStartLogin()) host.StartDirectLogin(args[0], args[1], code);
  c.Print(2, "Attempting direct login as: %s", args[0].c_str());
}

bool SsoGate(GameDeveloperConsole& c) {
  if (c.gameHost.ClientState() != kLoginScreen) {
    c.Print(3, "Warning - Command only available on login screen");
    return false;
  }
  if (!c.gameHost.HasOAuthAccessToken()) {
    c.Print(3, "Warning - We do not have OAuth2 credentials, command ignored");
    return false;
  }
  return true;
}

void EnvGetVar(GameDeveloperConsole& c, const Args& args) {
  if (args.size() != 1) {
    c.Print(3, "Usage: env-getvar <key> (eg: 'env-getvar PATH' )");
    return;
  }
  const char* value = std::getenv(args[0].c_str());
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

void Help(GameDeveloperConsole& c, const Args&) {
  c.Print(2, "commands - This command");
  c.Print(2, "cls - Clear console");
  c.Print(2, "displayfps - Toggle FPS and other information");
  c.Print(2, "renderer - Print graphics renderer information");
  c.Print(2, "getcamerapos - Print location and direction of camera for use in bug reports");
}

void DisplayFps(GameDeveloperConsole& c, bool full, bool small) {
  DebugOverlayManager* manager = c.gameHost.Overlays();
  if (manager == nullptr) {
    c.Print(3, "No diagnostic overlays in this client");
    return;
  }
  manager->DisableAll();
  manager->SetEnabledByKind(DebugOverlay::kFrameRate, true);
  if (!small) {
    manager->SetEnabledByKind(DebugOverlay::kMemory, true);
    manager->SetEnabledByKind(DebugOverlay::kDiskCache, true);
    manager->SetEnabledByKind(DebugOverlay::kConnectionStatus, true);
  }
  OverlayGraphsEnabled = small ? 0 : 1;
  manager->expandable = full ? 1 : 0;
  manager->visible = manager->visible ? 0 : 1;
}

void Renderer(GameDeveloperConsole& c, const Args&) {
  std::string version, vendor, renderer;
  std::vector<std::string> extensions;
  c.Print(2, "Backend: %s", "OpenGL  (XGL)");
  if (!c.gameHost.RendererStrings(version, vendor, renderer, extensions)) return;
  if (!version.empty()) c.Print(2, "Name: %s", version.c_str());
  if (!vendor.empty()) c.Print(2, "Vendor: %s", vendor.c_str());
  if (!renderer.empty()) c.Print(2, "Renderer: %s", renderer.c_str());
  std::string joined;
  for (const auto& name : extensions) {
    if (!joined.empty()) joined += ' ';
    joined += name;
  }
  const auto names = SplitByAny(joined, " ");
  if (names.empty()) return;
  std::string line = "Capabilities:\b" + names[0];
  size_t cells = 2;
  for (size_t i = 1; i < names.size(); ++i) {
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

bool AccessGate(GameDeveloperConsole& c) {
  if (c.gameHost.DeploymentMode() != 0) return true;
  int32_t access = 0;
  return c.gameHost.AccessLevel(access) && access > 1;
}

void CopyDeviceToken(GameDeveloperConsole& c) {
  std::string token;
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

uint32_t ReadId(const std::string& text) { return static_cast<uint32_t>(std::strtol(text.c_str(), nullptr, 10)); }

}  // namespace

void RegisterLoginCommands(GameDeveloperConsole& c) {
  GameConsoleHost& host = c.gameHost;
  if (host.DeploymentMode() != 0) {
    c.Register("setlobby", [&c](const Args& args) { SetLobby(c, args); });
    c.Register("review", [](const Args&) {});
    c.Register("openshop", [&c](const Args& args) {
      if (args.empty()) c.Print(3, "Usage: openshop <id> (eg: openshop 1)");
    });
    c.Register("disableautoworldselect", [&c](const Args&) {
      if (c.gameHost.ClientState() != kLoginScreen) return;
      if (!c.gameHost.DisableAutoWorldSelect()) {
        c.Print(3, "Auto world select is not available in this client");
        return;
      }
      c.Print(2, "Auto world select disabled");
    });
    c.Register("enabledesktopsso", [&c](const Args&) {
      if (c.gameHost.ClientState() != kLoginScreen) return;
      if (!c.gameHost.EnableDesktopOneTimeLogin()) {
        c.Print(3, "One-time login is not available in this client");
        return;
      }
      c.Print(2, "Enabled OTL on Desktop");
    });
    c.Register("directlogin-game-sso", [&c](const Args&) {
      if (!SsoGate(c)) return;
      if (c.gameHost.CanStartLogin()) c.gameHost.StartOAuthWorldLogin();
      c.Print(2, "Attempting to login to world using OAuth2 credentials");
    });
    c.RegisterMasked("directlogin", [&c](const Args& args) { DirectLogin(c, args); }, 1);
    c.RegisterMasked("dl", [&c](const Args& args) { DirectLogin(c, args); }, 1);
  }
  c.Register("env-getvar", [&c](const Args& args) { EnvGetVar(c, args); });
  c.Register("directlogin-lobby-sso", [&c](const Args&) {
    if (!SsoGate(c)) return;
    if (c.gameHost.CanStartLogin()) c.gameHost.StartLobbyLogin();
    c.Print(2, "Attempting to login to lobby");
  });
}

void RegisterGeneralCommands(GameDeveloperConsole& c) {
  c.Register("help", [&c](const Args& args) { Help(c, args); });
  c.Register("commands", [&c](const Args& args) { Help(c, args); });
  c.Register("cls", [&c](const Args&) { c.ClearOutput(); });
  c.Register("displayfps", [&c](const Args&) { DisplayFps(c, false, false); });
  c.Register("displayfpsfull", [&c](const Args&) { DisplayFps(c, true, false); });
  c.Register("displayfpssmall", [&c](const Args&) { DisplayFps(c, false, true); });
  c.Register("disablesnow", [&c](const Args&) { c.snowEnabled = false; });
  c.Register("enablesnow", [&c](const Args&) { c.snowEnabled = true; });
  c.Register("renderer", [&c](const Args& args) { Renderer(c, args); });
}

void RegisterConnectedCommands(GameDeveloperConsole& c) {
  c.Register("deletevs5caches", [&c](const Args&) {
    if (!c.gameHost.DeleteCaches()) c.Print(3, "No disk cache to delete");
  });
  c.SetFallbackHandler([&c](const std::string& line, bool fromTool, bool partial) {
    c.ForwardCommandToServer(line, fromTool, partial);
  });
  c.Register("getcamerapos", [&c](const Args&) {
    WorldPosition position, lookAt;
    if (!c.gameHost.CameraPositions(position, lookAt)) {
      c.Print(3, "No camera in this client");
      return;
    }
    c.Print(2, "Pos: %s", PositionText(position).c_str());
    c.Print(2, "Look: %s", PositionText(lookAt).c_str());
  });
  if (!AccessGate(c)) return;
  c.Register("getclientvarpbit", [&c](const Args& args) {
    if (args.empty()) return;
    const uint32_t id = ReadId(args[0]);
    int32_t value = 0;
    if (!c.gameHost.ReadVarBit(id, value)) {
      c.Print(3, "Unknown %s %d", "varpbit", static_cast<int32_t>(id));
      return;
    }
    c.Print(2, "varpbit[%d] = %d", static_cast<int32_t>(id), value);
  });
  c.Register("getclientvarp", [&c](const Args& args) {
    if (args.empty()) return;
    const uint32_t id = ReadId(args[0]);
    std::string value;
    if (!c.gameHost.ReadVarp(id, value)) {
      c.Print(3, "Unknown %s %d", "varp", static_cast<int32_t>(id));
      return;
    }
    c.Print(2, "varp[%d] = %s", static_cast<int32_t>(id), value.c_str());
  });
  c.Register("clientdrop", [&c](const Args&) { c.gameHost.DropConnection(); });
  c.Register("debugcamera", [&c](const Args&) {
    if (!c.gameHost.ToggleDebugCamera()) c.Print(3, "No debug camera in this client");
  });
  c.Register("360camera", [&c](const Args&) {
    if (!c.gameHost.TogglePanorama()) c.Print(3, "No panorama capture in this client");
  });
  c.Register("toggleoverlays", [&c](const Args&) {
    if (!c.gameHost.ToggleEntityOverlays()) c.Print(3, "No entity overlays in this client");
  });
  c.Register("copydevicetoken", [&c](const Args&) { CopyDeviceToken(c); });
}

}  // namespace hlx
