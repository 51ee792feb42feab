#include "renderer/batches/ParticleAnchorPlacement.h"

#include "scene/actors/Actor.h"
#include "scene/effects/ProjectileList.h"
#include "scene/locations/Location.h"
#include "scene/locations/LocationBatch.h"

namespace hlx {

const RenderModel* ParticleAnchorPlacement::AnchorModel(SceneNode* node) {
  if (node == nullptr) return nullptr;
  const RenderModel* model = nullptr;
  if (auto* entity = dynamic_cast<LocationEntity*>(node)) {
    if (entity->IsHidden()) return nullptr;
    model = entity->model.model.get();
  } else if (auto* batch = dynamic_cast<LocationBatch*>(node)) {
    if (batch->removed != 0) return nullptr;
    model = batch->mergedModel.get();
  } else if (auto* actor = dynamic_cast<Actor*>(node)) {
    // An actor's and a projectile's emitters move with them: they are
    // placed again under the node's world matrix every frame it is drawn.
    model = actor->model.model.get();
  } else if (auto* projectile = dynamic_cast<ProjectileNode*>(node)) {
    model = projectile->model.model.get();
  }
  return model != nullptr && !model->tripleAnchors.empty() ? model : nullptr;
}

void ParticleAnchorPlacement::PlaceVisible(ParticleContext& context, const std::vector<VisibleEntry>& visible,
                                           uint32_t frame) {
  placedAnchors_ = 0;
  if (context.system != nullptr && !context.system->particleTypes.empty() &&
      !context.system->effectorTypes.empty()) {
    for (const VisibleEntry& entry : visible) {
      const RenderModel* model = AnchorModel(entry.component);
      if (model == nullptr || entry.worldTransform == nullptr) continue;
      std::unique_ptr<Instance>& slot = instances_[entry.component];
      if (!slot || slot->model != model) slot = std::make_unique<Instance>(&context);
      slot->model = model;
      slot->lastFrame = frame;
      slot->list.Place(*model, *entry.worldTransform, nullptr);
      placedAnchors_ += static_cast<uint32_t>(model->tripleAnchors.size());
    }
  }
  for (auto it = instances_.begin(); it != instances_.end();) {
    if (frame - it->second->lastFrame > kForgetFrames) {
      it = instances_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace hlx
