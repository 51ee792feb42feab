// The client init: the list of its stages, which make the game side of the
// client (ClientMembers) in one pass and release it in the reverse order,
// and the boot's stage that runs it.
#include "app/init/ClientInitParts.h"
#include "app/init/ClientInitStages.h"

#include <cstdio>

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
#include "core/diag/Log.h"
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

const std::array<ClientInitStage, ClientStages::kInitStageCount>& ClientStages::Init() {
  static const std::array<ClientInitStage, kInitStageCount> stages = {{
      {"input", {}, &MakeInput, &ReleaseInput},
      {"variables", {"input"}, &MakeVariables, &ReleaseVariables},
      {"loading overlay", {}, &MakeLoadingOverlay, &ReleaseLoadingOverlay},
      {"camera", {}, &MakeCamera, &ReleaseCamera},
      {"script context", {"input", "variables"}, &MakeScriptContext, &ReleaseScriptContext},
      {"benchmark", {}, &MakeBenchmark, &ReleaseBenchmark},
      {"script operations", {"variables", "camera", "script context"}, &MakeScriptOperations,
       &ReleaseScriptOperations},
      {"login records", {"script context"}, &MakeLoginRecords, &ReleaseLoginRecords},
      {"game records", {"camera"}, &MakeGameRecords, &ReleaseGameRecords},
      {"entities", {}, &MakeEntities, &ReleaseEntities},
      {"world", {"camera", "entities"}, &MakeWorldScene, nullptr},
      {"entity assets", {"variables", "entities", "world"}, &MakeEntityAssets, nullptr},
      {"game state links", {"input", "variables", "game records", "entity assets"}, &MakeGameStateLinks,
       &ReleaseGameStateLinks},
      {"members", {"game state links"}, &HandMembersOver, nullptr},
      {"interfaces", {"members", "script operations"}, &MakeInterfaces, &ReleaseInterfaces},
      {"entity overlays", {"interfaces"}, &MakeEntityOverlays, &ReleaseEntityOverlays},
      {"sign-in", {"members"}, &MakeSignIn, nullptr},
  }};
  return stages;
}

void ClientInitWork::Observe(ClientStateObserver& observer) {
  parts.clientState.AddObserver(observer);
  m.observers.push_back(&observer);
}

std::string ClientStages::GameTitle(const ClientInitParts& parts) {
  return parts.cacheUpdate.startupRecord ? parts.cacheUpdate.startupRecord->game->Title : kGames[0].Title;
}

void ClientStages::HandMembersOver(ClientInitWork& work) {
  // From here on the members are read through the application's slot: the
  // stages before made them unseen.
  work.parts.clientMembers = std::move(work.made);
  // The game tick's world runs over the members just made.
  work.parts.subsystems.world = std::make_unique<ClientTickWorld>(work.parts.worldTickParts());
}

ClientInitParts ClientApplication::MakeInitParts() {
  return ClientInitParts{*this,
                         gameProtocol,
                         subsystems,
                         cacheUpdate,
                         clientMembers,
                         variableDomains,
                         signInSession,
                         worldHolders,
                         itemContainers,
                         bootDriver,
                         rendering,
                         clientSettings,
                         tickState,
                         runOptions,
                         loginHost,
                         clientHost,
                         window,
                         serverVariables,
                         inputSink,
                         inputListeners,
                         frameTimer,
                         errorReports,
                         developerConsole,
                         clientState,
                         bootSubsystems,
                         [this] { return DefinitionManagerOrNull(); },
                         [this] { return ScriptStateParts(); },
                         [this] { return WorldTickParts(); },
                         [this] { return StartupParts(); },
                         [this] { return InterfaceParts(); },
                         [this] { CreateInputReport(); },
                         [this]() -> SteadyClock& { return Clock(); },
                         [this](const std::string& line) { ShowSignInStatus(line); }};
}

ClientInitStageParts ClientApplication::InitStageParts() {
  return ClientInitStageParts{bootSubsystems,
                              clientMembers,
                              clientState,
                              protocolHost,
                              tickState,
                              tileStacks,
                              subsystems,
                              signInSession,
                              gameProtocol,
                              worldHolders,
                              [this] { ReleaseClientMembers(); },
                              [this](uint8_t phase) { ReportShutdownStage(phase); }};
}

StageResult RunClientInit(const ClientInitStageParts& parts) {
  const StageResult result = StageResultOf(parts.boot->InitClient());
  if (result == StageResult::kDone && parts.members) {
    const ScriptOpcodeTable& table = parts.members->opcodeTable;
    Log(LogLevel::kDebug, log_tag::kClient, "script opcode table: %u entries, %d with an operation",
        ScriptOpcodeTable::kOpcodeCount, table.RegisteredCount());
    for (size_t i = 0; i < kObjectsToComeCount; ++i) {
      const PendingClientObject& o = kObjectsToCome[i];
      Log(LogLevel::kDebug, log_tag::kClient, "client init: to come with %s: %s (%s)", o.subsystem, o.object, o.reason);
    }
  }
  return result;
}

// Any login ends. A client past its start-up leaves the world (or the
// lobby) as a logout does; one still starting has never shown the login
// screen, and a quit does not bring it up on the way out.
void StopClientInit(const ClientInitStageParts& parts) {
  LoginController* login = parts.session.loginController.get();
  if (login == nullptr) return;
  if (ClientState::IsStartup(parts.clientState.Get())) {
    login->Cancel();
  } else {
    login->WorldLogin(false);
  }
}

// The client init's objects, users before what they use: the interfaces
// and the chat before the members they read, the members (their stages'
// releases, last made first) before the sign-in and the protocol, the
// protocol before the connections it reads, the world's tick and the lobby
// last. The launcher hears the phases on the way.
void ReleaseClientInit(const ClientInitStageParts& parts) {
  ClientTickState& tick = parts.tickState;
  tick.countdown = TickCountdown();
  TakeAndDestroy(parts.tileStacks);
  parts.reportShutdownPhase(6);
  TakeAndDestroy(parts.subsystems.gpuTests);
  parts.reportShutdownPhase(7);
  TakeAndDestroy(parts.subsystems.interfaces);
  parts.reportShutdownPhase(8);
  TakeAndDestroy(parts.subsystems.chat);
  tick.changeTracker = ChangeTracker();
  tick.friendNotices.clear();
  tick.valueFormatterInstalled = false;
  parts.reportShutdownPhase(10);
  // Off the client state first, then destroyed.
  parts.releaseMembers();
  TakeAndDestroy(parts.members);
  TakeAndDestroy(parts.subsystems.clientInput);
  TakeAndDestroy(tick.statTable);
  ClientSignInSession& session = parts.session;
  TakeAndDestroy(session.signIn);  // it refers to the login controller
  if (session.loginController) parts.clientState.RemoveObserver(*session.loginController);
  TakeAndDestroy(session.loginController);
  parts.reportShutdownPhase(12);
  tick.timedUpdaters.entries.clear();
  tick.timedUpdaters.entries.shrink_to_fit();
  parts.reportShutdownPhase(13);
  TakeAndDestroy(parts.subsystems.protocol);
  parts.clientState.RemoveObserver(parts.protocolHost);
  parts.worldHolders.gameConnections = nullptr;   // a device reset has no world connection to retire from here on
  TakeAndDestroy(parts.protocol.packetDecoders);  // before the connections it reads
  TakeAndDestroy(parts.protocol.protocolClient);
  TakeAndDestroy(session.gameConnection);
  tick.timedRecords.clear();
  parts.reportShutdownPhase(14);
  TakeAndDestroy(parts.subsystems.world);
  parts.reportShutdownPhase(15);
  if (session.lobbyConnect) parts.clientState.RemoveObserver(*session.lobbyConnect);
  TakeAndDestroy(session.lobbyConnect);  // before the lobby connection it uses
  TakeAndDestroy(session.webLogin);
  TakeAndDestroy(session.lobbyConnection);
}

void ClientApplication::InitClient() {
  ReleaseClientMembers();
  clientMembers.reset();
  const auto& stages = ClientStages::Init();
  // An order in which a stage would read what a later one makes is never run.
  if (const std::string wrong = CheckStageOrder(stages); !wrong.empty()) {
    Log(LogLevel::kError, log_tag::kClient, "the client init cannot run: %s", wrong.c_str());
    return;
  }
  auto members = std::make_unique<ClientMembers>();
  ClientInitWork work{initParts_, *members, members};
  for (const ClientInitStage& stage : stages) stage.make(work);
}

void ClientApplication::ReleaseClientMembers() {
  if (!clientMembers) return;
  ClientMembers& m = *clientMembers;
  // Nothing the init made hears of the client state while it goes.
  for (ClientStateObserver* observer : m.observers) clientState.RemoveObserver(*observer);
  m.observers.clear();
  // The init's stages, last made first; what a stage leaves to the members'
  // destructor goes with the members.
  const auto& stages = ClientStages::Init();
  for (auto stage = stages.rbegin(); stage != stages.rend(); ++stage) {
    if (stage->release != nullptr) stage->release(initParts_, m);
  }
}

}  // namespace hlx
