// The client init: the application makes the game side of the client
// (ClientMembers) in one pass, each object given the parts it reads, and
// releases it in reverse.
#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/renderer/BenchmarkTestsWiring.h"

#include "app/init/audio/ActorSoundWiring.h"
#include "app/init/definitions/NpcDefinitionWiring.h"
#include "app/init/camera/AlternativeCameraFlag.h"
#include "app/init/models/EffectWiring.h"
#include "app/init/renderer/LoadingOverlayWiring.h"
#include "app/init/renderer/LoadingBoxWiring.h"
#include "app/SteadyClock.h"
#include "app/tick/GpuBenchmark.h"
#include "app/init/camera/PlayerCameraWiring.h"
#include "app/init/world/LocationWiring.h"
#include "app/init/world/GroundItemWiring.h"
#include "app/init/InitObservers.h"
#include "app/init/renderer/MapViewWiring.h"
#include "assets/preload/AssetPreloadList.h"
#include "cache/FileSystemStore.h"
#include "cache/FolderListener.h"
#include "app/init/world/EntityOverlayWiring.h"
#include "ops/EventTargetOperations.h"
#include "ops/GameStateOperations.h"
#include "interface/menu/EntityOverlay.h"
#include "ops/DefinitionOperations.h"
#include "protocol/LocalPlayer.h"
#include "protocol/ProtocolClient.h"

#include "app/GameStateWiring.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/scripts/ClientStateOperationWiring.h"
#include "app/init/definitions/DefinitionOperationWiring.h"
#include "app/init/scripts/GameStateOperationWiring.h"
#include "app/init/definitions/DefinitionQueryWiring.h"
#include "app/init/StartupWorkWiring.h"
#include "app/init/scripts/WorldListOperationWiring.h"
#include "app/init/interfaces/EventTargetWiring.h"
#include "app/init/scripts/ScriptVariableStores.h"
#include "app/init/scripts/ScriptContextHosts.h"
#include "app/boot/LanguageTables.h"
#include "app/boot/StartupRecord.h"
#include "app/client/ClientObject.h"
#include "app/init/camera/CameraWiring.h"
#include "app/init/audio/SoundWiring.h"
#include "app/init/ClientSettingsWiring.h"
#include "app/init/interfaces/WebPageWiring.h"
#include "app/init/world/LocalPlayerWiring.h"
#include "ops/WorldMapOperations.h"
#include "app/init/world/ContactMarkers.h"
#include "ops/CameraOperations.h"
#include "app/client/ClientVariableStore.h"
#include "app/client/ItemContainerStore.h"
#include "app/client/ScheduledVariables.h"
#include "app/client/StateObservers.h"
#include "app/login/ClientSignIn.h"
#include "cache/ArchiveInfo.h"
#include "cache/CacheManager.h"
#include "cache/CacheTokens.h"
#include "core/buffer/ByteBuffer.h"
#include "app/init/models/ActorAnimationWiring.h"
#include "app/init/models/SequenceAssetWiring.h"
#include "definitions/DefinitionManager.h"
#include "app/init/scripts/ScriptClientHosts.h"
#include "app/init/scripts/ScriptClientStateHosts.h"
#include "app/init/definitions/EntityDefinitionWiring.h"
#include "app/tick/FriendNotices.h"
#include "app/tick/InputReport.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/models/PlayerModelWiring.h"
#include "app/init/world/WorldWiring.h"
#include "app/init/world/WorldTickWiring.h"
#include "script/vm/ScriptRunner.h"
#include "app/ServerScriptBridge.h"
#include "app/ServerUrlOpener.h"
#include "app/init/ClientServiceWiring.h"
#include "app/boot/BootDriver.h"
#include "app/client/HeldSceneObjects.h"
#include "app/init/renderer/SceneRendererWiring.h"

namespace hlx {

void ClientApplication::ReleaseClientMembers() {
  if (!clientMembers) return;
  ClientMembers& m = *clientMembers;
  // The interface runtime runs its hooks on this init's script runner: it
  // goes first, with the slots that point into it.
  m.entityOverlay.reset();
  m.entityOverlayHost.reset();
  m.miniMenu = nullptr;
  m.mapViewLink = nullptr;
  subsystems.interfaces.reset();
  for (ClientStateObserver* observer : m.observers) clientState.RemoveObserver(*observer);
  m.observers.clear();
  if (m.gameStateWiring) {
    if (gameProtocol.protocolClient) m.gameStateWiring->Disconnect(gameProtocol.protocolClient->gameState);
    variableDomains.Unbind(&m.gameStateWiring->playerVariables);
    variableDomains.Unbind(&m.gameStateWiring->clientVariables);
  }
  variableDomains.Unbind(m.serverVariables.get());
  variableDomains.Unbind(m.groupVariables.get());
  if (m.scriptHosts) ReleaseScriptContextHosts(m.scriptContext, *m.scriptHosts);
  m.scriptHosts.reset();
  m.scriptContext = ScriptContext();
  if (gameProtocol.protocolClient && gameProtocol.protocolClient->gameState.entities == m.contactMarkers.get()) {
    gameProtocol.protocolClient->gameState.entities = nullptr;
  }
  m.contactMarkers.reset();
  if (auto* chat = subsystems.chat.get(); chat != nullptr && gameProtocol.protocolClient &&
                                              chat->History() == &gameProtocol.protocolClient->gameState.chat) {
    subsystems.chat.reset();
  }
  if (gameProtocol.protocolClient && m.groundItems) {
    m.groundItems->Disconnect(gameProtocol.protocolClient->entities.objects.groundItems);
  }
  if (gameProtocol.protocolClient && m.entities) m.entities->Disconnect(gameProtocol.protocolClient->entities);
  if (m.entities && worldHolders.firstEntityList == &m.entities->playerTable) {
    worldHolders.firstEntityList = nullptr;
    worldHolders.secondEntityList = nullptr;
  }
  m.entities.reset();
  if (BoundNodeSoundHost() == m.nodeSounds.get()) BindNodeSoundHost(nullptr);
  m.nodeSounds.reset();
  m.textEntries.reset();
  m.cameraPaths = nullptr;
  m.tableIndexes = nullptr;
  m.pooledTexts.reset();
  // The icons of this run are remembered for the next (the store's queued
  // writes run before it closes). Only a changed list is written: one whose
  // record has not been read yet would otherwise overwrite it with nothing.
  if (m.preloadList && m.preloadList->Dirty()) SavePreloadList(m);
  m.preloadList.reset();
  m.objectCacheStore.reset();
  BindEventTargetHosts(EventTargetHosts{});
  m.destinationMarker.reset();
  m.areaRecord.reset();
  m.slotGrid.reset();
  m.handlerRegistry.reset();
  m.groupSlots = nullptr;
  m.chatChannel = nullptr;
  m.memberGroup = nullptr;
  m.huffman.reset();
  m.huffmanSource.reset();
  m.valueHolder.reset();
  m.pooledObjects.reset();
  m.counters.reset();
  m.recordLists.reset();
  m.deferredChanges.reset();
  m.loginReply.reset();
  // The lobby connection's stages, and their session, may go before the
  // scripts' hosts are bound anew.
  if (BoundGameStateHosts().lobbySession == m.lobbySession) BoundGameStateHosts().lobbySession = nullptr;
  m.lobbySession = nullptr;
  m.messageHistory.reset();
  if (gameProtocol.protocolClient && gameProtocol.protocolClient->gameState.scripts == m.serverScripts.get()) {
    gameProtocol.protocolClient->gameState.scripts = nullptr;
  }
  m.serverScripts.reset();
  if (gameProtocol.protocolClient && gameProtocol.protocolClient->gameState.urls == m.serverUrls.get())
    gameProtocol.protocolClient->gameState.urls = nullptr;
  m.serverUrls.reset();
  ReleaseClientServices(gameProtocol, m.clientServices);
  m.scriptRunner.reset();
  m.scriptClientValues.reset();
  m.scriptMemberGroup.reset();
  m.scriptLogin.reset();
  m.scriptRequests.reset();
  m.scriptItemContainers.reset();
  m.scriptCache.reset();
  m.scriptFiles.reset();
  m.scriptReports.reset();
  m.minimap.reset();
  ReleaseLoadingOverlay(clientMembers, rendering);
  m.loadingBoxSprites.reset();
  m.gpuBenchmark.reset();  // its tests go before the source that made them
  m.benchmarkTests.reset();
  m.cameraObserver.reset();
  if (BoundCameraSystem() == m.cameraSystem.get()) {
    BindCameraOperations(nullptr);
    BindCameraReturnFlag(nullptr);
  }
  WirePlayerCameraReset(nullptr);
  m.cameraSystem.reset();
  m.groupVariables.reset();
  m.serverVariables.reset();
  m.playerState.reset();
  m.gameStateWiring.reset();
  m.clientObject.reset();
  m.inputRecorder = nullptr;
  m.gameDefinitions.reset();
  m.playerVariables.reset();
}

void ClientApplication::InitClient() {
  ReleaseClientMembers();
  clientMembers.reset();
  auto members = std::make_unique<ClientMembers>();
  ClientMembers& m = *members;
  auto observe = [&](ClientStateObserver& observer) {
    clientState.AddObserver(observer);
    m.observers.push_back(&observer);
  };
  const std::string gameTitle =
      cacheUpdate.startupRecord ? cacheUpdate.startupRecord->game->Title : kGames[0].Title;

  // The player's variables (domain 0) and the definitions as the game state reads them.
  DefinitionManager* definitions = DefinitionManagerOrNull();
  m.playerVariables = std::make_unique<ScheduledVariables>();
  m.gameDefinitions = std::make_unique<ApplicationGameDefinitions>(definitions);
  ApplicationGameDefinitions* lookups = m.gameDefinitions.get();

  // 1. The input report: the pointer trail for the game server, handed to
  // it from the client object's mouse record, and the report it sends each
  // tick in the game.
  CreateInputReport();
  m.inputRecorder = gameProtocol.inputReport.get();
  observe(*gameProtocol.inputReport);
  // The tick sends the report and the window status through its protocol slot.
  if (!subsystems.protocol) {
    subsystems.protocol =
        std::make_unique<ClientTickProtocol>([this] { return gameProtocol.inputReport.get(); });
  }
  // 2. The client object, over the item container store of the world
  // preparation; from here on its records take the input events.
  if (!itemContainers) itemContainers = std::make_unique<ItemContainerStore>(definitions);
  m.clientObject =
      std::make_unique<ClientObject>(clientHost, *itemContainers, inputListeners, inputSink, gameTitle);
  observe(*m.clientObject);
  // The tick paces the client object's input queue and input snapshot.
  if (!subsystems.clientInput) {
    subsystems.clientInput = std::make_unique<ClientTickInput>(
        [this] { return clientMembers ? clientMembers->clientObject.get() : nullptr; });
  }
  // The records the game state and the scripts write: the item containers,
  // the player's and the client's variables (domains 0 and 2).
  m.gameStateWiring = std::make_unique<GameStateWiring>(
      *itemContainers, *m.playerVariables, m.clientObject->Variables(),
      [lookups](int32_t id) { return lookups->LifetimeOf(0, id); },
      [lookups](int32_t id) { return lookups->LifetimeOf(2, id); });
  variableDomains.RegisterAll();  // the boot registered them; an init on its own needs them too
  variableDomains.Bind(0, &m.gameStateWiring->playerVariables);
  variableDomains.Bind(2, &m.gameStateWiring->clientVariables);
  m.playerState = std::make_unique<ApplicationPlayerState>(definitions, *lookups, m.gameStateWiring->playerVariables,
                                                           tickState.statTable);
  // The application's server-decided variables (domain 6) and the player
  // group's own variables (domain 9), which the game state's group holds.
  m.serverVariables = std::make_unique<ServerVariableStorage>(serverVariables);
  variableDomains.Bind(6, m.serverVariables.get());
  if (gameProtocol.protocolClient) {
    m.groupVariables = std::make_unique<PlayerGroupVariables>(gameProtocol.protocolClient->gameState.playerGroup);
    variableDomains.Bind(9, m.groupVariables.get());
  }
  // 3. The loading message slot and box, in the display language of the scripts.
  m.loadingOverlay = std::make_unique<LoadingOverlay>(&m.scriptContext.displayLanguage);
  observe(*m.loadingOverlay);
  // 4.
  m.minimap = std::make_unique<MinimapState>();
  observe(*m.minimap);
  // 5. The camera system: both controllers, the projection, the free-fly camera.
  m.cameraSystem = MakeCameraSystem(clientMembers);
  m.cameraObserver = std::make_unique<CameraStateObserver>(*m.cameraSystem);
  observe(*m.cameraObserver);
  // 7. The script cache reads the client scripts the definitions loaded.
  m.scriptFiles = std::make_unique<DefinitionScriptFiles>(DefinitionManagerOrNull(), m.gameDefinitions.get());
  m.scriptCache = std::make_unique<ScriptCache>(*m.scriptFiles);
  m.scriptContext.scriptCache = m.scriptCache.get();
  m.scriptReports = std::make_unique<ClientScriptReports>(errorReports);
  m.scriptContext.reports = m.scriptReports.get();
  m.scriptContext.playerVariables = variableDomains.Store(0);
  m.scriptContext.clientVariables = variableDomains.Store(2);
  m.scriptContext.serverVariables = variableDomains.Store(6);
  m.scriptContext.memberGroup = m.groupVariables.get();
  m.scriptItemContainers = std::make_unique<ScriptItemContainerReader>(*itemContainers, definitions);
  m.scriptContext.itemContainers = m.scriptItemContainers.get();
  m.scriptRequests =
      std::make_unique<ApplicationScriptRequests>(signInSession.gameConnection, signInSession.lobbyConnection);
  m.scriptContext.requests = m.scriptRequests.get();
  m.scriptMemberGroup = std::make_unique<ApplicationMemberGroupQueries>(*this);
  m.scriptContext.memberGroupQueries = m.scriptMemberGroup.get();
  m.scriptClientValues = std::make_unique<ApplicationClientValues>(*this);
  m.scriptContext.clientValues = m.scriptClientValues.get();
  m.scriptContext.displayLanguage = cacheUpdate.startupRecord && cacheUpdate.startupRecord->language != nullptr
                                        ? cacheUpdate.startupRecord->language->Id
                                        : 0;
  // 9. The start-up benchmark; it ends in its first frame and lets the later
  // start-up work begin. A script's start runs the renderer's tests, whose
  // scores choose the graphics settings at the end of the run's last frame.
  m.gpuBenchmark = std::make_unique<GpuBenchmark>(
      [this] { return Clock().NowMs(); },
      [&settings = clientSettings, &boot = bootSubsystems](const std::vector<GpuBenchmarkResult>& results) {
        ApplyBenchmarkResults(settings, boot, results);
      });
  m.benchmarkTests = std::make_unique<ClientBenchmarkTests>(*this, subsystems);
  // While a run with tests is under way the tick takes its reduced branch.
  if (!subsystems.gpuTests) subsystems.gpuTests = std::make_unique<ClientTickGpuTests>(clientMembers);
  // 12. The runner, then at once every operation of the machine's one list.
  m.scriptRunner = std::make_unique<ScriptRunner>(m.scriptContext, m.opcodeTable);
  RegisterMachineOperations(m.opcodeTable);
  // The lobby requests' session is the lobby connection's own record; it
  // opens and ends with the client state through that connection's stages.
  m.lobbySession = &signInSession.lobbyConnect->Session();
  WireGameStateOperations(m.opcodeTable, gameProtocol.protocolClient.get(), *m.lobbySession);
  // Before the first game login there is no local player and so no cap.
  WireDefinitionQueryOperations(
      m.opcodeTable, definitions, m.playerState.get(), [this, player = m.playerState.get()](int32_t stat) {
        const LocalPlayer* local =
            gameProtocol.protocolClient ? gameProtocol.protocolClient->localPlayer.get() : nullptr;
        return player->TaskStatLevel(stat, local != nullptr ? local->statCapFlag : uint8_t{1});
      });
  WireWorldListOperations(gameProtocol, loginHost, signInSession, cacheUpdate, bootDriver,
                          m.opcodeTable);
  // The login screens' tick resolves the world list's hosts and reads their pings.
  if (!subsystems.hostResolver) subsystems.hostResolver = std::make_unique<ClientTickHostResolver>(gameProtocol);
  WireEventTargetOperations(m.opcodeTable);
  WireCameraCommands(CameraClientParts{signInSession, clientMembers, subsystems}, gameProtocol,
                     m.opcodeTable, m.cameraSystem.get());
  WireSoundOperations(m.opcodeTable);
  WireClientSettingsOperations(ClientSettingsParts{StartupParts(), gameProtocol}, m.opcodeTable);
  WireDateAndWebOperations(clientMembers, bootDriver, m.opcodeTable);
  WireLocalPlayerOperations(m.opcodeTable, m.scriptContext, gameProtocol.protocolClient.get(),
                            signInSession.loginController.get());
  // The world map view binds itself to these once it exists.
  RegisterWorldMapOperations(m.opcodeTable);
  WireClientStateOperations(
      ClientStateOperationParts{window, gameProtocol, clientMembers, signInSession, subsystems, rendering, clientSettings},
      m.opcodeTable, m.scriptRunner.get());
  m.scriptHosts = std::make_unique<ScriptContextHostSet>();
  WireScriptContextHosts(ScriptContextHostParts{subsystems, gameProtocol, signInSession, bootDriver, cacheUpdate,
                                                clientMembers, runOptions},
                         m.scriptContext, *m.scriptHosts);
  WireDefinitionOperations(DefinitionManagerOrNull(), m.opcodeTable);
  m.serverScripts = std::make_unique<ServerScriptBridge>(*m.scriptCache, *m.scriptRunner);
  if (gameProtocol.protocolClient) gameProtocol.protocolClient->gameState.scripts = m.serverScripts.get();
  m.serverUrls = std::make_unique<ServerUrlOpener>(bootDriver ? bootDriver->webHost
                                                                   : std::string(BootDriver::kDefaultWebHost));
  if (gameProtocol.protocolClient) gameProtocol.protocolClient->gameState.urls = m.serverUrls.get();
  WireClientServices(ClientServiceParts{cacheUpdate, tickState, signInSession, loginHost,
                                        subsystems, frameTimer, clientSettings, runOptions,
                                        clientMembers, developerConsole},
                     gameProtocol, m.clientServices);
  // 13. The packet decoder set exists with the connections; its state
  // reactions reach it through the protocol host, registered with them.
  // 14 to 16.
  m.messageHistory = std::make_unique<MessageHistory>();
  observe(*m.messageHistory);
  m.loginReply = std::make_unique<LoginReplyRecord>();
  observe(*m.loginReply);
  // The login instructions reach the controller and clear this reply.
  m.scriptLogin = std::make_unique<ApplicationScriptLogin>(*this, m.loginReply.get());
  m.scriptContext.login = m.scriptLogin.get();
  // 17. The login controller exists with the connections.
  // 18.
  m.deferredChanges = std::make_unique<DeferredComponentChanges>();
  observe(*m.deferredChanges);
  // 19 to 21: the game state keeps the group slots the selection operations
  // read, the chat channel and the member group's record.
  if (gameProtocol.protocolClient) {
    m.groupSlots = &gameProtocol.protocolClient->gameState.groups;
    m.chatChannel = &gameProtocol.protocolClient->gameState.chatChannel;
    m.memberGroup = &gameProtocol.protocolClient->gameState.playerGroup;
  }
  // 22.
  m.handlerRegistry = std::make_unique<TypeHandlerRegistry>();
  observe(*m.handlerRegistry);
  // 23, with the game selector.
  m.recordLists = std::make_unique<RecordLists>();
  observe(*m.recordLists);
  m.gameSelector = GameSelectorFor(cacheUpdate.startupRecord ? cacheUpdate.startupRecord->game->Id : 0);
  // 24. The slot grid the library operations read.
  m.slotGrid = std::make_unique<SlotGrid>();
  observe(*m.slotGrid);
  // 25. Its entries are looked up again after a device reset.
  m.objectCacheEntries = std::make_unique<ObjectCacheEntryTable>(ClientRenderer(*this), DefinitionManagerOrNull(),
                                                                 cacheUpdate.cacheManager.get(), &clientHost);
  // 26, 28, 29, 36.
  m.counters = std::make_unique<CounterBlock>();
  for (std::vector<int32_t>& array : m.counters->arrays) array.reserve(64);
  observe(*m.counters);
  m.pooledWorldObjects = std::make_unique<PooledObjectList>();
  observe(*m.pooledWorldObjects);
  m.pooledObjects = std::make_unique<PooledListPair>();
  observe(*m.pooledObjects);
  // 30. The loaded area follows the map area of the world packets.
  m.areaRecord = std::make_unique<AreaRecord>(
      gameProtocol.protocolClient ? &gameProtocol.protocolClient->entities : nullptr);
  observe(*m.areaRecord);
  // 32.
  m.slotTable = std::make_unique<SlotTable>();
  observe(*m.slotTable);
  // 33. The destination markers; the list is the entity scene's, made below.
  m.destinationMarker = std::make_unique<DestinationMarkerHolder>();
  observe(*m.destinationMarker);
  // 34.
  m.worldModels = std::make_unique<WorldModelState>();
  observe(*m.worldModels);
  // 35. The object-cache store of the cache folder and the preload list
  // its "PreloadList" record fills; nothing waits for the read.
  m.preloadList = std::make_shared<AssetPreloadList>();
  // Without a known cache folder there is no store: the list stays empty
  // (a store is never opened relative to the working folder).
  if (!StoreFolderHost::CurrentCacheFolder().empty()) {
    m.objectCacheStore = FileSystemSqlStore::Acquire(AssetPreloadList::kStoreName, FolderKind::Cache, gameTitle, false);
  }
  if (m.objectCacheStore) {
    // The answer runs on the main thread when the stores are pumped, and
    // only while the list is still there.
    std::weak_ptr<AssetPreloadList> preload = m.preloadList;
    m.objectCacheStore->SubmitRead(
        AssetPreloadList::kRecordKey,
        [preload](const std::string&, const FileSystemBytes& data) {
          if (std::shared_ptr<AssetPreloadList> list = preload.lock()) list->OnRecordLoaded(data.data(), data.size());
        },
        [](const std::string&, int, const std::string&) {});
  }
  m.valueHolder = std::make_unique<ValueHolder>();
  observe(*m.valueHolder);
  // 37. The process-wide entity reference list, when there is none yet.
  EnsureEntityReferenceList();
  // 38.
  m.pooledTexts = std::make_unique<PooledTextList>();
  observe(*m.pooledTexts);
  // 39. The row maps of the table search operations.
  m.tableIndexes = BoundDefinitionOperationHosts().tableIndexes;
  // 40. The chat-text codec; when the file is not there yet its users load it again later.
  m.huffmanSource = std::make_unique<CacheHuffmanSource>(cacheUpdate.cacheManager.get());
  m.huffman = std::make_unique<HuffmanCodec>(m.huffmanSource.get());
  m.huffman->Load();
  // 41. The camera path tracks the path operations edit.
  m.cameraPaths = &m.cameraSystem->pathTracks;
  // 42.
  m.textEntries = std::make_unique<TextEntryList>();
  m.textEntries->entries.reserve(10);
  // 27 and 31. The player and NPC tables with the world face their actors stand in.
  m.entities = std::make_unique<ClientEntities>();
  // Every scene node's play-sound callback plays through the client's host.
  m.nodeSounds = std::make_unique<ClientNodeSounds>([this]() -> int64_t {
    const LocalPlayer* local =
        gameProtocol.protocolClient ? gameProtocol.protocolClient->localPlayer.get() : nullptr;
    if (local == nullptr || local->playerIndex < 0) return -1;
    return static_cast<int64_t>((static_cast<uint32_t>(local->playerIndex) & 0xFFFFu) | (Actor::kPlayerClass << 16));
  });
  BindNodeSoundHost(m.nodeSounds.get());
  m.entities->definitions = std::make_unique<ClientEntityDefinitions>(definitions);
  observe(m.entities->playerTable);
  observe(m.entities->npcTable);
  worldHolders.firstEntityList = &m.entities->playerTable;
  worldHolders.secondEntityList = &m.entities->npcTable;
  m.world = std::make_unique<ClientWorld>(
      ClientWorldParts{cacheUpdate, rendering, subsystems, clientSettings, clientMembers});
  observe(*m.world);
  m.entities->packetHost.world = m.world.get();
  m.entities->packetHost.cameras = m.cameraSystem.get();
  m.entities->packetHost.runTrigger = [this](int32_t trigger) {
    auto* runtime = subsystems.interfaces.get();
    const TriggerDescriptor descriptor = GetTriggerDescriptor(trigger);
    if (runtime != nullptr && descriptor.type != -1) runtime->Scripts().RunTriggerScript(descriptor, -1, -1);
  };
  m.entities->packetHost.cameraReset = [this] {
    CameraSystem* cameras = clientMembers ? clientMembers->cameraSystem.get() : nullptr;
    ResetCameraAfterMapMove(cameras, DefinitionManagerOrNull());
  };
  // The world loads a rebuilt map around the local player; the tick's target
  // area follows the player once it is placed (ClientTickWorld::UpdateTargetArea),
  // so the target starts at the middle of the map; the loading overlay shows
  // its progress.
  // The tick's world slot and the game protocol are read when a map changes
  // (the protocol client is made at sign-in), so the hook holds the two
  // parts it reads, not the application.
  m.entities->packetHost.prepareArea = [&world = subsystems.world, &protocol = gameProtocol](int32_t baseX,
                                                                                                   int32_t baseY) {
    if (!world || !protocol.protocolClient) return;
    const int32_t half = protocol.protocolClient->entities.mapSizeTiles / 2;
    world->SetTargetArea(0, baseX + half, baseY + half);
  };
  m.locations = std::make_unique<ClientLocations>(SharedRef<SceneOwner>(m.entities->world));
  m.entities->packetHost.locations = m.locations.get();
  observe(*m.locations);
  m.groundItems = std::make_unique<ClientGroundItems>(SharedRef<SceneOwner>(m.entities->world), definitions);
  auto sequences = std::make_unique<DefinitionSequenceSource>(definitions, cacheUpdate.cacheManager.get());
  sequences->workers = [this]() -> AssetWorkerPool* {
    TickAssetPool* assets = subsystems.assets.get();
    return assets != nullptr ? assets->WorkerPool() : nullptr;
  };
  m.entities->sequenceAssets = std::make_unique<ClientSequenceAssets>(definitions, sequences->Provider());
  m.entities->sequences = std::move(sequences);
  m.entities->animatorSequences = m.entities->sequenceAssets.get();
  m.entities->animatorWorkers = ClientWorkersOf(subsystems);
  m.entities->playerModels = std::make_unique<ClientPlayerModels>();
  m.entities->appearances = [this]() -> ClientAppearanceModels* {
    auto* interfaces = subsystems.interfaces.get();
    ModelSpriteRuntime* sprites = interfaces != nullptr ? interfaces->ModelSpriteRuntimeOrNull() : nullptr;
    return sprites != nullptr ? &sprites->Appearances() : nullptr;
  };
  m.entities->animationClock = &ActorAnimationClockNs;
  auto movementSets = std::make_shared<MovementSetCache>(definitions);
  m.entities->movementSets = [movementSets](int32_t id) { return movementSets->Find(id); };
  const ClientAssetParts assetParts{subsystems, cacheUpdate};
  m.entities->npcDefinitions = MakeClientNpcDefinitions(assetParts, m.playerState.get());
  m.entities->npcDefinitions->movementSets = m.entities->movementSets;
  m.entities->effects = MakeClientEffects(assetParts, m.entities->sequences.get());
  m.entities->effects->spotEffects.map = SharedRef<SceneOwner>(m.entities->world);
  m.entities->effects->sequenceAssets = m.entities->sequenceAssets.get();
  m.timedObjectObserver = std::make_unique<TimedObjectStateObserver>(&m.world->timedObjects);
  observe(*m.timedObjectObserver);
  if (gameProtocol.protocolClient) {
    m.contactMarkers = std::make_unique<ContactMarkers>(*m.entities, *gameProtocol.protocolClient);
    gameProtocol.protocolClient->gameState.entities = m.contactMarkers.get();
  }
  if (gameProtocol.protocolClient) m.entities->Connect(gameProtocol.protocolClient->entities);
  if (gameProtocol.protocolClient) m.groundItems->Connect(gameProtocol.protocolClient->entities.objects.groundItems);
  m.destinationMarker->markers = &m.entities->sceneObjects.destinationMarkers;
  // The look scripts give the markers, also one chosen before the list was there.
  BindEventTargetHosts(EventTargetHosts{nullptr, m.destinationMarker.get()});
  m.destinationMarker->SetSprite(DestinationMarkerSpriteId());
  m.destinationMarker->SetModel(DestinationMarkerModelId());
  if (gameProtocol.protocolClient) {
    gameProtocol.protocolClient->entities.timedObjects = &m.world->timedObjects;
    gameProtocol.protocolClient->entities.timedObjectFactory = &m.entities->effects->spotEffects;
  }

  if (gameProtocol.protocolClient)
    subsystems.chat = std::make_unique<ClientChatMessages>(gameProtocol.protocolClient->gameState.chat);

  // The server's state packets now reach the records above.
  if (gameProtocol.protocolClient)
    m.gameStateWiring->Connect(gameProtocol.protocolClient->gameState, lookups, m.huffman.get());
  if (gameProtocol.protocolClient)
    m.gameStateWiring->ConnectStats(gameProtocol.protocolClient->gameState, tickState.statTable);

  clientMembers = std::move(members);
  // The game tick's world runs over the members just made.
  subsystems.world = std::make_unique<ClientTickWorld>(WorldTickParts());
  // 11. The interface manager, over the runner of step 12; the mini-menu
  // (10) and the world-map view (8) are its own.
  CreateInterfaceRuntime(InterfaceParts(), subsystems.interfaces);
  if (auto* interfaces = subsystems.interfaces.get()) {
    m.miniMenu = &interfaces->Menu().Menu();
    m.mapViewLink = &interfaces->MapView();
    // The scripts' mouse-over records are the menu's.
    EventTargetHosts targets = BoundEventTargetHosts();
    targets.mouseOver = &interfaces->Menu();
    BindEventTargetHosts(targets);
  }
  // 6. The overhead overlays of the game view, over the mini-menu.
  m.entityOverlayHost = std::make_unique<ClientEntityOverlayHost>(
      EntityOverlayParts{runOptions, gameProtocol, rendering, cacheUpdate, subsystems,
                         clientMembers, signInSession});
  m.entityOverlay = std::make_unique<EntityOverlay>(*m.entityOverlayHost, m.miniMenu);

  // Sign-in: the login addresses, key and launcher hand-over, and the
  // sign-in script operations (app/login/ClientSignIn.cpp).
  ConfigureClientSignIn(ClientSignInParts{signInSession, cacheUpdate, clientSettings, loginHost,
                                          bootDriver, clientMembers,
                                          [this](const std::string& line) { ShowSignInStatus(line); }});
}

}  // namespace hlx
