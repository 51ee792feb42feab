// Owns: ClientEntities (held by ClientMembers): the actor tables, world face and their sources.
// Binds: the tables as client-state observers and to the protocol's entity world (Connect).
// Order: made in the client init after the numbered steps (27 and 31), before the world and the locations.
//
// ClientEntities: the client's two entity tables (players by their 2,048
// slots, NPCs keyed by id) with the world face the actors stand in, and the
// per-tick movement and turning of every actor in view.
//
// Owned by ClientMembers; the entity-update decoders fill the tables. The
// ground the actors stand on is the client world's (ClientSceneOwner): until
// that world exists every tile answers "outside the map" and no height is
// known yet. The nodes of the scene (map squares, actors, effects, markers)
// hang under the current scene's root of the client world's scene manager;
// while there is no scene they wait under the owner's holding root and move
// into the next scene as soon as there is one. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/init/world/SceneObjectsWiring.h"
#include "app/tick/ClientState.h"
#include "app/tick/WorldStateHolders.h"
#include "core/containers/SharedRef.h"
#include "scene/actors/ActorAnimation.h"
#include "scene/actors/MovementAnimationChoice.h"
#include "protocol/EntityWorld.h"
#include "scene/actors/EntityTables.h"
#include "scene/actors/EntityTileTally.h"
#include "scene/node/ModelHandle.h"
#include "scene/node/SceneOwner.h"

namespace hlx {

class AssetWorkerPool;
class World;
class SequenceAssetSource;
class Scene;
class SceneManager;

// The scene side of the client's one world: tile flags and ground heights
// are those of the map squares the world update has built. Before the world
// exists (and while a square's ground is still building) a height is
// Pending, so that what waits for the ground tries again; outside the
// world's squares it is Failed. Its root is the current scene's root (see
// RootTransform).
class ClientSceneOwner : public SceneOwner {
 public:
  ClientSceneOwner();
  ~ClientSceneOwner() override;
  int32_t GetTileFlags(int32_t level, int32_t tileX, int32_t tileZ) override;
  uint32_t GetLoadFlags() override { return loadFlags; }
  SceneStatus GetGroundHeight(float& height, int32_t level, float x, float z) override;
  bool HasCurrentWorld() override { return inGame; }
  // The current scene's root; the holding root while there is no scene.
  // Whatever waited under the holding root moves into the scene's root the
  // first time the scene's root is answered.
  TransformNode* RootTransform() override;
  uint64_t FrameTimeNs() override;
  int32_t TickLengthMs() override { return 20; }

  // The world whose ground the scene stands on (null: none yet); set by the
  // client world when it makes its world and cleared before it goes.
  void SetGround(World* world) { ground_ = world; }
  const World* Ground() const { return ground_; }
  // The world's ground map (null while there is no world).
  WorldMap* GetGroundMap() override;
  // What the world view decided for the frame: the roof mask while roofs
  // are removed around the player and the camera's line of sight (null in
  // the other roof modes, which hide by the visible-level limit), the
  // visible-level limit and the ground-decoration setting.
  const RoofMask* GetRoofMask() override;
  int32_t VisibleLevel() override;
  bool GroundDecorationHidden() override;
  // The ambient lighting of the world's map square under (x, z) (the one
  // its environment probes blend), null where no square is loaded.
  const AmbientTransition* GetAmbientAt(float x, float z) override;
  // The occupied slots of the client's hints (0 while there are none).
  int32_t OccupiedHintIcons() override { return hints_ != nullptr ? hints_->OccupiedIcons() : 0; }
  // The hint slots counted (null: none); set by the entities that hold them
  // and cleared before they go, since actors may keep the owner longer.
  void SetHints(const HintSlots* hints) { hints_ = hints; }
  // The outline view the locations' per-tick highlight reads: the owner's
  // own, so that it is there for as long as anything that reads it (actors
  // and locations may keep the owner past the entities).
  const HighlightView* GetHighlightView() override { return &highlightView; }
  // The scenes whose current root the owner answers (null: none); set by the
  // client world with its ground and cleared before its scenes go.
  void SetScenes(SceneManager* scenes) { scenes_ = scenes; }
  // Before the scenes are cleared: every node under the scene's root that
  // is not one of the scene's own map squares (which the clearing unloads)
  // moves to the holding root, so that the entities follow into the next
  // scene instead of being dropped with the old root.
  void HoldNodesOf(Scene& scene);
  // The root nodes wait under while there is no scene.
  TransformNode* HoldingRoot() const { return root_; }

  bool inGame = false;  // set each tick from the client state
  uint32_t loadFlags = 0;
  // The outlines' view: the eight category styles (copied each frame from
  // the process table), the style of "none", the distances and the world
  // view's three highlight switches, which the game view sets before each
  // frame's outlines (all off until then, and again once the entities go:
  // the outlines stay cleared).
  HighlightView highlightView;

 private:
  TransformNode* root_ = nullptr;  // the holding root
  World* ground_ = nullptr;  // not owned
  SceneManager* scenes_ = nullptr;  // not owned
  const HintSlots* hints_ = nullptr;  // not owned
};

// What the world packets ask of the client: the sounds at tiles, the map
// area moves, the camera's followed entities and the hook scripts of the
// local player's two values. Counts the tile sounds and map moves it was told.
class ClientWorldPacketHost : public WorldPacketHost {
 public:
  // The trigger types whose scripts run when the server changes the local
  // player's value A or B (with the arguments -1 and -1).
  static constexpr int32_t kLocalValueATrigger = 20;
  static constexpr int32_t kLocalValueBTrigger = 21;

 public:
  void PlayTileSound(int32_t id, int32_t loops, int32_t volume, int32_t category, int32_t range, int32_t x,
                     int32_t z, int32_t level, int32_t rate, int32_t delay) override {
    ++tileSounds;
    if (objects != nullptr) objects->PlayTileSound(id, loops, volume, category, range, x, z, level, rate, delay);
  }
  // The camera goes back to the game's normal camera (see cameraReset); a
  // rebuilt area is prepared by the world before the game goes on (see
  // prepareArea).
  void MapAreaChanged(int32_t baseX, int32_t baseY, int32_t, bool rebuilt) override {
    ++mapAreaChanges;
    if (cameraReset) cameraReset();
    if (rebuilt && prepareArea) prepareArea(baseX, baseY);
  }
  // The new chunk grid goes to the world update (when there is one).
  void RegionChunksChanged(const RegionChunks& region) override;
  // Both camera controllers look the entities they follow up again, so a
  // followed entity that left is let go (or found under its new object).
  void RefreshFollowedEntities() override;
  // The hook scripts of the value's trigger run through the interface's
  // script runner (see runTrigger).
  void LocalPlayerValueChanged(int32_t which) override;
  // The scene's location cells and change queue forget the zone (the
  // world's location blocks on the next tick).
  void ZoneCleared(int32_t level, int32_t x, int32_t y) override;

  class ClientWorld* world = nullptr;  // not owned
  class ClientLocations* locations = nullptr;  // not owned
  ClientSceneObjects* objects = nullptr;  // not owned: the entities' scene objects
  std::function<void()> cameraReset;  // unset: the camera stays as it is
  // Asks the world to load the area of a rebuilt map whose base tile is
  // (baseX, baseY) around the local player (unset: nothing is prepared).
  std::function<void(int32_t baseX, int32_t baseY)> prepareArea;
  class CameraSystem* cameras = nullptr;  // not owned; the client init sets it
  // Runs the trigger scripts of a trigger type with the key and category
  // -1 (the client init binds the interface's script runner).
  std::function<void(int32_t trigger)> runTrigger;
  int32_t tileSounds = 0;
  int32_t mapAreaChanges = 0;
};

// One of the two actor tables as the client state and the world reset see
// it: any change of the client state, and the world reset's release walk,
// release every actor of the table (see ClientEntities::ReleasePlayers and
// ReleaseNpcs).
class ActorTableRelease final : public ClientStateObserver, public ReleaseWalkHolder {
 public:
  explicit ActorTableRelease(std::function<void()> release) : release_(std::move(release)) {}
  void OnStateChange(int32_t, int32_t) override { release_(); }
  void ReleaseAll() override { release_(); }

 private:
  std::function<void()> release_;
};

struct ClientEntities {
  ClientEntities();
  ~ClientEntities();
  // Hands the tables and the scene to the world packets' decoders, and
  // takes them back (before the tables go).
  void Connect(EntityWorld& packets);
  void Disconnect(EntityWorld& packets);
  // Every player actor leaves the scene and gives up its resources; the
  // table and the world packets' player records and lists are emptied (the
  // next region rebuild fills them again).
  void ReleasePlayers();
  // Every NPC actor leaves the scene and gives up its resources; the NPC
  // table and its lists are emptied.
  void ReleaseNpcs();
  // The tick's step of the world packets' state: the tick counter and the
  // location changes that wait for it.
  static void TickWorldPackets(EntityWorld& packets, int32_t tick);
  // One game tick for every listed NPC and every player in view: movement,
  // turning, the ground tilt and the sequences they play.
  void TickActors(int32_t tick);
  // One actor's tick: movement, turning, the ground tilt, the movement
  // animation of its animation set and the sequences it plays.
  void StepActor(Actor& actor, int32_t tick);
  // Gives the actor the entity animator of its kind once the workers run.
  void AttachAnimator(Actor& actor);
  // The movement animation of the actor's animation set for this step.
  void ChooseActorMovement(Actor& actor, int32_t gait, float dx, float dz);
  // One frame: every actor placed at its drawn position, its outline from
  // its highlight category and the fade of the pointer picking's stamp
  // (pickTick: the clock the picks stamp with), the path markers' step, and
  // the models listed this tick stepped in their animation.
  void UpdateFrame(uint64_t nowMs, int32_t pickTick);
  // The world view's step of a frame: every listed NPC and every player's
  // scene node takes its drawn position, then, around the local player
  // (its position and size in tiles), the tiles' stacking of actors is
  // worked out level by level: on a tile only one actor of the top draw
  // priority stands drawn.
  void SyncSceneNodes();
  // Texturing was switched on or off: every actor's model was built with the
  // textures of the old setting baked into its batches. The built
  // definition models are dropped (with the builds still running for them)
  // and every NPC the table holds, in the local list or not, lets go of its
  // model; the definition step builds each one again under the new setting,
  // the way a changed definition does. The appearance models drop every
  // look they built (ClientAppearanceModels::ClearModels) and every player
  // asks for its look again, keeping its model until the new one is built.
  void RebuildTexturedModels();
  void TallyTiles(const Vector3& localPlayer, int32_t size);

  SharedRef<ClientSceneOwner> world;
  PlayerActorTable players;  // 27
  NpcTable npcs;        // 31
  std::unique_ptr<SequenceSource> sequences;  // null: actors play nothing
  // The sequences of the world's sequence instances and model sets (after
  // `sequences`, whose frame caches it shares).
  std::unique_ptr<class ClientSequenceAssets> sequenceAssets;
  // The movement animations of an animation set id; null while unknown
  // (the actor then follows its base ids).
  std::function<const MovementAnimationSet*(int32_t)> movementSets;
  uint64_t (*animationClock)() = nullptr;
  // What the actors' entity animators play over (the world's sequence
  // assets) and the workers their model sets build on; while either is
  // missing an actor plays its sequences without one.
  SequenceAssetSource* animatorSequences = nullptr;
  std::function<AssetWorkerPool*()> animatorWorkers;
  // The players' models of their looks, built by the interface's appearance
  // models (null while the interfaces have none: players keep no model).
  std::unique_ptr<class ClientPlayerModels> playerModels;
  std::function<class ClientAppearanceModels*()> appearances;
  AnimatedModelList animatedModels;
  EntityTileTally tileTallies;  // rebuilt every frame, kept for its storage
  int32_t lastTick = 0;
  // What the update decoders read of the definitions (the client init
  // makes it over the definition manager; null: the decoders have none).
  std::unique_ptr<EntityDefinitionLookup> definitions;
  ClientWorldPacketHost packetHost;
  // What NPCs take from their definitions: look, behaviour, model, sounds.
  std::unique_ptr<class ClientNpcDefinitions> npcDefinitions;
  // The spot effects' and projectiles' definitions, models and sequences.
  std::unique_ptr<class ClientEffects> effects;
  // Whether the world asks for outlines (the stamp's condition for mode 1):
  // 1 while all three highlight switches of the world's outline view are on.
  int32_t HighlightState() const { return world->highlightView.On() ? 1 : 0; }
  // The two tables as client-state observers (the client init registers
  // them, and hands them to the world reset).
  ActorTableRelease playerTable{[this] { ReleasePlayers(); }};
  ActorTableRelease npcTable{[this] { ReleaseNpcs(); }};
  EntityWorld* connected = nullptr;  // the world packets' state while connected
  // Projectiles, markers, value grids and tile sounds (last: they go first).
  ClientSceneObjects sceneObjects;
};

}  // namespace hlx
