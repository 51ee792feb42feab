#include "console/GameDeveloperConsole.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "console/ConsoleText.h"
#include "core/state/ClientStates.h"

namespace hlx {

namespace {

constexpr const char* kWelcome[] = {
    "This is the developer console. To close, press the ALT-`, ALT-\xC2\xB2 or ALT-\xC2\xA7 keys on your keyboard.",
    "Das ist die Entwicklerkonsole. Zum Schlie\xC3\x9F" "en, die Tasten ALT+`, ALT+\xC2\xB2 oder ALT+\xC2\xA7 dr\xC3\xBC" "cken.",
    "Ceci est la console de d\xC3\xA9veloppement. Pour la fermer, appuyez sur les touches ALT+`, ALT+\xC2\xB2 ou ALT+\xC2\xA7.",
    "Este \xC3\xA9 o painel de controle do desenvolvedor. Para fechar, pressione ALT-`, ALT-\xC2\xB2 ou ALT-\xC2\xA7.",
    "",
    "Esta es la consola de desarrolador. Para cerrarla, pulsa las teclas ALT-`, ALT-\xC2\xB2 or ALT-\xC2\xA7 en tu teclado."};

constexpr const char* kSecretWords[] = {"TOKEN", "SECRET", "PASSWORD", "PASSWD", "KEY", "CREDENTIAL", "AUTH", "SESSION", "COOKIE"};

}  // namespace

bool SecretVariableName(const std::string& name) {
  std::string upper;
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return std::any_of(std::begin(kSecretWords), std::end(kSecretWords),
                     [&](const char* word) { return upper.find(word) != std::string::npos; });
}

std::string PositionText(const WorldPosition& p) {
  const int32_t X = static_cast<int32_t>(std::trunc(p.x));
  const int32_t Y = static_cast<int32_t>(std::trunc(p.y));
  const int32_t Z = static_cast<int32_t>(std::trunc(p.z));
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%d,%d,%d,%d,%d (+%d,+%d,Y=%d)", p.level, X >> 15, Z >> 15, (X >> 9) & 63,
                (Z >> 9) & 63, X % 512, Z % 512, Y);
  return buffer;
}

const char* GameDeveloperConsole::WelcomeText(int32_t language) {
  return language >= 0 && language < 6 ? kWelcome[language] : "";
}

GameDeveloperConsole::GameDeveloperConsole(GameConsoleHost& host) : DeveloperConsole(host), gameHost(host) {}

void GameDeveloperConsole::Toggle() {
  int32_t access = 0;
  const bool hasPlayer = gameHost.AccessLevel(access);
  const int32_t session = gameHost.SessionKind();
  if (gameHost.DeploymentMode() == 0 && (session == 7 || session == 8) && (!hasPlayer || access <= 0)) return;
  DeveloperConsole::Toggle();
  if (!welcomeShown) {
    welcomeShown = true;
    Print(1, "%s", WelcomeText(gameHost.DisplayLanguage()));
  }
}

bool GameDeveloperConsole::OnWheel(float x, float y, float delta) {
  const int32_t d = static_cast<int32_t>(delta);
  int32_t level = 0, tileX = 0, tileZ = 0;
  if (host.KeyHeld(kKeyLeftCtrl) && host.KeyHeld(kKeyLeftShift) && d != 0 &&
      gameHost.LocalPlayerTile(level, tileX, tileZ)) {
    Teleport(level + d, tileX, tileZ);
    return false;
  }
  return DeveloperConsole::OnWheel(x, y, delta);
}

void GameDeveloperConsole::OnClientStateChange(int32_t, int32_t newState) {
  if (newState != builtState) {
    ClearCommands();
    if (newState == ClientStates::kLobby || newState == ClientStates::kInGame ||
        newState == ClientStates::kChangingWorld) {
      RegisterConnectedCommands(*this);
    }
    RegisterLoginCommands(*this);
    RegisterGeneralCommands(*this);
    builtState = newState;
  }
  CloseMatches();
}

void GameDeveloperConsole::ExecuteServerLine(const std::string& line) {
  // Only a command this client has runs: an unknown one would go to the
  // fallback, which in the connected states hands it straight back to the
  // server that sent it.
  const std::string name(CommandNameOf(TrimSpacesTabs(line)));
  if (!ServerCommandAllowed(line) || registry.Find(name) == nullptr) {
    ++refusedServerLines;
    return;
  }
  ExecuteLine(line, false, nullptr, -1);
}

void GameDeveloperConsole::ForwardCommandToServer(const std::string& line, bool fromTool, bool partial) {
  const std::string text = TrimSpacesTabs(line);
  if (text.size() > kMaxForwardedLength) return;
  // Whatever the deployment registers, a login line never leaves the client.
  if (MaskedCommand(std::string(CommandNameOf(text)), nullptr)) return;
  std::vector<uint8_t> body;
  body.reserve(text.size() + 4);
  std::string bytes;
  for (char c : text) {
    if (c != '\0') bytes += c;
  }
  body.push_back(static_cast<uint8_t>(bytes.size() + 1 + 2));
  body.push_back(fromTool ? 1 : 0);
  body.push_back(partial ? 1 : 0);
  body.insert(body.end(), bytes.begin(), bytes.end());
  body.push_back(0);
  gameHost.QueueDeveloperCommand(body);
}

}  // namespace hlx
