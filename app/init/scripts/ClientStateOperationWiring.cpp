#include "app/init/scripts/ClientStateOperationWiring.h"

#include <SDL2/SDL.h>

#include <memory>

#include "app/parts/GameProtocol.h"
#include "app/parts/Rendering.h"
#include "app/parts/Settings.h"
#include "app/tick/InputReport.h"
#include "app/parts/SignInSession.h"
#include "app/tick/TickSubsystems.h"
#include "app/Window.h"
#include "app/client/ClientObject.h"
#include "app/init/ClientInit.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/tick/Interface2D.h"
#include "app/tick/InterfaceSprites.h"
#include "app/login/LoginController.h"
#include "interface/Component.h"
#include "interface/InterfaceSet.h"
#include "core/diag/DiagnosticSink.h"
#include "render/gl/RenderDevice.h"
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
  // window: the application's window slot, read at each ask.
  ClientGraphicsQueries(const std::unique_ptr<Window>& window, const ClientGameProtocol& protocol)
      : window_(window), protocol_(protocol) {}
  bool IsFullScreen() override {
    const Window* window = window_.get();
    SDL_Window* sdl = window != nullptr && window->handle ? window->handle->GetSdlWindow() : nullptr;
    return sdl != nullptr && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN) != 0;
  }
  // The graphics settings go to the server again with the next report.
  void ClearReportFlag() override {
    if (protocol_.inputReport) protocol_.inputReport->reporter.settingsSent = false;
  }

 private:
  const std::unique_ptr<Window>& window_;
  const ClientGameProtocol& protocol_;
};

// The client object's pointer (in window pixels, as its mouse record keeps
// it), held buttons and modifier byte (1 Shift, 2 Ctrl, 4 Alt: the flag word
// whose bit 2 the option packets carry), the login controller's success
// blocks (the world login's own values, the rest from the last lobby login,
// which the world login does not repeat), the world flags and current world
// of the last login, and the render device's vendor. The map cell grid's flag and mode are the scripts' own
// settings, kept here for the process; the grid holds no entry yet, so its
// current index is -1 and reads an empty entry. The launch values are not
// kept by the client: they keep their defaults.
class ClientInputValueSource final : public ClientInputSource {
 public:
  ClientInputValueSource(const std::unique_ptr<ClientMembers>& members, const ClientGameProtocol& protocol,
                         const ClientSignInSession& session)
      : members_(members), protocol_(protocol), session_(session) {}
  void Read(ClientInputValues& values) override {
    if (members_) {
      values.displayLanguageId = members_->scriptContext.displayLanguage;
      values.hasServerVariables = members_->scriptContext.serverVariables != nullptr;
    }
    if (const ClientObject* client = members_ ? members_->clientObject.get() : nullptr) {
      values.pointerX = client->mouse.windowX;
      values.pointerY = client->mouse.windowY;
      for (int32_t i = 0; i < 3; ++i) values.buttons[i] = client->mouse.held[i];
      values.flagWord = client->keyboard.ModifierByte();
    }
    values.hasLocalPlayer = protocol_.protocolClient && protocol_.protocolClient->localPlayer;
    if (session_.loginController) {
      const LoginController& login = *session_.loginController;
      const AccountInfo& last = login.account;
      const AccountInfo& lobby = login.lobbyAccountKnown ? login.lobbyAccount : last;
      values.replyByte0 = last.info1;
      values.replyByte1 = last.info2;
      values.headFlag = last.info3;
      values.replySignedValue = last.info4;
      values.flagA = last.info6;
      values.flagC = last.info11;
      values.flagB = lobby.info5;
      values.wordA = lobby.info8;
      values.wordB = lobby.info9;
      values.wordC = lobby.info18;
      values.wordD = lobby.info14;
      values.wordE = lobby.info15;
      values.byteC = lobby.info10;
      values.byteD = lobby.info22;
      values.valueA = lobby.info16;
      values.valueB = lobby.info17;
      values.valueC = lobby.info21;
      values.worldPropertyByte = last.worldFlag ? 1 : 0;
      values.membersWorld = last.members ? 1 : 0;
    }
    if (protocol_.protocolClient && protocol_.protocolClient->worldList.currentWorld) {
      values.currentWorldId = protocol_.protocolClient->worldList.currentWorld->worldId;
      if (const WorldEntry* entry = protocol_.protocolClient->worldList.Find(values.currentWorldId)) {
        values.worldPropertyFlags = static_cast<int32_t>(entry->flags);
      }
    }
    if (const RenderDevice* device = RenderDevice::Get()) values.gpuVendorCode = device->capabilities.vendor;
  }
  bool GridFlag() override { return gridFlag_; }
  void SetGridFlag(bool flag) override { gridFlag_ = flag; }
  int32_t GridMode() override { return gridMode_; }
  void SetGridMode(int32_t mode) override { gridMode_ = mode; }
  // The map cell grid's entries are scenes only the scene passes draw; until
  // they exist no grid is ready, and the client says so once.
  bool CurrentGridReady() override {
    if (!saidNoGrid_) {
      saidNoGrid_ = true;
      DiagnosticReport(nullptr, __FILE__, __LINE__,
                       "the map cell grid has no entries: its scenes are drawn by scene passes this client does "
                       "not have yet, so no grid reads as ready");
    }
    return false;
  }

 private:
  const std::unique_ptr<ClientMembers>& members_;
  const ClientGameProtocol& protocol_;
  const ClientSignInSession& session_;
  bool saidNoGrid_ = false;
  bool gridFlag_ = false;
  int32_t gridMode_ = 1;
};

// The interface manager's top-level interface for the size operation: its
// top component (the first of its drawn root list) with the size the last
// layout computed. The component texture keys are sprite keys (bits 0-15 the
// sprite, 18 the caller's flag, 17 a picture made at run time, never
// loaded): their use is counted on, and their load asked of, the client's
// interface sprites, which keep one image per sprite whatever the other bits.
class ClientInterfaceSupport final : public InterfaceSupportHost {
 public:
  ClientInterfaceSupport(const TickSubsystems& subsystems, const ClientRendering& rendering)
      : subsystems_(subsystems), rendering_(rendering) {}
  bool TopLevelComponentSize(int32_t& width, int32_t& height) override {
    auto* runtime = subsystems_.interfaces.get();
    if (runtime == nullptr) return false;
    const SharedRef<Interface>& top = runtime->Manager().TopLevel();
    if (!top) return false;
    for (const ChildEntry& entry : top->RootList()) {
      if (!entry.component) continue;
      width = entry.component->width;
      height = entry.component->height;
      return true;
    }
    return false;
  }
  void CountTextureUse(int64_t key) override {
    int32_t id = -1;
    if (InterfaceSprites* sprites = SpritesFor(key, id)) sprites->AddUse(id);
  }
  void RequestTexture(int64_t key) override {
    int32_t id = -1;
    const SpriteImage* image = nullptr;
    if (InterfaceSprites* sprites = SpritesFor(key, id)) sprites->Find(id, image);
  }

 private:
  static constexpr int64_t kRuntimePictureBit = int64_t{1} << 17;
  InterfaceSprites* SpritesFor(int64_t key, int32_t& id) {
    if (key < 0 || (key & kRuntimePictureBit) != 0 || !rendering_.interface2D) return nullptr;
    id = static_cast<int32_t>(key & 0xFFFF);
    return &rendering_.interface2D->Sprites();
  }

  const TickSubsystems& subsystems_;
  const ClientRendering& rendering_;
};

// Process-lifetime pieces the operations keep between runs.
ComponentTextureReferences gComponentTextures;
ScriptSearchResults gSearchResults;

}  // namespace

void WireClientStateOperations(const ClientStateOperationParts& parts, ScriptOpcodeTable& table,
                               const ScriptRunner* runner) {
  RegisterClientStateOperations(table);
  // One client per process; a later init (tests boot several) replaces them.
  static std::unique_ptr<ClientGraphicsQueries> graphicsQueries;
  static std::unique_ptr<ClientInputValueSource> inputValues;
  static std::unique_ptr<ClientInterfaceSupport> interfaceSupport;
  graphicsQueries = std::make_unique<ClientGraphicsQueries>(parts.window, parts.gameProtocol);
  inputValues = std::make_unique<ClientInputValueSource>(parts.clientMembers, parts.gameProtocol, parts.signInSession);
  interfaceSupport = std::make_unique<ClientInterfaceSupport>(parts.subsystems, parts.rendering);
  ClientStateHosts hosts;
  hosts.graphics = [&settings = parts.clientSettings] { return settings.graphicsSettings.get(); };
  hosts.graphicsHost = graphicsQueries.get();
  hosts.input = inputValues.get();
  hosts.interfaceSupport = interfaceSupport.get();
  hosts.textureReferences = &gComponentTextures;
  hosts.searchResults = &gSearchResults;
  hosts.highlightStyles = &ProcessHighlightStyles();
  hosts.runner = runner;
  hosts.miniMenu = [&subsystems = parts.subsystems]() -> MiniMenu* {
    auto* runtime = subsystems.interfaces.get();
    return runtime != nullptr ? &runtime->Menu().Menu() : nullptr;
  };
  // Before the player's index arrives the key's low half is 0 and its class byte 255.
  hosts.localPlayerKey = [&protocol = parts.gameProtocol](uint32_t& key) {
    if (!protocol.protocolClient || !protocol.protocolClient->localPlayer) return false;
    const int32_t index = protocol.protocolClient->localPlayer->playerIndex;
    key = index < 0 ? 0xFF0000u : (static_cast<uint32_t>(index) & 0xFFFFu) | (PlayerActor::kPlayerClass << 16);
    return true;
  };
  BindClientStateHosts(hosts);
}

}  // namespace hlx
