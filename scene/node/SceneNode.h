// SceneNode: base of everything that stands in the 3-D world, and its sound
// emitter with up to five voices that follow it.
//
// A node does not own its TransformNode (the node's creator takes it from the
// transform-node arena and gives it back after the node is gone); it holds a
// use reference on its owner world. Dirty propagation is lazy: setters OR
// bits into the subtree; world positions are recomputed on demand and only
// add positions (parents' rotation and scale do not enter them).
// Destruction detaches the transform node from its parent and its children
// from it, stops the sounds and releases the owner.
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "core/containers/SharedRef.h"
#include "core/math/Vector.h"
#include "model/node/TransformNode.h"
#include "scene/node/RenderItemSlice.h"
#include "scene/picking/PickShape.h"
#include "scene/node/SceneOwner.h"

namespace hlx {

class ParticleBatchSource;
struct PickFrame;
struct PickQuery;
struct SceneDrawPass;

// A playing sound that follows a node; the sound system implements it.
class SceneVoice {
 public:
  virtual ~SceneVoice() = default;
  virtual int32_t Kind() = 0;
  virtual int32_t State() = 0;
  virtual void SetState(int32_t state) = 0;
  virtual bool HasLoopingSource() = 0;
  virtual int32_t Level() = 0;
  virtual int32_t Mode() = 0;
  virtual void SetPosition(float x, float y, float z) = 0;
  // The sound the voice plays (-1 when unknown).
  virtual int32_t SoundId() = 0;
  // The key a group of voices is stopped by.
  virtual int32_t SoundKey() = 0;
  // Whether the voice holds a playing channel of the sound system.
  virtual bool HasPlayingHandle() = 0;
  // Fades the voice out from its current volume over `seconds` (state 5).
  virtual void FadeOut(float seconds) { (void)seconds; }
  // Ownership goes back to the sound system.
  virtual void HandBack() = 0;
};

class SoundEmitter {
 public:
  static constexpr int32_t kVoiceCount = 5;
  static constexpr int32_t kStateStop = 6;
  static constexpr int32_t kStateFinished = 7;
  static constexpr int32_t kStateFadingOut = 5;
  static constexpr float kStopFadeSeconds = 0.15f;

  virtual ~SoundEmitter() = default;
  // Starts a sound for this emitter and keeps it in the first free voice
  // place, when the process-wide sound manager exists and plays, a place is
  // free, the listener stands on `level` (-1: any level) and, unless `mode`
  // is 4 (not positional), the sound at `position` (its height not read:
  // sounds lie at height 0) is closer to the listener than `range`, and it
  // is not the music already playing (kind 10). Every refusal is silent and
  // changes nothing; a voice that cannot be made leaves the place empty.
  // Volume 0 to 255; playCount the number of plays (0 once, negative for
  // ever); channel the mixer bus; rate in 1/256 of normal speed. Main thread.
  void PlaySound(int32_t soundId, int32_t volume, int32_t mode, int32_t innerRadius, int32_t range,
                 const Vector3& position, int32_t playCount, int32_t channel, int32_t kind, int32_t level,
                 int32_t rate);
  // Stops and hands back every held voice (the looping and system kinds go on).
  void StopSounds();
  // Every held voice of the key goes: a playing one (not set up, fading or
  // finished) fades out over kStopFadeSeconds, one without a channel is
  // stopped; each is handed back and its place emptied.
  void StopSound(int32_t key);
  // Follows the emitter with the held voices; false without a sound system.
  bool UpdateSoundPositions(bool soundSystemExists, int32_t listenerLevel);
  // Keeps a started voice in the first free place; false when all are taken.
  bool KeepVoice(SceneVoice* voice);
  // The held voice playing soundId, or null.
  SceneVoice* FindVoice(int32_t soundId) const;
  virtual Vector3 GetEmitterPosition() = 0;

  SceneVoice* voices[kVoiceCount] = {};
};

class SceneNode : public SoundEmitter, public TransformNode::Attachment, public RenderItemSource {
 public:
  static constexpr uint8_t kMoved = 0x07;
  static constexpr uint8_t kTurned = 0x45;
  static constexpr uint8_t kWorldPositionStale = 0x02;
  static constexpr uint8_t kWorldPositionFresh = 0x04;
  static constexpr uint8_t kHasLocalBounds = 0x08;
  static constexpr int32_t kBridgeFlag = 2;
  static constexpr uint32_t kDefaultEntityKey = 0x00FF0000u;  // index 0, class "none"

  SceneNode(TransformNode* transform, SharedRef<SceneOwner> owner, int32_t kind, int32_t level);
  ~SceneNode() override;
  SceneNode(const SceneNode&) = delete;
  SceneNode& operator=(const SceneNode&) = delete;

  virtual bool IsPlaced() { return placed != 0; }
  virtual bool IsStandalone() { return true; }  // given default; false for the pooled square nodes
  virtual bool IsActor() { return false; }      // given default; true for actors
  virtual uint8_t AdvanceStage();
  virtual float GetLoadWeight();
  virtual float GetLoadProgress() { return 1.0f; }
  virtual void SetPosition(const Vector3& position);
  virtual Vector3 GetPosition();
  virtual void SetHeight(float y);
  virtual Vector3 GetRenderPosition();
  virtual void Update() { UpdateSoundPositions(false, 0); }
  // The game tick's step of a node placed in the world (world transform fresh).
  virtual void Tick(uint32_t tick) { (void)tick; }
  virtual void AfterTick(int32_t value) { (void)value; }
  virtual int32_t GetHeight();
  virtual int32_t GetStateByte() { return 0; }                    // given default; actors answer theirs
  virtual int32_t GetActorType() { return -1; }                   // given default; NPCs 1, players 0
  virtual int32_t GetIndex() { return 0; }                        // given default; actors: their table index
  virtual uint32_t GetEntityKey() { return kDefaultEntityKey; }  // given default: the global default key
  virtual bool IsDrawable() { return true; }                      // given default; markers, effects answer theirs
  // The node's render item for a view drawn with `pass` (the flag bits
  // of SceneDrawPass): the models it files and where. A node without a
  // model of its own adds nothing. Runs on a pool worker beside other
  // nodes' items: it may read the node, its models and the world's view
  // state, and writes nothing but `item` and the node's own state.
  virtual void BuildRenderItem(const ItemPass& pass, RenderItem& item) {
    (void)pass;
    (void)item;
  }
  // Rebuilds renderItem for the query's pass flags; true when it holds a model.
  bool FillRenderItem(const RenderItemQuery& query) final;
  // Files renderItem's models into the pass's draw lists, on the recording
  // thread once every slice of the view has finished; false when nothing was
  // filed.
  bool SubmitRenderItem(const SceneDrawPass& pass);
  // Both at once on the calling thread, for a view that files a few nodes of
  // its own (the minimap's locations) outside the world frame's slices.
  bool FileRenderItem(const SceneDrawPass& pass);
  virtual void ReleaseRenderResources() {}  // given default: nothing; classes holding models release them
  // Drops the models the node holds (given default: a node without any keeps nothing to drop).
  virtual void ClearModels() {}
  // True for nodes the pointer is tested against their model's triangles (given default: false).
  virtual bool HasPreciseHitTest() { return false; }
  // The scene pass's pick step: projects the node's pick shapes for the
  // frame and offers the node as a pointer candidate. False when nothing
  // was offered; a node the pointer never finds keeps this.
  virtual bool CollectPick(PickFrame& frame) {
    (void)frame;
    return false;
  }
  // Whether the query's point or segment touches the node's model on the
  // screen; a node without a model of its own is never hit.
  virtual bool HitTestModel(PickQuery& query) {
    (void)query;
    return false;
  }
  int32_t GetSoundGroup() const;
  int32_t GetSoundCategory() const;

  float ProgressWeight() override { return GetLoadWeight(); }
  float ProgressFraction() override { return GetLoadProgress(); }
  Vector3 GetEmitterPosition() override { return GetWorldPosition(transform); }

  void SetOrientation(float yaw);
  int32_t GetRenderLevel();

  // ORs bits into t and every node below it, parent before children.
  static void MarkSubtreeDirty(TransformNode* t, uint8_t bits);
  static void MarkMoved(TransformNode* t) { MarkSubtreeDirty(t, kMoved); }
  static void Translate(TransformNode* t, float dx, float dy, float dz);
  // Sum of local positions up the chain; clears the stale bit of each node.
  static Vector3 GetWorldPosition(TransformNode* t);
  // The same sum, leaving the chain's flags alone: what code running beside
  // other nodes' work (a render-item slice) reads.
  static Vector3 ReadWorldPosition(const TransformNode* t);
  // The scene node a transform node places, or null.
  static SceneNode* FromTransform(TransformNode* t);

  TransformNode* transform = nullptr;
  SharedRef<SceneOwner> owner;
  int32_t kind = 0;
  int32_t level = 0;
  int32_t roofLevel = -1;
  uint8_t stage = 6;
  uint8_t stageTarget = 6;
  uint8_t placed = 0;
  uint8_t scriptFlag = 0;  // set and read by client scripts on their event entity or location
  bool ownsTransform = false;  // give the transform node back to the arena on destruction
  // The models the node files for the view being collected (FillRenderItem).
  RenderItem renderItem;
  // The batch sets that hold the emitters of the model's attachments: the
  // renderer makes them when it first places the model's anchors and may
  // drop them while the node goes undrawn. A class whose attachments leave
  // with its models deletes them in ReleaseRenderResources; they go with
  // the node in any case.
  std::unique_ptr<ParticleBatchSource> batchSets;
  PickShape pickShape;  // the screen shapes of the last scene pass
};

}  // namespace hlx
