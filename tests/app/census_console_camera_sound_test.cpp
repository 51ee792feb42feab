// The running client's console host, camera resolver and sound hosts: each
// is bound to the client's own class and answers from the client's data
// (the local player, its variables, its actors, its sound manager).
#include <algorithm>
#include <string>

#include "app/ClientConsole.h"
#include "app/ClientOverlaySources.h"
#include "app/init/audio/ActorSoundWiring.h"
#include "app/init/camera/CameraEntities.h"
#include "app/boot/FrameRenderer.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/audio/SoundWiring.h"
#include "audio/SoundManager.h"
#include "audio/SoundPlayback.h"
#include "cache/CacheManager.h"
#include "camera/CameraFocus.h"
#include "camera/CameraSystem.h"
#include "render/culling/OcclusionCuller.h"
#include "console/DebugWidget.h"
#include "console/DebugWidgets.h"
#include "console/DiagnosticOverlays.h"
#include "lighting/blocks/FeatureIds.h"
#include "net/Connection.h"
#include "net/Socket.h"
#include "scene/sound/SceneSounds.h"
#include "settings/GraphicsSettings.h"
#include "protocol/PacketDecoderSet.h"
#include "renderer/core/PanoramaCapture.h"
#include "renderer/core/SceneRenderer.h"
#include "tests/app/CameraPacketBytes.h"
#include "tests/app/InWorldClient.h"
#include "world/update/ActorAnimator.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

std::string RunConsoleLine(GameDeveloperConsole& console, const std::string& line) {
  const size_t before = console.Output().size();
  console.ExecuteLine(line, false, nullptr, -1);
  return console.Output().size() > before ? console.Output().front().text : std::string();
}

TEST_F(HostCensus, TheConsoleHostIsTheClientsConsoleAnsweringItsData) {
  ASSERT_TRUE(Inside(App()).developerConsole);
  ClientConsole& client = *Inside(App()).developerConsole;
  GameDeveloperConsole& console = client.console;
  EXPECT_EQ(dynamic_cast<ClientConsole*>(&console.gameHost), &client);
  EXPECT_EQ(dynamic_cast<ClientConsole*>(&console.host), &client);
  // The access level the world login gave the local player.
  int32_t access = -5;
  ASSERT_TRUE(client.AccessLevel(access));
  EXPECT_EQ(access, Inside(App()).gameProtocol.protocolClient->localPlayer->accessLevel);
  // The local player's tile, from its actor in the client's table.
  const SharedRef<PlayerActor>& actor =
      Members().entities->players.Find(Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex);
  ASSERT_TRUE(actor);
  int32_t level = -1, x = -1, z = -1;
  ASSERT_TRUE(client.LocalPlayerTile(level, x, z));
  const TileCoord tile = actor->GetTileCoord(false);
  EXPECT_EQ(level, tile.level);
  EXPECT_EQ(x, tile.x);
  EXPECT_EQ(z, tile.z);
  EXPECT_GT(x, 0);
  // The player's variables by their definitions: variable 9 and the bit
  // field over its bits 4 and 5 (the test world's definitions).
  int32_t bits = -1;
  std::string varp;
  ASSERT_TRUE(Client().RunUntil([&] { return client.ReadVarp(9, varp) && client.ReadVarBit(0, bits); }, 60));
  EXPECT_EQ(bits, (std::stoi(varp) >> 4) & 3);
  EXPECT_FALSE(client.ReadVarp(54321, varp)) << "an id without a definition";
  // The commands of a world: the local deployment lets the staff commands in.
  ASSERT_NE(client.DeploymentMode(), 0);
  ASSERT_NE(console.registry.Find("getclientvarp"), nullptr) << "the access gate let the staff commands in";
  ASSERT_NE(console.registry.Find("getclientvarpbit"), nullptr);
  EXPECT_EQ(RunConsoleLine(console, "getclientvarp 9"), "varp[9] = " + varp);
  EXPECT_EQ(RunConsoleLine(console, "getclientvarpbit 0"), "varpbit[0] = " + std::to_string(bits));
  EXPECT_EQ(RunConsoleLine(console, "getclientvarp 54321"), "Unknown varp 54321");
  ASSERT_NE(console.registry.Find("getcamerapos"), nullptr);
  EXPECT_EQ(RunConsoleLine(console, "getcamerapos").rfind("Look: ", 0), 0u);
  // The lobby and world logins run on the client's login controller.
  EXPECT_TRUE(client.HasOAuthAccessToken()) << "the launcher's token";
  EXPECT_FALSE(client.CanStartLogin()) << "not while in the world";
}

// The console's 360camera switches the capture of the client's own scene
// renderer: a cube of half the scene image's larger side while on, with the
// refraction and ambient-occlusion defines off and the longer view
// distance; the second line gives the renderer its defines and distance
// back.
TEST_F(HostCensus, The360CameraLineCapturesAroundTheClientsSceneRendererAndGivesItBack) {
  GameDeveloperConsole& console = Inside(App()).developerConsole->console;
  ASSERT_NE(console.registry.Find("360camera"), nullptr);
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  PanoramaCapture& capture = renderer->panoramaCapture;
  const bool refraction = renderer->effectDefines.IsRequested(kRefraction);
  const bool ssao = renderer->effectDefines.IsRequested(kSsao);
  ASSERT_TRUE(renderer->forwardTarget);
  const int32_t edge = std::max(renderer->forwardTarget->width, renderer->forwardTarget->height) / 2;
  EXPECT_EQ(RunConsoleLine(console, "360camera"), "");
  EXPECT_TRUE(capture.Active());
  EXPECT_EQ(renderer->panorama, 1);
  EXPECT_EQ(renderer->mainViewDistance, 25000.0f);
  EXPECT_FALSE(gOcclusionAsyncReadback.load()) << "the occlusion read-backs rest while the capture runs";
  EXPECT_FALSE(renderer->effectDefines.IsRequested(kRefraction));
  EXPECT_FALSE(renderer->effectDefines.IsRequested(kSsao));
  ASSERT_TRUE(capture.Started());
  EXPECT_EQ(capture.Size(), edge);
  EXPECT_EQ(capture.Target()->Cube().width, edge);
  // The frames go on with the capture on.
  Client().RunFor(200);
  EXPECT_EQ(RunConsoleLine(console, "360camera"), "");
  EXPECT_FALSE(capture.Active());
  EXPECT_EQ(renderer->panorama, 0);
  EXPECT_EQ(renderer->mainViewDistance, 17500.0f);
  EXPECT_TRUE(gOcclusionAsyncReadback.load());
  EXPECT_EQ(renderer->effectDefines.IsRequested(kRefraction), refraction);
  EXPECT_EQ(renderer->effectDefines.IsRequested(kSsao), ssao);
  EXPECT_FALSE(capture.Started());
  EXPECT_EQ(capture.Target()->Cube().name, 0u);
}

TEST_F(HostCensus, TheCameraResolverAnswersTheClientsActors) {
  CameraSystem& cameras = *Members().cameraSystem;
  const CameraEntityResolver* resolver = cameras.entityResolver.target<CameraEntityResolver>();
  ASSERT_NE(resolver, nullptr);
  ASSERT_NE(resolver->entities, nullptr);
  EXPECT_NE(cameras.cutsceneCamera.entityResolver.target<CameraEntityResolver>(), nullptr);
  EXPECT_NE(cameras.mainCamera.entityResolver.target<CameraEntityResolver>(), nullptr);
  const int32_t index = Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex;
  const SharedRef<PlayerActor>& actor = Members().entities->players.Find(index);
  ASSERT_TRUE(actor);
  const std::shared_ptr<CameraEntity> seen = cameras.entityResolver(CameraEntities::kPlayerKind, index);
  ASSERT_TRUE(seen);
  const Vector3 at = SceneNode::GetWorldPosition(actor->transform);
  EXPECT_EQ(seen->CameraPosition().x, at.x);
  EXPECT_EQ(seen->CameraPosition().z, at.z);
  EXPECT_FALSE(cameras.entityResolver(CameraEntities::kNpcKind, 4095)) << "nobody holds that index";
  // The camera follows the local player through the same kind of view.
  ASSERT_TRUE(cameras.localPlayer);
  EXPECT_NE(dynamic_cast<ActorCameraEntity*>(cameras.localPlayer.get()), nullptr);
}

// The server's camera packet points the camera at an NPC of the test world:
// through the client's packet decoders the cutscene camera's focus takes
// the NPC of the client's table, and while the cutscene camera is in use
// the frames' camera looks at the NPC and follows it when it moves.
TEST_F(HostCensus, TheServersCameraPacketPointsTheCameraAtAnNpcOfTheWorld) {
  constexpr int32_t kSentryCharacter = 8;  // the test world's pacing character
  constexpr int32_t kWatchedNpc = 31030;
  constexpr float kOffsetY = 256.0f;
  ClientEntities& entities = *Members().entities;
  CameraSystem& cameras = *Members().cameraSystem;
  const SharedRef<PlayerActor>& player =
      entities.players.Find(Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex);
  ASSERT_TRUE(player);
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(entities.world), kWatchedNpc);
  ASSERT_TRUE(npc);
  npc->definitionId = kSentryCharacter;
  npc->level = player->level;
  const float x = player->tickPosition[0] + 1024.0f;
  const float z = player->tickPosition[2];
  npc->MoveTo(Step{npc->level, x, 0.0f, z, &MoveKind::None}, true);
  npc->AttachToScene(entities.world->RootTransform());
  entities.npcs.Insert(kWatchedNpc, npc);
  entities.npcs.AddLocal(kWatchedNpc);

  // A controller keeps the focus type it last took: the server sets a fixed
  // focus first, then the entity focus.
  ASSERT_TRUE(Inside(App()).gameProtocol.packetDecoders);
  PacketDecoderSet& decoders = *Inside(App()).gameProtocol.packetDecoders;
  ByteBuffer fixed = test::FixedFocusPacket();
  decoders.Handler(test::kCameraControlOpcode)(fixed, static_cast<int32_t>(fixed.Capacity()), nullptr);
  ByteBuffer packet = test::EntityFocusPacket(CameraEntities::kNpcKind, kWatchedNpc, kOffsetY);
  EXPECT_EQ(decoders.Handler(test::kCameraControlOpcode)(packet, static_cast<int32_t>(packet.Capacity()), nullptr).code,
            PacketStatus::Handled.code);
  ASSERT_TRUE(cameras.cutsceneCamera.focus);
  ASSERT_EQ(cameras.cutsceneCamera.focus->type, 1);
  auto& focus = static_cast<EntityCameraFocus&>(*cameras.cutsceneCamera.focus);
  ASSERT_TRUE(focus.entity.lock()) << "the NPC of the client's table";

  // The frames' camera looks at the NPC, then after it.
  const int32_t mode = cameras.mainCamera.GetMode();
  cameras.EnterCutscene();
  ASSERT_EQ(&cameras.Active(), &cameras.cutsceneCamera);
  auto looksAt = [&](float atX) {
    Vector3d looked;
    const Vector3 at = SceneNode::GetWorldPosition(npc->transform);
    return at.x == atX && cameras.cutsceneCamera.GetFocusPosition3d(looked) && looked.x == at.x &&
           looked.z == at.z && looked.y == at.y + kOffsetY;
  };
  EXPECT_TRUE(Client().RunUntil([&] { return looksAt(x); }, 30)) << "the camera never looked at the NPC";
  npc->MoveTo(Step{npc->level, x + 512.0f, 0.0f, z, &MoveKind::None}, true);
  EXPECT_TRUE(Client().RunUntil([&] { return looksAt(x + 512.0f); }, 30)) << "the camera did not follow the NPC";

  // Back to the player's camera; the cutscene camera lets the NPC go.
  cameras.LeaveCutscene(cameras.localPlayer);
  EXPECT_TRUE(Client().RunUntil([&] { return cameras.mainCamera.GetMode() == mode; }, 30))
      << "mode " << cameras.mainCamera.GetMode();
  ByteBuffer release = test::FixedFocusPacket();
  decoders.Handler(test::kCameraControlOpcode)(release, static_cast<int32_t>(release.Capacity()), nullptr);
  ASSERT_TRUE(cameras.cutsceneCamera.focus);
  EXPECT_EQ(cameras.cutsceneCamera.focus->type, 0);
  entities.npcs.Remove(kWatchedNpc);
  int32_t* end = std::remove(entities.npcs.local, entities.npcs.local + entities.npcs.localCount, kWatchedNpc);
  entities.npcs.localCount = static_cast<int32_t>(end - entities.npcs.local);
}

TEST_F(HostCensus, TheSoundHostsAreTheClientsOwn) {
  // Node sounds: the client's host, hearing from the sound manager's listener.
  ASSERT_NE(Members().nodeSounds, nullptr);
  EXPECT_EQ(BoundNodeSoundHost(), Members().nodeSounds.get());
  EXPECT_NE(dynamic_cast<ClientNodeSounds*>(BoundNodeSoundHost()), nullptr);
  SoundManager* sounds = SoundManager::Current();
  ASSERT_NE(sounds, nullptr);
  EXPECT_EQ(BoundNodeSoundHost()->ListenerLevel(), sounds->listenerLevel);
  // The local player's own sounds play unpositioned and unscaled.
  const int32_t index = Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex;
  const uint32_t key = (static_cast<uint32_t>(index) & 0xFFFFu) | (Actor::kPlayerClass << 16);
  EXPECT_TRUE(BoundNodeSoundHost()->SelectedEntity(key));
  EXPECT_FALSE(BoundNodeSoundHost()->SelectedEntity(key ^ 1u));
  // Frame sounds: every actor's animator plays them at the actor.
  const SharedRef<PlayerActor>& actor = Members().entities->players.Find(index);
  ASSERT_TRUE(actor);
  ASSERT_TRUE(Client().RunUntil([&] { return actor->animation.driver != nullptr; }, 60));
  auto* animator = dynamic_cast<ActorAnimator*>(actor->animation.driver.get());
  ASSERT_NE(animator, nullptr);
  EXPECT_TRUE(static_cast<bool>(animator->frameSoundCallback));
  // Music: the music that plays is the manager's current track.
  EXPECT_EQ(sounds->currentTrack, sounds->MusicInstance());
  EXPECT_EQ(sounds->currentTrack != nullptr ? sounds->currentTrackId : -1, CurrentSoundMusicId(*sounds));
}

// The music volume setting acts on the client's music player: turned to 0 it
// stops the track that plays and remembers it; turned up again it starts
// the remembered track.
TEST_F(HostCensus, TheMusicVolumeStopsAndRestartsTheClientsMusic) {
  ASSERT_TRUE(Inside(App()).rendering.frameRenderer);
  ASSERT_TRUE(Inside(App()).clientSettings.graphicsSettings);
  SettingsMusic* music = Inside(App()).rendering.frameRenderer->Music();
  ASSERT_NE(music, nullptr);
  ASSERT_NE(dynamic_cast<ClientSettingsMusic*>(music), nullptr) << "the client's own player";
  SoundManager* sounds = SoundManager::Current();
  ASSERT_NE(sounds, nullptr);
  ASSERT_TRUE(sounds->AudioRunning()) << "needs an audio driver (CTest runs with SDL_AUDIODRIVER=dummy)";
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  const int volume = settings.Value(GraphicsSettingId::VolumeMainMusic);
  settings.Set(GraphicsSettingId::VolumeMainMusic, volume > 0 ? volume : 200);
  ASSERT_NE(PlaySoundMusic(31, 255, false), nullptr);
  ASSERT_EQ(CurrentSoundMusicId(*sounds), 31);
  EXPECT_TRUE(music->IsPlaying());

  settings.Set(GraphicsSettingId::VolumeMainMusic, 0);
  EXPECT_EQ(CurrentSoundMusicId(*sounds), -1) << "the music stopped";
  EXPECT_EQ(music->RememberedTrack(), 31);
  settings.Set(GraphicsSettingId::VolumeMainMusic, 200);
  EXPECT_EQ(CurrentSoundMusicId(*sounds), 31) << "the remembered track plays again";
  EXPECT_EQ(music->RememberedTrack(), -1);

  StopSoundMusic(*sounds, false);
  settings.Set(GraphicsSettingId::VolumeMainMusic, volume);
}

// The disk-cache overlay reads the client's own disk store through the
// cache manager: its size and queue, and the operations it issued.
TEST_F(HostCensus, TheDiskCacheOverlayReadsTheClientsDiskStore) {
  ASSERT_TRUE(Inside(App()).cacheUpdate.cacheManager);
  ClientOverlaySources sources(App().frameTimer, Inside(App()).cacheUpdate, Inside(App()).signInSession);
  uint64_t bytes = 0;
  int32_t queue = -1;
  ASSERT_TRUE(sources.DiskStore(bytes, queue)) << "the client has its disk store";
  EXPECT_GE(queue, 0);
  uint64_t managerBytes = 0;
  uint32_t managerQueue = 0;
  ASSERT_TRUE(Inside(App()).cacheUpdate.cacheManager->DiskStoreFigures(managerBytes, managerQueue));
  EXPECT_EQ(bytes, managerBytes);
  DiskCacheOverlay overlay(&sources);
  EXPECT_TRUE(overlay.UpdateData(1));
  EXPECT_GE(overlay.queueLength, 0);
  for (int i = 0; i < 10; ++i) overlay.Tick(1000 + static_cast<uint64_t>(i));
  EXPECT_EQ(overlay.tickCount, 0) << "the tenth tick sampled the store's operations";
  EXPECT_GE(overlay.activityPerTick, 0.0f);
}

// The full overlay column ("displayfpsfull") carries the overlays' option
// panel in the console; its sample-count slider resizes the running
// client's own frame statistics, and the panel goes with the full column.
TEST_F(HostCensus, TheFullOverlayColumnsOptionPanelActsOnTheClientsFrameStatistics) {
  ASSERT_TRUE(Inside(App()).developerConsole);
  ClientConsole& client = *Inside(App()).developerConsole;
  GameDeveloperConsole& console = client.console;
  DebugOverlayManager& overlays = *client.overlays;
  const uint8_t wasVisible = overlays.visible, wasExpandable = overlays.expandable;
  overlays.visible = 0;
  RunConsoleLine(console, "displayfpsfull");
  ASSERT_EQ(overlays.visible, 1);
  ASSERT_EQ(overlays.expandable, 1);
  ASSERT_TRUE(Client().RunUntil([&] { return console.secondCanvas != nullptr; }, 30)) << "the loop's frames install it";
  const std::shared_ptr<DebugWidgetCanvas> panel = console.secondCanvas;
  ASSERT_NE(panel->root, nullptr);
  EXPECT_EQ(panel->surface, console.surface) << "it draws on the console's surface";
  std::vector<std::string> labels;
  for (const auto& child : panel->root->children) labels.push_back(child->label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Main FPS", "Display Memory Usage", "Display Disk Cache",
                                               "Display Game Connection Status"}));
  auto fps = std::dynamic_pointer_cast<DebugWidgetContainer>(panel->root->children.front());
  ASSERT_NE(fps, nullptr);
  std::shared_ptr<DebugFloatSlider> count;
  for (const auto& child : fps->children) {
    if (child->label == "FPS Sample Count") count = std::dynamic_pointer_cast<DebugFloatSlider>(child);
  }
  ASSERT_NE(count, nullptr);
  FrameTimer& timer = App().frameTimer;
  const uint32_t windowBefore = timer.windowSize;
  count->SetValue(1.0f);
  EXPECT_EQ(timer.windowSize, 1u);
  count->SetValue(60.0f);
  EXPECT_EQ(timer.windowSize, 60u);
  Client().RunFor(100);
  EXPECT_EQ(console.secondCanvas, panel) << "kept while the column stays full";
  EXPECT_EQ(timer.windowSize, 60u) << "the frames since kept the size";
  RunConsoleLine(console, "displayfps");  // the column goes
  ASSERT_EQ(overlays.visible, 0);
  ASSERT_TRUE(Client().RunUntil([&] { return console.secondCanvas == nullptr; }, 30));
  FrameTimer::ResizeWindow(timer, windowBefore);
  overlays.visible = wasVisible;
  overlays.expandable = wasExpandable;
}

// The connection overlay's data line is the client's update connection: the
// running client holds its socket to the local update server. The totals
// and the bytes waiting at the last read are the process's socket figures.
TEST_F(HostCensus, TheConnectionOverlayReadsTheClientsUpdateConnection) {
  ASSERT_TRUE(Inside(App()).cacheUpdate.cacheManager);
  ClientOverlaySources sources(App().frameTimer, Inside(App()).cacheUpdate, Inside(App()).signInSession);
  // The client closes an update connection nothing has come over for 30
  // seconds, and opens it again only when it has something to ask: on a
  // slow run the suite's earlier tests take longer than that, so the line
  // may already show the socket gone. Either way it is the manager's own.
  bool messageFlag = false;
  const bool connected = Client().RunUntil([&] { return sources.DataConnection(messageFlag); }, 5);
  bool managerFlag = false;
  EXPECT_EQ(Inside(App()).cacheUpdate.cacheManager->UpdateConnected(managerFlag), connected);
  EXPECT_EQ(messageFlag, managerFlag);
  ASSERT_TRUE(Inside(App()).signInSession.gameConnection);
  EXPECT_GE(sources.TotalReceived(), static_cast<uint64_t>(Inside(App()).signInSession.gameConnection->bytesReceived));
  EXPECT_GT(sources.TotalReceived(), 0u);
  EXPECT_GT(sources.TotalSent(), 0u);
  // The update worker's reads change the figure at any time: a value set
  // here is checked only when it was still there after the call.
  SocketStatistics& statistics = GetSocketStatistics();
  bool checked = false;
  for (uint64_t i = 0; i < 1000 && !checked; ++i) {
    const uint64_t set = 70000 + i;
    statistics.lastReadable.store(set);
    const uint32_t waiting = sources.WaitingBytes();
    if (statistics.lastReadable.load() != set) continue;
    EXPECT_EQ(waiting, set);
    checked = true;
  }
  EXPECT_TRUE(checked);
  // Ten overlay ticks sample the waiting bytes on the graph, while there is
  // a connection to sample.
  ConnectionStatusOverlay overlay(&sources);
  for (int i = 0; i < 10; ++i) overlay.Tick(1000 + static_cast<uint64_t>(i));
  bool flagNow = false;
  if (sources.DataConnection(flagNow)) {
    EXPECT_EQ(overlay.graph.samples.size(), 1u);
    EXPECT_EQ(overlay.graph.maximum, 0x400000);
  } else {
    EXPECT_TRUE(overlay.graph.samples.empty()) << "nothing to sample without the connection";
  }
}

// Leaving the world for the login screen fades the client's music out.
TEST_F(HostCensus, TheLoginsMusicFadeStopsTheClientsMusic) {
  SoundManager* sounds = SoundManager::Current();
  ASSERT_NE(sounds, nullptr);
  ASSERT_TRUE(sounds->AudioRunning()) << "needs an audio driver (CTest runs with SDL_AUDIODRIVER=dummy)";
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  const int volume = settings.Value(GraphicsSettingId::VolumeMainMusic);
  settings.Set(GraphicsSettingId::VolumeMainMusic, volume > 0 ? volume : 200);
  ASSERT_NE(PlaySoundMusic(31, 255, false), nullptr);
  ASSERT_EQ(CurrentSoundMusicId(*sounds), 31);
  LoginHost& host = Inside(App()).loginHost;
  host.FadeOutLoginMusic(1.2f);
  EXPECT_EQ(CurrentSoundMusicId(*sounds), -1);
  EXPECT_EQ(sounds->MusicInstance(), nullptr);
  settings.Set(GraphicsSettingId::VolumeMainMusic, volume);
}

// A track change fades the playing music out: the test world's first track
// plays through the client's mixer when the second is asked for; the first
// then fades out and goes, while the second is the manager's current track
// and stays the music after the first has gone, counting down to its start.
TEST_F(HostCensus, ATrackChangeFadesTheClientsMusicOut) {
  constexpr int32_t kFirstTrack = 31, kSecondTrack = 32;  // tools/defgen/animgen.py
  SoundManager* sounds = SoundManager::Current();
  ASSERT_NE(sounds, nullptr);
  ASSERT_TRUE(sounds->AudioRunning()) << "needs an audio driver (CTest runs with SDL_AUDIODRIVER=dummy)";
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  const int volume = settings.Value(GraphicsSettingId::VolumeMainMusic);
  settings.Set(GraphicsSettingId::VolumeMainMusic, volume > 0 ? volume : 200);
  // Whether an instance is still in the manager's pool (the pool's records
  // outlive the instances they held, so asking is safe).
  auto live = [&](const SoundInstance* instance) {
    for (int32_t i = 0; i < sounds->InstanceCount(); ++i) {
      if (sounds->ActiveInstance(i) == instance) return true;
    }
    return false;
  };
  SoundInstance* first = PlaySoundMusic(kFirstTrack, 255, false);
  ASSERT_NE(first, nullptr);
  const bool playing = Client().RunUntil(
      [&] { return sounds->MusicInstance() == first && first->state == kInstancePlaying && first->channel != nullptr; },
      60);
  ASSERT_TRUE(playing) << "the first track never played (its file comes from the cache's music archive)";
  SoundInstance* second = PlaySoundMusic(kSecondTrack, 255, false);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->state, kInstanceFadingOut);
  EXPECT_FLOAT_EQ(first->fadeLeft, SoundManager::kMusicFadeOutSeconds);
  EXPECT_EQ(sounds->currentTrack, second);
  EXPECT_EQ(sounds->currentTrackId, kSecondTrack);
  EXPECT_EQ(CurrentSoundMusicId(*sounds), kSecondTrack);
  EXPECT_TRUE(Client().RunUntil([&] { return !(live(first) && first->state == kInstanceFadingOut); }, 60))
      << "the first track never faded out";
  Client().RunFor(100);
  EXPECT_EQ(sounds->MusicInstance(), second) << "the faded track's end stopped the new one";
  EXPECT_EQ(sounds->currentTrack, second);
  EXPECT_EQ(CurrentSoundMusicId(*sounds), kSecondTrack);
  EXPECT_TRUE(second->state == kInstancePlaying || second->delay < 25) << "state " << second->state;
  StopSoundMusic(*sounds, false);
  settings.Set(GraphicsSettingId::VolumeMainMusic, volume);
}

}  // namespace
}  // namespace hlx
