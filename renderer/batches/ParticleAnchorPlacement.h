// ParticleAnchorPlacement: the particle anchors of the scene objects a view
// draws. Every frame the main view's visible locations, actors, effects and
// projectiles whose model carries triple anchors place them under their
// world matrix into the particle batch sets of that object, so the
// emitters follow the object.
//
// The sets belong to their object (SceneNode::batchSets, a NodeSets the
// placement makes the first time it places the object's model, and again
// when the model changed): they go with the object's render resources when
// its class releases its attachments with them (effects, projectiles), at
// the latest when the object itself goes, or once the object has not been
// drawn for kForgetFrames frames (its emitters go stale long before, in the
// particle system's update pass). The placement lists the sets it made, and
// a set leaves that list however it goes; the placement's end (or Clear)
// takes every listed set from its object. Owned by the renderer's
// ParticleContext, which outlives the sets; main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lighting/scene/VisibleNodes.h"
#include "renderer/batches/ParticleBatchSet.h"

namespace hlx {

class ParticleAnchorPlacement {
 public:
  static constexpr uint32_t kForgetFrames = 120;

  // The batch sets of one object's model, held by the object.
  class NodeSets final : public ParticleBatchSource {
   public:
    NodeSets(ParticleAnchorPlacement& placement, SceneNode& node, ParticleContext* context,
             const RenderModel* model);
    ~NodeSets() override;
    NodeSets(const NodeSets&) = delete;
    NodeSets& operator=(const NodeSets&) = delete;
    uint32_t AcquireBatchSet(std::vector<ParticleBatch*>& batches, const ModelAnchor& anchor) override {
      return list.AcquireBatchSet(batches, anchor);
    }

    ParticleBatchSetList list;
    const RenderModel* model;            // the model whose anchors the sets hold
    uint32_t lastFrame = 0;              // the frame it was last placed in
    SceneNode* node;                     // the holder
    ParticleAnchorPlacement* placement;  // the maker, which lists it
  };

  ParticleAnchorPlacement() = default;
  ~ParticleAnchorPlacement() { Clear(); }
  ParticleAnchorPlacement(const ParticleAnchorPlacement&) = delete;
  ParticleAnchorPlacement& operator=(const ParticleAnchorPlacement&) = delete;

  // The model of a scene node whose particle anchors are placed (null: none).
  static const RenderModel* AnchorModel(SceneNode* node);

  void PlaceVisible(ParticleContext& context, const std::vector<VisibleEntry>& visible, uint32_t frame);
  // The objects holding sets this placement made.
  size_t InstanceCount() const { return made_.size(); }
  // Emitters placed in the last call.
  uint32_t PlacedAnchors() const { return placedAnchors_; }
  // Takes every set it made from its object.
  void Clear();

 private:
  std::vector<NodeSets*> made_;  // the live sets it made, in no order
  uint32_t placedAnchors_ = 0;
};

}  // namespace hlx
