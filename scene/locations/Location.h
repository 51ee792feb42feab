// Location, LocationEntity and StaticLocation: the fixed objects of the
// world (walls, wall decorations, objects, ground decorations) as scene
// nodes, and what a location's definition tells them.
//
// A Location is a SceneNode with the location operations the cells use to
// find, hide and show it. A LocationEntity is a full object (own model,
// pending animation, ground contribution); a StaticLocation is the light
// node of one batched location that needs picking; a LocationBatch
// (LocationBatch.h) answers with neutral values. Each owns its transform
// node (given back on destruction). Definitions are shared, read-only facts.
// Ground contributions edit the owner world's map (SceneOwner::GetGroundMap).
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/SharedRef.h"
#include "definitions/types/LocationDefinition.h"
#include "scene/locations/SpawnedLocation.h"
#include "scene/node/ModelHandle.h"
#include "scene/node/SceneNode.h"

namespace hlx {

class LocationBatch;
class LocationEntity;

// The location definition fields the scene code reads; the definition
// wiring fills one per id.
struct LocationDefinitionFacts {
  int32_t id = -1;
  int32_t sizeX = 1;
  int32_t sizeY = 1;
  int32_t solidKind = 0;    // 1 makes shapes 10 and 11 contribute to the ground
  int32_t groundRaise = 0;  // non-zero makes shape 22 raise its tiles by this much
  int32_t contourType = 0;
  int32_t animationKind = 0;
  int32_t modelCount = 1;
  // The definition's animations with their weights (scaled to a total of
  // 65535 when decoded): the location draws among them again whenever the
  // one it plays ends.
  std::vector<LocationDefinition::WeightedId> animations;
  uint8_t noPreciseHit = 0;
  uint8_t keepModelSet = 0;
  uint8_t noDefaultAnimation = 0;
  uint8_t frameLock = 0;
  uint8_t definitionByte = 0;
  // What the location's outline follows: whether it offers no option, its
  // interaction type (9 by default), the target of type 9 (0: none) and
  // whether its steady outline is suppressed.
  uint8_t optionsEmpty = 0;
  int32_t interactionType = 9;
  int64_t typeNineTarget = 0;
  uint8_t suppressHighlight = 0;
};
using LocationDefinitionRef = SharedRef<LocationDefinitionFacts>;

// Footprint in tiles after rotation (odd rotations swap the sides).
int32_t FootprintWidth(const LocationDefinitionFacts& d, int32_t rotation);
int32_t FootprintLength(const LocationDefinitionFacts& d, int32_t rotation);

// Whether a highlight style's mode lets a node stamp its highlight now.
inline bool HighlightActive(int32_t styleMode, int32_t viewState) {
  return styleMode == 2 || (styleMode == 1 && viewState == 1);
}

class Location : public SceneNode {
 public:
  static constexpr int32_t kEntityClass = 1;
  static constexpr int32_t kBatchClass = 2;
  static constexpr int32_t kStaticClass = 3;

  Location(TransformNode* t, SharedRef<SceneOwner> owner, int32_t kind, int32_t level, int32_t classCode);
  ~Location() override;

  virtual int32_t GetLocationId() = 0;
  virtual bool CanAnimate() = 0;
  // Plays `animation` with the values a, b, c once the model allows.
  virtual void PlayAnimation(int32_t animation, int32_t a, int32_t b, int32_t c) = 0;
  virtual const LocationDefinitionRef& GetDefinitionRef();
  virtual const LocationDefinitionRef& GetBaseDefinitionRef();
  virtual int32_t GetShape() = 0;
  virtual int32_t GetRotation() = 0;
  virtual void GetTransform(LocationTransform& out) { out.SetIdentity(); }
  // The footprint in tiles after rotation.
  virtual int32_t GetFootprintLength() = 0;
  virtual int32_t GetFootprintWidth() = 0;
  // The tag of the wall decoration this location replaced; -1: none.
  virtual int32_t GetPlacementTag() = 0;
  bool HasPreciseHitTest() override { return false; }
  // The highlight stamps: the given default of a scene node does nothing;
  // location batches keep it.
  virtual void StartHighlight(int32_t) {}
  virtual void TouchHighlight(int32_t) {}
  virtual void UpdateHighlight(int32_t, bool, float, int32_t, int32_t) {}
  // World tile of the location.
  virtual int32_t TileX() = 0;
  virtual int32_t TileY() = 0;
  virtual bool IsHidden() = 0;
  // The world whose frame decides what this location submits (its roof
  // hiding and ground-decoration setting); null: nothing is left out.
  virtual SceneOwner* SubmissionWorld() { return owner.get(); }

  static const LocationDefinitionRef& EmptyDefinition();

  int32_t spareValue = 0;
  int32_t classCode = 0;
};

// The model set an animated location plays its animations with: a
// sequence over the entity's own model, stepped once per game tick. The
// world's animation side makes it (LocationModelSetMaker); the entity owns
// it and poses its model with it.
class LocationModelSet {
 public:
  virtual ~LocationModelSet() = default;
  // No sequence plays and none waits to start.
  virtual bool Idle() const = 0;
  // The sequence it plays or waits to start (-1: none).
  virtual int32_t Playing() const = 0;
  // Starts `id` unless it already plays it.
  virtual void PlayDefaultSequence(int32_t id) = 0;
  // Starts `id` afresh after `start` ticks; b and c are the two values the
  // sequence's channel keeps.
  virtual void PlaySequence(int32_t id, int32_t start, int32_t b, int32_t c) = 0;
  // One game tick: steps the sequence to `tick` and poses `model` with it
  // (a model posed before lets go of the set).
  virtual void Step(int32_t tick, const SharedRef<RenderModel>& model) = 0;
  // The model the set poses lets go of it.
  virtual void Detach() = 0;
};

class LocationModelSetMaker {
 public:
  virtual ~LocationModelSetMaker() = default;
  // A new model set for the entity; null when none can be made now (asked
  // again on a later tick).
  virtual std::unique_ptr<LocationModelSet> MakeModelSet(LocationEntity& entity) = 0;
};

class LocationEntity : public Location, public SharedFromThis<LocationEntity> {
 public:
  // Scene-built: the build's model, no change record.
  LocationEntity(TransformNode* t, SharedRef<SceneOwner> owner, int32_t level, int32_t id,
                 const LocationShapePlacement& placement, uint8_t modelFlag, uint8_t noTileContribution, int32_t x,
                 int32_t y, int32_t cellX, int32_t cellY, const SharedRef<RenderModel>& model);
  // Made for a location change: no model yet, the change and its payload kept.
  static SharedRef<LocationEntity> InitFromChange(TransformNode* t, SharedRef<SceneOwner> owner, int32_t level,
                                                  int32_t id, const LocationShapePlacement& placement, int32_t x,
                                                  int32_t y, int32_t cellX, int32_t cellY,
                                                  const SharedRef<SpawnedLocation>& change,
                                                  const SharedRef<LocationPayload>& payload);
  // A scene-built entity on a transform node of its own (empty when no node
  // can be had), with no model yet; the shape 2 sets its modelFlag.
  static SharedRef<LocationEntity> Create(SharedRef<SceneOwner> owner, int32_t level, int32_t id,
                                          const LocationShapePlacement& placement, int32_t x, int32_t y,
                                          int32_t cellX, int32_t cellY);
  ~LocationEntity() override;

  int32_t GetLocationId() override { return id; }
  bool CanAnimate() override { return true; }
  void PlayAnimation(int32_t animation, int32_t a, int32_t b, int32_t c) override;
  const LocationDefinitionRef& GetDefinitionRef() override { return currentDefinition; }
  const LocationDefinitionRef& GetBaseDefinitionRef() override { return baseDefinition; }
  int32_t GetShape() override { return placement.shape; }
  int32_t GetRotation() override { return placement.rotation; }
  void GetTransform(LocationTransform& out) override { out = placement.transform; }
  int32_t GetFootprintLength() override;
  int32_t GetFootprintWidth() override;
  int32_t GetPlacementTag() override { return placementTag; }
  bool HasPreciseHitTest() override;
  // The scene pass's pick step: the node's world bounds shaped on the
  // screen, offered once its definition is there (a location waiting for
  // its definition has nothing to offer).
  bool CollectPick(PickFrame& frame) override;
  // Its model's triangles at the node's transform; no model: never hit.
  bool HitTestModel(PickQuery& query) override;
  void StartHighlight(int32_t f) override {
    frame = f;
    frameMark = frameBase - 1.0f;
  }
  void TouchHighlight(int32_t f) override { frame = f; }
  void UpdateHighlight(int32_t f, bool force, float time, int32_t styleMode, int32_t viewState) override;
  int32_t TileX() override { return x; }
  int32_t TileY() override { return y; }
  bool IsHidden() override { return hidden != 0; }
  // Its model at the node's transform unless hidden.
  void BuildRenderItem(const ItemPass& pass, RenderItem& item) override;
  void ReleaseRenderResources() override;

  // Mode 1 adds the ground contribution, mode 2 removes it; false while the
  // main model loads or without an owner world (try again later).
  bool ApplyTileContribution(int32_t mode);
  void Show();
  // The animation the entity plays: the pending one, else the one chosen
  // from its definitions, else -1.
  int32_t GetCurrentAnimation() const;
  // The model-set step: drops an idle set when nothing is to play (unless
  // the definition keeps it), makes the set once the entity's model is
  // finished, starts the definition's default animation on a new set and
  // hands a pending animation to the set. False while the model is not
  // finished or no set could be made.
  bool UpdateModelSet();
  // The game tick's step: a pending animation goes to the set, the model
  // takes the ambient lighting of the map square it stands on and its
  // outline (UpdateOutline), an animation that ended is reported
  // (AnimationEnded), and the set steps and poses the model (a hidden
  // entity's set waits).
  void Tick(uint32_t tick) override;
  // The outline of the entity's model for the world's outline view: the
  // style entry and steady factor its definition chooses, its highlight
  // state advanced and weighed by the entry; cleared while the world's
  // switches are off or the definition shows none.
  void UpdateOutline(SceneOwner& world, uint32_t tick);
  // The tick's step of the model set: an ended animation is reported, a set
  // that never started plays the entity's animation, and the set poses the
  // model (a hidden entity's set waits).
  void StepModelSet(uint32_t tick);
  // The end of `finishedId` on the set: the entity draws its animation again
  // from its definitions' weighted lists; the same one restarts, another
  // one follows when no pending animation waits, none leaves the set empty.
  // Answers whether the end was handled (an animation plays on).
  bool AnimationEnded(int32_t finishedId);

  void* variantContext[2] = {nullptr, nullptr};  // the cell's, not counted
  uint8_t changed = 0;
  int32_t id = -1;
  LocationDefinitionRef baseDefinition;
  LocationDefinitionRef currentDefinition;
  LocationShapePlacement placement;
  uint8_t modelFlag = 0;
  uint8_t noTileContribution = 0;
  SharedRef<LocationPayload> payload;
  int32_t x = 0, y = 0, cellX = 0, cellY = 0;
  int32_t buildValue = -1;
  int32_t placementTag = -1;
  uint8_t hidden = 0;
  int32_t pendingContribution = 1;
  int32_t appliesTileContribution = 0;
  int32_t variantId = -1;
  SharedRef<SpawnedLocation> changeRecord;
  ModelHandle model;
  float frameTime = 0.0f, frameBase = 0.0f;
  int32_t frame = 0;
  float frameMark = -2.0f;
  uint8_t frameFlag = 0;
  int32_t pendingAnimation = -1;
  int32_t pendingA = 0, pendingB = 0, pendingC = 0;
  // The animation chosen from the definitions' weighted lists when the
  // model arrived and again whenever one ends (-1: none), and the model set
  // playing it; the ends of animations the entity was told of.
  int32_t definitionAnimation = -1;
  int32_t animationEnds = 0;
  LocationModelSetMaker* modelSetMaker = nullptr;  // the world's; outlives the entity's set
  std::unique_ptr<LocationModelSet> modelSet;

  // What the world update keeps of a location of a map square's block: the
  // detail level it is wanted at and built to, the merged level that made
  // it (6: none), its model's fade and arrival, and its place on the ground
  // (its base height from the corners of its footprint, position relative
  // to the block's first tile, orientation turned by the placement's yaw). spotRecord is the spot a change's entity stands for
  // once it took its spot over (id -1, action set).
  uint8_t levelWanted = 0;
  uint8_t levelBuilt = 6;
  uint8_t batchLevel = 6;
  bool fadedIn = false;
  bool modelInPlace = false;
  int32_t animationRestarts = 0;
  int32_t groundHeight = -1;
  uint8_t groundFlat = 255;  // the ground under it flat at groundHeight: 1, not: 0, not tested yet: 255
  float position[3] = {0.0f, 0.0f, 0.0f};
  float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  SharedRef<SpawnedLocation> spotRecord;
};

class StaticLocation : public Location, public SharedFromThis<StaticLocation> {
 public:
  StaticLocation(TransformNode* t, SharedRef<SceneOwner> owner, int32_t level);
  ~StaticLocation() override;

  int32_t GetLocationId() override { return definition ? definition->id : -1; }
  bool CanAnimate() override { return false; }
  // A static location has no model set to play animations with.
  void PlayAnimation(int32_t, int32_t, int32_t, int32_t) override {}
  const LocationDefinitionRef& GetDefinitionRef() override { return definition; }
  const LocationDefinitionRef& GetBaseDefinitionRef() override { return definition; }
  int32_t GetShape() override { return shape; }
  int32_t GetRotation() override { return rotation; }
  void GetTransform(LocationTransform& out) override { out = transformValue; }
  int32_t GetFootprintLength() override;
  int32_t GetFootprintWidth() override;
  int32_t GetPlacementTag() override { return placementTag; }
  bool HasPreciseHitTest() override { return definition && definition->noPreciseHit == 0; }
  // Shaped from the bounds the batch gave its node, offered unless one of
  // its hide bytes is set or its definition is missing.
  bool CollectPick(PickFrame& frame) override;
  // Only its own triangles of its batch's merged model (the draw records
  // tagged with its record's key); never hit without a batch, a merged
  // model or a record of its own there.
  bool HitTestModel(PickQuery& query) override;
  void StartHighlight(int32_t f) override {
    frame = f;
    frameMark = frameBase - 1.0f;
  }
  void TouchHighlight(int32_t f) override { frame = f; }
  void UpdateHighlight(int32_t f, bool force, float time, int32_t styleMode, int32_t viewState) override;
  int32_t TileX() override { return x; }
  int32_t TileY() override { return y; }
  bool IsHidden() override { return hidden != 0; }

  // Mode 1 adds the record's steps to the ground, any other mode removes them.
  void ApplyTileContribution(int32_t mode);
  void AddTileContribution() { ApplyTileContribution(1); }

  int32_t x = 0, y = 0;
  LocationDefinitionRef definition;
  uint8_t shape = 0, rotation = 0;
  LocationTransform transformValue;
  uint8_t noTileContribution = 0;
  int16_t offsetStep = 0, heightStep = 0;
  uint8_t hidden = 0;
  uint8_t secondHidden = 0;
  uint8_t roofHidden = 0;  // left out of drawing by the roof rule
  int32_t placementTag = -1;
  float frameTime = 0.0f, frameBase = 0.0f;
  int32_t frame = 0;
  float frameMark = -2.0f;
  // The batch that made it and draws it; the batch clears it when it lets
  // its records go, so a node a pick list still holds never reaches a batch
  // that is gone.
  LocationBatch* batch = nullptr;
};

}  // namespace hlx
