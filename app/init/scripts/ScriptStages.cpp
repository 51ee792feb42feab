// The init's script stages: the script context (the script cache over the
// client scripts the definitions loaded, the variable stores, the requests
// and the client's values as the scripts read them), then the runner with
// every operation of the machine's one list and the hosts they call.
#include "app/ClientApplication.h"
#include "app/GameStateWiring.h"
#include "app/ServerScriptBridge.h"
#include "app/ServerUrlOpener.h"
#include "app/SteadyClock.h"
#include "app/boot/BootDriver.h"
#include "app/boot/LanguageTables.h"
#include "app/boot/StartupRecord.h"
#include "app/client/ClientObject.h"
#include "app/client/ClientVariableStore.h"
#include "app/client/HeldSceneObjects.h"
#include "app/client/ItemContainerStore.h"
#include "app/client/ScheduledVariables.h"
#include "app/client/StateObservers.h"
#include "app/init/ClientInit.h"
#include "app/init/ClientServiceWiring.h"
#include "app/init/ClientSettingsWiring.h"
#include "app/init/ClientInitParts.h"
#include "app/init/ClientStages.h"
#include "app/init/InitObservers.h"
#include "app/init/StartupWorkWiring.h"
#include "app/init/audio/ActorSoundWiring.h"
#include "app/init/audio/SoundWiring.h"
#include "app/init/camera/AlternativeCameraFlag.h"
#include "app/init/camera/CameraWiring.h"
#include "app/init/camera/PlayerCameraWiring.h"
#include "app/init/definitions/DefinitionOperationWiring.h"
#include "app/init/definitions/DefinitionQueryWiring.h"
#include "app/init/definitions/EntityDefinitionWiring.h"
#include "app/init/definitions/NpcDefinitionWiring.h"
#include "app/init/interfaces/EventTargetWiring.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/interfaces/WebPageWiring.h"
#include "app/init/models/ActorAnimationWiring.h"
#include "app/init/models/EffectWiring.h"
#include "app/init/models/PlayerModelWiring.h"
#include "app/init/models/SequenceAssetWiring.h"
#include "app/init/renderer/BenchmarkTestsWiring.h"
#include "app/init/renderer/LoadingBoxWiring.h"
#include "app/init/renderer/LoadingOverlayWiring.h"
#include "app/init/renderer/MapViewWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/scripts/ClientStateOperationWiring.h"
#include "app/init/scripts/GameStateOperationWiring.h"
#include "app/init/scripts/ScriptClientHosts.h"
#include "app/init/scripts/ScriptClientStateHosts.h"
#include "app/init/scripts/ScriptContextHosts.h"
#include "app/init/scripts/ScriptVariableStores.h"
#include "app/init/scripts/WorldListOperationWiring.h"
#include "app/init/world/ContactMarkers.h"
#include "app/init/world/EntityOverlayWiring.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/world/GroundItemWiring.h"
#include "app/init/world/LocalPlayerWiring.h"
#include "app/init/world/LocationWiring.h"
#include "app/init/world/WorldTickWiring.h"
#include "app/init/world/WorldWiring.h"
#include "app/login/ClientSignIn.h"
#include "app/tick/FriendNotices.h"
#include "app/tick/GpuBenchmark.h"
#include "app/tick/InputReport.h"
#include "app/tick/TickSubsystems.h"
#include "assets/preload/AssetPreloadList.h"
#include "cache/ArchiveInfo.h"
#include "cache/CacheManager.h"
#include "cache/CacheTokens.h"
#include "cache/FileSystemStore.h"
#include "cache/FolderListener.h"
#include "core/buffer/ByteBuffer.h"
#include "definitions/DefinitionManager.h"
#include "interface/menu/EntityOverlay.h"
#include "ops/CameraOperations.h"
#include "ops/DefinitionOperations.h"
#include "ops/EventTargetOperations.h"
#include "ops/GameStateOperations.h"
#include "ops/WorldMapOperations.h"
#include "protocol/LocalPlayer.h"
#include "protocol/ProtocolClient.h"
#include "script/vm/ScriptRunner.h"

namespace hlx {

// Fills m.scriptContext with plain pointers to objects that m or the variable domains keep, so the
// context owns none of these. MakeVariables has to come first: this stage reads the bound stores
// and m.groupVariables once. MakeScriptOperations comes after it, because it dereferences the
// script cache made here.
void ClientStages::MakeScriptContext(ClientInitWork& work) {
  ClientInitParts& parts = work.parts;
  ClientMembers& m = work.m;
  DefinitionManager* definitions = parts.definitionManager();
  // The script cache reads the client scripts the definitions loaded.
  m.scriptFiles = std::make_unique<DefinitionScriptFiles>(definitions, m.gameDefinitions.get());
  // The cache is built over scriptFiles, which is why ReleaseScriptContext drops the cache before
  // the files.
  m.scriptCache = std::make_unique<ScriptCache>(*m.scriptFiles);
  m.scriptContext.scriptCache = m.scriptCache.get();
  m.scriptReports = std::make_unique<ClientScriptReports>(parts.errorReports);
  m.scriptContext.reports = m.scriptReports.get();
  // Store answers what is bound at this moment, or null for a domain without a store. The context
  // keeps that answer, so a Bind made after this stage does not reach it.
  m.scriptContext.playerVariables = parts.variableDomains.Store(0);
  m.scriptContext.clientVariables = parts.variableDomains.Store(2);
  m.scriptContext.serverVariables = parts.variableDomains.Store(6);
  // Null when MakeVariables ran without a protocol client. Otherwise the adapter is set even while
  // the player has no group; its Variables() then answers null until one appears.
  m.scriptContext.memberGroup = m.groupVariables.get();
  // itemContainers is dereferenced here without a check, so it must exist before this stage.
  m.scriptItemContainers = std::make_unique<ScriptItemContainerReader>(*parts.itemContainers, definitions);
  m.scriptContext.itemContainers = m.scriptItemContainers.get();
  m.scriptRequests =
      std::make_unique<ApplicationScriptRequests>(parts.signInSession.gameConnection, parts.signInSession.lobbyConnection);
  m.scriptContext.requests = m.scriptRequests.get();
  // One value serves both hosts below, so the member group queries and the client values are built
  // from the same parts.
  const ScriptClientStateParts scriptStateParts = parts.scriptStateParts();
  m.scriptMemberGroup = std::make_unique<ApplicationMemberGroupQueries>(scriptStateParts);
  m.scriptContext.memberGroupQueries = m.scriptMemberGroup.get();
  m.scriptClientValues = std::make_unique<ApplicationClientValues>(scriptStateParts);
  m.scriptContext.clientValues = m.scriptClientValues.get();
  // The language is read once, here. A missing startup record and a record whose language is null
  // both give 0, the same number as a language whose Id is 0.
  m.scriptContext.displayLanguage = parts.cacheUpdate.startupRecord && parts.cacheUpdate.startupRecord->language != nullptr
                                        ? parts.cacheUpdate.startupRecord->language->Id
                                        : 0;
}

// Frees the objects the context points to, but leaves those pointers in place.
// ReleaseScriptOperations is what empties the context and drops the server script bridge built
// over scriptCache, so it has to run before this; otherwise both would refer to freed objects.
void ClientStages::ReleaseScriptContext(ClientInitParts&, ClientMembers& m) {
  m.scriptClientValues.reset();
  m.scriptMemberGroup.reset();
  m.scriptRequests.reset();
  m.scriptItemContainers.reset();
  m.scriptCache.reset();
  m.scriptFiles.reset();
  m.scriptReports.reset();
}

// Builds the runner, registers the operations, and then has the Wire calls connect them to the
// parts of the client they act on. It needs the script cache from MakeScriptContext, the player
// state from MakeVariables, and an existing lobbyConnect, which is dereferenced unchecked. The
// protocol client may be absent: the places here that reach into it test for it first.
void ClientStages::MakeScriptOperations(ClientInitWork& work) {
  ClientInitParts& parts = work.parts;
  ClientMembers& m = work.m;
  DefinitionManager* definitions = parts.definitionManager();
  // The runner, then at once every operation of the machine's one list.
  m.scriptRunner = std::make_unique<ScriptRunner>(m.scriptContext, m.opcodeTable);
  RegisterMachineOperations(m.opcodeTable);
  // The lobby requests' session is the lobby connection's own record; it
  // opens and ends with the client state through that connection's stages.
  m.lobbySession = &parts.signInSession.lobbyConnect->Session();
  // The session is passed by reference and belongs to the lobby connection, so the hosts must let
  // go of it before that connection's record goes; ReleaseScriptOperations clears the bound
  // pointer.
  WireGameStateOperations(m.opcodeTable, parts.gameProtocol.protocolClient.get(), *m.lobbySession);
  // Before the first game login there is no local player and so no cap.
  WireDefinitionQueryOperations(
      m.opcodeTable, definitions, m.playerState.get(), [&parts, player = m.playerState.get()](int32_t stat) {
        // Looked up on each call and not captured, because the local player may appear or be
        // replaced long after this stage. The callback does hold parts by reference and the player
        // state as a plain pointer, so both must outlive its last call.
        const LocalPlayer* local =
            parts.gameProtocol.protocolClient ? parts.gameProtocol.protocolClient->localPlayer.get() : nullptr;
        // Without a local player the flag passed is 1. For example, stat 3 asked before a login
        // becomes TaskStatLevel(3, 1); with a player whose statCapFlag is 0 it becomes
        // TaskStatLevel(3, 0).
        return player->TaskStatLevel(stat, local != nullptr ? local->statCapFlag : uint8_t{1});
      });
  WireWorldListOperations(parts.gameProtocol, parts.loginHost, parts.signInSession, parts.cacheUpdate, parts.bootDriver, m.opcodeTable);
  // The login screens' tick resolves the world list's hosts and reads their pings.
  if (!parts.subsystems.hostResolver) parts.subsystems.hostResolver = std::make_unique<ClientTickHostResolver>(parts.gameProtocol);
  WireEventTargetOperations(m.opcodeTable);
  // The camera system stays owned by m and is handed over as a plain pointer, so it has to be made
  // before this stage.
  WireCameraCommands(CameraClientParts{parts.signInSession, parts.clientMembers, parts.subsystems}, parts.gameProtocol, m.opcodeTable,
                     m.cameraSystem.get());
  WireSoundOperations(m.opcodeTable);
  WireClientSettingsOperations(ClientSettingsParts{parts.startupParts(), parts.gameProtocol}, m.opcodeTable);
  WireDateAndWebOperations(parts.clientMembers, parts.bootDriver, m.opcodeTable);
  WireLocalPlayerOperations(m.opcodeTable, m.scriptContext, parts.gameProtocol.protocolClient.get(),
                            parts.signInSession.loginController.get());
  // The world map view binds itself to these once it exists.
  RegisterWorldMapOperations(m.opcodeTable);
  // These operations are given the runner itself, one reason it is made at the top of this method.
  WireClientStateOperations(ClientStateOperationParts{parts.window, parts.gameProtocol, parts.clientMembers, parts.signInSession, parts.subsystems,
                                                      parts.rendering, parts.clientSettings},
                            m.opcodeTable, m.scriptRunner.get());
  // The set must exist before the wiring, which takes it by reference together with the context.
  // ReleaseScriptContextHosts later needs the same pair to undo this.
  m.scriptHosts = std::make_unique<ScriptContextHostSet>();
  WireScriptContextHosts(ScriptContextHostParts{parts.subsystems, parts.gameProtocol, parts.signInSession, parts.bootDriver, parts.cacheUpdate,
                                                parts.clientMembers, parts.runOptions},
                         m.scriptContext, *m.scriptHosts);
  WireDefinitionOperations(definitions, m.opcodeTable);
  // The bridge is built over the cache and the runner, so it must go before either of them.
  m.serverScripts = std::make_unique<ServerScriptBridge>(*m.scriptCache, *m.scriptRunner);
  // The game state borrows the bridge. Without a protocol client the bridge is still made but
  // attached to nothing.
  if (parts.gameProtocol.protocolClient) parts.gameProtocol.protocolClient->gameState.scripts = m.serverScripts.get();
  // The conditional yields a new string, so the opener gets the host as it is now; a later change
  // to the boot driver's webHost does not reach it. Without a boot driver the default host is
  // used.
  m.serverUrls = std::make_unique<ServerUrlOpener>(parts.bootDriver ? parts.bootDriver->webHost
                                                              : std::string(BootDriver::kDefaultWebHost));
  if (parts.gameProtocol.protocolClient) parts.gameProtocol.protocolClient->gameState.urls = m.serverUrls.get();
  // Wired last, once the operations and their hosts are in place, and released first in
  // ReleaseScriptOperations.
  WireClientServices(ClientServiceParts{parts.cacheUpdate, parts.tickState, parts.signInSession, parts.loginHost, parts.subsystems, parts.frameTimer,
                                        parts.clientSettings, parts.runOptions, parts.clientMembers, parts.developerConsole},
                     parts.gameProtocol, m.clientServices);
}

// Undoes MakeScriptOperations: pointers lent to the game state are taken back before their objects
// are freed. It must run while the protocol client, if there is one, is still alive, and before
// ReleaseScriptContext.
void ClientStages::ReleaseScriptOperations(ClientInitParts& parts, ClientMembers& m) {
  ReleaseClientServices(parts.gameProtocol, m.clientServices);
  // Cleared only while the game state still points to this opener, so one that somebody else has
  // put there since is left alone.
  if (parts.gameProtocol.protocolClient && parts.gameProtocol.protocolClient->gameState.urls == m.serverUrls.get())
    parts.gameProtocol.protocolClient->gameState.urls = nullptr;
  m.serverUrls.reset();
  // The same ownership test as for the URL opener, again before the bridge is freed.
  if (parts.gameProtocol.protocolClient && parts.gameProtocol.protocolClient->gameState.scripts == m.serverScripts.get()) {
    parts.gameProtocol.protocolClient->gameState.scripts = nullptr;
  }
  m.serverScripts.reset();
  // Needs both the context and the host set intact, so it comes before the two are emptied. A null
  // set means the hosts were not wired, and there is nothing to undo.
  if (m.scriptHosts) ReleaseScriptContextHosts(m.scriptContext, *m.scriptHosts);
  m.scriptHosts.reset();
  // Assigned in place, so the context object stays where it is and loses its contents. This also
  // drops the login host that MakeLoginRecords stored, so a new init has to run that stage again
  // as well as MakeScriptContext.
  m.scriptContext = ScriptContext();
  // The lobby connection's stages, and their session, may go before the
  // scripts' hosts are bound anew.
  if (BoundGameStateHosts().lobbySession == m.lobbySession) BoundGameStateHosts().lobbySession = nullptr;
  // Cleared only after the comparison above, which needs the old pointer to tell whether the bound
  // session is this one.
  m.lobbySession = nullptr;
  // The runner goes last because the bridge was built over it.
  m.scriptRunner.reset();
}

}  // namespace hlx
