// The init's interface stages: the interface manager over the script runner
// (the mini-menu and the world-map view are its own), then the overhead
// overlays of the game view over its mini-menu.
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

// Builds the interface runtime, then publishes borrowed pointers to its menu and map view in the
// client members. The runtime stays owned by parts.subsystems.interfaces, so these pointers are
// good only until ReleaseInterfaces resets it.
void ClientStages::MakeInterfaces(ClientInitWork& work) {
  ClientInitParts& parts = work.parts;
  ClientMembers& m = work.m;
  CreateInterfaceRuntime(parts.interfaceParts(), parts.subsystems.interfaces);
  // When the call above leaves no runtime, the members and the event target hosts stay as they
  // were.
  if (auto* interfaces = parts.subsystems.interfaces.get()) {
    m.miniMenu = &interfaces->Menu().Menu();
    m.mapViewLink = &interfaces->MapView();
    // The scripts' mouse-over records are the menu's.
    EventTargetHosts targets = BoundEventTargetHosts();
    // The bound hosts are read, changed in this one field and bound again, so other targets bound
    // earlier stay in place. The menu runtime's destructor takes this entry out again if it is
    // still its own.
    targets.mouseOver = &interfaces->Menu();
    BindEventTargetHosts(targets);
  }
}

// Undoes MakeInterfaces. The entity overlay is built with the menu pointer cleared here, so
// ReleaseEntityOverlays belongs before this call.
void ClientStages::ReleaseInterfaces(ClientInitParts& parts, ClientMembers& m) {
  // The interface runtime runs its hooks on this init's script runner: it
  // goes before the runner, with the slots that point into it.
  m.miniMenu = nullptr;
  m.mapViewLink = nullptr;
  // Destroying the runtime also ends its menu runtime, whose destructor unbinds the mouse-over
  // target, so nothing has to be unbound here. With no runtime present the reset does nothing.
  parts.subsystems.interfaces.reset();
}

// The overlay works through a host that gathers the init's parts, and with the menu that
// MakeInterfaces put in m.miniMenu. That stage therefore has to run first, or the overlay is not
// given this init's menu.
void ClientStages::MakeEntityOverlays(ClientInitWork& work) {
  ClientInitParts& parts = work.parts;
  ClientMembers& m = work.m;
  // The host comes first because the overlay's constructor is handed a reference to it, and it
  // lives in the members so that it lasts beyond this call.
  m.entityOverlayHost = std::make_unique<ClientEntityOverlayHost>(EntityOverlayParts{
      parts.runOptions, parts.gameProtocol, parts.rendering, parts.cacheUpdate, parts.subsystems, parts.clientMembers, parts.signInSession});
  m.entityOverlay = std::make_unique<EntityOverlay>(*m.entityOverlayHost, m.miniMenu);
}

void ClientStages::ReleaseEntityOverlays(ClientInitParts&, ClientMembers& m) {
  // The order is the reverse of the making: the overlay was given a reference to the host, so it
  // goes while the host still exists. Either reset does nothing when its pointer is already empty.
  m.entityOverlay.reset();
  m.entityOverlayHost.reset();
}

}  // namespace hlx
