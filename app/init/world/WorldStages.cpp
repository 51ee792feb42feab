// The init's world stages: the player and NPC tables with the scene they
// stand in, the client's world of map squares with its locations and ground
// items, the actors' assets (sequences, models, NPC definitions, effects),
// and the connection of all of them to the game state's packets.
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

// Runs before the other stages here, since they use m.entities without testing it. The addresses
// handed out below point into objects owned by m, and ReleaseEntities takes them back.
void ClientStages::MakeEntities(ClientInitWork& work) {
  ClientInitParts& parts = work.parts;
  ClientMembers& m = work.m;
  // The player and NPC tables with the world face their actors stand in.
  m.entities = std::make_unique<ClientEntities>();
  // Every scene node's play-sound callback plays through the client's host.
  m.nodeSounds = std::make_unique<ClientNodeSounds>([&parts]() -> int64_t {
    // The player is looked up anew at each call, because the protocol client is made at sign-in,
    // later than this callback. The callback holds parts by reference, so parts must outlive the
    // sound host.
    const LocalPlayer* local =
        parts.gameProtocol.protocolClient ? parts.gameProtocol.protocolClient->localPlayer.get() : nullptr;
    if (local == nullptr || local->playerIndex < 0) return -1;
    // The key packs the player's index into the low 16 bits and the actor class above them. The
    // mask keeps a large index out of the class bits: 0x10005 would contribute only 0x0005.
    return static_cast<int64_t>((static_cast<uint32_t>(local->playerIndex) & 0xFFFFu) | (Actor::kPlayerClass << 16));
  });
  // The binding is a bare pointer, so it has to be undone before m.nodeSounds is destroyed.
  BindNodeSoundHost(m.nodeSounds.get());
  m.entities->definitions = std::make_unique<ClientEntityDefinitions>(parts.definitionManager());
  work.Observe(m.entities->playerTable);
  work.Observe(m.entities->npcTable);
  // The holders borrow the tables' addresses and are valid only as long as m.entities.
  parts.worldHolders.firstEntityList = &m.entities->playerTable;
  parts.worldHolders.secondEntityList = &m.entities->npcTable;
}

// Can run after a partial start: each shared slot is cleared only if it still points at this
// client's object, so a later owner's binding survives.
void ClientStages::ReleaseEntities(ClientInitParts& parts, ClientMembers& m) {
  // The first list stands for both, as MakeEntities sets the two together. The test must come
  // before the reset below, which ends the table it compares with.
  if (m.entities && parts.worldHolders.firstEntityList == &m.entities->playerTable) {
    parts.worldHolders.firstEntityList = nullptr;
    parts.worldHolders.secondEntityList = nullptr;
  }
  // The sound host is still alive and bound while the entities go, so a node that reaches for it
  // during their destruction does not meet a dead pointer.
  m.entities.reset();
  if (BoundNodeSoundHost() == m.nodeSounds.get()) BindNodeSoundHost(nullptr);
  m.nodeSounds.reset();
}

// Needs the entities of MakeEntities. The packet host receives plain pointers to the world, the
// cameras and the locations as they are now; a camera system made after this point would not reach
// packetHost.cameras.
void ClientStages::MakeWorldScene(ClientInitWork& work) {
  ClientInitParts& parts = work.parts;
  ClientMembers& m = work.m;
  m.world = std::make_unique<ClientWorld>(
      ClientWorldParts{parts.cacheUpdate, parts.rendering, parts.subsystems, parts.clientSettings, parts.clientMembers});
  work.Observe(*m.world);
  m.entities->packetHost.world = m.world.get();
  m.entities->packetHost.cameras = m.cameraSystem.get();
  // The interface runtime is fetched when a trigger fires, not when the hook is made. A trigger is
  // dropped if there is no runtime or if its descriptor has type -1.
  m.entities->packetHost.runTrigger = [&parts](int32_t trigger) {
    auto* runtime = parts.subsystems.interfaces.get();
    const TriggerDescriptor descriptor = GetTriggerDescriptor(trigger);
    if (runtime != nullptr && descriptor.type != -1) runtime->Scripts().RunTriggerScript(descriptor, -1, -1);
  };
  // Unlike packetHost.cameras, this looks the camera system up at each call, and the reset may be
  // handed a null one.
  m.entities->packetHost.cameraReset = [&parts] {
    CameraSystem* cameras = parts.clientMembers ? parts.clientMembers->cameraSystem.get() : nullptr;
    ResetCameraAfterMapMove(cameras, parts.definitionManager());
  };
  // The world loads a rebuilt map around the local player; the tick's target
  // area follows the player once it is placed (ClientTickWorld::UpdateTargetArea),
  // so the target starts at the middle of the map; the loading overlay shows
  // its progress.
  // The tick's world slot and the game protocol are read when a map changes
  // (the protocol client is made at sign-in), so the hook holds the two
  // parts it reads, not the application.
  m.entities->packetHost.prepareArea = [&world = parts.subsystems.world, &protocol = parts.gameProtocol](int32_t baseX,
                                                                                             int32_t baseY) {
    // Without a world slot or protocol client the request is dropped, not kept for later.
    if (!world || !protocol.protocolClient) return;
    // The base is the map's corner in tiles, so half the size leads to its middle: base 3200 with
    // a map of 104 tiles gives 3252. Level 0 is only a start value; UpdateTargetArea replaces it
    // with the player's level once the player is found.
    const int32_t half = protocol.protocolClient->entities.mapSizeTiles / 2;
    world->SetTargetArea(0, baseX + half, baseY + half);
  };
  // Locations and ground items are given the same scene owner that the actors stand in, so all of
  // them share one scene.
  m.locations = std::make_unique<ClientLocations>(SharedRef<SceneOwner>(m.entities->world));
  m.entities->packetHost.locations = m.locations.get();
  work.Observe(*m.locations);
  // No model source is given here: RunClientWorldTick binds the archives and workers at every
  // tick.
  m.groundItems = std::make_unique<ClientGroundItems>(SharedRef<SceneOwner>(m.entities->world), parts.definitionManager());
}

// Runs after MakeWorldScene, whose world the observer at the end needs. Inside, the sequence
// source comes first, as the sequence assets and the effects are both built on it.
void ClientStages::MakeEntityAssets(ClientInitWork& work) {
  ClientInitParts& parts = work.parts;
  ClientMembers& m = work.m;
  DefinitionManager* definitions = parts.definitionManager();
  auto sequences = std::make_unique<DefinitionSequenceSource>(definitions, parts.cacheUpdate.cacheManager.get());
  // The worker pool is asked for at each use, and the answer is null as long as the tick has no
  // asset pool.
  sequences->workers = [&parts]() -> AssetWorkerPool* {
    TickAssetPool* assets = parts.subsystems.assets.get();
    return assets != nullptr ? assets->WorkerPool() : nullptr;
  };
  // The provider has to be taken before the source is moved on the next line, which leaves the
  // local pointer null. The move hands over ownership only; the source itself keeps its address,
  // so what refers to it stays valid.
  m.entities->sequenceAssets = std::make_unique<ClientSequenceAssets>(definitions, sequences->Provider());
  m.entities->sequences = std::move(sequences);
  m.entities->animatorSequences = m.entities->sequenceAssets.get();
  m.entities->animatorWorkers = ClientWorkersOf(parts.subsystems);
  m.entities->playerModels = std::make_unique<ClientPlayerModels>();
  // Null until the interface runtime exists and has its model sprite runtime, so users of the
  // appearances must cope with having none.
  m.entities->appearances = [&parts]() -> ClientAppearanceModels* {
    auto* interfaces = parts.subsystems.interfaces.get();
    ModelSpriteRuntime* sprites = interfaces != nullptr ? interfaces->ModelSpriteRuntimeOrNull() : nullptr;
    return sprites != nullptr ? &sprites->Appearances() : nullptr;
  };
  m.entities->animationClock = &ActorAnimationClockNs;
  // The cache is shared because the function that captures it is also given to the NPC definitions
  // below. It lives as long as one of these functions does, and with it the sets that Find
  // returned pointers to.
  auto movementSets = std::make_shared<MovementSetCache>(definitions);
  m.entities->movementSets = [movementSets](int32_t id) { return movementSets->Find(id); };
  const ClientAssetParts assetParts{parts.subsystems, parts.cacheUpdate};
  m.entities->npcDefinitions = MakeClientNpcDefinitions(assetParts, m.playerState.get());
  // Has to follow the assignment of m.entities->movementSets, or the NPC definitions would be
  // given an empty function.
  m.entities->npcDefinitions->movementSets = m.entities->movementSets;
  // Takes the source from m.entities, since the local one was moved away above.
  m.entities->effects = MakeClientEffects(assetParts, m.entities->sequences.get());
  m.entities->effects->spotEffects.map = SharedRef<SceneOwner>(m.entities->world);
  m.entities->effects->sequenceAssets = m.entities->sequenceAssets.get();
  // The observer keeps watch on a member of m.world by address, so it must not be used once the
  // world is gone.
  m.timedObjectObserver = std::make_unique<TimedObjectStateObserver>(&m.world->timedObjects);
  work.Observe(*m.timedObjectObserver);
}

// Comes last, when the world, ground items and effects exist. Without a protocol client the packet
// links are left out, but the destination marker is still set up.
void ClientStages::MakeGameStateLinks(ClientInitWork& work) {
  ClientInitParts& parts = work.parts;
  ClientMembers& m = work.m;
  ProtocolClient* protocol = parts.gameProtocol.protocolClient.get();
  if (protocol) {
    // The markers hold on to both the entities and the protocol client, and take the game state's
    // entity slot. The release empties that slot before it destroys them.
    m.contactMarkers = std::make_unique<ContactMarkers>(*m.entities, *protocol);
    protocol->gameState.entities = m.contactMarkers.get();
    m.entities->Connect(protocol->entities);
    m.groundItems->Connect(protocol->entities.objects.groundItems);
  }
  // The list is attached before the sprite and model are set again below; in the other order the
  // current look would be set with no list to receive it.
  m.destinationMarker->markers = &m.entities->sceneObjects.destinationMarkers;
  // The look scripts give the markers, also one chosen before the list was there.
  BindEventTargetHosts(EventTargetHosts{nullptr, m.destinationMarker.get()});
  m.destinationMarker->SetSprite(DestinationMarkerSpriteId());
  m.destinationMarker->SetModel(DestinationMarkerModelId());
  if (protocol) {
    // Both are borrowed addresses inside m.world and the effects; the protocol client can outlive
    // them, so the release sets them back to null.
    protocol->entities.timedObjects = &m.world->timedObjects;
    protocol->entities.timedObjectFactory = &m.entities->effects->spotEffects;
    parts.subsystems.chat = std::make_unique<ClientChatMessages>(protocol->gameState.chat);
    // The server's state packets now reach the records above.
    m.gameStateWiring->Connect(protocol->gameState, m.gameDefinitions.get(), m.huffman.get());
    m.gameStateWiring->ConnectStats(protocol->gameState, parts.tickState.statTable);
  }
}

// Must run before ReleaseEntities: once m.entities is gone, the tests below skip its links, and
// the protocol client would keep pointers into destroyed effects and tables. Every part is tested
// for null, so a start that stopped halfway can be released too.
void ClientStages::ReleaseGameStateLinks(ClientInitParts& parts, ClientMembers& m) {
  ProtocolClient* protocol = parts.gameProtocol.protocolClient.get();
  // The state packets are cut off first, so none arrives while the records behind them are being
  // taken apart.
  if (protocol && m.gameStateWiring) m.gameStateWiring->Disconnect(protocol->gameState);
  // The chat is dropped only if it reads this protocol client's history; one built on another
  // history is left alone.
  if (auto* chat = parts.subsystems.chat.get(); chat != nullptr && protocol && chat->History() == &protocol->gameState.chat) {
    parts.subsystems.chat.reset();
  }
  // The entity packets no longer reach the world's timed objects or the effects that make them.
  if (protocol && m.world && protocol->entities.timedObjects == &m.world->timedObjects) {
    protocol->entities.timedObjects = nullptr;
  }
  // The effects are tested separately because MakeEntities alone leaves them unset.
  if (protocol && m.entities && m.entities->effects &&
      protocol->entities.timedObjectFactory == &m.entities->effects->spotEffects) {
    protocol->entities.timedObjectFactory = nullptr;
  }
  // Unbound without a condition, as MakeGameStateLinks binds the marker even when there is no
  // protocol client.
  BindEventTargetHosts(EventTargetHosts{});
  if (protocol && m.groundItems) m.groundItems->Disconnect(protocol->entities.objects.groundItems);
  if (protocol && m.entities) m.entities->Disconnect(protocol->entities);
  // The slot is emptied before the markers are destroyed, and only if they still fill it, so
  // another receiver put there since stays in place.
  if (protocol && protocol->gameState.entities == m.contactMarkers.get()) protocol->gameState.entities = nullptr;
  m.contactMarkers.reset();
}

}  // namespace hlx
