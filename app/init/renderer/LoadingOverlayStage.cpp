// The init's loading overlay stage: the loading message slot and box, in the
// display language of the scripts, and the minimap's state.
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

// Fills the two members that ReleaseLoadingOverlay empties. Each object must be stored before its
// Observe call, which dereferences the member just assigned. The box sprites are not made here:
// they appear when ConfigureClientLoadingBox first finds this overlay, so they can still be null
// at release.
void ClientStages::MakeLoadingOverlay(ClientInitWork& work) {
  ClientMembers& m = work.m;
  // The overlay receives the address of the language field, not its present value, so the script
  // context has to stay in place for as long as that pointer is used.
  m.loadingOverlay = std::make_unique<LoadingOverlay>(&m.scriptContext.displayLanguage);
  work.Observe(*m.loadingOverlay);
  m.minimap = std::make_unique<MinimapState>();
  work.Observe(*m.minimap);
}

// Tears down in the order minimap, overlay, box sprites. Members that are already empty are passed
// over, so it also works when the loading-box instruction never ran or when the release is
// repeated.
void ClientStages::ReleaseLoadingOverlay(ClientInitParts& parts, ClientMembers& m) {
  m.minimap.reset();
  // The hlx:: qualifier is needed: inside this class the plain name finds the member function,
  // which takes other parameters, and the call would not compile. The free function first takes
  // the overlay off the loading text and then destroys it, so the text is not left pointing at a
  // freed overlay.
  hlx::ReleaseLoadingOverlay(parts.clientMembers, parts.rendering);
  // This must come after the overlay is gone. ConfigureBox gave the overlay raw pointers to these
  // sprites and to the font they keep alive, and freeing them first would leave it holding
  // dangling pointers.
  m.loadingBoxSprites.reset();
}

}  // namespace hlx
