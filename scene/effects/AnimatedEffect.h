// AnimatedEffect: a short-lived animated model in the world, at a tile (the
// client's tile-effect list) or in one of an actor's effect slots.
//
// The effect is loaded step by step on the game tick (definition, then a
// private clone of the definition's model, then the model set that plays
// the definition's sequence once) and may join a start group so effects of
// one cycle start together. A model that can never load leaves the group
// so the rest proceeds; a definition without a sequence gives a static
// model. The loading services (definitions, model building, model sets)
// are the client's, reached through AnimatedEffectHost. Effects come from a
// pool of 256 (then the heap) as shared references owned by their list or
// actor slot; each owns its transform node. Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/containers/SharedRef.h"
#include "scene/effects/TickSync.h"
#include "scene/node/ModelHandle.h"
#include "scene/node/SceneNode.h"

namespace hlx {

struct EffectDefinition {
  int32_t id = -1;
  int32_t sequenceId = -1;  // -1: a static model
  float extraYaw = 0.0f;
  bool playFlag = false;            // set: play mode 0, clear: 2
  bool drawInFlaggedViews = true;   // false: not drawn in views with flag bit 0
  int32_t groundContour = 0;        // kGroundContourAlign: laid on the ground
};

// The ground-contour mode of an effect whose footprint follows the terrain.
inline constexpr int32_t kGroundContourAlign = 3;

class AnimatedEffect;

class AnimatedEffectHost {
 public:
  virtual ~AnimatedEffectHost() = default;
  virtual bool DefinitionsReady() = 0;
  virtual bool FindDefinition(int32_t id, EffectDefinition& out) = 0;
  // The definition's model: Done when cloned ready, Pending while loading,
  // Failed when it can never load.
  virtual SceneStatus RequestModel(AnimatedEffect& effect) = 0;
  // Makes (or steps) the model set for the sequence; true once it has its
  // models and animation state.
  virtual bool PrepareModelSet(AnimatedEffect& effect, int32_t cycle) = 0;
  virtual bool SequenceFinished(AnimatedEffect&) { return false; }
  // The ticks the effect's sequence plays for; -1 while unknown.
  virtual int32_t SequenceLength(AnimatedEffect&) { return -1; }
};

struct AnimatedEffectParams {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float yaw = 0.0f;
  int32_t level = 0;
  bool attached = false;
  int32_t definitionId = -1;
  int32_t startDelay = 0;
  bool playModeFlag = false;
  bool syncWanted = false;
  int32_t syncCycle = 0;
};

class AnimatedEffect : public SceneNode {
 public:
  static constexpr int32_t kKind = 4;
  static constexpr int32_t kPoolSize = 256;

  AnimatedEffect(SharedRef<SceneOwner> map, const AnimatedEffectParams& params, TickSyncRegistry* registry);
  ~AnimatedEffect() override;

  // One loading step per tick; true when ready or when there is nothing to load.
  bool Prepare(AnimatedEffectHost& host, int32_t cycle);
  // The frame step: sync start, (re)start of the sequence; false when the
  // effect is not drawable this frame.
  bool UpdateFrame(AnimatedEffectHost& host, int32_t cycle);
  // Whether this frame draws the effect's model (attachments may still draw).
  bool DrawsModel(uint32_t viewFlags);
  bool IsDrawable() override;
  // The definition's model at the effect's transform, in the frames
  // DrawsModel allows for the pass's flags.
  void BuildRenderItem(const ItemPass& pass, RenderItem& item) override;
  // Tilts a placement matrix so the model's footprint lies on the ground at
  // the effect's level; false (matrix unchanged) while that ground is not known.
  bool AlignToGround(Matrix& placed);
  uint32_t GetEntityKey() override { return entityKey; }
  // Leaves the scene: transform detached, model dropped, sounds stopped and
  // the batch sets of its attachments deleted.
  void ReleaseRenderResources() override;

  int32_t definitionId;
  int32_t effectLevel;
  float yaw;
  bool attached;
  int32_t playMode = -1;
  int32_t startDelay;
  bool hasDefinition = false;
  EffectDefinition definition;
  bool hasModel = false;
  bool hasModelSet = false;
  bool modelSetReady = false;
  bool loaded = false;
  bool started = false;
  bool removableAtTile = true;
  uint32_t entityKey = kDefaultEntityKey;
  bool finished = false;
  bool updatedThisFrame = false;
  bool syncWanted;
  SyncToken token;
  bool restartRequested = false;
  bool hidden = false;
  ModelHandle model;            // the definition's built model (the host fills it)
  int32_t animationFrame = 0;   // the animation state's frame (0 on restart)
  int32_t remainingDelay = 0;   // the animation state's start delay left
  TickSyncRegistry* registry;   // not owned

 private:
  int32_t startCycle_ = 0;
  int32_t startDelayCycles_ = 0;
};

// The tick's step of an effect that plays once, at a tile or in an actor's
// effect place: a loading step, then, once loaded, the frame step; the
// effect is finished when its model can never load or its sequence has
// played (startTick keeps the cycle its sequence started at). A static
// effect never finishes by itself.
void StepAnimatedEffect(AnimatedEffect& effect, AnimatedEffectHost& host, int32_t cycle, int32_t& startTick);

// An effect from the pool (or the heap when all 256 are in use), its
// transform node hung under `parent`: the creator names where the effect
// stands (a tile effect under the world's root, an actor's under the
// actor), so the node is added to one list, once. Null leaves it without a
// parent.
SharedRef<AnimatedEffect> MakeAnimatedEffect(const SharedRef<SceneOwner>& map, const AnimatedEffectParams& params,
                                             TickSyncRegistry* registry, TransformNode* parent);
bool AnimatedEffectFromHeap(const SharedRef<AnimatedEffect>& effect);
// What every owner does to get rid of its effect: the owner's reference is
// cleared first, then the effect leaves the scene (transform detached,
// model dropped, sounds stopped); the pool takes its storage back (or the
// heap frees it) once the last reference goes. Nothing for an empty one.
void DeleteAnimatedEffect(SharedRef<AnimatedEffect>& effect);

}  // namespace hlx
