/*
 * Connects the developer console to the running client through references to the application's
 * parts. The constructor builds the overlays first, then attaches the console to settings, input,
 * client state and the protocol's game state; the destructor takes those links back. Each tick
 * runs the server's commands, then the console, then the overlays, while drawing first brings the
 * overlays' option panel into step with the column. The host answers check that the part they need
 * exists at each call, and a false result from one that fills outputs means there was nothing to
 * read.
 */
#include "app/ClientConsole.h"

#include <cstdlib>

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include "app/ClientApplication.h"
#include "app/SteadyClock.h"
#include "app/ConsoleControllerEvents.h"
#include "app/SystemInfo.h"
#include "app/Window.h"
#include "app/boot/StartupRecord.h"
#include "app/init/ClientInit.h"
#include "app/init/definitions/DefinitionWiring.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/input/InputSink.h"
#include "app/login/OAuthTokens.h"
#include "cache/CacheManager.h"
#include "render/gl/RenderContext.h"
#include "camera/CameraSystem.h"
#include "console/DebugWidget.h"
#include "core/diag/Log.h"
#include "console/DebugWidgets.h"
#include "script/vm/Variables.h"
#include "scene/actors/Actor.h"
#include "interface/menu/EntityOverlay.h"
#include "settings/GraphicsSettings.h"
#include "settings/ConsoleHistory.h"

namespace hlx {

namespace {
// A plain function, because SetHeldKeyQuery is given its address and a member function would need
// an object. It asks the same list as KeyHeld.
bool HeldKey(int32_t key) { return GlobalList::Find(key); }
constexpr int32_t kGameLogin = 2;
}  // namespace

// The overlays must exist before ApplyDiagnostics runs at the end, since it writes to them without
// a check. Whatever is registered with outside objects here has its counterpart in the destructor.
ClientConsole::ClientConsole(const ClientConsoleParts& parts) : parts_(parts) {
  // The overlays first: shown from the start outside the two deployment
  // modes that hide them, then the diagnostics setting decides.
  overlaySources = std::make_unique<ClientOverlaySources>(parts_.frameTimer, parts_.cache, parts_.session);
  overlays = std::make_shared<DebugOverlayManager>();
  const int32_t deployment = DeploymentMode();
  // Modes 0 and 10 give 0 and any other mode gives 1. DeploymentMode also answers 0 while there is
  // no boot driver or environment, so an unknown mode counts as a hiding one.
  overlays->visible = deployment != 0 && deployment != 10 ? 1 : 0;
  overlays->AddOverlay(std::make_shared<FpsOverlay>(overlaySources.get(), false));
  overlays->AddOverlay(std::make_shared<MemoryOverlay>());
  overlays->AddOverlay(std::make_shared<DiskCacheOverlay>(overlaySources.get()));
  overlays->AddOverlay(std::make_shared<ConnectionStatusOverlay>(overlaySources.get()));
  SetHeldKeyQuery(&HeldKey);
  // snprintf cuts the title to 127 characters and a terminator, so a long system name shortens the
  // text instead of overrunning the array.
  char title[128];
  const SystemInfo* system = SystemInfo::Get();
  const std::string os = system != nullptr ? std::string(system->osName.View()) : std::string("HLX-Linux");
  std::snprintf(title, sizeof title, "Build: %d:%d/%s", GameDeveloperConsole::kBuildNumber,
                GameDeveloperConsole::kSubBuildNumber, os.c_str());
  console.title = title;
  // The console's own settings node keeps its history; it loads in the
  // background and is read when the console first opens.
  if (parts_.cache.startupRecord && parts_.cache.startupRecord->game != nullptr) {
    // The node is initialised before the console is given its address. Without a game record it is
    // never attached, which is why Toggle tests settingsNode before it reads any history.
    historyNode_.Init(parts_.cache.startupRecord->game->Title, SettingsStore::kUserKind,
                      DeveloperConsole::kSettingsNode);
    console.SetSettingsNode(&historyNode_);
  }
  BindInput();
  parts_.clientState.AddObserver(*this);
  // The game state keeps bare pointers to this object and to its completions member, so both must
  // be cleared before the console is destroyed.
  if (parts_.protocol.protocolClient) parts_.protocol.protocolClient->gameState.console = this;
  if (parts_.protocol.protocolClient) parts_.protocol.protocolClient->gameState.completions = &completions;
  const int32_t state = parts_.clientState.Get();
  // An observer hears only of changes made after it was added. When the client is already past
  // start-up, the current state is replayed as a change from itself to itself, so the command
  // tables match it.
  if (state != ClientState::kStartup) console.OnClientStateChange(state, state);
  // With no graphics settings the value is 0, which hides the column.
  ApplyDiagnostics(parts_.settings.graphicsSettings ? parts_.settings.graphicsSettings->Value(GraphicsSettingId::Diagnostics) : 0);
  // Later changes of the setting apply the same rule (until this console goes).
  // Only a change: the settings' load, which arrives in whichever tick its
  // read is answered, also reports the values it leaves as they were, and
  // such a report must not undo what a display command showed meanwhile.
  if (parts_.settings.graphicsSettings) {
    Setting& diagnostics = parts_.settings.graphicsSettings->Get(GraphicsSettingId::Diagnostics);
    // The setting has a single callback slot, so the callback already there is kept, called first
    // by the new one and put back by the destructor. Other code that replaces the callback later
    // has to keep this chain going.
    previousDiagnosticsListener_ = diagnostics.onChange;
    // The lambda captures this, so it must not stay in the setting after the console is gone; the
    // destructor's restore sees to that.
    diagnostics.onChange = [this](int newValue, int oldValue) {
      if (previousDiagnosticsListener_) previousDiagnosticsListener_(newValue, oldValue);
      if (newValue != oldValue) ApplyDiagnostics(newValue);
    };
    diagnosticsHooked_ = true;
  }
}

void ClientConsole::ApplyDiagnostics(int32_t value) {
  // The setting also asks for the developers' lines, beside HLX_DEBUG.
  SetLogLevel(LogLevelFor(std::getenv(ClientApplication::kDebugVariable), value == 1));
  if (value == 1) {
    // Graphs are turned on and the column is fixed in its short form, so SyncOptionPanel will find
    // expandable at 0 and drop the option panel.
    OverlayGraphsEnabled = 1;
    overlays->expandable = 0;
    overlays->visible = 1;
  } else {
    // Only the visibility changes here. Going from 1 to 0 leaves the graphs flag at 1 and
    // expandable at 0, so a command that shows the column again finds them that way.
    overlays->visible = 0;
  }
}

// Runs with each DrawOverlays call and compares what is wanted with what is installed, so no other
// code has to announce that the column's form or the console's surface changed.
void ClientConsole::SyncOptionPanel() {
  const bool wanted = overlays->visible != 0 && overlays->expandable != 0 && console.surface != nullptr;
  if (!wanted) {
    // The second canvas is cleared only while it is still this panel; a canvas that something else
    // put there is left alone.
    if (optionPanel_ && console.secondCanvas == optionPanel_) console.secondCanvas.reset();
    optionPanel_.reset();
    return;
  }
  // Nothing is rebuilt while the same panel is installed on the same surface. Without this return
  // each frame would make new widgets and lose whatever state the old ones held. A new console
  // surface or a replaced second canvas falls through to a rebuild.
  if (optionPanel_ && console.secondCanvas == optionPanel_ && optionPanel_->surface == console.surface) return;
  auto canvas = std::make_shared<DebugWidgetCanvas>(console.surface, FrameCounter());
  canvas->background = 0x20202080;
  auto root = std::make_shared<DebugWidgetContainer>("Overlays");
  canvas->SetRoot(root);
  for (const auto& overlay : overlays->overlays) overlay->BuildOptions(*root);
  // The same canvas is held twice on purpose: optionPanel_ is what later calls compare with
  // console.secondCanvas to tell whether the panel is still the installed one.
  optionPanel_ = canvas;
  console.secondCanvas = canvas;
}

void ClientConsole::DrawOverlays(DeveloperDrawSurface* surface) {
  // The surface is stored and the panel brought up to date even when the surface is null, so the
  // overlays don't go on holding the previous one.
  overlays->surface = surface;
  SyncOptionPanel();
  if (surface == nullptr) return;
  // Until an interface component marks the column: the screen's top right.
  if (overlays->anchorMarked == 0) overlays->SetAnchor(surface->ScreenWidth(), 0);
  const PointerButtonState& pointer = GetPointerButtonState();
  overlays->Draw(parts_.clock.NowMs(), pointer.x, pointer.y);
}

// The body runs before any member is destroyed, so the listeners, the layer and the console are
// still whole while the outside objects let go of them. A new registration in the constructor or
// BindInput needs its removal here.
ClientConsole::~ClientConsole() {
  if (diagnosticsHooked_ && parts_.settings.graphicsSettings) {
    parts_.settings.graphicsSettings->Get(GraphicsSettingId::Diagnostics).onChange = previousDiagnosticsListener_;
  }
  // The pointer is cleared only if it still names this console, so a sink installed by someone
  // else survives.
  if (parts_.protocol.protocolClient && parts_.protocol.protocolClient->gameState.console == this)
    parts_.protocol.protocolClient->gameState.console = nullptr;
  if (parts_.protocol.protocolClient && parts_.protocol.protocolClient->gameState.completions == &completions) {
    parts_.protocol.protocolClient->gameState.completions = nullptr;
  }
  parts_.clientState.RemoveObserver(*this);
  parts_.input.RemoveLayer(DeveloperConsole::kLayerName);
  // The list was given the address of controller_, so the listener has to leave it before that
  // member is destroyed.
  if (controllerList_ != nullptr) controllerList_->joystickButton.Remove(&controller_);
  SetHeldKeyQuery(nullptr);
}

// The lists receive the addresses of the listener members, not temporaries, so those members must
// stay in place as long as the layer is in the input sink. The listeners are filled before the
// layer is added, so no event can reach an empty one.
void ClientConsole::BindInput() {
  pressed_ = [this](float& x, float& y) { return console.OnPointerDown(x, y); };
  released_ = [this](float& x, float& y) { return console.OnPointerUp(x, y); };
  // Moves and hovers are two listeners on the one pointerMoved list, with the move handler added
  // first.
  moved_ = [this](float& x, float& y) { return console.OnPointerMove(x, y); };
  hovered_ = [this](float& x, float& y) { return console.OnPointerHover(x, y); };
  // The third argument is ignored; the console scrolls by the last one.
  wheel_ = [this](float& x, float& y, float&, float& wheelY) { return console.OnWheel(x, y, wheelY); };
  keyDown_ = [this](int32_t& key) { return console.OnKeyDown(key); };
  keyUp_ = [this](int32_t& key) { return console.OnKeyUp(key); };
  text_ = [this](uint32_t& codePoint) { return console.OnTextInput(codePoint); };
  layer_.leftPressed.Add(&pressed_);
  layer_.leftReleased.Add(&released_);
  layer_.pointerMoved.Add(&moved_);
  layer_.pointerMoved.Add(&hovered_);
  layer_.wheel.Add(&wheel_);
  layer_.keyPressed.Add(&keyDown_);
  layer_.keyReleased.Add(&keyUp_);
  layer_.text.Add(&text_);
  parts_.input.AddLayer(DeveloperConsole::kLayerName, &layer_);
  // Controller buttons come through the default listeners; the console
  // never consumes them, so the rest of the client hears them too.
  controller_ = [this](int32_t& device, int32_t& button, uint8_t& pressed) {
    int32_t kind = 0, value = 0;
    // Releases are dropped, and so are buttons that ConsoleControllerEvent does not translate;
    // kind and value are used only after it returned true.
    if (pressed != 0 && ConsoleControllerEvent(device, button, kind, value)) OnControllerEvent(kind, value);
    return false;
  };
  controllerList_ = parts_.input.DefaultListeners();
  if (controllerList_ != nullptr) controllerList_->joystickButton.Add(&controller_);
}

void ClientConsole::OnControllerEvent(int32_t kind, int32_t value) {
  // Opening through the controller reads the history first, as the key does.
  if (kind == 3 && value == 1) {
    // Returns afterwards, so the toggling event is not also handed to the console as an ordinary
    // one.
    Toggle();
    return;
  }
  console.OnControllerEvent(kind, value);
}

uint64_t ClientConsole::FrameTimeMs() { return parts_.clock.NowMs(); }
uint32_t ClientConsole::TickCount() { return parts_.ticksRun; }
bool ClientConsole::KeyHeld(int32_t key) { return GlobalList::Find(key); }
bool ClientConsole::LeftButtonHeld() { return GetPointerButtonState().leftHeld != 0; }

// SDL reports success as 0, which becomes true here.
bool ClientConsole::SetClipboardText(const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; }

std::string ClientConsole::GetClipboardText() {
  if (SDL_HasClipboardText() != SDL_TRUE) return {};
  // SDL hands over a buffer that must be released with SDL_free, so the text is copied into a
  // string before that. An empty clipboard and a null result both give an empty string.
  char* text = SDL_GetClipboardText();
  if (text == nullptr) return {};
  std::string copy = text;
  SDL_free(text);
  return copy;
}

// For example, a context 3840 pixels wide in a window 1920 units wide gives 2.0, so a pointer at x
// 100 falls on pixel 200. A scale of 1 is the answer whenever either width can't be had.
float ClientConsole::PointerScale() {
  // Pointer events come in window coordinates; the console draws in the
  // main context's pixels, which are more on a high-density display.
  RenderContext* main = Application::MainContext();
  const Window* window = parts_.window.get();
  SDL_Window* sdl = window != nullptr && window->handle ? window->handle->GetSdlWindow() : nullptr;
  if (main == nullptr || sdl == nullptr) return 1.0f;
  int width = 0, height = 0;
  SDL_GetWindowSize(sdl, &width, &height);
  // Guards the division below: a window that reports no width would otherwise give an infinite
  // scale, and a context without width a scale of zero.
  if (width <= 0 || main->Width() <= 0) return 1.0f;
  return static_cast<float>(main->Width()) / static_cast<float>(width);
}

int32_t ClientConsole::DisplayLanguage() { return parts_.runOptions.displayLanguageId; }

// The constructor calls this while it sets up the overlays, so it may use only parts_, which is
// initialised by then.
int32_t ClientConsole::DeploymentMode() {
  const ServerEnvironment* environment = parts_.boot ? parts_.boot->parameters.Environment() : nullptr;
  return environment != nullptr ? environment->value : 0;
}

int32_t ClientConsole::ClientState() { return parts_.clientState.Get(); }

int32_t ClientConsole::SessionKind() { return parts_.session.SessionKind(); }

// On false the level is left untouched, so the caller must test the result before using it.
bool ClientConsole::AccessLevel(int32_t& level) {
  const LocalPlayer* local =
      parts_.protocol.protocolClient ? parts_.protocol.protocolClient->localPlayer.get() : nullptr;
  if (local == nullptr) return false;
  level = local->accessLevel;
  return true;
}

bool ClientConsole::DeviceToken(std::string&) {
  // A device token comes from a platform's push service; the desktop client
  // registers with none, so it never holds one.
  return false;
}

bool ClientConsole::PageKeysBrowseHistory() {
  return parts_.settings.graphicsSettings && parts_.settings.graphicsSettings->Value(GraphicsSettingId::ConsoleKeyJavaStyle) == 1;
}

// True means the packet was queued, not that the server received it. The connection is tested
// first, because the packet is acquired with that connection's outgoing cipher.
bool ClientConsole::QueueDeveloperCommand(const std::vector<uint8_t>& body) {
  Connection* connection = parts_.session.gameConnection.get();
  if (connection == nullptr || !connection->IsConnected()) return false;
  PacketHandle packet = OutgoingPacketPool::Acquire(ClientPacketDescriptor{0, -1}, connection->CipherOut());
  if (!packet) return false;
  packet->buffer.WriteBytes(body.data(), body.size());
  // A packet whose body did not fit is dropped here, before it is queued, so the server never gets
  // a cut command.
  if (packet->buffer.Failed()) return false;
  connection->QueuePacket(packet);
  return true;
}

// The prefix keeps these values apart from others in the same store: a key of "world" is kept as
// "directlogin.world". Storing a key again replaces its value.
void ClientConsole::StoreDirectLoginValue(const std::string& key, const std::string& value) {
  // Kept for this run only, beside the login's other values.
  parts_.session.loginValues["directlogin." + key] = value;
}

// The result tells whether there was an overlay to switch, not whether it is now on.
bool ClientConsole::ToggleEntityOverlays() {
  EntityOverlay* overlay = parts_.members ? parts_.members->entityOverlay.get() : nullptr;
  if (overlay == nullptr) return false;
  overlay->enabled = !overlay->enabled;
  return true;
}

bool ClientConsole::CanStartLogin() {
  return parts_.session.loginController && parts_.session.loginController->MayStartLogin();
}

// True means the attempt was handed to the login controller; how it ends is not known here.
bool ClientConsole::StartDirectLogin(const std::string& user, const std::string& password, const std::string& code) {
  if (!parts_.session.loginController) return false;
  // From the password login's reset: a token, ticket or world choice left by
  // an earlier attempt must not go with these credentials.
  parts_.session.loginController->DirectLogin(kGameLogin, user, password, code, false);
  return true;
}

bool ClientConsole::HoldDirectLoginCredentials(const std::string& user, const std::string& password) {
  // The sign-in keeps them for this session only, so the direct-login key
  // can repeat the attempt; nothing writes the password anywhere.
  if (!parts_.session.signIn) return false;
  parts_.session.signIn->SetDirectLoginCredentials(user, password);
  return true;
}

// Tells only that a token is held, not that a server would accept it.
bool ClientConsole::HasOAuthAccessToken() { return !OAuthTokens::Instance().accessToken.empty(); }

bool ClientConsole::StartLobbyLogin() {
  if (!parts_.session.loginController) return false;
  parts_.session.loginController->LobbyLogin(std::string(), false);
  return true;
}

bool ClientConsole::StartOAuthWorldLogin() {
  if (!parts_.session.loginController) return false;
  parts_.session.loginController->OAuthWorldLogin(std::string(), false);
  return true;
}

// Sets a flag on the controller and starts no login, so it has to come before the login it is
// meant for.
bool ClientConsole::DisableAutoWorldSelect() {
  if (!parts_.session.loginController) return false;
  parts_.session.loginController->autoWorldSelectDisabled = true;
  return true;
}

bool ClientConsole::EnableDesktopOneTimeLogin() {
  if (!parts_.session.loginController) return false;
  parts_.session.loginController->otlEnabled = true;
  return true;
}

// The same address is written in two places, and both must change together: the endpoint table and
// the address the controller reads. The first port becomes the plain one and the second the secure
// or alternate one.
bool ClientConsole::SetLobbyServer(int32_t world, const std::string& host, uint16_t first, uint16_t second) {
  // The lobby endpoint and the address the login controller connects to
  // (it holds the address by reference).
  ServerEndpoint& lobby = parts_.cache.endpoints[kEndpointB];
  lobby.number = world;
  lobby.host = host;
  lobby.plainPort = first;
  lobby.securePort = second;
  lobby.enabled = true;
  parts_.session.lobbyAddress.host = host;
  parts_.session.lobbyAddress.port = first;
  parts_.session.lobbyAddress.alternatePort = second;
  // Resets a choice of the alternate port made for the previous address, so the new one starts
  // with its first port.
  parts_.session.lobbyAddress.useAlternate = false;
  return true;
}

std::string ClientConsole::WebDomain() {
  std::string host = parts_.boot ? parts_.boot->webHost : std::string(BootDriver::kDefaultWebHost);
  if (host.rfind("www.", 0) == 0) host.erase(0, 4);
  // A configured host may name its port; the domain is the name alone.
  const size_t colon = host.find(':');
  if (colon != std::string::npos) host.erase(colon);
  return host;
}

bool ClientConsole::DeleteCaches() {
  if (!parts_.cache.cacheManager) return false;
  parts_.cache.cacheManager->DeleteCaches();
  return true;
}

namespace {
WorldPosition FromRecord(const PositionRecord& record) {
  WorldPosition position;
  position.level = record.level;
  position.x = record.x;
  position.y = record.y;
  position.z = record.z;
  return position;
}
}  // namespace

// Eye and focus are read from the same controller in one call, so the two positions belong
// together even if the active camera changes later. On false neither output is written.
bool ClientConsole::CameraPositions(WorldPosition& position, WorldPosition& lookAt) {
  CameraSystem* cameras = parts_.members ? parts_.members->cameraSystem.get() : nullptr;
  if (cameras == nullptr) return false;
  // The camera the frame draws with: the cutscene camera in mode 6.
  CameraController& camera = cameras->Active();
  PositionRecord eye, focus;
  camera.GetEyePositionRecord(eye);
  camera.GetFocusPositionRecord(focus);
  position = FromRecord(eye);
  lookAt = FromRecord(focus);
  return true;
}

// The definition names a base variable and a range of bits in it. The lookup goes from definition
// to base variable to that variable's domain store, and a gap at any step gives false with the
// value untouched.
bool ClientConsole::ReadVarBit(uint32_t id, int32_t& value) {
  ApplicationGameDefinitions* definitions = parts_.members ? parts_.members->gameDefinitions.get() : nullptr;
  if (definitions == nullptr) return false;
  // Answers nothing while the definition manager is not ready.
  const ScriptVarBit* bits = definitions->FindVarBit(static_cast<int32_t>(id));
  if (bits == nullptr || !bits->base) return false;
  VariableStorage* store = parts_.variables.Store(bits->base->domainId);
  if (store == nullptr) return false;
  value = store->GetBits(*bits);
  return true;
}

// Unlike ReadVarBit, this reads domain 0 only, so the id is taken as a variable of that domain.
bool ClientConsole::ReadVarp(uint32_t id, std::string& text) {
  ApplicationGameDefinitions* definitions = parts_.members ? parts_.members->gameDefinitions.get() : nullptr;
  VariableStorage* store = parts_.variables.Store(0);
  if (definitions == nullptr || store == nullptr) return false;
  const ScriptVariable* variable = definitions->FindVariable(0, static_cast<int32_t>(id));
  if (variable == nullptr) return false;
  const TypedValue& value = store->GetValue(*variable);
  // The stored type decides the form: an integer 7 gives 7, while a string abc gives "abc" with
  // its quotes, so the text 7 and the number 7 can be told apart.
  if (const int32_t* number = value.Get<int32_t>()) {
    text = std::to_string(*number);
  } else if (const int64_t* wide = value.Get<int64_t>()) {
    text = std::to_string(*wide);
  } else if (const String* string = value.GetString()) {
    text = "\"" + std::string(string->View()) + "\"";
  } else if (const ValuePoint* point = value.Get<ValuePoint>()) {
    text = PositionText(WorldPosition{point->w, point->x, point->y, point->z});
  } else {
    // A variable that exists but holds none of these types still counts as read. False is kept for
    // a missing definition, store or variable.
    text = "Undefined";
  }
  return true;
}

bool ClientConsole::DropConnection() {
  // The connected one: the game connection in a world, else the lobby's.
  for (Connection* connection : {parts_.session.gameConnection.get(), parts_.session.lobbyConnection.get()}) {
    // The first connected one ends the search, so the lobby's is dropped only when the game
    // connection is absent or not connected.
    if (connection != nullptr && connection->IsConnected()) return connection->DropSocket();
  }
  return false;
}

bool ClientConsole::ToggleDebugCamera() {
  CameraSystem* cameras = parts_.members ? parts_.members->cameraSystem.get() : nullptr;
  if (cameras == nullptr) return false;
  cameras->FreeCameraCommand();
  return true;
}

bool ClientConsole::TogglePanorama() {
  SceneRenderer* renderer = ClientRenderer(parts_.subsystems);
  if (renderer == nullptr) {
    // A client without a window (or before the boot made the renderer)
    // has no scene to capture.
    if (!panoramaUnavailableSaid_) {
      // The flag stays set for the console's lifetime, so repeating the command does not repeat
      // the log line.
      panoramaUnavailableSaid_ = true;
      Log(LogLevel::kDebug, log_tag::kClient, "360camera: not available: the client has no scene renderer");
    }
    return false;
  }
  renderer->panoramaCapture.Toggle();
  return true;
}

// Needs two sources: the protocol's local player supplies the index, and the actor at that index
// supplies the tile. Between a login and the actor's arrival the first can exist without the
// second, and the answer is false.
bool ClientConsole::LocalPlayerTile(int32_t& level, int32_t& tileX, int32_t& tileZ) {
  const LocalPlayer* local =
      parts_.protocol.protocolClient ? parts_.protocol.protocolClient->localPlayer.get() : nullptr;
  if (local == nullptr || !parts_.members || !parts_.members->entities) return false;
  const SharedRef<PlayerActor>& actor = parts_.members->entities->players.Find(local->playerIndex);
  if (!actor) return false;
  const TileCoord tile = actor->GetTileCoord(false);
  level = tile.level;
  tileX = tile.x;
  tileZ = tile.z;
  return true;
}

bool ClientConsole::RendererStrings(std::string& version, std::string& vendor, std::string& renderer,
                                    std::vector<std::string>& extensions) {
  // OpenGL queries need a context current on the calling thread; without one they must not be
  // made.
  if (SDL_GL_GetCurrentContext() == nullptr) return false;
  auto text = [](GLenum name) {
    // glGetString returns null on an error, and a std::string must not be built from null, so that
    // case becomes an empty text.
    const GLubyte* value = glGetString(name);
    return value != nullptr ? std::string(reinterpret_cast<const char*>(value)) : std::string();
  };
  version = text(GL_VERSION);
  vendor = text(GL_VENDOR);
  renderer = text(GL_RENDERER);
  GLint count = 0;
  // GLEW leaves this function pointer null when the driver doesn't offer the indexed query. The
  // three names are still returned then, and no extensions are added.
  if (glGetStringi != nullptr) {
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
      const GLubyte* name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
      // Names are appended, so entries already in the caller's list stay in front of them.
      if (name != nullptr) extensions.emplace_back(reinterpret_cast<const char*>(name));
    }
  }
  return true;
}

void ClientConsole::Tick() {
  if (parts_.protocol.protocolClient) {
    // Server commands run before the console's own tick, so anything they leave pending is already
    // there when it runs.
    for (const std::string& command : parts_.protocol.protocolClient->gameState.consoleCommands.Take()) {
      ExecuteCommand(String(std::string_view(command)));
    }
  }
  console.Tick();
  overlays->Tick(parts_.clock.NowMs());
}

// The flag is set only when a settings node is attached, so a console without one tests again at
// the next toggle. Loading comes before the toggle so that the console opens with its history in
// place.
void ClientConsole::Toggle() {
  if (!historyRead_ && console.settingsNode != nullptr) {
    historyRead_ = true;
    console.LoadHistory(ReadConsoleHistory(historyNode_));
  }
  console.Toggle();
}

void ClientConsole::Print(int32_t level, const StringBase& text) {
  console.AppendLine(std::string(text.View()), level);
}

void ClientConsole::ReplaceInputLine(const StringBase& text) {
  console.input.SetText(std::string(text.View()));
  // The cursor goes behind the last character, measured on the text the input now holds: after
  // "give" it stands at 4.
  console.input.cursor = static_cast<int32_t>(console.input.text.size());
}

// Tick's queued commands and the sink's direct calls both pass through here, so server lines have
// one way into the console.
void ClientConsole::ExecuteCommand(const StringBase& command) { console.ExecuteServerLine(std::string(command.View())); }

// The values fill the struct by position, so their order must follow the fields of
// ClientConsoleParts. Most bind as references to the application's own members, which is how a
// window or members remade later are still found.
ClientConsoleParts ClientApplication::ConsoleParts() {
  return ClientConsoleParts{Clock(),
                            ticksRun,
                            frameTimer,
                            window,
                            inputSink,
                            clientState,
                            cacheUpdate,
                            clientSettings,
                            signInSession,
                            gameProtocol,
                            runOptions,
                            bootDriver,
                            subsystems,
                            variableDomains,
                            clientMembers};
}

// Does nothing until the developer tools have been made, so an early key press is harmless.
void ClientApplication::ToggleDeveloperConsole() {
  if (developerConsole) developerConsole->Toggle();
}

}  // namespace hlx
