// ClientHarness: what the application's tests may look at inside a
// ClientApplication. The application keeps its parts private; a test reads
// and sets them through Inside(app), whose record names each part a test
// may reach, so that what the tests depend on stands in one list.
//
// The lookups below take the whole application as the tests hold it; the
// client's own wiring is handed the parts it reads instead.
#pragma once

#include "app/ClientApplication.h"
#include "app/init/renderer/LoadingOverlayWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"

namespace hlx {

// The application's parts, by the names the application gives them. Made
// for one expression or one test (the references are the application's own).
struct ClientInside {
  explicit ClientInside(ClientApplication& app)
      : tickStepMark(app.tickStepMark),
        tickStepMarkContext(app.tickStepMarkContext),
        fatalErrorEvent(app.fatalErrorEvent),
        errorReports(app.errorReports),
        inputSink(app.inputSink),
        inputListeners(app.inputListeners),
        shell(app.shell),
        bootDriver(app.bootDriver),
        clientState(app.clientState),
        loadingMessage(app.loadingMessage),
        runOptions(app.runOptions),
        subsystems(app.subsystems),
        tickState(app.tickState),
        cacheUpdate(app.cacheUpdate),
        clientSettings(app.clientSettings),
        bootSubsystems(app.bootSubsystems),
        rendering(app.rendering),
        itemContainers(app.itemContainers),
        systemRecord(app.systemRecord),
        clientMembers(app.clientMembers),
        developerConsole(app.developerConsole),
        sound(app.sound),
        variableDomains(app.variableDomains),
        bootRecord(app.bootRecord),
        serverVariables(app.serverVariables),
        tileStacks(app.tileStacks),
        worldHolders(app.worldHolders),
        deviceResource(app.deviceResource),
        interfaceTree(app.interfaceTree),
        clientHost(app.clientHost),
        loginHost(app.loginHost),
        protocolHost(app.protocolHost),
        connectionHolder(app.connectionHolder),
        signInSession(app.signInSession),
        gameProtocol(app.gameProtocol) {}

  ClientApplication::TickStepMark& tickStepMark;  // a profile's mark at the end of each group of tick steps
  void*& tickStepMarkContext;
  Event& fatalErrorEvent;
  ClientErrorReports& errorReports;
  InputSink& inputSink;
  InputListeners& inputListeners;
  ClientShellState& shell;
  std::unique_ptr<BootDriver>& bootDriver;
  ClientState& clientState;
  std::string& loadingMessage;
  ClientRunOptions& runOptions;
  TickSubsystems& subsystems;
  ClientTickState& tickState;
  ClientCacheUpdate& cacheUpdate;
  ClientSettings& clientSettings;
  std::unique_ptr<BootSubsystems>& bootSubsystems;
  ClientRendering& rendering;
  std::unique_ptr<ItemContainerStore>& itemContainers;
  std::unique_ptr<ClientSystemRecord>& systemRecord;
  std::unique_ptr<ClientMembers>& clientMembers;
  std::unique_ptr<ClientConsole>& developerConsole;
  std::unique_ptr<ClientSound>& sound;
  ScriptVariableDomains& variableDomains;
  ClientBootRecord& bootRecord;
  ServerVariableDomain& serverVariables;
  std::unique_ptr<TileStackRegistry>& tileStacks;
  WorldStateHolders& worldHolders;
  ClientApplication::ApplicationDeviceResource& deviceResource;
  const InterfaceTreeRoot*& interfaceTree;
  ApplicationClientHost& clientHost;
  ClientApplication::ApplicationLoginHost& loginHost;
  ClientApplication::ApplicationProtocolHost& protocolHost;
  ClientApplication::ApplicationConnectionHolder& connectionHolder;
  ClientSignInSession& signInSession;
  ClientGameProtocol& gameProtocol;
};

inline ClientInside Inside(ClientApplication& app) { return ClientInside(app); }
// A test that holds the application as const reads the same parts.
inline ClientInside Inside(const ClientApplication& app) { return ClientInside(const_cast<ClientApplication&>(app)); }

// The client's scene renderer, its holder and the loading overlay (null
// while they are not made).
inline SceneRenderer* ClientRenderer(ClientApplication& app) { return ClientRenderer(Inside(app).subsystems); }
inline ClientSceneRenderer* ClientSceneEntry(ClientApplication& app) {
  return ClientSceneEntry(Inside(app).subsystems);
}
inline LoadingOverlay* ClientLoadingOverlay(ClientApplication& app) {
  return ClientLoadingOverlay(Inside(app).clientMembers);
}

}  // namespace hlx
