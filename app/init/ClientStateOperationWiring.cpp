/*
 * Connects the client-state script operations to the running application. The wiring registers the
 * operations in the opcode table, then fills one set of hosts from small adapter objects, closures
 * and shared tables, and binds it. The adapters and closures hold only the application and look up
 * its window, settings, protocol client and members when asked, so parts made or replaced later
 * are found. The application must therefore outlive the binding.
 */
#include "app/init/ClientStateOperationWiring.h"

#include <SDL2/SDL.h>

#include <memory>

#include "app/ClientApplication.h"
#include "app/Window.h"
#include "app/init/ClientInit.h"
#include "app/init/InterfaceRuntime.h"
#include "ops/ClientStateOperations.h"
#include "protocol/LocalPlayer.h"
#include "protocol/ProtocolClient.h"
#include "scene/actors/Actor.h"
#include "scene/actors/HighlightStyleTable.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptRunner.h"

namespace hlx {

namespace {

class ClientGraphicsQueries final : public GraphicsQueryHost {
 public:
  explicit ClientGraphicsQueries(ClientApplication& app) : app_(app) {}
  bool IsFullScreen() override {
    const Window* window = app_.GetWindow();
    SDL_Window* sdl = window != nullptr && window->handle ? window->handle->GetSdlWindow() : nullptr;
    // SDL's desktop full-screen flag includes the SDL_WINDOW_FULLSCREEN bit, so this one test
    // covers both full-screen modes; without a window the answer is false.
    return sdl != nullptr && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN) != 0;
  }
  // The graphics settings go to the server again with the next report.
  void ClearReportFlag() override {
    if (app_.inputReport) app_.inputReport->reporter.settingsSent = false;
  }

 private:
  ClientApplication& app_;
};

class ClientInputValueSource final : public ClientInputSource {
 public:
  explicit ClientInputValueSource(ClientApplication& app) : app_(app) {}
  void Read(ClientInputValues& values) override {
    // Without members these two fields keep what the caller put in them; hasLocalPlayer is written
    // either way.
    if (app_.clientMembers) {
      values.displayLanguageId = app_.clientMembers->scriptContext.displayLanguage;
      values.hasServerVariables = app_.clientMembers->scriptContext.serverVariables != nullptr;
    }
    values.hasLocalPlayer = app_.protocolClient && app_.protocolClient->localPlayer;
  }

 private:
  ClientApplication& app_;
};

// Process-lifetime pieces the operations keep between runs.
ComponentTextureReferences gComponentTextures;
ScriptSearchResults gSearchResults;

}  // namespace

void WireClientStateOperations(ClientApplication& app, ScriptOpcodeTable& table, const ScriptRunner* runner) {
  RegisterClientStateOperations(table);
  // One client per process; a later init (tests boot several) replaces them.
  static std::unique_ptr<ClientGraphicsQueries> graphicsQueries;
  static std::unique_ptr<ClientInputValueSource> inputValues;
  // The hosts hold raw pointers to these two objects. On a later call the old ones are destroyed
  // here, so no client-state operation may run until the new set is bound at the end.
  graphicsQueries = std::make_unique<ClientGraphicsQueries>(app);
  inputValues = std::make_unique<ClientInputValueSource>(app);
  ClientApplication* client = &app;
  ClientStateHosts hosts;
  hosts.graphics = [client] { return client->graphicsSettings.get(); };
  hosts.graphicsHost = graphicsQueries.get();
  hosts.input = inputValues.get();
  hosts.textureReferences = &gComponentTextures;
  hosts.searchResults = &gSearchResults;
  hosts.highlightStyles = &ProcessHighlightStyles();
  hosts.runner = runner;
  hosts.miniMenu = [client]() -> MiniMenu* {
    auto* runtime = dynamic_cast<InterfaceRuntime*>(client->subsystems.interfaces.get());
    return runtime != nullptr ? &runtime->Menu().Menu() : nullptr;
  };
  // Before the player's index arrives the key's low half is 0 and its class byte 255.
  hosts.localPlayerKey = [client](uint32_t& key) {
    if (!client->protocolClient || !client->protocolClient->localPlayer) return false;
    const int32_t index = client->protocolClient->localPlayer->playerIndex;
    // The mask keeps the index out of the class byte: 5 and 0x10005 both give a low half of 5.
    key = index < 0 ? 0xFF0000u : (static_cast<uint32_t>(index) & 0xFFFFu) | (PlayerActor::kPlayerClass << 16);
    return true;
  };
  BindClientStateHosts(hosts);
}

}  // namespace hlx
