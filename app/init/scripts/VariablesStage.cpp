// The init's variables stage: the records the game state and the scripts
// write (the item containers, the player's and the client's variables),
// the player's state over them, and the variable domains bound to them.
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

// Makes the variable stores and binds them to their domains. It must run before MakeScriptContext,
// which copies the bound pointers. The item containers, the player's variables, the client object
// and the game definitions are dereferenced unchecked, so they have to exist already.
void ClientStages::MakeVariables(ClientInitWork& work) {
  ClientInitParts& parts = work.parts;
  ClientMembers& m = work.m;
  DefinitionManager* definitions = parts.definitionManager();
  // The two lifetime callbacks below capture this plain pointer, so the game definitions must
  // outlive the game state wiring that holds them.
  ApplicationGameDefinitions* lookups = m.gameDefinitions.get();
  // The records the game state and the scripts write: the item containers,
  // the player's and the client's variables (domains 0 and 2).
  m.gameStateWiring = std::make_unique<GameStateWiring>(
      *parts.itemContainers, *m.playerVariables, m.clientObject->Variables(),
      [lookups](int32_t id) { return lookups->LifetimeOf(0, id); },
      [lookups](int32_t id) { return lookups->LifetimeOf(2, id); });
  parts.variableDomains.RegisterAll();  // the boot registered them; an init on its own needs them too
  // Bind answers false for an unregistered id and the result is not looked at here, so the
  // registration above has to come first. The address is of a member inside gameStateWiring and is
  // good only until that object is reset.
  parts.variableDomains.Bind(0, &m.gameStateWiring->playerVariables);
  parts.variableDomains.Bind(2, &m.gameStateWiring->clientVariables);
  // Built over the same store that domain 0 answers with, so the player's state and the scripts
  // work on one set of player variables.
  m.playerState = std::make_unique<ApplicationPlayerState>(definitions, *lookups, m.gameStateWiring->playerVariables,
                                                           parts.tickState.statTable);
  // The application's server-decided variables (domain 6) and the player
  // group's own variables (domain 9), which the game state's group holds.
  m.serverVariables = std::make_unique<ServerVariableStorage>(parts.serverVariables);
  // The domain borrows the adapter, and the adapter in turn refers to parts.serverVariables, which
  // must outlive it.
  parts.variableDomains.Bind(6, m.serverVariables.get());
  // Without a protocol client there is no group slot to refer to: groupVariables stays null and
  // domain 9 has no store.
  if (parts.gameProtocol.protocolClient) {
    // Takes the slot itself by reference, not the group in it. If the slot is empty now and the
    // server fills it later, the next call finds that group without a new Bind.
    m.groupVariables = std::make_unique<PlayerGroupVariables>(parts.gameProtocol.protocolClient->gameState.playerGroup);
    parts.variableDomains.Bind(9, m.groupVariables.get());
  }
}

// Unbinds first and frees afterwards, so that no domain is left pointing to a freed store. The
// script context holds its own copies of these pointers, which ReleaseScriptOperations clears, so
// that has to happen before this.
void ClientStages::ReleaseVariables(ClientInitParts& parts, ClientMembers& m) {
  // The test is needed because the addresses below are of members inside the object.
  if (m.gameStateWiring) {
    parts.variableDomains.Unbind(&m.gameStateWiring->playerVariables);
    parts.variableDomains.Unbind(&m.gameStateWiring->clientVariables);
  }
  // If an adapter was not made, this passes null, which matches only domains already without a
  // store and so changes nothing.
  parts.variableDomains.Unbind(m.serverVariables.get());
  parts.variableDomains.Unbind(m.groupVariables.get());
  m.groupVariables.reset();
  m.serverVariables.reset();
  m.playerState.reset();
  // Goes after playerState, which was built over its playerVariables.
  m.gameStateWiring.reset();
}

}  // namespace hlx
