// ParticleAnchorPlacement: the particle anchors of the scene objects a view
// draws. Every frame the main view's visible locations, actors and
// projectiles whose model carries triple anchors place them under their
// world matrix into the particle batch sets of that object, so the
// emitters follow the object; an object's sets live as long as the object is
// drawn, and go once it has not been drawn for kForgetFrames frames (its
// emitters go stale long before, in the particle system's update pass).
//
// Objects are known by address and model: an object whose model changed
// starts again with fresh sets. Owned by the renderer's ParticleContext;
// main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "lighting/scene/VisibleNodes.h"
#include "renderer/batches/ParticleBatchSet.h"

namespace hlx {

class ParticleAnchorPlacement {
 public:
  static constexpr uint32_t kForgetFrames = 120;

  // The model of a scene node whose particle anchors are placed (null: none).
  static const RenderModel* AnchorModel(SceneNode* node);

  void PlaceVisible(ParticleContext& context, const std::vector<VisibleEntry>& visible, uint32_t frame);
  size_t InstanceCount() const { return instances_.size(); }
  // Emitters placed in the last call.
  uint32_t PlacedAnchors() const { return placedAnchors_; }
  void Clear() { instances_.clear(); }

 private:
  struct Instance {
    explicit Instance(ParticleContext* context) : list(context) {}
    ParticleBatchSetList list;
    const RenderModel* model = nullptr;
    uint32_t lastFrame = 0;
  };
  std::unordered_map<const SceneNode*, std::unique_ptr<Instance>> instances_;
  uint32_t placedAnchors_ = 0;
};

}  // namespace hlx
