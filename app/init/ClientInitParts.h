// ClientInitParts: what the init list's stages (ClientStages::Init) read and
// bind, handed to them instead of the application: references to the
// application's parts and the few of its operations the stages call.
//
// The application owns one for its lifetime, made with it, so that what a
// stage leaves holding the parts (a callback, a lookup) stays valid as long
// as the application does. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace hlx {

class Application;
class ApplicationClientHost;
class BootDriver;
class BootSubsystems;
class ClientConsole;
class ClientErrorReports;
class ClientState;
class DefinitionManager;

class InputListeners;
class InputSink;
class ItemContainerStore;
class LoginHost;
class ScriptVariableDomains;
class ServerVariableDomain;
class SteadyClock;
class Window;
struct ClientCacheUpdate;
struct FrameTimer;
struct ClientGameProtocol;
struct ClientMembers;
struct ClientRendering;
struct ClientRunOptions;
struct ClientSettings;
struct ClientSignInSession;
struct ClientTickState;
struct ClientWorldTickParts;
struct InterfaceRuntimeParts;
struct ScriptClientStateParts;
struct StartupWorkParts;
struct TickSubsystems;
struct WorldStateHolders;

struct ClientInitParts {
  Application& shell;                                   // the window shell the renderer's tests draw in
  ClientGameProtocol& gameProtocol;                     // the protocol client and its decoders
  TickSubsystems& subsystems;                           // the tick's subsystems the init makes or reads
  ClientCacheUpdate& cacheUpdate;                       // the cache and the start-up record
  std::unique_ptr<ClientMembers>& clientMembers;        // the members once handed over
  ScriptVariableDomains& variableDomains;
  ClientSignInSession& signInSession;
  WorldStateHolders& worldHolders;
  std::unique_ptr<ItemContainerStore>& itemContainers;
  std::unique_ptr<BootDriver>& bootDriver;
  ClientRendering& rendering;
  ClientSettings& clientSettings;
  ClientTickState& tickState;
  ClientRunOptions& runOptions;
  LoginHost& loginHost;
  ApplicationClientHost& clientHost;
  std::unique_ptr<Window>& window;
  ServerVariableDomain& serverVariables;
  InputSink& inputSink;
  InputListeners& inputListeners;
  FrameTimer& frameTimer;
  ClientErrorReports& errorReports;
  std::unique_ptr<ClientConsole>& developerConsole;
  ClientState& clientState;
  std::unique_ptr<BootSubsystems>& bootSubsystems;
  std::function<DefinitionManager*()> definitionManager;  // null before the definitions stage
  std::function<ScriptClientStateParts()> scriptStateParts;
  std::function<ClientWorldTickParts()> worldTickParts;
  std::function<StartupWorkParts()> startupParts;
  std::function<InterfaceRuntimeParts()> interfaceParts;
  std::function<void()> createInputReport;
  std::function<SteadyClock&()> clock;
  std::function<void(const std::string&)> showSignInStatus;  // a sign-in status line
};

}  // namespace hlx
