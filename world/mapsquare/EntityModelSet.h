// EntityModelSet, AnimationSlot, AnimationStartGate and SequenceFrameSounds.
//
// An EntityModelSet is what an animated world object (player, NPC, location
// object, interface model) plays its animations with: its main model, the
// parts attached to it, its transform, its AnimationPlayer and four
// AnimationSlots (base, secondary, action, next action), each holding the
// SequenceInstance of the animation id it plays. The slot step promotes a
// queued action and binds the playing slots to the player; Advance steps the
// set's own sequence state to the game tick (20 ms) with delays, per-frame
// durations, loop-back and loop limits, playing the sounds bound to the
// frames it passes. An entity animator's set (one sequence over one entity
// model) uses the sequence part alone: Update, Advance and BuildPose.
//
// Ownership: the set owns its slots (their instances and model shares), its
// attached parts (owned ones outright, the others as shared references), its
// player and its own sequence instance; it shares the frame-sound table with
// the sequence definition. The asset worker pool and the definitions are
// the caller's and outlive the set. Sets come from a fixed pool of
// kEntityModelSetSlots (the heap when full). Bounds: a loop-back length that
// is not inside the sequence, or a loop section that lasts no ticks, ends the
// sequence instead of looping forever; frame-sound lookups stay inside the
// table. Threads: the owner's (main thread); the random alternatives use the
// game's 30-bit generator, which belongs to the main thread; the pools lock
// their own mutex while a slot is taken or given back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "anim/AnimationPlayer.h"
#include "anim/AnimationState.h"
#include "core/math/Matrix.h"
#include "model/RenderModel.h"
#include "world/mapsquare/SequenceAssetSource.h"
#include "world/mapsquare/SequenceInstance.h"

namespace hlx {

struct SequenceFrameSounds {
  // Per frame: the packed first value (sound id bits 8-23, a 3-bit value in
  // bits 5-7, a 5-bit value in bits 0-4), then alternative sound ids.
  std::vector<std::vector<int32_t>> frames;
  std::vector<uint8_t> frameBytes;  // 255 beyond the stored bytes
  std::vector<uint16_t> minimums;
  std::vector<uint16_t> maximums;
  int32_t tableValue = -1;
};

// (sound id, 3-bit value, frame byte, table-wide value, 5-bit value, random value)
using FrameSoundCallback =
    std::function<void(int32_t&, int32_t&, int32_t&, int32_t&, int32_t&, int32_t&)>;

class DrawQueueTable;
class SceneDrawHost;
struct FeatureSet;
struct RenderView;

// The start gate of a slot: not armed it is open; armed with an id (a game
// tick) it opens once the gate value reaches that tick.
struct AnimationStartGate {
  int32_t sequenceId = 0;
  int32_t step = 0;
  uint8_t result = 0;
  uint8_t released = 0;

  void Arm(int32_t id) {
    sequenceId = id;
    step = 0;
    result = 0;
    released = 0;
  }
  void Release() { released = 1; }
  void Cancel() { *this = AnimationStartGate{}; }
  bool IsOpen(int32_t gateValue) const { return sequenceId == 0 || gateValue >= sequenceId; }
};

// Jumps a state to a frame (and sub-frame ticks into it) at the tick.
void SetAnimationStateFrame(AnimationState& state, int32_t tick, int32_t frame, int32_t subFrame, uint64_t now);

struct AnimationSlot {
  int32_t id = -1;
  SharedRef<SequenceInstance> instance;
  SharedRef<RenderModel> model;  // the model this animation drives
  SharedRef<RenderModel> third;
  int32_t startValue = 0;  // delay ticks handed to the state's start
  int32_t secondValue = 5;
  AnimationStartGate gate;
  uint8_t valueByte = 0;
  uint8_t restart = 0;
  uint8_t gated = 0;
  uint8_t started = 0;
  int32_t counterA = 0;
  int32_t counterB = 0;
  int32_t gateId = 0;
  uint8_t frameMode = 0;
  int32_t startFrame = 0;
  int32_t frameValue = 0;
  int32_t count = 0;

  // True when the slot's animation runs (started now or before).
  bool Start(int32_t gateValue, int32_t tick, uint64_t now = 0);
  void Clear();
  bool HasReadyInstance() const { return instance && instance->Ready(); }
};

// A part attached to an entity's model (a weapon, a spot effect).
class EntityModelPart {
 public:
  virtual ~EntityModelPart() = default;
  // Placed on the chosen model with the set's transform and player.
  virtual void Place(RenderModel& model, const Matrix& transform, AnimationPlayer* player) = 0;
  virtual void Draw(DrawQueueTable& queues, SceneDrawHost& renderer, const RenderView& view,
                    const FeatureSet& features) = 0;
};

struct AttachedModelPart {
  uint8_t owned = 0;
  std::unique_ptr<EntityModelPart> ownedPart;
  std::shared_ptr<EntityModelPart> sharedPart;
  EntityModelPart* Get() const { return owned != 0 ? ownedPart.get() : sharedPart.get(); }
};

class EntityModelSet {
 public:
  static constexpr int32_t kTimingPausedSkips = 1;  // a pause delays the sequence
  static constexpr int32_t kTimingPausedEnds = 3;   // a pause finishes the sequence
  static constexpr int32_t kBuiltStage = 4;

  EntityModelSet() = default;
  EntityModelSet(AssetWorkerPool* workers, SequenceAssetSource* definitions, int32_t valueA, int32_t valueB,
                 std::function<void()> callback);
  virtual ~EntityModelSet() = default;
  EntityModelSet(EntityModelSet&&) = default;
  EntityModelSet& operator=(EntityModelSet&&) = default;

  // A set from the pool (the heap when the pool is full).
  static SharedRef<EntityModelSet> Create(AssetWorkerPool* workers, SequenceAssetSource* definitions,
                                          int32_t valueA, int32_t valueB, const std::function<void()>& callback);

  // Slots.
  void SetTransform(const Matrix& matrix, int32_t gateValue);
  // False when there is no built main model to draw.
  bool Draw(DrawQueueTable& queues, SceneDrawHost& renderer, const RenderView& view, const FeatureSet& features);
  void PlaySecondaryAnimation(int32_t id, uint8_t value, bool force);
  int32_t QueueActionAnimation(bool armGate, int32_t id, int32_t startValue, uint8_t restart);
  int32_t StopActionAnimations();
  void Reset();
  // The per-frame slot step: a queued action moves to the action slot, each
  // slot with an id gets its instance, starts when ready and steps to the
  // tick; a finished action empties its slot; the playing slots are bound
  // to the player. True when something was bound.
  bool UpdateSlots(int32_t key, const AnimationTargetEntries* target, int32_t gateValue, int32_t tick,
                   uint64_t now);
  // The model the attached parts go on (see SetTransform); null for none.
  RenderModel* ChoosePlacementModel(int32_t gateValue) const;
  // Re-applies an action by id after the actions stopped; the base has nothing to re-apply.
  virtual int32_t ReapplyAction(int32_t) { return 0; }
  virtual int32_t Query() { return 0; }

  // Sequence (one sequence over one model).
  const std::shared_ptr<const SequenceDefinitionView>& ResolveSequence(SequenceAssetSource* definitions);
  // True once the set has its sequence definition and its state.
  bool Update(SequenceAssetSource* definitions, int32_t modelSerial, const AnimationTargetEntries* target,
              int32_t tick, uint64_t now);
  // The set's pose into the player: the primary track, or over it when layered.
  void BuildPose(int32_t poseValue, AnimationPlayer& player, bool layered);
  int32_t CurrentFrame() const { return state ? state->currentFrame : 0; }
  // Advances the state to `tick` and plays the sounds of the frames passed.
  // `clockNow` is the animation clock (nanoseconds) for a paused sequence's resume time.
  void Advance(int32_t tick, int32_t pause, uint64_t clockNow);
  // One state's frames stepped to the tick (no sounds).
  static void AdvanceState(AnimationState& state, int32_t tick);

  AssetWorkerPool* workers = nullptr;
  SequenceAssetSource* definitions = nullptr;
  int32_t valueA = 16;
  int32_t valueB = 16;
  std::unordered_map<int32_t, std::shared_ptr<void>> sharedRefs;
  std::vector<int32_t> list;
  std::shared_ptr<AnimationPlayer> player;
  int32_t constructionB = 0;
  int32_t constructionA = 0;
  std::function<void()> createCallback;
  AnimationSlot baseSlot;
  AnimationSlot secondarySlot;
  AnimationSlot actionSlot;
  AnimationSlot nextActionSlot;
  SharedRef<RenderModel> defaultModel;
  std::vector<AttachedModelPart> parts;
  Matrix transform;
  SharedRef<RenderModel> mainModel;

  // The sequence part.
  int32_t sequenceId = -1;
  std::shared_ptr<const SequenceDefinitionView> definition;  // empty until the definitions answer
  // What the sequence's state starts with: play mode (A), delay in ticks
  // (B), a random first frame (byte A), wrapping to frame 0 (byte B).
  int32_t sequenceValueB = 0;
  int32_t sequenceValueA = 0;
  uint8_t sequenceByteA = 0;
  uint8_t sequenceByteB = 0;
  SharedRef<SequenceInstance> sequence;
  uint8_t flagByte = 0;
  uint8_t channelOption = 0;
  uint8_t optionByte = 0;
  int32_t elapsed = 0;
  bool hasSequence = false;  // a sequence definition is attached
  int32_t timingMode = 0;
  std::shared_ptr<const SequenceFrameSounds> frameSounds;
  SharedRef<AnimationState> state;
  uint8_t finished = 0;
  int32_t lastPlayedFrame = -1;
  FrameSoundCallback frameSoundCallback;

 private:
  void AdvanceFrames(int32_t tick);
  void PlayFrameSounds();
  bool StepSlot(AnimationSlot& slot, int32_t key, const AnimationTargetEntries* target, int32_t gateValue,
                int32_t tick, uint64_t now);
};

inline constexpr int32_t kEntityModelSetSlots = 4096;
using EntityModelSetPool = FixedPool<EntityModelSet, kEntityModelSetSlots>;

// A set for one sequence (as the entity animator and the interface models
// make them) from the pool, the heap when the pool is full; `out` is left
// empty only when the heap fails too. The sequence definition is looked up
// at once when the definitions are ready; otherwise the set starts with the
// empty definition and its Update looks it up again.
void MakeEntityModelSet(SharedRef<EntityModelSet>& out, AssetWorkerPool* workers, SequenceAssetSource* definitions,
                        int32_t sequenceId, int32_t valueA, int32_t valueB, uint8_t byteA, uint8_t byteB);

}  // namespace hlx
