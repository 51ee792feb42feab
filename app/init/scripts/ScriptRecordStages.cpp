// The init's record stages: the login's records (the message history, the
// lobby reply, the login instructions' host, the deferred component changes,
// the game state's group slots) and the game's (the type handlers, the
// record lists, the slot grid and tables, the counters and pooled lists, the
// area record, the destination markers, the object-cache store with its
// preload list, the chat-text codec and the text entries), each emptied by
// the client state as its observer.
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

namespace {

// The object-cache store of the cache folder and the preload list its
// "PreloadList" record fills; nothing waits for the read. Without a known
// cache folder there is no store: the list stays empty (a store is never
// opened relative to the working folder).
void OpenObjectCacheStore(ClientMembers& m, const std::string& gameTitle) {
  m.preloadList = std::make_shared<AssetPreloadList>();
  if (!StoreFolderHost::CurrentCacheFolder().empty()) {
    m.objectCacheStore = FileSystemSqlStore::Acquire(AssetPreloadList::kStoreName, FolderKind::Cache, gameTitle, false);
  }
  if (!m.objectCacheStore) return;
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

}  // namespace

void ClientStages::MakeLoginRecords(ClientInitWork& work) {
  ClientInitParts& parts = work.parts;
  ClientMembers& m = work.m;
  m.messageHistory = std::make_unique<MessageHistory>();
  work.Observe(*m.messageHistory);
  m.loginReply = std::make_unique<LoginReplyRecord>();
  work.Observe(*m.loginReply);
  // The login instructions reach the controller and clear this reply.
  m.scriptLogin = std::make_unique<ApplicationScriptLogin>(parts.scriptStateParts(), m.loginReply.get());
  m.scriptContext.login = m.scriptLogin.get();
  m.deferredChanges = std::make_unique<DeferredComponentChanges>();
  work.Observe(*m.deferredChanges);
  // The game state keeps the group slots the selection operations read, the
  // chat channel and the member group's record.
  if (parts.gameProtocol.protocolClient) {
    m.groupSlots = &parts.gameProtocol.protocolClient->gameState.groups;
    m.chatChannel = &parts.gameProtocol.protocolClient->gameState.chatChannel;
    m.memberGroup = &parts.gameProtocol.protocolClient->gameState.playerGroup;
  }
}

void ClientStages::ReleaseLoginRecords(ClientInitParts&, ClientMembers& m) {
  m.groupSlots = nullptr;
  m.chatChannel = nullptr;
  m.memberGroup = nullptr;
  m.deferredChanges.reset();
  m.scriptLogin.reset();
  m.loginReply.reset();
  m.messageHistory.reset();
}

void ClientStages::MakeGameRecords(ClientInitWork& work) {
  ClientInitParts& parts = work.parts;
  ClientMembers& m = work.m;
  m.handlerRegistry = std::make_unique<TypeHandlerRegistry>();
  work.Observe(*m.handlerRegistry);
  m.recordLists = std::make_unique<RecordLists>();
  work.Observe(*m.recordLists);
  m.gameSelector = GameSelectorFor(parts.cacheUpdate.startupRecord ? parts.cacheUpdate.startupRecord->game->Id : 0);
  // The slot grid the library operations read.
  m.slotGrid = std::make_unique<SlotGrid>();
  work.Observe(*m.slotGrid);
  // Its entries are looked up again after a device reset.
  m.objectCacheEntries = std::make_unique<ObjectCacheEntryTable>(ClientRenderer(parts.subsystems), parts.definitionManager(),
                                                                 parts.cacheUpdate.cacheManager.get(), &parts.clientHost);
  m.counters = std::make_unique<CounterBlock>();
  for (std::vector<int32_t>& array : m.counters->arrays) array.reserve(64);
  work.Observe(*m.counters);
  m.pooledWorldObjects = std::make_unique<PooledObjectList>();
  work.Observe(*m.pooledWorldObjects);
  m.pooledObjects = std::make_unique<PooledListPair>();
  work.Observe(*m.pooledObjects);
  // The loaded area follows the map area of the world packets.
  m.areaRecord = std::make_unique<AreaRecord>(
      parts.gameProtocol.protocolClient ? &parts.gameProtocol.protocolClient->entities : nullptr);
  work.Observe(*m.areaRecord);
  m.slotTable = std::make_unique<SlotTable>();
  work.Observe(*m.slotTable);
  // The destination markers; the list is the entity scene's, made later.
  m.destinationMarker = std::make_unique<DestinationMarkerHolder>();
  work.Observe(*m.destinationMarker);
  m.worldModels = std::make_unique<WorldModelState>();
  work.Observe(*m.worldModels);
  OpenObjectCacheStore(m, ClientStages::GameTitle(parts));
  m.valueHolder = std::make_unique<ValueHolder>();
  work.Observe(*m.valueHolder);
  // The process-wide entity reference list, when there is none yet.
  EnsureEntityReferenceList();
  m.pooledTexts = std::make_unique<PooledTextList>();
  work.Observe(*m.pooledTexts);
  // The row maps of the table search operations.
  m.tableIndexes = BoundDefinitionOperationHosts().tableIndexes;
  // The chat-text codec; when the file is not there yet its users load it again later.
  m.huffmanSource = std::make_unique<CacheHuffmanSource>(parts.cacheUpdate.cacheManager.get());
  m.huffman = std::make_unique<HuffmanCodec>(m.huffmanSource.get());
  m.huffman->Load();
  // The camera path tracks the path operations edit.
  m.cameraPaths = &m.cameraSystem->pathTracks;
  m.textEntries = std::make_unique<TextEntryList>();
  m.textEntries->entries.reserve(10);
}

void ClientStages::ReleaseGameRecords(ClientInitParts&, ClientMembers& m) {
  m.textEntries.reset();
  m.cameraPaths = nullptr;
  m.huffman.reset();
  m.huffmanSource.reset();
  m.tableIndexes = nullptr;
  m.pooledTexts.reset();
  m.valueHolder.reset();
  // The icons of this run are remembered for the next (the store's queued
  // writes run before it closes). Only a changed list is written: one whose
  // record has not been read yet would otherwise overwrite it with nothing.
  if (m.preloadList && m.preloadList->Dirty()) SavePreloadList(m);
  m.preloadList.reset();
  m.objectCacheStore.reset();
  m.destinationMarker.reset();
  m.areaRecord.reset();
  m.pooledObjects.reset();
  m.counters.reset();
  m.slotGrid.reset();
  m.recordLists.reset();
  m.handlerRegistry.reset();
}

}  // namespace hlx
