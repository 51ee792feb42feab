// Owns: ClientWorld (held by ClientMembers): the world, its location wiring and the scene manager.
// Binds: itself as a client-state observer and as the entity packets' world.
// Order: made in the client init right after the entity tables; the world itself on its first tick.
//
// ClientWorld: the client's world update, made by the client init and run
// once per game tick around the local player's position.
//
// The world itself is made on the first tick that finds the asset worker
// pool (the boot makes it); it spans every map square the map archive can
// name (x 0-127, y 0-255), and from then on it is the ground the scene's
// nodes stand on: the entities' scene owner answers heights and tile flags
// from it, and the nodes placed through it hang under the scene manager's current
// scene's root. ApplyRegion is the entry point for a decoded
// map-region rebuild. It also holds the registry of ordered tickets that
// batched changes take, and the scene manager whose current scene covers the
// client's own rectangle of squares, following the world's built squares
// each tick; the client-state changes that leave the game clear it. The
// world's point lights become each square's grid texture and point-light
// block through the lighting's grid builder, whose texture units come from
// the client's scene renderer. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "app/init/world/WorldLocationWiring.h"
#include "app/tick/ClientState.h"
#include "camera/CameraTypes.h"
#include "lighting/blocks/UniformBlock.h"
#include "lighting/scene/SceneManager.h"
#include "lighting/shadows/MapSquareLighting.h"
#include "render/targets/GlobalRTManager.h"
#include "renderer/objects/MapSquareWaterSet.h"
#include "protocol/EntityWorld.h"
#include "world/update/GroundUploads.h"
#include "world/update/OrderedTicket.h"
#include "world/update/World.h"
#include "world/update/WorldEntityUpdate.h"

namespace hlx {

class ClientSceneOwner;
class ClientSceneRenderer;
class PlayerActorTable;
class SceneRenderer;
struct ClientCacheUpdate;
struct ClientMembers;
struct ClientRendering;
struct ClientSettings;
struct TickSubsystems;

// The world's ground as the cameras read it: heights of built squares and
// bridge tiles; nothing is known before the world exists.
class WorldCameraGround final : public CameraGround {
 public:
  bool GetGroundHeight(int32_t level, int32_t x, int32_t z, bool queryOption, int32_t& height) const override;
  bool IsBridgeTile(int32_t tileX, int32_t tileZ) const override;

  const World* world = nullptr;  // not owned
};

// The scene blocks' services in the running client: texture units from the
// current scene renderer's allocator (none while there is no renderer), the
// frame clock, and the renderer's render-target pool (an empty pool of its
// own while there is no renderer). It is bound to the application's
// renderer slot, and the renderer is looked up there on every call, since
// it can be rebuilt while the world lives.
class ClientSceneBlocks final : public SceneBlockHost {
 public:
  explicit ClientSceneBlocks(const std::unique_ptr<ClientSceneRenderer>& renderer) : renderer_(renderer) {}
  int32_t AcquireTextureUnit(int32_t key) override;
  uint64_t FrameTime() const override;
  GlobalRTManager& RenderTargets() override;

 private:
  SceneRenderer* Renderer() const;

  const std::unique_ptr<ClientSceneRenderer>& renderer_;
  GlobalRTManager idleTargets_;
};

// The world's scene instances in the running client: a new one is a scene
// view of the client's scene renderer of now (none while there is no
// renderer), owned by the world's list alone; the renderer's holder draws
// the world's current one. Before it is made, the client world's scenes (the world's scene
// areas) let their render objects go. It is bound to the application's
// renderer slot, and the renderer is looked up there on every call, since
// it can be rebuilt while the world lives.
class ClientSceneInstances final : public SceneInstanceHost {
 public:
  ClientSceneInstances(const std::unique_ptr<ClientSceneRenderer>& renderer, SceneManager& scenes)
      : renderer_(renderer), scenes_(scenes) {}
  void ReleaseSceneAreaObjects() override;
  std::shared_ptr<SceneInstance> CreateSceneInstance() override;

 private:
  const std::unique_ptr<ClientSceneRenderer>& renderer_;
  SceneManager& scenes_;
};

// What the client world reads of the running client: the application's own
// parts, which outlive the client members that own the world. The members
// and the scene renderer are read through the application's slots at each
// use (the renderer can be made again, the members are made around it).
struct ClientWorldParts {
  const ClientCacheUpdate& cache;                 // the map and model archives
  const ClientRendering& rendering;               // the ground materials
  const TickSubsystems& subsystems;               // the asset workers, the definitions, the scene renderer
  const ClientSettings& settings;                 // the draw distance the world starts with
  const std::unique_ptr<ClientMembers>& members;  // the entities, the location cells, the player's variables
};

class ClientWorld final : public ClientStateObserver {
 public:
  // The process-wide ticket registry of batched changes lives as long as the client world.
  explicit ClientWorld(const ClientWorldParts& parts) : parts_(parts) { TicketRegistry::SetInstance(&tickets_); }
  ~ClientWorld() override;
  ClientWorld(const ClientWorld&) = delete;
  ClientWorld& operator=(const ClientWorld&) = delete;

  static constexpr int32_t kMaxSquareX = 127;
  static constexpr int32_t kMaxSquareY = 255;
  // The rectangle of the client's own scene (map squares, inclusive).
  static constexpr int32_t kSceneMaxSquareX = 98;
  static constexpr int32_t kSceneMaxSquareY = 198;

  // After the tick's world update: the client's own scene (made on the
  // first call in the world) takes the squares the update has built and
  // lets go of those it released.
  void UpdateScene();
  // Leaving the game (or a reconnection that does not come back) empties the scenes.
  void OnStateChange(int32_t oldState, int32_t newState) override;
  // Empties the scenes; the entities' nodes (everything but the scene's own
  // squares) wait under the scene owner's holding root for the next scene.
  void ClearScenes();
  SceneManager& Scenes() { return scenes_; }

  // The decoded region of a map-region rebuild; kept until the world exists.
  bool ApplyRegion(const RegionRebuild& region);
  // One game tick: the world update at the local player's position.
  void Tick(int32_t tick, PlayerActorTable& players, int32_t localPlayerIndex);

  World* Get() { return world_.get(); }
  // The world, made on the first call that finds the asset workers; null before.
  World* Prepare() { return EnsureWorld() ? world_.get() : nullptr; }
  // The ground the cameras avoid (heights once squares are built).
  const CameraGround* Ground() const { return &cameraGround_; }
  // The world's location, entity and scene services; null before the world.
  WorldLocationWiring* Locations() { return locations_.get(); }
  int32_t loadingPercent = 0;
  // Set when the start-up GPU benchmark has ended (start-up work allows the
  // world to load from then on).
  bool loadingAllowed = false;
  // The builder of the squares' point-light grids (the world's lightGrids); null before the world.
  PointLightGridTextureBuilder* LightGrids() { return lightGrids_.get(); }
  // The squares' water objects (the world's water host); null before the world.
  MapSquareWaterSets* WaterSets() { return water_.get(); }
  // The world's scene-instance host; null before the world.
  ClientSceneInstances* SceneInstanceSource() { return sceneInstances_.get(); }
  // The per-tick step of the world's objects, the timed objects and the
  // markers the server set, as the tick's step reads them.
  WorldEntityUpdate entityUpdate;
  TimedObjectList timedObjects;
  std::array<HintRequest, HintSlots::kSlots> pendingHints{};
  std::array<MarkerSlot, HintSlots::kSlots> seenMarkers{};
  // The frame number that stamps the world's roof mask (never 0).
  int32_t roofFrame = 0;

 private:
  bool EnsureWorld();
  // The client's scene renderer now (null without one).
  SceneRenderer* Renderer() const;
  // What the (possibly rebuilt) renderer draws and asks of this world: the
  // water objects and the scene manager's ground for its particles.
  void HandToRenderer(SceneRenderer& renderer);
  // The scene manager takes its scenes' draw lists from the renderer the
  // client holds now (none without one): a renderer made again since the
  // last tick must not leave it with the cache of the one that went.
  void BindViewDrawLists();
  void InstallWorldLocations(WorldServices& services);

  ClientWorldParts parts_;
  TicketRegistry tickets_;
  GroundUploads grounds_;  // outlives the world, which reports its grounds' release
  std::unique_ptr<WorldLocationWiring> locations_;  // outlives the world and its requests
  // The point-light grid builder and its host outlive the world that calls them.
  std::unique_ptr<ClientSceneBlocks> sceneBlocks_;
  std::unique_ptr<PointLightGridTextureBuilder> lightGrids_;
  // The squares' water objects outlive the world that reports its squares' release.
  std::unique_ptr<MapSquareWaterSets> water_;
  // Set once the world's services are being made: from then on the
  // renderer is told of this world's water and ground.
  bool rendererBound_ = false;
  std::unique_ptr<ClientSceneInstances> sceneInstances_;  // outlives the world that calls it
  std::unique_ptr<World> world_;
  // After the world: its scenes share the world's squares and go first.
  SceneManager scenes_;
  WorldCameraGround cameraGround_;
  // The entities' scene owner, which answers the scene's ground from world_.
  SharedRef<ClientSceneOwner> sceneOwner_;
  std::unique_ptr<RegionRebuild> pendingRegion_;
};

}  // namespace hlx
