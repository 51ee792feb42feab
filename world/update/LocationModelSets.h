// LocationModelSets and LocationSequenceSet: what an animated location
// plays its animations with. A LocationSequenceSet is one sequence over
// the entity's own model: an EntityModelSet of the sequence (its frames
// built on the asset workers) and the AnimationPlayer the model's meshes
// read their bones from. Each game tick the set steps its sequence to the
// tick, binds it to the player, posts the player's sample and puts the
// sampled bones into the model's meshes, so the model is drawn in the
// frame the sequence stands at. LocationModelSets makes one per animated
// location entity (LocationEntity::UpdateModelSet).
//
// Ownership: the entity owns its set; the set owns its player and shares
// its EntityModelSet; it refers weakly to the model it poses, whose meshes
// it detaches from the player before it poses another or goes; the sequences, the asset workers and the clock are
// the client's and outlive every set. Main thread only; the player's
// sample task runs on the thread pool and is waited for before the bones
// are read and before the player goes.
#pragma once

#include <cstdint>
#include <memory>

#include "anim/AnimationPlayer.h"
#include "scene/locations/Location.h"
#include "world/mapsquare/EntityModelSet.h"

namespace hlx {

class LocationSequenceSet final : public LocationModelSet {
 public:
  // `clockNs`: the animation clock (ns) the sequence and the player's
  // sample read; null: 20 ms a game tick.
  LocationSequenceSet(AssetWorkerPool* workers, SequenceAssetSource* sequences, uint64_t (*clockNs)());
  ~LocationSequenceSet() override;
  LocationSequenceSet(const LocationSequenceSet&) = delete;
  LocationSequenceSet& operator=(const LocationSequenceSet&) = delete;

  bool Idle() const override;
  int32_t Playing() const override { return id_; }
  void PlayDefaultSequence(int32_t id) override;
  // Starts `id` after `start` ticks; the channel's two values have no reader here.
  void PlaySequence(int32_t id, int32_t start, int32_t b, int32_t c) override;
  void Step(int32_t tick, const SharedRef<RenderModel>& model) override;
  void Detach() override;

  // The sequence's set (empty before the first Play or after a Play of -1).
  const SharedRef<EntityModelSet>& Set() const { return set_; }
  AnimationPlayer* Player() const { return player_.get(); }
  // The frame the sequence stands at (-1: not started).
  int32_t CurrentFrame() const;

 private:
  uint64_t Now(int32_t tick) const;
  void WaitForSample();

  AssetWorkerPool* workers_;
  SequenceAssetSource* sequences_;
  uint64_t (*clockNs_)();
  int32_t id_ = -1;
  SharedRef<EntityModelSet> set_;
  AnimationPlayerPool::Ptr player_;
  WeakRef<RenderModel> posed_;  // the model whose meshes read the player
};

class LocationModelSets final : public LocationModelSetMaker {
 public:
  std::unique_ptr<LocationModelSet> MakeModelSet(LocationEntity& entity) override;

  // Null sequences or workers: no set can be made (the locations stand still).
  SequenceAssetSource* sequences = nullptr;
  AssetWorkerPool* workers = nullptr;
  uint64_t (*clockNs)() = nullptr;
  int32_t setsMade = 0;
};

}  // namespace hlx
