// The world's hosts in the running client: the scene owner the entities
// stand in answers the ground of the client's one world; the world was made
// with the services the client installs (the map volumes' definitions and
// the default volume among them), which answer the definition manager's
// data; the world view's host answers the client's world and local player
// and brings the entities' nodes to their drawn positions; the frame
// renderer hands the settings the client's world and active camera.
#include <algorithm>
#include <array>

#include "app/boot/FrameRenderer.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/views/SceneView.h"
#include "scene/mapsquare/MapReadiness.h"
#include "settings/GraphicsSettings.h"
#include "settings/SettingCallbacks.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/world/WorldLocationWiring.h"
#include "app/init/world/WorldTickWiring.h"
#include "app/init/world/WorldViewWiring.h"
#include "app/init/world/WorldWiring.h"
#include "camera/CameraSystem.h"
#include "camera/WorldViewFrame.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/EnvironmentDefinition.h"
#include "protocol/LocalPlayer.h"
#include "renderer/core/InterfaceScaleController.h"
#include "renderer/core/SceneRenderer.h"
#include "tests/app/InWorldClient.h"
#include "world/mapsquare/MapVolumeDefinitions.h"
#include "world/update/World.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

// Census checks of the world's hosts, its settings and the draw distance's
// rebuilt squares: among the longest of the census, in a suite of their own
// on a client of their own, so that they run beside the rest of the census
// instead of after it in one long process.
//
// On a client of its own the suite's first tests come right after the
// world's first packets, and the scene view and the area around the player
// are made in the frames after, which a loaded machine draws slowly: each
// test starts once they stand.
class HostCensusWorld : public HostCensus {
 protected:
  void SetUp() override {
    HostCensus::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Client().RunUntil(
        [] {
          const auto* holder = ClientSceneEntry(App());
          return holder != nullptr && holder->CurrentSceneView() && Members().world &&
                 Members().world->Get() != nullptr && !Inside(App()).subsystems.world->PreparingTargetArea();
        },
        300))
        << "the world's scene view and the area around the player never stood";
  }
};

TEST_F(HostCensusWorld, WorldTheSceneOwnerStandsOnTheClientsWorld) {
  // The world is made on a tick once the asset workers are there.
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World* world = Members().world->Get();
  ASSERT_TRUE(Members().entities);
  auto* owner = dynamic_cast<ClientSceneOwner*>(Members().entities->world.get());
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(owner->Ground(), world);
  EXPECT_EQ(world->Services().sceneOwner.get(), static_cast<SceneOwner*>(owner));
  // A sample: the ground under the local player, once its square is built.
  const SharedRef<PlayerActor>& player =
      Members().entities->players.Find(Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex);
  ASSERT_TRUE(player);
  float height = 0.0f;
  const float x = player->tickPosition[0], z = player->tickPosition[2];
  ASSERT_TRUE(Client().RunUntil(
      [&] { return owner->GetGroundHeight(height, player->level, x, z) == SceneStatus::Done; }, 120))
      << "the ground under the local player never came";
  int32_t worldHeight = 0;
  ASSERT_TRUE(world->GroundHeightAt(player->level, static_cast<int32_t>(x), static_cast<int32_t>(z), worldHeight));
  EXPECT_NEAR(height, static_cast<float>(worldHeight), 1.0f);
}

TEST_F(HostCensusWorld, WorldServicesAreTheClientsOwnAndTheVolumesTakeTheManagersDefinitions) {
  // The world is made on a tick once the asset workers are there.
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World* world = Members().world->Get();
  WorldLocationWiring* wiring = Members().world->Locations();
  ASSERT_NE(wiring, nullptr);
  const WorldServices& services = world->Services();
  EXPECT_EQ(services.locations, &wiring->locations);
  EXPECT_EQ(services.groundDefinitions, &wiring->groundDefinitions);
  EXPECT_EQ(services.sceneRequests, &wiring->sceneRequests);
  EXPECT_EQ(services.locationMerges, &wiring->merges);
  EXPECT_NE(services.cache, nullptr);
  EXPECT_NE(services.mapArchive, nullptr);
  EXPECT_NE(services.workers, nullptr);
  // The default volume's source is the client's map-volume definitions.
  auto* volumes = dynamic_cast<MapVolumeDefinitions*>(services.defaultVolume);
  ASSERT_NE(volumes, nullptr);
  EXPECT_EQ(volumes, &wiring->volumeDefinitions);
  // A sample: a volume definition answers the manager's values.
  DefinitionManager* definitions = App().DefinitionManagerOrNull();
  ASSERT_NE(definitions, nullptr);
  ASSERT_TRUE(Client().RunUntil([&] { return definitions->Ready(); }, 60));
  uint32_t part[33] = {};
  VolumeDefinitionLookup answer = VolumeDefinitionLookup::kPending;
  ASSERT_TRUE(Client().RunUntil(
      [&] { return (answer = volumes->VolumeDefinition(0, part)) != VolumeDefinitionLookup::kPending; }, 60));
  const DefinitionRef<EnvironmentDefinition> zero = definitions->LookupKind76(0);
  ASSERT_EQ(answer == VolumeDefinitionLookup::kFound, static_cast<bool>(zero));
  if (zero) {
    uint32_t want[33] = {};
    MapVolumeDefinitions::FillDefinitionPart(*zero, want);
    for (int i = 0; i < 33; ++i) EXPECT_EQ(part[i], want[i]) << "value " << i + 1;
  }
}

TEST_F(HostCensusWorld, WorldViewHostAnswersTheClientsWorldAndPlayer) {
  // The world is made on a tick once the asset workers are there.
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World* world = Members().world->Get();
  const WorldViewParts parts{Inside(App()).clientMembers, Inside(App()).signInSession,  Inside(App()).gameProtocol,
                             Inside(App()).subsystems,    Inside(App()).clientSettings, Inside(App()).runOptions,
                             Inside(App()).cacheUpdate,   Inside(App()).clientState};
  const std::unique_ptr<WorldViewHost> host = MakeWorldViewHost(parts, 0.02f);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->CurrentWorld(), world);
  EXPECT_EQ(host->Ground(), Members().world->Ground());
  const SharedRef<PlayerActor>& player =
      Members().entities->players.Find(Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex);
  ASSERT_TRUE(player);
  // The entity step places the player's node at its drawn position...
  player->transform->position[0] = 0.0f;
  player->transform->position[2] = 0.0f;
  host->SyncEntities(host->GameTick());
  const Vector3 drawn = player->GetRenderPosition();
  EXPECT_EQ(player->transform->position[0], drawn.x);
  EXPECT_EQ(player->transform->position[2], drawn.z);
  // ...which the host answers as the local player's.
  Vector3 position;
  int32_t level = -1, size = 0;
  ASSERT_TRUE(host->LocalPlayer(position, level, size));
  EXPECT_EQ(position.x, drawn.x);
  EXPECT_EQ(position.z, drawn.z);
  EXPECT_EQ(level, player->level);
  EXPECT_EQ(size, player->size);
  // A change of the view's size applies the interface scale's request: the
  // renderer's scale is worked out anew from a request nothing applied yet.
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  InterfaceScaleController& scale = renderer->interfaceScale;
  const float requested = scale.requestedScale, before = scale.scale;
  InterfaceScaleController wanted(App().MainContext());
  wanted.requestedScale = 0.5f;
  wanted.Recompute();
  ASSERT_NE(wanted.scale, before) << "a window of " << App().MainContext()->Width() << " x "
                                  << App().MainContext()->Height() << " keeps its scale";
  scale.requestedScale = 0.5f;
  EXPECT_EQ(scale.scale, before);
  host->ViewportChanged();
  EXPECT_EQ(scale.scale, wanted.scale);
  scale.requestedScale = requested;
  host->ViewportChanged();
  EXPECT_EQ(scale.scale, before);
}

TEST_F(HostCensusWorld, WorldTheSettingsReachTheClientsWorldAndCamera) {
  // The world is made on a tick once the asset workers are there.
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World* world = Members().world->Get();
  ASSERT_TRUE(Inside(App()).rendering.frameRenderer);
  EXPECT_EQ(Inside(App()).rendering.frameRenderer->CurrentWorld(), static_cast<SettingsWorld*>(world));
  SettingsCamera* camera = Inside(App()).rendering.frameRenderer->ActiveCamera();
  ASSERT_NE(camera, nullptr);
  auto* controller = dynamic_cast<ControllerSettingsCamera*>(camera);
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->controller, &Members().cameraSystem->Active());
  EXPECT_EQ(camera->FollowsViewDistance(), Members().cameraSystem->Active().IsReady());
}

// The world's drawn side as the settings see it: the main scene view's
// distance fog, which a draw-distance change moves to the camera's new view
// distance at once, and the squares the world keeps built around its focus,
// on which the ground-blending guard waits.
TEST_F(HostCensusWorld, WorldTheDrawDistanceMovesTheScenesFogAndGroundBlendingWaitsOnTheWorldsSquares) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World* world = Members().world->Get();
  FrameRenderer& targets = *Inside(App()).rendering.frameRenderer;
  SettingsWorldScene* scene = targets.CurrentWorldScene();
  ASSERT_NE(scene, nullptr) << "the world has a drawn side";
  auto* holder = ClientSceneEntry(App());
  ASSERT_TRUE(holder != nullptr && holder->CurrentSceneView());
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  auto* fog = renderer->effectDefines.BlockAs<DistanceFogBlock>(kFogDistance);
  ASSERT_NE(fog, nullptr);
  ASSERT_TRUE(Client().RunUntil([&] { return scene->HasFog(); }, 60)) << "the main view applied no environment";
  const EnvironmentRecord& applied = holder->CurrentSceneView()->environment.appliedRecord;
  EXPECT_EQ(scene->FogMaxDistance(), applied.fogEnd);
  EXPECT_EQ(scene->FogDistanceParameter(), applied.fogStart);
  ASSERT_TRUE(Client().RunUntil([&] { return targets.ActiveCamera()->FollowsViewDistance(); }, 60));

  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  const int before = settings.Value(GraphicsSettingId::DrawDistance);
  settings.Set(GraphicsSettingId::DrawDistance, before == 0 ? 1 : 0);
  const float view =
      static_cast<float>(world->ViewDistanceForLevel(world->DrawDistanceLevel()) + kViewDistanceMargin);
  float end = scene->FogMaxDistance();
  if (end <= 0.0f || end > view) end = view;
  const double k = scene->FogDistanceParameter();
  const float start =
      static_cast<float>(std::max(0.0, end * (1.0 - (4.0 * k + kViewDistanceMargin) * kFogStartFactor)));
  EXPECT_FLOAT_EQ(fog->distances.endValue[1], end) << "the fog ends at the new view distance";
  EXPECT_NEAR(fog->distances.endValue[0], start, 0.01f);
  Client().RunFor(100);
  EXPECT_FLOAT_EQ(fog->evaluatedDistances[1], end) << "the frames draw with it";

  // The guard reads the squares the world requires: ready exactly when each
  // has its scene node at its target.
  EXPECT_FALSE(world->RequiredSquares().empty());
  Setting& blending = settings.Get(GraphicsSettingId::GroundBlending);
  int differed = 0, waited = 0;
  for (int i = 0; i < 100; ++i) {
    const bool ready = AreRequiredSquaresReady(world);
    differed += scene->RequiredSquaresReady() != ready;
    differed += blending.CanChange(1 - blending.GetValue()) != ready;
    waited += !ready;
    Client().RunFor(20);
  }
  EXPECT_EQ(differed, 0) << "over 100 frames, " << waited << " of them with squares still building";
  settings.Set(GraphicsSettingId::DrawDistance, before);
}

// A map change has the world prepare the area around the local player
// before the game goes on. A player who walks on while that runs (a slow
// machine, a long way) stands elsewhere when it could end: the preparation
// follows the player, and the world update of the tick, which loads around
// the player too, does not pull the world's squares the other way, so it
// ends instead of holding the game for good.
TEST_F(HostCensusWorld, APreparedAreaFollowsThePlayerWhoWalkedOnAndEnds) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  ClientTickWorld& tickWorld = *Inside(App()).subsystems.world;
  const LocalPlayer* local = Inside(App()).gameProtocol.protocolClient->localPlayer.get();
  ASSERT_NE(local, nullptr);
  const SharedRef<PlayerActor> player = Members().entities->players.Find(local->playerIndex);
  ASSERT_TRUE(player);
  ASSERT_FALSE(tickWorld.PreparingTargetArea()) << "the client entered the world with its area prepared";
  const int32_t x = static_cast<int32_t>(player->GetPosition().x) / 512;
  const int32_t y = static_cast<int32_t>(player->GetPosition().z) / 512;
  // Where the player stood three map chunks back when the map changed.
  tickWorld.SetTargetArea(player->level, x - 24, y);
  EXPECT_TRUE(Client().RunUntil([&] { return !tickWorld.PreparingTargetArea(); }, 120))
      << "the area is still being prepared, at " << Members().world->loadingPercent << " %";
}

// The world's scene instances are the client scene renderer's scene views:
// the world was made with the client world's host, the first world frame
// had the world make one, and the frames draw the world's current one.
TEST_F(HostCensusWorld, WorldItsSceneInstanceIsTheRenderersSceneView) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World* world = Members().world->Get();
  ASSERT_NE(Members().world->SceneInstanceSource(), nullptr);
  EXPECT_EQ(world->Services().sceneInstances, static_cast<SceneInstanceHost*>(Members().world->SceneInstanceSource()));
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  ASSERT_TRUE(Client().RunUntil([&] { return holder->CurrentSceneView() != nullptr && holder->frameNumber > 2; }, 120))
      << "no world frame was drawn";
  EXPECT_EQ(world->CurrentSceneInstance(), static_cast<SceneInstance*>(holder->CurrentSceneView()));
  EXPECT_EQ(holder->CurrentSceneView()->renderer, holder->renderer.get());
  // A further instance through the client's host: the renderer's new scene
  // view, current, with the level factor of the draw distance of now; the
  // frames draw it from then on.
  const std::shared_ptr<SceneInstance> added = world->AddSceneInstance();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added.get(), static_cast<SceneInstance*>(holder->CurrentSceneView()));
  EXPECT_EQ(world->CurrentSceneInstance(), added.get());
  EXPECT_EQ(world->CurrentSceneInstanceIndex(), static_cast<int32_t>(world->SceneInstances().size()) - 1);
  EXPECT_FLOAT_EQ(added->levelFactor, static_cast<float>(world->DrawDistanceLevel() - 2) * 0.25f);
  const size_t instances = world->SceneInstances().size();
  const uint32_t frames = holder->frameNumber;
  ASSERT_TRUE(Client().RunUntil([&] { return holder->frameNumber >= frames + 3; }, 60));
  EXPECT_EQ(world->SceneInstances().size(), instances) << "the frames go on drawing the same instance";
  EXPECT_EQ(world->CurrentSceneInstance(), static_cast<SceneInstance*>(holder->CurrentSceneView()));
}

}  // namespace
}  // namespace hlx
