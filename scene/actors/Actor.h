// Actor, NpcActor and PlayerActor: the world's moving entities (NPCs and
// players) as scene nodes: tick movement along the step queue, exact moves,
// jumps, the smoothed render position and turning, the ground tilt, the
// sequences they play (ActorAnimation), their model handle, outline, tint,
// drawing and, for players, draw priority, bounds and head icons.
//
// An actor owns its step queue and its transform node (given back to the
// transform-node arena when the actor goes). It is a device resource from its
// making on: the device's reset (phase 0) and release walks take its models
// away, and the later upkeep builds them again. NPC actors come from a fixed
// pool of 200 and player actors from one of 200 (heap beyond them), so that
// an actor coming into view takes the slot of one that left; both are
// handed out as shared references and keep a weak reference to themselves. The
// target actor and the faced entity are held weakly.
// Threads: created, moved and destroyed on the main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/containers/SharedRef.h"
#include "core/math/Matrix.h"
#include "scene/actors/ActorAnimation.h"
#include "scene/actors/ActorHighlight.h"
#include "scene/actors/HighlightStyle.h"
#include "scene/actors/NpcOperations.h"
#include "scene/node/EntityModelHolder.h"
#include "scene/node/ModelHandle.h"
#include "scene/actors/ActorUpdateState.h"
#include "scene/actors/StepQueue.h"
#include "scene/actors/TurnController.h"
#include "scene/effects/AnimatedEffect.h"
#include "scene/effects/EntityHitDisplay.h"
#include "core/memory/FixedPool.h"
#include "render/resources/DeviceResource.h"
#include "scene/node/SceneNode.h"

namespace hlx {

struct HighlightView;

// A short timed blend between two positions on the frame clock.
struct TimedVectorBlend {
  uint64_t startNs = 0;
  double start[3] = {0, 0, 0};
  uint64_t endNs = 0;
  double end[3] = {0, 0, 0};
  Vector3 Evaluate(uint64_t nowNs) const;
  void SetImmediate(float x, float y, float z);
};

struct ExactMove {
  int32_t startLevel = 0;
  float start[3] = {0, 0, 0};
  int32_t endLevel = 0;
  float end[3] = {0, 0, 0};
  int32_t startTick = -1;
  int32_t endTick = -1;
  float angle = 0.0f;
};

struct TileCoord {
  int32_t level = 0;
  int32_t x = 0;
  int32_t z = 0;
};

class Actor : public SceneNode, public SharedFromThis<Actor>, public DeviceResource {
 public:
  static constexpr int32_t kDeviceCategory = 1;
  static constexpr uint32_t kNpcClass = 1;
  static constexpr uint32_t kPlayerClass = 2;
  static constexpr int32_t kWalkReach = 4096;
  static constexpr int32_t kShortHop = 1024;

  Actor(TransformNode* transform, SharedRef<SceneOwner> owner, int32_t kind, int32_t index);
  ~Actor() override;

  bool IsActor() override { return true; }
  int32_t GetIndex() override { return index; }
  int32_t GetStateByte() override { return stateByte; }
  Vector3 GetPosition() override { return Vector3{tickPosition[0], tickPosition[1], tickPosition[2]}; }
  void SetHeight(float y) override { tickPosition[1] = y; }
  void SetPosition(const Vector3& position) override;
  Vector3 GetRenderPosition() override;
  // How much of the actor's model is ready to be shown: 0 while its model
  // is still building (not yet at its last build stage) or its textures
  // are still arriving; with the owner's load flags 0x08 and 0x10 the
  // textures and the materials count as further shares. An actor with no
  // build to wait for (none asked, or the build failed) is done, so that
  // loading never waits on it forever.
  float GetLoadProgress() override;
  virtual bool IsPlayer() { return false; }

  virtual void MoveTo(const Step& position, bool force);
  virtual void Teleport(int32_t tick, const Step& position, bool force) { MoveTo(position, force); }
  virtual bool UpdateMovement(int32_t tick);
  // Models and sounds the device or a definition change takes away. When a
  // model was shown, the next model the upkeep sees fades in again.
  virtual void ReleaseModels();
  void ReleaseGpuObjects() override { ReleaseModels(); }
  void OnDeviceReset(int32_t phase) override {
    if (phase == 0) ReleaseModels();
  }
  // True while a playing sequence holds the actor in place; the model set
  // (built elsewhere) answers it.
  virtual bool IsMovementHeld() { return false; }

  void QueueStep(const Step& step, const MoveKind* kind, bool npcOnly);
  void SetExactMove(int32_t startDx, int32_t startDz, int32_t endDx, int32_t endDz, int32_t startLevelOffset, float angle,
                    int32_t endLevelOffset, int32_t startDelay, int32_t endDelay, int32_t currentTick);
  void SetSize(int32_t newSize);
  Step GetLastStepPosition() const;
  TileCoord GetTileCoord(bool anchored) const;
  int32_t GroundHeightAt(int32_t level, float x, float z);
  float GroundHeight(float x, float z);
  void OnStepTaken() { pendingSteps = pendingSteps > 0 ? pendingSteps - 1 : 0; }
  // Replaces the step queue by one of the other kind, jumping to the last
  // queued step first so no step is walked twice.
  void SetCurvedSteps(bool curvedSteps);
  virtual void AttachToScene(TransformNode* root);

  // Turning toward the faced entity, position, angle or walking direction.
  void UpdateFacing();
  void FaceEntity(const SharedRef<SceneNode>& entity, int32_t entityIndex);

  // Per frame: draws the actor at its smoothed position and finds the roof above it.
  void PlaceForFrame();

  // Each tick: leans the actor with the ground under it (pitch along,
  // roll across) when its base animation set gives tilt lengths.
  void UpdateGroundTilt();
  // Each frame: places the node, the tilt, the model's ambient light and
  // tint, the roof level, and lists the model for the animation step.
  void UpdateForFrame(int32_t cycle, uint64_t nowMs, AnimatedModelList* animated);
  // The scene pass's placement: position and transform only.
  void PlaceForScene();
  // Ray against the node's local bounds in its world transform.
  bool HitTestRay(const Vector3& from, const Vector3& to);
  // Hidden players (hide value 1) are neither drawn nor counted.
  virtual bool IsModeOne() { return hideValue == 1; }
  // The small values each actor class answers for itself.
  // The hide value with its low byte replaced by whether it is set (NPCs: 0).
  virtual int32_t GetModeActive() = 0;
  // Whether the actor walks tile steps on curves (a CurvedStepQueue).
  virtual bool UsesTileSteps() = 0;
  // Two values of the player's record (NPCs: 0 and 0).
  virtual int32_t GetPlayerValueA() = 0;
  virtual int32_t GetPlayerValueB() = 0;
  // The render definition (the movement animation set) the actor's
  // movement sounds are chosen by; -1 when none.
  virtual int32_t GetRenderDefinitionId() = 0;
  // True while what the actor's look is made from is still loading, so that
  // no sequence can be played over its model yet: an action waits for the
  // look instead of being given up as unknown.
  virtual bool IsLoadPending() = 0;
  // The per-tick upkeep of the actor's model (`nowMs`: the frame clock): a
  // model not seen at the last upkeep is remembered and makes the actor's
  // refresh and bounds due; a fade request restarts the model's fade, from
  // the value it shows now to whole over kModelFadeMs. False without a model.
  bool UpdateModelNode(uint64_t nowMs);
  static constexpr uint64_t kModelFadeMs = 300;
  bool IsDrawable() override;
  // Projects the node's world bounds to its pick shapes and offers the
  // actor (through its own weak reference) when it is drawn and on screen.
  bool CollectPick(PickFrame& frame) override;
  // The tiles the model covers: size, one more between tiles.
  int32_t DrawFootprint();
  // Adds the model at the draw transform with its footprint (built models only).
  void AddModelItem(RenderItem& item);
  // Whether the actor is drawn this pass.
  virtual bool Draw();
  // The actor's model at its draw transform, when Draw() lets it be drawn,
  // shading the footprint of tiles it stands on.
  void BuildRenderItem(const ItemPass& pass, RenderItem& item) override;
  // The transform the actor is drawn with (tilted when a tilt is active).
  const Matrix& DrawTransform() const { return tiltedTransformValid != 0 ? tiltedTransform : transform->world; }

  void SetTarget(int32_t targetIndex, uint32_t targetClass);
  // The text over the actor for `seconds` from now (milliseconds).
  void SetOverheadText(const std::string& text, int32_t colour, int32_t effect, uint64_t nowMs, int32_t seconds);
  // The upkeep's step: an overhead text whose time has passed goes.
  void ExpireOverheadText(uint64_t nowMs);
  // True when the actor stands between tiles: odd sizes belong on a tile
  // centre, even sizes on a tile corner.
  bool IsOffGrid();

  int32_t index = 0;
  std::string name;
  int32_t size = 1;
  int32_t lastTick = 0;
  float tickPosition[3] = {0, 0, 0};
  TimedVectorBlend renderBlend;
  int32_t pendingSteps = 0;
  // The queue of the kind the actor walks now: one of the two it keeps
  // inside itself (made with the actor; a change of kind makes the other
  // anew in its place).
  StepQueue* steps = nullptr;
  ExactMove exactMove;
  FacingState facing;
  int32_t stateByte = -1;
  int32_t targetIndex = -1;
  uint32_t targetClass = 255;
  WeakRef<Actor> target;
  int16_t priority = -1;       // draw priority on its tiles, -1 = not drawn
  uint8_t drawSuppressed = 0;  // another actor is drawn on its tile
  uint8_t exempt = 0;          // never suppressed and not counted
  uint8_t roofLevelDirty = 1;
  // Set at creation and when shown models are released: the next upkeep
  // that finds a model restarts its fade.
  uint8_t fadeRequest = 1;
  uint8_t refresh = 1;
  uint8_t boundsDirty = 1;  // the local bounds are computed again when next asked
  // The model the last upkeep saw (held weakly: a freed model is never
  // taken for a new one at the same address).
  WeakRef<RenderModel> rememberedModel;
  ActorUpdateState updates;  // what the server's update blocks last set
  // The hit marks and bars shown above the actor: made on the first hit or
  // bar update, read by the overlays above entities.
  std::unique_ptr<EntityHitDisplay> hitDisplay;
  // The effects playing in the actor's five spot-effect places (empty: none).
  std::array<SharedRef<AnimatedEffect>, 5> effectSlots;
  // The tick's step of the five places: each follows the spot effect the
  // server's blocks last asked for in its slot (a new request replaces the
  // effect, a cleared one empties the place, a restart in place plays it
  // again), loads and plays under the actor's transform node so it moves
  // with the actor, is hidden while the actor is not drawn on its tile, and
  // goes once it has played.
  void UpdateEffectSlots(AnimatedEffectHost& host, TickSyncRegistry* registry, int32_t cycle);
  std::array<ActorSpotEffect, 5> effectRequests;  // what each place's effect was made for
  std::array<int32_t, 5> effectStartTicks{};
  std::string overheadText;
  int32_t overheadColour = 0;
  int32_t overheadEffect = 0;
  uint64_t overheadExpiry = 0;  // frame clock, milliseconds; 0: none
  uint64_t overheadWords[2] = {0, 0};

  // What the actor plays, and its model (empty until built).
  ActorAnimation animation;
  ModelHandle model;
  // The model and player seen as the actor's model holder: a loaded model
  // is installed through it (EntityModelHolder::SetModel).
  EntityModelHolder ModelHolder() { return EntityModelHolder(animation.player.get(), model.model); }
  int32_t hideValue = 0;
  // Tilt from the base animation set: ground sample distances across (x)
  // and along (z) the actor, and the pitch and roll limits (16384ths of a
  // turn, 0 = none).
  bool hasBaseAnimationSet = false;
  int32_t tiltLengthX = 0;
  int32_t tiltLengthZ = 0;
  int32_t pitchLimit = 0;
  int32_t rollLimit = 0;
  Matrix tiltMatrix;
  uint8_t tiltActive = 0;
  Matrix tiltedTransform;
  uint8_t tiltedTransformValid = 0;
  // A timed colour tint between two cycles, and what the model shows now.
  float tint[4] = {0, 0, 0, 0};
  int32_t tintStartCycle = 0;
  int32_t tintEndCycle = 0;
  float modelTint[4] = {0, 0, 0, 0};
  // The ambient light of the square the actor stands in, sampled each frame.
  // Players of one look and NPCs of one definition share one model: each
  // actor writes its own light, tint and outline into it as it files its
  // draws, and the draw records keep them.
  AmbientLighting ownAmbient{};
  bool ownAmbientSampled = false;
  // The outline: category cache, the fade the picking's stamp drives, and
  // what the model shows of it.
  ActorHighlight highlight;
  float outlineValue = 0.0f;
  float outlineColour[3] = {0, 0, 0};
  float outlineStrength = 0.0f;
  // The outline the model shows: width (its highlight mode), colour and
  // strength; ClearOutline switches a shown outline off, on the model too.
  void ShowOutline(float width, const float colour[3], float strength);
  void ClearOutline();

 private:
  CurvedStepQueue curvedSteps_{StepQueue::kRingSteps};
  LinearStepQueue linearSteps_{StepQueue::kRingSteps};
  // The model whose meshes point at the actor's player, and that player.
  SharedRef<RenderModel> attachedModel_;
  ModelAnimationPlayer* attachedPlayer_ = nullptr;
  void Aim(float yaw);
  void AimAtPositions(const float target[3], const float actor[3], float dx, float dz);
  void BindStepCallback();
};

// A head icon: a copy of a sprite-set entry.
struct HeadIcon {
  int32_t a = 0;
  int32_t b = 0;
  std::shared_ptr<const void> sprite;
  bool Empty() const { return sprite == nullptr; }
};

// The sprite sets head icons come from (the sprite cache implements it):
// false while the set is not loaded or has no such entry.
class HeadIconSprites {
 public:
  virtual ~HeadIconSprites() = default;
  virtual bool GetEntry(int32_t setId, int32_t index, HeadIcon& out) = 0;
};

// What an NPC takes from its definition once it is loaded.
struct NpcDefinitionView {
  int32_t turnValue = 0;       // 2048ths of a turn per tick
  bool curvedSteps = true;     // smooth movement
  std::string name;
  int32_t secondaryId = -1;
  uint8_t lowPriority = 0;   // fewer points for its tile's draw priority
  uint8_t highPriority = 0;  // drawn above the others on its tile
  uint8_t noPriority = 0;    // without the usual priority points
  int32_t size = 1;             // tiles
  int32_t animationSetId = -1;  // the base animation set (-1: none)
  int32_t heightOverride = -1;  // -1: the model's height
  NpcHighlightDefinition highlight;
  NpcSoundDefinition sounds;
  bool hasFixedBounds = false;  // the definition's own box stands for the model's
  Aabb fixedBounds;
  // The head icons the definition lists: entry i of both lists makes icon i
  // (sprite index, sprite-set id; -1 = none). Empty: the NPC shows none.
  std::vector<int32_t> headIconIndexes;
  std::vector<int32_t> headIconSets;
};

// What the per-tick upkeep hands the NPC's state computation: the caller's
// count and two flags, and whether the overlay store's first timed entry is
// due at this cycle.
struct NpcStateFlags {
  int32_t count = 0;
  bool flagX = false;
  bool flagY = false;
  bool overlayDue = false;
};

class NpcActor : public Actor {
 public:
  static constexpr int32_t kPoolCapacity = 200;
  using Pool = FixedPool<NpcActor, kPoolCapacity>;

  // A new NPC actor for a table index, in the pool or (when full) the heap;
  // empty when out of memory.
  static SharedRef<NpcActor> Create(SharedRef<SceneOwner> owner, int32_t index);

  NpcActor(TransformNode* transform, SharedRef<SceneOwner> owner, int32_t index);

  int32_t GetActorType() override { return 1; }
  uint32_t GetEntityKey() override { return static_cast<uint32_t>(index & 0xFFFF) | (kNpcClass << 16); }
  void SetDefinitionId(int32_t id);
  void ApplyDefinition(const NpcDefinitionView& definition);
  // Skipped in a pass that draws only selected nodes (flag bit 2) while not
  // selected, or in a pass of flag bit 1 that the definition keeps out of.
  // Draws only when DrawInPass allows it for the pass's flags.
  void BuildRenderItem(const ItemPass& pass, RenderItem& item) override;
  bool DrawInPass(uint32_t passFlags, bool selected);
  // An NPC whose model has meshes is tested against its triangles at the
  // transform it is drawn with (the model's own vertex positions).
  bool HasPreciseHitTest() override;
  bool HitTestModel(PickQuery& query) override;

  // An NPC has no hide mode and none of a player's two record values: the
  // answers are the NPC's own, not stand-ins.
  int32_t GetModeActive() override { return 0; }
  // The definition's smooth-movement flag; false without a definition.
  bool UsesTileSteps() override { return hasDefinition && smoothMovement; }
  int32_t GetPlayerValueA() override { return 0; }
  int32_t GetPlayerValueB() override { return 0; }
  // The server's animation-set override, else the definition's secondary
  // id, else the base animation set of the shown variant; -1 without any.
  int32_t GetRenderDefinitionId() override;
  // True while no definition is asked for or the one asked for is held (its
  // variant resolved); the NPC is heard only then.
  bool IsDefinitionReady() const { return definitionId == -1 || hasDefinition; }
  // A definition is asked for and not held yet.
  bool IsLoadPending() override { return !IsDefinitionReady(); }

  bool hasDefinition = false;
  bool smoothMovement = true;  // the definition's smooth-movement flag
  uint8_t drawInPass = 1;  // the definition's draw-in-pass flag
  // Turn rate in radians per tick from a definition's turn value.
  static float TurnRateFromValue(int32_t turnValue);

  int32_t definitionId = -1;
  int32_t secondaryId = -1;
  uint8_t lowPriority = 0;
  uint8_t highPriority = 0;
  uint8_t noPriority = 0;

  // The NPC's priority on its tile (unsigned 16-bit; 0xFFFF: not drawn).
  // Without a definition it keeps the stored value while a model is shown.
  int32_t ComputeStateByte(int32_t cycle, const NpcStateFlags& flags);

  // Besides the base: the model built from the definition goes (the next
  // definition step builds it again) and the bounds are due.
  void ReleaseModels() override;
  // The definition is no longer held (its id changed or it went away).
  void DropDefinition();
  // The local bounds: the definition's fixed box, else the model's while
  // its animation is ready, else the default box of its size (then the
  // bounds stay due and are computed again on the next call).
  void UpdateBounds(bool animationReady);
  // Ambient and movement sounds (the emitter's voices follow the NPC
  // first): the definition's idle sound, or the sound of the group of the
  // animation set's sequence that plays (setSequences: its first six ids,
  // then the next six). A sound already playing is left alone; another one
  // replaces the movement voice (kind 13) with a short fade. Answers whether
  // the voices were updated.
  bool UpdateSounds(bool soundSystemExists, int32_t listenerLevel, const std::vector<int32_t>* setSequences);
  // The outline of the frame at `tick` (the clock the picks stamp with):
  // the fade rises while the picks stamp the NPC and falls otherwise, then
  // the category's style (the special style for "none", which only advances
  // while no pulse runs) gives the outline, while all three switches are
  // on; cleared otherwise.
  void UpdateTint(const HighlightView& view, int32_t tick, float dt);
  // The pointer picking's stamp: the category (from the definition, kept
  // for 250 ms), then, when the category's mode allows it (2 always, 1 only
  // while the world asks for outlines), the frame and the squared distance
  // to the pick's reference point are recorded. False when the NPC has no
  // category.
  bool UpdateHighlight(uint32_t frame, bool force, float intensity, const HighlightStyleTable& styles,
                       int32_t worldState);
  // The sequence whose group picks the movement sound: the action's while
  // one plays, else the movement layer's (-1: none).
  int32_t SoundSequenceId() const;

  NpcHighlightDefinition highlightDefinition;
  NpcSoundDefinition soundDefinition;
  int32_t animationSetId = -1;
  int32_t heightOverride = -1;
  bool hasFixedBounds = false;
  Aabb fixedBounds;
  uint8_t categoryOverride = 0;
  int32_t stageMask = 0;

  // Head icons. The override record is the one the server's override-slot
  // updates keep in `updates` (first array sprite indexes, second sprite-set
  // ids, -1 = no override; its merge-pending flag is the record's changed
  // flag); the definition's two lists fill what it leaves at -1.
  static constexpr int32_t kHeadIcons = 8;
  std::vector<int32_t> definitionHeadIconIndexes;
  std::vector<int32_t> definitionHeadIconSets;
  // Exactly eight entries while icons are shown (from the definition or an
  // override), none otherwise.
  std::vector<HeadIcon> headIcons;
  // Settles the override record against the definition's lists and sizes
  // the head-icon list (eight entries or none). A record whose entries are
  // all -1 leaves the list as it was.
  void ReconcileHeadIcons();
  // Makes the override record when the NPC has none: from the definition's
  // two lists while the definition is held, else all -1 and marked as made
  // from nothing. The server's override updates start from it.
  HeadIconOverride& OpenHeadIconOverride();
  // The icons to draw over the NPC, entry i from icon i's sprite set and
  // index (empty where there is none or its set is not loaded); an empty
  // list when the NPC shows no head icons.
  const std::vector<HeadIcon>& GetHeadIcons(HeadIconSprites* sprites);
  // The sprite index and sprite-set id icon i shows (-1 when none).
  void HeadIconAt(int32_t i, int32_t& spriteIndex, int32_t& setId) const;
};

// The player's render definition as the movement sound reads it.
struct PlayerSoundDefinition {
  int32_t movementA[6] = {-1, -1, -1, -1, -1, -1};
  int32_t movementB[6] = {-1, -1, -1, -1, -1, -1};
};

// The world's view of outlines: its three highlight switches, the eight
// category styles, the style of "no category" and the distance settings.
struct HighlightView {
  bool switches[3] = {false, false, false};
  HighlightStyle styles[8];
  HighlightStyle noneStyle;
  HighlightDistances distances;
  float deltaSeconds = 0.0f;  // the last frame's, which the locations' tick steps their fades by
  bool On() const { return switches[0] && switches[1] && switches[2]; }
};

class PlayerActor : public Actor {
 public:
  static constexpr int32_t kHeadIcons = 8;
  // As many as the NPCs' pool: the players of a crowded square.
  static constexpr int32_t kPoolCapacity = 200;
  using Pool = FixedPool<PlayerActor, kPoolCapacity>;

  // A new player actor for a table index, in the pool or (when full) the
  // heap; empty when out of memory.
  static SharedRef<PlayerActor> Create(SharedRef<SceneOwner> owner, int32_t index);

  PlayerActor(TransformNode* transform, SharedRef<SceneOwner> owner, int32_t index);
  // Gives its look's lists, appearance bytes and head icons, emptied, to the
  // next player actor made (the room a player that goes leaves, kept).
  ~PlayerActor() override;

  bool IsPlayer() override { return true; }
  int32_t GetActorType() override { return 0; }
  int32_t GetModeActive() override {
    return static_cast<int32_t>((static_cast<uint32_t>(hideValue) & ~0xFFu) | (hideValue != 0 ? 1u : 0u));
  }
  // Players always move tile by tile.
  bool UsesTileSteps() override { return true; }
  // The combat value and flag the draw priority reads.
  int32_t GetPlayerValueA() override { return combatValue; }
  int32_t GetPlayerValueB() override { return combatFlag; }
  // The base animation set its appearance gives (-1: none).
  int32_t GetRenderDefinitionId() override { return updates.look.animationSetId; }
  // The player's look is decoded and its first model is not built yet (a
  // new look keeps the model shown until its own is built).
  bool IsLoadPending() override { return !updates.appearanceBytes.empty() && !model.model; }
  uint32_t GetEntityKey() override { return static_cast<uint32_t>(index & 0xFFFF) | (kPlayerClass << 16); }
  int32_t GetStateByte() override { return priority; }
  // Attaches as any actor; the local player's actor then resets the camera
  // once per entry into a game world.
  void AttachToScene(TransformNode* root) override;

  // The draw priority on its tiles (-1: not drawn). Byte 5 of the flag word
  // lifts it by 2047, byte 6 makes it 32767, the low word picks 384 over 288.
  int32_t ComputeDrawPriority(int32_t cycle, uint64_t flagWord);
  // The local bounds from the shown definition's box, the model's bounds or
  // the default player box (pick shape selector 1).
  void UpdateBounds(const Aabb* shownDefinitionBounds, bool hasShownDefinition, int32_t pickShapeSelector);
  // The bounds follow the shown model first (the default box while none is
  // shown and the pick shape selects it), then the actor's pick step.
  bool CollectPick(PickFrame& frame) override;
  // Exactly eight entries: pair i's member k at 2i + k, empty where none.
  const std::vector<HeadIcon>& GetHeadIcons(HeadIconSprites* sprites);
  // The movement sound for the animation now shown: standing, moving set
  // A, moving set B or the other sound.
  int32_t ChooseMovementSound(const PlayerSoundDefinition& definition) const;
  // Per frame: the held voices follow the player; then, when its sounds are
  // on and a render definition is known, the movement sound of the shown
  // animation plays unless a voice already plays it (the previous movement
  // sound fading out first). Answers whether the voices were updated.
  bool UpdateSounds(bool soundSystemExists, int32_t listenerLevel, const PlayerSoundDefinition* definition);
  // Every voice of the movement sounds goes (a new look brings its own).
  void StopMovementSounds();
  void Teleport(int32_t tick, const Step& position, bool force) override;
  // The outline of the frame at `tick`: the local player always shows style
  // 0; others fade by the picks' stamp and show their category's style,
  // while all three switches are on.
  void UpdateTint(const HighlightView& view, int32_t tick, float dt);
  // The pointer picking's stamp: as the NPC's, with the player's category
  // from what it and the local player are (view); recorded for any mode
  // other than off, and only while the world asks for outlines. Nothing
  // for the local player itself.
  bool UpdateHighlight(uint32_t frame, bool force, float intensity, const HighlightStyleTable& styles,
                       int32_t worldState, const PlayerHighlightView& view);

  bool isLocal = false;
  int32_t combatValue = 0;
  uint8_t combatFlag = 0;
  std::vector<int32_t> timedEffectStarts;  // start cycles, first entry first
  int32_t headIconIndex[kHeadIcons] = {-1, -1, -1, -1, -1, -1, -1, -1};  // pair i member k at 2i + k
  int32_t headIconSet[kHeadIcons] = {-1, -1, -1, -1, -1, -1, -1, -1};
  std::vector<HeadIcon> headIcons;
  uint8_t soundEnabled = 0;
  int32_t standingSound = -1;
  int32_t movingSoundB = -1;
  int32_t movingSoundA = -1;
  int32_t otherSound = -1;
  int32_t soundRange = 0;         // tiles
  int32_t soundSecondValue = 0;   // below 1: heard everywhere (not positional)
  int32_t soundFirstValue = 255;  // volume
  uint8_t placedFlag = 0;  // the world's local-player-placed flag, for the local player

  // The local player, or a player on the friends list (kept by the client).
  bool contactFlag = false;
};

// The release walk of a world reset: each of the actor's effect places is
// emptied in order (its effect deleted as DeleteAnimatedEffect does), then
// the actor lets its world go.
void ReleaseActorEffectSlots(Actor& actor);

}  // namespace hlx
