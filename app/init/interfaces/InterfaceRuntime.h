// Owns: the interface manager, its menu, map view, minimap, model sprites and packet wiring (held by the
// application as its TickInterfaces).
// Binds: the members' script runner and cache to the hook scripts; itself as a client-state observer.
// Order: made in the client init after the members are installed (step 11), before the entity overlays.
//
// InterfaceRuntime: the interface manager as the running client holds it --
// made by the client init, ticked by the game tick (tree pass, then the hook
// scripts' queues), fed each frame from the client object's input records,
// drawn each frame over the loading
// frame once the top-level interface is loaded (through the client's one 2-D
// renderer, Interface2D, with its fonts and sprites), and told every
// client-state change.
//
// The interfaces come from the definition manager's file lists of archive 3;
// the login screen and the lobby are the start interfaces kLoginInterface
// and kLobbyInterface when the data holds them. Hook scripts run on the
// client init's script runner; trigger scripts are found by the group names
// of the scripts archive's reference table (CacheTriggerNames).
//
// The application owns it (as its TickInterfaces); it points at the script
// runner and cache of the client members, which the shutdown releases after
// it. It is given the parts of the application it reads when it is made
// (InterfaceRuntimeParts), all of which outlive it, and the application's
// start of the login screen. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/init/interfaces/MenuRuntime.h"
#include "app/init/interfaces/MiniMenuScriptHost.h"
#include "app/init/models/ModelSpriteRuntime.h"
#include "app/input/ClientKeyboardState.h"
#include "app/input/ClientMouseState.h"
#include "app/input/TwoFingerGesture.h"
#include "app/tick/ApplicationClientHost.h"
#include "app/tick/ClientState.h"
#include "app/tick/WindowCursor.h"
#include "app/tick/TickSubsystems.h"
#include "interface/ComponentOperationAdapter.h"
#include "interface/ComponentPropertyRegistry.h"
#include "interface/ComponentClientServices.h"
#include "interface/WebImages.h"
#include "interface/EntityIdTable.h"
#include "interface/HookScripts.h"
#include "interface/InterfaceManager.h"
#include "script/vm/ScriptClientHosts.h"

namespace hlx {

class BootDriver;
class ClientConsole;
class ItemContainerStore;
class MinimapRuntime;
class ClientGameView;
class DefinitionManager;
class InputSink;
class InterfacePacketWiring;
class MapViewWiring;
class ScriptCache;
class ScriptRunner;
struct ClientCacheUpdate;
struct ClientGameProtocol;
struct ClientMembers;
struct ClientRendering;
struct ClientRunOptions;
struct ClientSettings;
struct ClientSignInSession;

inline constexpr int32_t kLoginInterface = 10;
inline constexpr int32_t kLobbyInterface = 11;

// The definition manager's interface files; the login screen is the start
// interface when the data holds it.
class DefinitionInterfaceSource final : public InterfaceDataSource {
 public:
  explicit DefinitionInterfaceSource(DefinitionManager* definitions) : definitions_(definitions) {}
  bool Ready() const override;
  const std::vector<std::vector<uint8_t>>* InterfaceFiles(int32_t id) const override;
  bool StartConfiguration(int32_t& first, int32_t& second) const override;

 private:
  DefinitionManager* definitions_;  // null: no interfaces
};

// Hook scripts from the client's script cache.
class CacheHookScripts final : public HookScriptSource {
 public:
  explicit CacheHookScripts(ScriptCache& cache) : cache_(cache) {}
  InterfaceStatus GetScript(int32_t id, std::shared_ptr<const Script>& script) override;

 private:
  ScriptCache& cache_;
};

// As ScriptInterfaceHost it answers the script machine's queries on the
// interface manager: selection, drag, sub-interfaces and the records the
// scripts keep. The scripts' view record is the scene renderer's interface
// scale (its requested scale and reference rectangle, taken each frame),
// the window's size and the 2-D layer's scale (read afresh each time); the
// renderer's copy of the fixed rectangle is the 2-D layer's fit rectangle,
// and the pointer's mapping into interface units follows it.
//
// As ComponentClientServices it gives the components the targeting state, the
// camera's yaw, the option menu's view (the menu runtime's, set at
// construction) and the default media ids (the slots of the 2-D drawing's
// default graphics set, from the definitions' graphics defaults).
// The parts of the application the interface runtime and its menu read, as
// it is made; a slot that holds a later-made object (the client members, the
// console, the boot driver, the item containers) is passed as the slot, read
// at each use as before. The screen's size in interface units is the 2-D
// layer's (InterfaceScreenWidth/Height of the rendering part).
struct InterfaceRuntimeParts {
  ClientState& clientState;
  const ClientRunOptions& runOptions;
  const ClientCacheUpdate& cacheUpdate;
  const ClientSettings& settings;
  const ClientRendering& rendering;
  const ClientGameProtocol& gameProtocol;
  const ClientSignInSession& signInSession;
  const TickSubsystems& subsystems;
  const std::unique_ptr<ClientMembers>& members;
  const std::unique_ptr<ClientConsole>& console;
  const std::unique_ptr<BootDriver>& bootDriver;
  const std::unique_ptr<ItemContainerStore>& itemContainers;
  // The application's interface tree slot, which the runtime clears when it goes.
  const InterfaceTreeRoot*& interfaceTree;
  const InputSink& input;  // the pointer's position, as the map view reads it
  // The application's own operation: the game's first screen is ready.
  std::function<void()> enterLoginScreen;
};

class InterfaceRuntime final : public TickInterfaces,
                               public InterfaceTreeRoot,
                               public ClientStateObserver,
                               public ScriptInterfaceHost,
                               public ComponentClientServices {
 public:
  // names: where trigger scripts are looked up (null: the client's cache).
  InterfaceRuntime(const InterfaceRuntimeParts& parts, std::unique_ptr<InterfaceDataSource> source,
                   std::unique_ptr<HookScriptSource> scripts, ScriptRunner& runner,
                   std::unique_ptr<TriggerScriptNames> names = nullptr);
  ~InterfaceRuntime() override;
  // The item and character models of the interfaces; null until the first draw.
  ModelSpriteRuntime* ModelSpriteRuntimeOrNull() { return modelSprites_.get(); }

  // TickInterfaces
  void ProcessTree(bool lastTickOfFrame) override;
  void RunHooks() override { scripts_.ProcessQueues(); }
  // The option menu: emptied each tick unless open natively, refilled by
  // the tree pass and the world, updated after them.
  bool MenuNeedsRebuild() const override { return menu_->AcceptsOptions(); }
  void ClearTextLayouts(bool) override { menu_->ClearOptions(); }
  void UpdateMenu() override { menu_->Update(); }
  // The deferred component changes, at the frame's time.
  void ApplyComponentChanges() override;
  bool DrawFrame(int32_t width, int32_t height) override;
  bool CoversWindow() const override;

  // InterfaceTreeRoot: the top-level id; data without a start interface has
  // nothing for the login screen to wait for.
  int32_t RootInterfaceId() const override;
  // ClientStateObserver
  // Leaving the world, the menu and the game view's lists let go of its
  // actors: they are refreshed only while the world is shown, so they
  // would otherwise keep the last ones alive at the login screen.
  void OnStateChange(int32_t oldState, int32_t newState) override;

  // ScriptInterfaceHost
  // The scripts' record, its targeting fields (active, target mask, verb and
  // selected name) taken from the manager's selection mode at each read.
  ScriptInterfaceRecord& Record() override;
  // The world's view fills the window: its rectangle is the window's.
  ScriptViewRecord& View() override;
  void RunFocusedComponentHook() override { manager_.RunFocusedComponentHook(); }
  bool HasTargetingSource() override { return manager_.SelectionActive(); }
  // Nothing on this client sets the manager's second component reference:
  // not available (said once at debug level), it holds no component.
  bool HasSecondReference() override;
  void ResetDragState() override { manager_.CancelDrag(); }
  bool FindSubInterface(int32_t uid, int32_t& interfaceId, int32_t& type) override;
  // The script's own sub-interface at the uid closes, unloaded and without
  // the top-level's change event (the scripts that opened it redraw it).
  void ProcessSubInterface(int32_t uid) override;
  // The record's scale and fixed rectangle become the interface scale's
  // request and reference rectangle, which then recomputes.
  void RecomputeView() override;
  // All four -1: the 2-D layer fills the window again; otherwise it shows
  // (x, y, width, height) of the interface fitted into the window.
  void SetRendererRect(const int32_t rect[4]) override;
  // Nothing on this client writes the value triple: not available (said
  // once at debug level), it reads 0, 0, 0.
  void ClientValueTriple(float& a, int32_t& b, int64_t& c) override;

  // ComponentClientServices
  MouseOverMenu* OptionMenu() override { return mouseOverMenu_; }
  bool Targeting(std::string& verb, std::string& name) override;
  // The active camera's eye heading while it is ready.
  bool GetCameraYaw(float& angle) override;
  // Slot `index` of the default graphics set; -1 before the definitions gave it.
  int32_t DefaultMediaId(int32_t index) override;
  // Through the 2-D drawing's sprite images (the keyed GPU-object cache):
  // Pending until the client has its 2-D drawing and the image is uploaded.
  CanvasStatus LoadSpriteTexture(int32_t id, std::shared_ptr<TextureRecord>& texture) override;
  components::EntityIdTable* EntityIds() override { return entityIds_.get(); }
  // Set while the interfaces are drawn.
  ModelComponentServices* ModelSprites() override { return modelServices_; }
  // Set while the interfaces are drawn.
  ItemIconServices* ItemIcons() override { return itemIcons_; }
  MinimapServices* Minimap() override;
  // The manager's held continue component.
  bool AwaitsServerReply(const Component& component) override {
    return manager_.HeldContinueComponent() == &component;
  }
  int32_t DisplayLanguage() override;
  // The game view's services (made on first use).
  GameViewServices* GameView() override;
  // The developer console's overlay column (nothing without a console);
  // shown while the overlays are visible.
  void SetOverlayAnchor(int32_t right, int32_t top) override;
  bool OverlaysShown() override;
  // The interface ticks run so far: the stamp of the world option builds
  // (the pointer picking's highlight stamp among them).
  int32_t TickCount() const { return ticks_; }
  // The option menu as the mouse-over text reads it; null: none.
  void SetMouseOverMenu(MouseOverMenu* menu) { mouseOverMenu_ = menu; }

  // Each frame, after the events were polled: the pointer, held buttons,
  // wheel total, held keys and modifiers of the client's records become the
  // manager's input, and the key and text rings are emptied into its rings.
  // The pointer's mapping takes the window's current size first, the
  // scripts' view record the interface scale's inputs.
  void TakeClientInput(ClientKeyboardState& keyboard, ClientMouseState& mouse);
  // One click popped from the mouse record's click ring: a left click joins
  // the press queue, left and right ones go to the option menu.
  void TakeClick(const MouseEventRecord& click);

  InterfaceManager& Manager() { return manager_; }
  HookScripts& Scripts() { return scripts_; }
  ComponentPropertyRegistry& Properties() { return properties_; }
  MenuRuntime& Menu() { return *menu_; }
  // The cursor id the last frame chose (-1: the system cursor).
  int32_t FrameCursor() const { return frameCursor_; }
  // The option menu as client scripts read and drive it.
  MiniMenuScriptHost& ScriptMenu() { return *scriptMenu_; }
  // The world map the map components and scripts share.
  MapViewWiring& MapView() { return *mapView_; }

 private:
  // Says once, at debug level, that `what` is not available on this client.
  void NotAvailable(bool& said, const char* what);
  // The window's size in the pointer's mapping into interface units.
  void RefreshPointerWindow();
  // The interface scale's request and reference rectangle into the record.
  void TakeViewInputs();
  // The icon preload pass of the frame and the preload list's periodic save.
  void RunIconPreload(AssetPreloadList* list);
  class Host;
  // The item models' definitions, archives and workers, as the boot has made them.
  void BindItemModels(ModelSpriteRuntime& sprites);
  // The frame's cursor: the menu entry or component under the pointer.
  void ChooseCursor();
  // On the frames where a game view starts or stops drawing the world, the
  // swap interval follows: the vertical-sync setting with it, 1 without.
  void ApplyWorldViewSwapInterval();

  InterfaceRuntimeParts parts_;
  std::unique_ptr<InterfaceDataSource> source_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<HookScriptSource> scriptSource_;
  std::unique_ptr<TriggerScriptNames> triggerNames_;
  HookScripts scripts_;
  InterfaceManager manager_;
  // The game state's registry of the server's changes, bound to this
  // manager's interfaces while the runtime lives; its variable entries
  // reach the client's variables through the game state.
  ComponentPropertyRegistry& properties_;
  std::unique_ptr<WebImages> webImages_;  // the configured web host's image server
  MouseOverMenu* mouseOverMenu_ = nullptr;
  std::unique_ptr<ComponentOperationSource> lookups_;  // definitions for the component instructions
  std::unique_ptr<MenuRuntime> menu_;
  std::unique_ptr<MiniMenuScriptHost> scriptMenu_;
  std::unique_ptr<MinimapRuntime> minimap_;  // the minimap components' services
  std::unique_ptr<ClientGameView> gameView_;  // the game view's services
  // Made in the scene of the client's entity tables (none: no scene).
  std::unique_ptr<components::EntityIdTable> entityIds_;
  ScriptInterfaceRecord record_;
  ScriptViewRecord view_;
  int32_t ticks_ = 0;
  int32_t frameCursor_ = -1;
  int32_t reportedTopLevel_ = -1;  // the top-level interface last reported loaded
  bool secondReferenceSaid_ = false, valueTripleSaid_ = false;  // their "not available" said
  // The chosen cursor on the window (made on the first drawn frame).
  std::unique_ptr<DefinitionCursorImages> cursorImages_;
  std::unique_ptr<WindowCursor> cursor_;
  // What model components get and draw their models with.
  std::unique_ptr<ModelSpriteRuntime> modelSprites_;
  ModelComponentServices* modelServices_ = nullptr;
  // The server's component and sub-interface packets, and the change-log
  // hooks' view of the protocol's change marks (goes before the manager).
  std::unique_ptr<InterfacePacketWiring> packetWiring_;
  ItemIconServices* itemIcons_ = nullptr;
  // The world's side of the server's destination changes (bound to the
  // registry while the runtime lives).
  std::unique_ptr<RegistryDestinationHost> destinations_;
  // The world map's host, area list and services (last: goes first).
  std::unique_ptr<MapViewWiring> mapView_;
};

// A two-finger record as the interface manager's two-pointer event: each
// pointer's id (none: lifted) and its start and offset as the two halves of
// its position.
TwoPointerEvent ToTwoPointerEvent(const TwoFingerRecord& record);

// Step 11 of the client init: the runtime into the application's slot,
// registered as a state observer.
void CreateInterfaceRuntime(const InterfaceRuntimeParts& parts, std::unique_ptr<InterfaceRuntime>& slot);

}  // namespace hlx
