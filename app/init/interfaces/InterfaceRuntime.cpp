/*
 * Runs the client's interface tree and answers its services from the application's parts.
 * TakeClientInput fills the manager's input, ProcessTree advances the tick count and the tree, and
 * DrawFrame draws the tree, the overlays, the menu and the cursor. The host, the menu and the
 * minimap are handed the tick counter itself, and the menu also gets the targeting record.
 * CreateInterfaceRuntime replaces the earlier runtime and registers the new one with the
 * application, and the destructor takes those links back.
 */
#include "app/init/interfaces/InterfaceRuntime.h"

#include "app/init/world/EntityOverlayWiring.h"

#include "app/init/renderer/GameViewWiring.h"
#include "app/init/renderer/LoadingOverlayWiring.h"

#include "app/ClientApplication.h"
#include "app/FrameClock.h"
#include "app/SteadyClock.h"
#include "app/init/models/AppearanceModelWiring.h"
#include "app/init/ClientInit.h"
#include "app/init/interfaces/ComponentClientLookups.h"
#include "app/init/renderer/MapViewWiring.h"
#include "app/init/renderer/MaterialContextWiring.h"
#include "cache/CacheManager.h"
#include "app/input/KeyCodes.h"
#include "app/tick/Interface2D.h"
#include "camera/CameraSystem.h"
#include "app/boot/BootDriver.h"
#include "definitions/DefinitionManager.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/models/SequenceAssetWiring.h"
#include "app/init/interfaces/InterfacePacketWiring.h"
#include "app/init/renderer/MinimapRuntime.h"
#include "app/init/world/MenuDestinationMarks.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/client/ClientObject.h"
#include "renderer/core/SceneRenderer.h"
#include "text/Renderer2D.h"
#include "interface/CacheTriggerNames.h"
#include "interface/CameraControl.h"
#include "interface/InterfaceFrameSteps.h"
#include "app/ClientConsole.h"
#include "console/DebugOverlay.h"
#include "app/boot/FrameRenderer.h"
#include "settings/GraphicsSettings.h"
#include "interface/ComponentFactory.h"
#include "interface/ComponentOperationAdapter.h"
#include "interface/ComponentScriptOperations.h"
#include "net/Connection.h"
#include "net/OutgoingPacketPool.h"
#include "render/gl/RenderContext.h"
#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptRunner.h"
#include "protocol/InterfacePackets.h"

namespace hlx {

bool DefinitionInterfaceSource::Ready() const { return definitions_ != nullptr && definitions_->Ready(); }

// Null means no manager or an id outside the table. A non-null result can still be an empty list,
// which callers have to check. It points into the manager's table and is not a copy.
const std::vector<std::vector<uint8_t>>* DefinitionInterfaceSource::InterfaceFiles(int32_t id) const {
  if (definitions_ == nullptr || id < 0) return nullptr;
  const auto& table = definitions_->InterfaceTable();
  return static_cast<size_t>(id) < table.size() ? &table[id] : nullptr;
}

// The login and lobby pair is given once the login interface has files; the lobby's own files are
// not checked. On false both out values stay as they were.
bool DefinitionInterfaceSource::StartConfiguration(int32_t& first, int32_t& second) const {
  const auto* login = InterfaceFiles(kLoginInterface);
  if (login == nullptr || login->empty()) return false;
  first = kLoginInterface;
  second = kLobbyInterface;
  return true;
}

// Negative ids are refused before the cast, which would turn -1 into 4294967295. Every cache
// answer other than Ready becomes Failed, so the caller sees no separate pending state.
InterfaceStatus CacheHookScripts::GetScript(int32_t id, std::shared_ptr<const Script>& script) {
  if (id < 0) return InterfaceStatus::Failed;
  return cache_.GetScript(static_cast<uint32_t>(id), script) == ScriptLoad::Ready ? InterfaceStatus::Ready
                                                                                  : InterfaceStatus::Failed;
}

// The interface manager's view of the client. It is made in the runtime's initialiser list, before
// the runtime is complete, so its constructor just stores references and calls nothing on them.
// Because the tick count is one of those references, TickCount follows ProcessTree without being
// told.
class InterfaceRuntime::Host final : public InterfaceManagerHost {
 public:
  Host(const InterfaceRuntimeParts& parts, InterfaceRuntime& runtime, const int32_t& ticks)
      : parts_(parts), runtime_(runtime), ticks_(ticks) {}
  int32_t ClientState() const override { return parts_.clientState.Get(); }
  int32_t TickCount() const override { return ticks_; }
  int32_t ScreenWidth() const override { return InterfaceScreenWidth(parts_.rendering); }
  int32_t ScreenHeight() const override { return InterfaceScreenHeight(parts_.rendering); }
  void ShowGameWindow() override { parts_.enterLoginScreen(); }
  int32_t DisplayLanguage() const override { return parts_.runOptions.displayLanguageId; }
  // The status texts share the loading overlay's one message slot.
  int32_t StatusMessageLevel() const override {
    const LoadingOverlay* overlay = ClientLoadingOverlay(parts_.members);
    return overlay != nullptr ? overlay->MessageCode() : LoadingOverlay::kNoMessage;
  }
  void SetStatusMessage(int32_t level, const std::string& text) override {
    LoadingOverlay* overlay = ClientLoadingOverlay(parts_.members);
    if (overlay == nullptr) return;
    // A negative level clears whatever message is showing, by handing the overlay its own current
    // code: with code 7 in the slot, level -1 becomes ClearMessage(7).
    if (level < 0) {
      overlay->ClearMessage(overlay->MessageCode());
    } else {
      overlay->SetMessage(level, text);
    }
  }
  void EntityMarkerPass() override { RunClientMarkerPass(parts_.members, parts_.subsystems); }
  // Option, continue and close packets go to the game connection only.
  bool SendClientPacket(int32_t opcode, const std::vector<uint8_t>& payload) override {
    return SendGamePacket(parts_.signInSession, opcode, payload);
  }
  // The scripts' view rectangle inside the window, as they read it.
  void ViewMargins(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const override {
    // View() refreshes the window size first, so the margins match the window as it is at this
    // call.
    runtime_.View().Margins(left, top, right, bottom);
  }

 private:
  const InterfaceRuntimeParts& parts_;
  InterfaceRuntime& runtime_;
  const int32_t& ticks_;
};

// The members depend on one another: the manager takes the host, the data source and the hook
// scripts, the menu takes the manager, and the script menu takes the menu. C++ initialises members
// in the order the class declares them, whatever the order written here, so the declarations must
// keep that sequence.
InterfaceRuntime::InterfaceRuntime(const InterfaceRuntimeParts& parts, std::unique_ptr<InterfaceDataSource> source,
                                   std::unique_ptr<HookScriptSource> scripts, ScriptRunner& runner,
                                   std::unique_ptr<TriggerScriptNames> names)
    : parts_(parts),
      source_(std::move(source)),
      host_(std::make_unique<Host>(parts_, *this, ticks_)),
      scriptSource_(std::move(scripts)),
      triggerNames_(names ? std::move(names)
                          : std::make_unique<CacheTriggerNames>(parts.cacheUpdate.cacheManager.get())),
      scripts_(runner, *scriptSource_, triggerNames_.get()),
      manager_(*host_, source_.get(), &CreateComponent, &scripts_),
      properties_(parts.gameProtocol.protocolClient->gameState.properties),
      menu_(std::make_unique<MenuRuntime>(MenuRuntimeParts{parts.clientState, parts.cacheUpdate, parts.rendering,
                                                           parts.gameProtocol, parts.signInSession, parts.subsystems,
                                                           parts.runOptions, parts.members},
                                          manager_, ticks_, record_)),
      scriptMenu_(std::make_unique<MiniMenuScriptHost>(
          menu_->Menu(), &manager_.Set(),
          [&members = parts.members]() -> ClientEntities* { return members ? members->entities.get() : nullptr; },
          [&state = parts.clientState] { return state.Get(); },
          // The game view's scene with the camera of the last world frame.
          [this]() -> const MenuSceneView* {
            // GameView() creates nothing but a ClientGameView, which is why the downcast holds;
            // the first call also builds it. If the view cannot be refreshed the script menu gets
            // null instead of a scene.
            ClientGameSceneView& scene = static_cast<ClientGameView*>(GameView())->Scene();
            return scene.RefreshView() ? &scene : nullptr;
          })) {
  manager_.Set().services = this;
  // The scene owner is taken once, at this point. Without client entities the table starts with an
  // empty reference.
  entityIds_ = std::make_unique<components::EntityIdTable>(
      parts.members && parts.members->entities ? SharedRef<SceneOwner>(parts.members->entities->world)
                                               : SharedRef<SceneOwner>());
  // From here on the properties point at this runtime's component set, destination changes and
  // packet sender, all of which end with it. The destructor therefore unbinds the three together.
  properties_.BindInterfaces(&manager_.Set());
  destinations_ = std::make_unique<ClientDestinationChanges>(parts.members, parts.gameProtocol, *this);
  properties_.BindDestinations(destinations_.get());
  properties_.sendPacket = [this](int32_t opcode, const std::vector<uint8_t>& payload) {
    return host_->SendClientPacket(opcode, payload);
  };
  SetMouseOverMenu(menu_.get());
  // Script setters end the server's records of what they set.
  ComponentOperationServices services;
  lookups_ = std::make_unique<ComponentClientLookups>(
      parts.subsystems.DefinitionManagerOrNull(),
      parts.gameProtocol.protocolClient ? &parts.gameProtocol.protocolClient->gameState : nullptr);
  // lookups_ is held by its base type, hence the casts to reach the two sources. Both are
  // functions called when a lookup needs them, so a 2-D layer made after this constructor is still
  // found.
  static_cast<ComponentClientLookups*>(lookups_.get())->localPlayerIndex = LocalPlayerIndexOf(parts.gameProtocol);
  static_cast<ComponentClientLookups*>(lookups_.get())->spriteImages =
      [&rendering = parts.rendering]() -> InterfaceSprites* {
        return rendering.interface2D ? &rendering.interface2D->Sprites() : nullptr;
      };
  // The services carry plain pointers to members of this runtime, so they must be unbound before
  // it goes. The destructor recognises its own binding by the properties pointer.
  services.properties = &properties_;
  services.source = lookups_.get();
  services.nowMs = [] { return static_cast<uint64_t>(GetFrameClock().frameTimeMs); };
  BindComponentOperationServices(services);
  mapView_ = std::make_unique<MapViewWiring>(
      MapViewParts{parts.cacheUpdate, parts.subsystems, parts.members, parts.input, parts.console,
                   parts.signInSession, parts.gameProtocol, parts.rendering, parts.runOptions},
      *this);
  // Its constructor calls back through Manager() to install itself as the change log, and makes
  // itself the game state's interface host. The manager must therefore be complete by now.
  packetWiring_ = std::make_unique<InterfacePacketWiring>(parts.gameProtocol, parts.signInSession, parts.subsystems,
                                                          parts.members, *this);
}

// The manager hears of every change, but world data is dropped only when the client leaves the
// in-game state: in-game to anything else forgets it, while entering the game does not. gameView_
// is tested directly because GameView() would create one just to clear it.
void InterfaceRuntime::OnStateChange(int32_t oldState, int32_t newState) {
  manager_.OnStateChange(oldState, newState);
  if (oldState != ClientState::kInGame || newState == ClientState::kInGame) return;
  menu_->ForgetWorld();
  if (gameView_) gameView_->Scene().Forget();
}

// Built at the first request and then kept, so repeated calls return the same object and its scene
// lasts from frame to frame.
GameViewServices* InterfaceRuntime::GameView() {
  if (!gameView_) {
    gameView_ = std::make_unique<ClientGameView>(
        GameViewParts{{parts_.members, parts_.signInSession, parts_.gameProtocol, parts_.subsystems, parts_.settings,
                       parts_.runOptions, parts_.cacheUpdate, parts_.clientState},
                      parts_.rendering},
        manager_, *menu_);
  }
  return gameView_.get();
}

// Made on first use like the game view. It receives the tick counter by name, the same one
// ProcessTree advances.
MinimapServices* InterfaceRuntime::Minimap() {
  if (!minimap_) {
    minimap_ = std::make_unique<MinimapRuntime>(
        MinimapClientParts{parts_.members, parts_.rendering, parts_.subsystems, parts_.gameProtocol, parts_.runOptions},
        manager_, menu_->Menu(), ticks_);
  }
  return minimap_.get();
}

bool InterfaceRuntime::GetCameraYaw(float& angle) {
  return CameraControl::GetYaw(parts_.members ? parts_.members->cameraSystem.get() : nullptr, angle);
}

void InterfaceRuntime::SetOverlayAnchor(int32_t right, int32_t top) {
  DebugOverlayManager* overlays = parts_.console ? parts_.console->Overlays() : nullptr;
  if (overlays != nullptr) overlays->MarkAnchor(right, top);
}

bool InterfaceRuntime::OverlaysShown() {
  const DebugOverlayManager* overlays = parts_.console ? parts_.console->Overlays() : nullptr;
  return overlays != nullptr && overlays->visible != 0;
}

// Refreshes the window size, the view rectangle and the interface scale at every call, but leaves
// the requested scale and the fixed rectangle alone, since scripts write those between calls. The
// view rectangle is the whole window: 1024 by 768 gives 0, 0, 1024, 768. Without a context the
// sizes are 0.
ScriptViewRecord& InterfaceRuntime::View() {
  RenderContext* context = Application::MainContext();
  view_.windowWidth = context != nullptr ? context->Width() : 0;
  view_.windowHeight = context != nullptr ? context->Height() : 0;
  const int32_t window[4] = {0, 0, view_.windowWidth, view_.windowHeight};
  for (int32_t i = 0; i < 4; ++i) view_.viewRect[i] = window[i];
  // Window pixels per interface unit, as the 2-D layer divides the window by.
  Renderer2D* drawing = parts_.rendering.interface2D ? parts_.rendering.interface2D->Renderer() : nullptr;
  // A scale of zero or less, or no drawing layer yet, reads as 1, so users of the record get a
  // positive number.
  view_.interfaceScale = drawing != nullptr && drawing->Owner().viewport.scale > 0.0f ? drawing->Owner().viewport.scale
                                                                                     : 1.0f;
  return view_;
}

// Pushes the record's scale and fixed rectangle into the renderer's scale controller, the reverse
// of TakeViewInputs. Values that a script wrote without calling this are overwritten from the
// controller the next time the inputs are taken.
void InterfaceRuntime::RecomputeView() {
  SceneRenderer* scene = ClientRenderer(parts_.subsystems);
  if (scene == nullptr) return;
  InterfaceScaleController& scale = scene->interfaceScale;
  scale.requestedScale = view_.scale;
  scale.referenceX = view_.fixedRect[0];
  scale.referenceY = view_.fixedRect[1];
  scale.referenceWidth = view_.fixedRect[2];
  scale.referenceHeight = view_.fixedRect[3];
  scale.Recompute();
}

// The rectangle is left, top, width and height. All four must be -1 to remove the fit; -1, -1,
// 800, 600 is still a rectangle. The drawing layer and the pointer transform are updated
// separately, so either may be absent.
void InterfaceRuntime::SetRendererRect(const int32_t rect[4]) {
  const bool none = rect[0] == -1 && rect[1] == -1 && rect[2] == -1 && rect[3] == -1;
  if (Renderer2D* drawing = parts_.rendering.interface2D ? parts_.rendering.interface2D->Renderer() : nullptr) {
    if (none) {
      drawing->ClearFitRect();
    } else {
      drawing->SetFitRect(rect[0], rect[1], rect[2], rect[3]);
    }
  }
  // The pointer lands where the fitted interface is drawn.
  if (parts_.members && parts_.members->clientObject) {
    InterfaceTransform& transform = parts_.members->clientObject->interfaceTransform;
    transform.fixedWidth = none ? 0 : rect[2];
    transform.fixedHeight = none ? 0 : rect[3];
    transform.offsetX = none ? 0.0f : static_cast<float>(rect[0]);
    transform.offsetY = none ? 0.0f : static_cast<float>(rect[1]);
    // The window size is brought up to date along with the rectangle, so that the transform does
    // not pair a new fit with an old window.
    RefreshPointerWindow();
  }
}

void InterfaceRuntime::TakeViewInputs() {
  // Scripts write the record's scale and fixed rectangle field by field and
  // then recompute, so the interface scale's inputs (which the interface-size
  // setting also changes) are taken once a frame, not at every read.
  SceneRenderer* scene = ClientRenderer(parts_.subsystems);
  // Without a renderer the record keeps what it held, including what scripts wrote to it.
  if (scene == nullptr) return;
  const InterfaceScaleController& scale = scene->interfaceScale;
  view_.scale = scale.requestedScale;
  view_.fixedRect[0] = scale.referenceX;
  view_.fixedRect[1] = scale.referenceY;
  view_.fixedRect[2] = scale.referenceWidth;
  view_.fixedRect[3] = scale.referenceHeight;
}

void InterfaceRuntime::RefreshPointerWindow() {
  RenderContext* context = Application::MainContext();
  if (context == nullptr || !parts_.members || !parts_.members->clientObject) return;
  // A window with no area leaves the last usable size in the transform, which keeps zero sizes out
  // of the pointer mapping.
  if (context->Width() <= 0 || context->Height() <= 0) return;
  InterfaceTransform& transform = parts_.members->clientObject->interfaceTransform;
  transform.windowWidth = static_cast<float>(context->Width());
  transform.windowHeight = static_cast<float>(context->Height());
}

// Rewrites the targeting fields at every call. With no selection they become 0 and empty, so
// nothing of an earlier target remains. The menu was given record_ itself and sees the values of
// the latest call.
ScriptInterfaceRecord& InterfaceRuntime::Record() {
  const bool active = manager_.SelectionActive();
  record_.targeting = active ? 1 : 0;
  record_.targetMask = active ? manager_.TargetMask() : 0;
  record_.targetText1 = active ? String(std::string_view(manager_.TargetVerb())) : String();
  record_.targetText2 = active ? String(std::string_view(manager_.SelectedName())) : String();
  return record_;
}

int32_t InterfaceRuntime::DefaultMediaId(int32_t index) {
  DefaultGraphicsSet* graphics = parts_.rendering.interface2D ? parts_.rendering.interface2D->Graphics() : nullptr;
  if (graphics == nullptr || index < 0 || index >= DefaultGraphicsSet::kSlotCount) return -1;
  return graphics->SlotAt(index).id;
}

// Failed is final, while Pending lets the component ask again: it covers a 2-D layer not made yet,
// an image still loading and a record without its texture.
CanvasStatus InterfaceRuntime::LoadSpriteTexture(int32_t id, std::shared_ptr<TextureRecord>& texture) {
  Interface2D* drawing = parts_.rendering.interface2D.get();
  if (drawing == nullptr) return CanvasStatus::Pending;
  const SpriteImage* image = nullptr;
  const SpriteImageStatus status = drawing->Sprites().Find(id, image);
  // Tested ahead of the null check, because a failed lookup that leaves the image null would
  // otherwise be reported as pending.
  if (status == SpriteImageStatus::Failed) return CanvasStatus::Failed;
  if (image == nullptr || !image->record || !image->record->texture) return CanvasStatus::Pending;
  // The record holds the texture: the component keeps it however long the
  // sprite stays in the keyed cache.
  texture = image->record;
  return CanvasStatus::Ready;
}

// Logs once for each flag, so a feature that scripts ask for every frame leaves one line in the
// log for this runtime.
void InterfaceRuntime::NotAvailable(bool& said, const char* what) {
  if (said) return;
  said = true;
  Log(LogLevel::kDebug, log_tag::kClient, "interfaces: not available on this client: %s", what);
}

bool InterfaceRuntime::HasSecondReference() {
  NotAvailable(secondReferenceSaid_,
               "the interface manager's second component reference (nothing here sets it; it holds none)");
  return false;
}

void InterfaceRuntime::ClientValueTriple(float& a, int32_t& b, int64_t& c) {
  NotAvailable(valueTripleSaid_, "the client value triple (nothing here writes it; it reads 0, 0, 0)");
  a = 0.0f;
  b = 0;
  c = 0;
}

int32_t InterfaceRuntime::DisplayLanguage() { return parts_.runOptions.displayLanguageId; }

// Both texts are left untouched when nothing is selected.
bool InterfaceRuntime::Targeting(std::string& verb, std::string& name) {
  if (!manager_.SelectionActive()) return false;
  verb = manager_.TargetVerb();
  name = manager_.SelectedName();
  return true;
}

// Shared links are cleared only where they still point at this runtime, so those that another one
// has set since are not lost.
InterfaceRuntime::~InterfaceRuntime() {
  // The 2-D layer holds a plain pointer to webImages_, which is destroyed with this object.
  if (parts_.rendering.interface2D) parts_.rendering.interface2D->SetWebImages(nullptr);
  if (ComponentServices().properties == &properties_) BindComponentOperationServices({});
  // properties_ came from the protocol client's game state, so it is touched only while that
  // client exists.
  if (parts_.gameProtocol.protocolClient && properties_.BoundInterfaces() == &manager_.Set()) {
    properties_.BindInterfaces(nullptr);
    properties_.BindDestinations(nullptr);
    properties_.sendPacket = nullptr;
  }
  if (parts_.members && parts_.members->scriptContext.interfaces == this) {
    parts_.members->scriptContext.interfaces = nullptr;
  }
  if (parts_.members && parts_.members->scriptContext.miniMenu == scriptMenu_.get()) {
    parts_.members->scriptContext.miniMenu = nullptr;
  }
  parts_.clientState.RemoveObserver(*this);
  if (parts_.interfaceTree == this) parts_.interfaceTree = nullptr;
}

// Index 0 of each pointer is where the finger went down and index 1 is where it moved. Finger 3
// pressed at 10, 20 and moved to 15, 20 gives id 3, x 10 and 15, y 20 and 20. Without a start the
// sample stays at its defaults, even if a move was recorded; without a move, index 1 does.
TwoPointerEvent ToTwoPointerEvent(const TwoFingerRecord& record) {
  auto pointer = [](const TouchSample& start, const TouchSample& moved) {
    TwoPointerSample p;
    if (start.fingerId == kNoFinger) return p;
    p.id = static_cast<uint32_t>(start.fingerId);
    p.x[0] = start.x;
    p.y[0] = start.y;
    if (moved.fingerId != kNoFinger) {
      p.x[1] = moved.x;
      p.y[1] = moved.y;
    }
    return p;
  };
  TwoPointerEvent event;
  event.a = pointer(record.firstStart, record.firstMoved);
  event.b = pointer(record.secondStart, record.secondMoved);
  return event;
}

// Button 0 goes to both the tree and the menu, button 1 to neither, and other buttons to the menu
// alone.
void InterfaceRuntime::TakeClick(const MouseEventRecord& click) {
  InterfaceInput& in = manager_.Input();
  if (click.button == 0) in.PushPress({0, click.interfaceX, click.interfaceY});
  if (click.button != 1) menu_->OnPress(click.interfaceX, click.interfaceY, click.button);
}

void InterfaceRuntime::TakeClientInput(ClientKeyboardState& keyboard, ClientMouseState& mouse) {
  RefreshPointerWindow();
  TakeViewInputs();
  InterfaceInput& in = manager_.Input();
  // The bits do not follow the button order: left and right held give 1 | 2 = 3, and the middle
  // button alone gives 4.
  static constexpr int32_t kMaskBits[3] = {1, 4, 2};  // left, middle, right
  in.pointerX = mouse.interfaceX;
  in.pointerY = mouse.interfaceY;
  in.buttonMask = 0;
  for (int32_t b = 0; b < 3; ++b) {
    in.buttonHeld[b] = mouse.held[b];
    if (mouse.held[b] != 0) in.buttonMask |= kMaskBits[b];
  }
  // The whole steps are the manager's to take; the fraction stays with it.
  in.wheelDelta += mouse.wheelTotal;
  // Cleared once it has been added, so the same wheel movement is not counted again at the next
  // call.
  mouse.wheelTotal = 0.0f;

  for (int32_t key = 0; key < InterfaceInput::kKeyCount; ++key) in.keyDown[key] = keyboard.held[key];
  in.heldKeyCount = keyboard.keysHeld;
  in.modifiers = keyboard.ModifierByte();
  // Both rings are emptied here. Key presses go to keyRingB with a zero character, and typed text
  // goes to keyRingA with a zero key code, so a press and the character it produces arrive as
  // separate entries.
  KeyEventRecord record;
  while (keyboard.keyRing.Read(record)) in.keyRingB.Push({0, record.keyCode, record.timeMs});
  while (keyboard.textRing.Read(record)) {
    in.keyRingA.Push({static_cast<int32_t>(record.codePoint), 0, record.timeMs});
  }
}

void InterfaceRuntime::ProcessTree(bool lastTickOfFrame) {
  // Counted before the manager's tick, so that the host's TickCount already gives the new number
  // while the tree is processed.
  ++ticks_;
  manager_.Tick(lastTickOfFrame);
  const int32_t loaded = manager_.TopLevel() ? manager_.TopLevelId() : -1;
  // Logs when the top-level interface changes, not on every tick. An unload stores -1 below, so
  // loading the same interface again is logged again.
  if (loaded != reportedTopLevel_ && loaded != -1) {
    size_t components = 0;
    // Entries without a component are left out of the count.
    for (const ChildEntry& entry : manager_.TopLevel()->components) components += entry.component ? 1 : 0;
    Log(LogLevel::kDebug, log_tag::kClient, "interfaces: interface %d loaded, %zu components", loaded, components);
  }
  reportedTopLevel_ = loaded;
}

bool InterfaceRuntime::FindSubInterface(int32_t uid, int32_t& interfaceId, int32_t& type) {
  const SharedRef<SubInterface> found = manager_.FindSubInterface(uid);
  if (!found) return false;
  interfaceId = found->interfaceId;
  type = found->kind;
  return true;
}

// Removes the sub-interface only if it is of the script kind; other kinds and unknown ids are left
// alone.
void InterfaceRuntime::ProcessSubInterface(int32_t uid) {
  const SharedRef<SubInterface> found = manager_.FindSubInterface(uid);
  if (found && found->kind == SubInterface::kScript) manager_.RemoveSubInterface(found, true, true);
}

// Uses the same frame clock as the nowMs service given to the component operations, so both work
// on one time scale.
void InterfaceRuntime::ApplyComponentChanges() {
  properties_.ApplyAll(static_cast<uint64_t>(GetFrameClock().frameTimeMs));
}

// Repeated for every frame that draws the tree, because the assets, the cache and the entities can
// appear after the sprites were made. A part that does not exist yet is passed as null.
void InterfaceRuntime::BindItemModels(ModelSpriteRuntime& sprites) {
  TickAssetPool* assets = parts_.subsystems.assets.get();
  CacheManager* cache = parts_.cacheUpdate.cacheManager.get();
  sprites.BindItems(parts_.subsystems.DefinitionManagerOrNull(), assets != nullptr ? assets->Archives() : nullptr,
                    cache != nullptr ? cache->Archive(kModelFileArchiveId) : nullptr,
                    assets != nullptr ? assets->WorkerPool() : nullptr);
  sprites.Sources().containers = parts_.itemContainers.get();
  sprites.Sources().materials = parts_.rendering.materialContext.get();
  ClientEntities* entities = parts_.members ? parts_.members->entities.get() : nullptr;
  sprites.Sources().sequences = entities != nullptr ? entities->sequenceAssets.get() : nullptr;
  sprites.Sources().workers = assets != nullptr ? assets->WorkerPool() : nullptr;
  BindAppearanceEntities(parts_.members, parts_.gameProtocol, sprites.Sources());
}

bool InterfaceRuntime::CoversWindow() const {
  const LoadingOverlay* overlay = ClientLoadingOverlay(parts_.members);
  return !manager_.TopLevel() || (overlay != nullptr && overlay->loading);
}

// Returns true only when the tree itself was drawn. A black frame returns false but still gets
// overlays, menu and cursor; without a drawing layer or a main context the frame ends before any
// of them.
bool InterfaceRuntime::DrawFrame(int32_t, int32_t) {
  manager_.StartWorldViewFrame();
  Interface2D* drawing = parts_.rendering.interface2D.get();
  RenderContext* main = Application::MainContext();
  if (drawing == nullptr || drawing->Renderer() == nullptr || main == nullptr) return false;
  // While the loading screen covers the window (or before there is a
  // top-level interface) the tree gives way to a black screen; the loading
  // text and box go over it after this pass.
  const bool tree = !CoversWindow();
  if (!tree) {
    // An active scissor would limit the clear to its rectangle, so it is switched off first.
    main->SetScissor(false, 0, 0, 0, 0);
    main->ClearCurrent(0.0f, 0.0f, 0.0f, 1.0f);
  }
  if (tree) {
    if (!webImages_ && parts_.bootDriver) {
      // The base is put together from the boot driver's scheme and host once, and later changes to
      // either are not picked up.
      webImages_ = std::make_unique<WebImages>(parts_.bootDriver->scheme + "://" + parts_.bootDriver->webHost);
    }
    if (webImages_) webImages_->Service();
    drawing->SetWebImages(webImages_.get());
  }
  drawing->BeginPass(*main, false);
  if (tree) {
    if (!modelSprites_) modelSprites_ = std::make_unique<ModelSpriteRuntime>();
    AssetPreloadList* preload = parts_.members ? parts_.members->preloadList.get() : nullptr;
    modelSprites_->preloadList = preload;
    SceneRenderer* scene = ClientRenderer(parts_.subsystems);
    // The model services and item icons are set for the draw below and reset to null before
    // EndFrame, so nothing asked for outside that span works with a finished frame's objects.
    modelServices_ = modelSprites_->Prepare(*drawing, *main, parts_.cacheUpdate.cacheManager.get(), scene);
    BindItemModels(*modelSprites_);
    itemIcons_ = modelSprites_->ItemIcons(drawing->FontId(), parts_.runOptions.displayLanguageId);
    RunIconPreload(preload);
    Renderer2DCanvas canvas(*drawing->Renderer(), drawing, drawing);
    canvas.Begin();
    manager_.Draw(canvas);
    canvas.End();
    modelServices_ = nullptr;
    itemIcons_ = nullptr;
    modelSprites_->EndFrame();
  }
  // Over the interfaces: the developer overlays, then the click marker.
  if (parts_.console) parts_.console->DrawOverlays(drawing->Surface());
  DefaultGraphicsSet* graphics = drawing->Graphics();
  const std::shared_ptr<SpriteSheet> marker = graphics != nullptr ? graphics->MarkerSheet() : nullptr;
  DrawClickMarker(menu_->Menu(), marker.get(), *drawing->Renderer());
  // Whatever the renderer still has batched, the click marker included, must go out while the pass
  // is open.
  drawing->Renderer()->FlushIfPending();
  drawing->EndPass();
  // The open option menu over them.
  menu_->Draw();
  // Sets frameCursor_, which the cursor update below reads, so it has to come first.
  ChooseCursor();
  if (!cursor_) {
    // The images start without sources and are bound again every frame, so a definition manager or
    // cache that comes later is used. They are made before the cursor that is built on them.
    cursorImages_ = std::make_unique<DefinitionCursorImages>(nullptr, nullptr);
    cursor_ = std::make_unique<WindowCursor>(*cursorImages_);
  }
  cursorImages_->Bind(parts_.subsystems.DefinitionManagerOrNull(), parts_.cacheUpdate.cacheManager.get());
  float pointerX = 0.0f;
  float pointerY = 0.0f;
  menu_->Menu().Host().PointerPosition(pointerX, pointerY);
  cursor_->Update(frameCursor_, pointerX, pointerY, host_->ScreenWidth(), host_->ScreenHeight());
  ApplyWorldViewSwapInterval();
  return tree;
}

// Called after BindItemModels, so the listed icons are rendered with this frame's sources. A
// non-null list came out of parts_.members, which is why the save may dereference it.
void InterfaceRuntime::RunIconPreload(AssetPreloadList* list) {
  if (list == nullptr || !modelSprites_) return;
  // The listed icons are rendered again once the definitions can answer.
  const DefinitionManager* definitions = parts_.subsystems.DefinitionManagerOrNull();
  if (!list->Finished() && definitions != nullptr && definitions->Ready()) modelSprites_->Preload(*list);
  // The icons rendered since are remembered every 30 seconds.
  if (list->SaveDue(SteadyClock::System().NowMs())) SavePreloadList(*parts_.members);
}

// Acts only when the world view starts or stops being drawn. With the setting at 0, the first
// world frame sets interval 0 and the first frame without the world sets 1; the frames between
// change nothing. A setting altered while the world stays in view is therefore not applied here.
// Without settings the interval is 1.
void InterfaceRuntime::ApplyWorldViewSwapInterval() {
  const bool drawn = manager_.WorldViewDrawn();
  if (drawn == manager_.WorldViewDrawnLastFrame() || !parts_.rendering.frameRenderer) return;
  // The game view draws with the player's vertical sync; the interfaces
  // alone always wait for it.
  const int interval =
      drawn && parts_.settings.graphicsSettings ? parts_.settings.graphicsSettings->Value(GraphicsSettingId::VSync) : 1;
  parts_.rendering.frameRenderer->SetSwapInterval(interval);
}

void InterfaceRuntime::ChooseCursor() {
  CursorChoice choice;
  choice.dragging = manager_.DragActive();
  choice.hoveredComponentCursor = manager_.CursorId();
  choice.defaultCursor = menu_->Menu().Host().DefaultCursor();
  choice.consoleOpen = parts_.console && parts_.console->console.IsOpen();
  menu_->Menu().Host().PointerPosition(choice.pointerX, choice.pointerY);
  // Custom cursors count as enabled while there are no settings. When they are switched off the
  // frame's cursor is -1, whatever is hovered or dragged.
  const bool custom = !parts_.settings.graphicsSettings || parts_.settings.graphicsSettings->Value(GraphicsSettingId::CustomCursors) != 0;
  frameCursor_ = custom ? ChooseInterfaceCursor(menu_->Menu(), choice) : -1;
}

// Gives the open top-level interface if there is one. Otherwise it is -1 when a start
// configuration is available and 0 when it is not; the two ids are fetched only for that test and
// then dropped.
int32_t InterfaceRuntime::RootInterfaceId() const {
  if (manager_.TopLevelId() != -1) return manager_.TopLevelId();
  int32_t first = -1;
  int32_t second = -1;
  return source_->StartConfiguration(first, second) ? -1 : 0;
}

void CreateInterfaceRuntime(const InterfaceRuntimeParts& parts, std::unique_ptr<InterfaceRuntime>& slot) {
  ClientMembers* m = parts.members.get();
  // Without the script runner or the script cache nothing is changed, and the slot keeps what it
  // held.
  if (m == nullptr || !m->scriptRunner || !m->scriptCache) return;
  RegisterComponentScriptOperations(m->opcodeTable);
  // The old runtime must go before the new one is built. Both work on the same game state's
  // properties, so an old destructor running later could undo the new runtime's bindings.
  slot.reset();
  auto runtime = std::make_unique<InterfaceRuntime>(
      parts, std::make_unique<DefinitionInterfaceSource>(parts.subsystems.DefinitionManagerOrNull()),
      std::make_unique<CacheHookScripts>(*m->scriptCache), *m->scriptRunner);
  parts.clientState.AddObserver(*runtime);
  parts.interfaceTree = runtime.get();
  m->scriptContext.interfaces = runtime.get();
  m->scriptContext.miniMenu = &runtime->ScriptMenu();
  slot = std::move(runtime);
  // The server chooses the top-level interface in the world (the game frame).
  if (parts.gameProtocol.packetDecoders && parts.gameProtocol.protocolClient) {
    // The callback holds the slot, not the runtime, and looks into it at every packet. A runtime
    // put there later is found and an empty slot gives null, but the slot itself must outlive the
    // registered decoders.
    RegisterInterfacePackets(*parts.gameProtocol.packetDecoders, *parts.gameProtocol.protocolClient,
                             [&slot]() -> InterfaceManager* {
                               auto* interfaces = slot.get();
                               return interfaces != nullptr ? &interfaces->Manager() : nullptr;
                             });
  }
}

}  // namespace hlx
