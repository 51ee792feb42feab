#include "app/init/world/WorldWiring.h"

#include <algorithm>

#include "app/parts/CacheUpdate.h"
#include "app/parts/Rendering.h"
#include "app/parts/Settings.h"
#include "app/tick/TickSubsystems.h"
#include "app/FrameClock.h"
#include "app/init/models/ActorAnimationWiring.h"
#include "app/init/ClientInit.h"
#include "app/init/definitions/DefinitionWiring.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/world/LocationWiring.h"
#include "app/init/renderer/MaterialContextWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "cache/CacheManager.h"
#include "renderer/core/SceneRenderer.h"
#include "scene/actors/EntityTables.h"
#include "settings/GraphicsSettings.h"
#include "world/mapsquare/MapSquareFiles.h"

namespace hlx {

ClientWorld::~ClientWorld() {
  // The renderer (when it is still there) stops submitting the water objects.
  if (rendererBound_) {
    if (SceneRenderer* renderer = Renderer(); renderer != nullptr && renderer->waterSets == water_.get()) {
      renderer->waterSets = nullptr;
    }
    // Nor do its particles ask this world's ground any more.
    if (SceneRenderer* renderer = Renderer(); renderer != nullptr) {
      GroundQuery* mine = &scenes_;
      renderer->particleContext.ground.query.compare_exchange_strong(mine, nullptr);
    }
  }
  // The owner stops answering the scenes' root before they go.
  if (sceneOwner_) sceneOwner_->SetScenes(nullptr);
  BindViewDrawLists();
  scenes_.ClearScenes();
  scenes_.SetGround(nullptr);
  cameraGround_.world = nullptr;
  if (sceneOwner_) sceneOwner_->SetGround(nullptr);
  TicketRegistry::SetInstance(nullptr);
}

bool ClientWorld::ApplyRegion(const RegionRebuild& region) {
  if (!world_) {
    pendingRegion_ = std::make_unique<RegionRebuild>(region);
    return true;
  }
  return world_->ApplyRegionRebuild(region);
}

SceneRenderer* ClientWorld::Renderer() const { return ClientRenderer(parts_.subsystems); }

void ClientWorld::InstallWorldLocations(WorldServices& services) {
  const ArchiveInfo* models =
      parts_.cache.cacheManager ? parts_.cache.cacheManager->Archive(kWorldModelArchiveId) : nullptr;
  MapSquareMaterialContext* groundMaterials =
      parts_.rendering.materialContext ? parts_.rendering.materialContext->GroundMaterials() : nullptr;
  locations_ = std::make_unique<WorldLocationWiring>(parts_.subsystems.DefinitionManagerOrNull(), services.cache,
                                                     services.workers, services.mapArchive, models, groundMaterials);
  ClientMembers* members = parts_.members.get();
  SharedRef<SceneOwner> owner;
  if (members != nullptr && members->entities) owner = SharedRef<SceneOwner>(members->entities->world);
  // The blocks' locations stand in the scene's location cells as well.
  if (members != nullptr) services.locationCells = members->locations.get();
  // The variants of the locations are chosen by the player's variables of the session.
  locations_->entities.variables = [&members = parts_.members]() -> PlayerStateReader* {
    return members ? members->playerState.get() : nullptr;
  };
  // Animated locations play their sequences from the actors' sequence assets.
  if (members != nullptr && members->entities) locations_->modelSets.sequences = members->entities->animatorSequences;
  locations_->modelSets.clockNs = &ActorAnimationClockNs;
  locations_->Install(services, owner);
}

bool ClientWorld::EnsureWorld() {
  // The renderer (a renderer made again too) draws the world's water.
  if (world_) {
    if (SceneRenderer* renderer = Renderer()) HandToRenderer(*renderer);
    return true;
  }
  TickAssetPool* assets = parts_.subsystems.assets.get();
  if (assets == nullptr || assets->WorkerPool() == nullptr || assets->Archives() == nullptr) return false;
  WorldServices services;
  services.cache = assets->Archives();
  services.workers = assets->WorkerPool();
  services.groundListener = &grounds_;
  services.mapArchive = parts_.cache.cacheManager ? parts_.cache.cacheManager->Archive(kMapArchiveId) : nullptr;
  // The grids are textures the scene renderer draws with: a client without
  // a renderer (and so without a GL context) keeps its squares' lights as lists.
  if (!lightGrids_ && Renderer() != nullptr) {
    sceneBlocks_ = std::make_unique<ClientSceneBlocks>(parts_.subsystems.renderer);
    lightGrids_ = std::make_unique<PointLightGridTextureBuilder>(*sceneBlocks_);
  }
  services.lightGrids = lightGrids_.get();
  // The squares' water becomes the renderer's water objects.
  rendererBound_ = true;
  if (!water_ && Renderer() != nullptr) water_ = std::make_unique<MapSquareWaterSets>();
  if (water_) water_->workers = services.workers;
  services.water = water_.get();
  InstallWorldLocations(services);
  if (!sceneInstances_) sceneInstances_ = std::make_unique<ClientSceneInstances>(parts_.subsystems.renderer, scenes_);
  services.sceneInstances = sceneInstances_.get();
  // The bodies' nodes stand in the scene the squares' nodes stand in.
  if (water_) water_->sceneOwner = services.sceneOwner;
  // The world starts with the draw distance the setting holds now; later
  // changes reach it through the setting's callback.
  const int distance = parts_.settings.graphicsSettings
                           ? parts_.settings.graphicsSettings->Value(GraphicsSettingId::DrawDistance)
                           : GraphicsSettings::kDrawDistanceDefault;
  world_ = std::make_unique<World>(services, 0, 0, kMaxSquareX, kMaxSquareY, 0,
                                   static_cast<uint8_t>(std::max(DrawDistanceLevelOf(distance), 0)));
  cameraGround_.world = world_.get();
  scenes_.SetGround(world_.get());
  locations_->SetWorld(world_.get());
  // The scene (actors, piles, markers) stands on this world's ground.
  ClientMembers* members = parts_.members.get();
  if (members != nullptr && members->entities) {
    sceneOwner_ = members->entities->world;
    sceneOwner_->SetGround(world_.get());
    // From now on the scene's nodes hang under the current scene's root.
    sceneOwner_->SetScenes(&scenes_);
  }
  if (pendingRegion_) {
    world_->ApplyRegionRebuild(*pendingRegion_);
    pendingRegion_.reset();
  }
  if (SceneRenderer* renderer = Renderer()) HandToRenderer(*renderer);
  return true;
}

void ClientWorld::HandToRenderer(SceneRenderer& renderer) {
  renderer.waterSets = water_.get();
  // The scenes' draw lists live in its view draw-list cache.
  scenes_.SetViewDrawLists(&renderer.viewDrawLists);
  // The particles' height culling and tile checks read the scene manager's ground.
  renderer.particleContext.ground.query.store(&scenes_, std::memory_order_release);
}

void ClientWorld::Tick(int32_t tick, PlayerActorTable& players, int32_t localPlayerIndex) {
  if (!EnsureWorld()) return;
  const SharedRef<PlayerActor>& player = players.Find(localPlayerIndex);
  if (!player) return;
  const Vector3 position = player->GetPosition();
  const float focus[3] = {position.x, position.y, position.z};
  world_->nowMs = GetFrameClock().frameTimeMs;  // the fades of the models placed in this step start now
  loadingPercent = world_->Update(tick, focus, world_->viewFlags);
  world_->RefreshPointLights(tick);
}

void ClientWorld::BindViewDrawLists() {
  SceneRenderer* renderer = rendererBound_ ? Renderer() : nullptr;
  scenes_.SetViewDrawLists(renderer != nullptr ? &renderer->viewDrawLists : nullptr);
}

void ClientWorld::UpdateScene() {
  if (!world_) return;
  BindViewDrawLists();
  if (scenes_.Current() == nullptr) scenes_.CreateScene(nullptr, 0, 0, kSceneMaxSquareX, kSceneMaxSquareY);
  if (Scene* scene = scenes_.Current()) scene->SyncCells(*world_);
  // The nodes that waited for a scene join it.
  if (sceneOwner_) sceneOwner_->RootTransform();
}

void ClientWorld::ClearScenes() {
  // The clearing drops the old root with everything under it: the nodes
  // that are not the scene's own squares wait for the next scene instead.
  if (Scene* scene = scenes_.Current(); scene != nullptr && sceneOwner_) sceneOwner_->HoldNodesOf(*scene);
  BindViewDrawLists();
  scenes_.ClearScenes();
}

void ClientWorld::OnStateChange(int32_t oldState, int32_t newState) {
  if (SceneManager::StateChangeClearsScenes(oldState, newState)) ClearScenes();
}

SceneRenderer* ClientSceneBlocks::Renderer() const { return renderer_ ? renderer_->renderer.get() : nullptr; }

int32_t ClientSceneBlocks::AcquireTextureUnit(int32_t key) {
  SceneRenderer* renderer = Renderer();
  if (renderer == nullptr || key < 0) return -1;
  const uint32_t unit = renderer->textureUnits.Acquire(static_cast<uint32_t>(key));
  return unit == BindingSlotRegistry::kNoSlot ? -1 : static_cast<int32_t>(unit);
}

uint64_t ClientSceneBlocks::FrameTime() const { return GetFrameClock().frameTimeMs; }

GlobalRTManager& ClientSceneBlocks::RenderTargets() {
  SceneRenderer* renderer = Renderer();
  return renderer != nullptr ? renderer->rtManager : idleTargets_;
}

void ClientSceneInstances::ReleaseSceneAreaObjects() { scenes_.ReleaseGpuObjects(); }

std::shared_ptr<SceneInstance> ClientSceneInstances::CreateSceneInstance() {
  ClientSceneRenderer* holder = renderer_.get();
  if (holder == nullptr || holder->renderer == nullptr) return nullptr;
  // The world's list is the instance's one owner; the renderer's holder
  // reads the current one from it.
  return std::make_shared<SceneView>(holder->renderer.get());
}

bool WorldCameraGround::GetGroundHeight(int32_t level, int32_t x, int32_t z, bool, int32_t& height) const {
  return world != nullptr && world->GroundHeightAt(level, x, z, height);
}

bool WorldCameraGround::IsBridgeTile(int32_t tileX, int32_t tileZ) const {
  return world != nullptr && world->TileFlags().IsBridgeTile(tileX, tileZ);
}

}  // namespace hlx
