#include "renderer/batches/ParticleAnchorPlacement.h"

#include <algorithm>

#include "scene/actors/Actor.h"
#include "scene/effects/AnimatedEffect.h"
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
  } else if (auto* effect = dynamic_cast<AnimatedEffect*>(node)) {
    // A finished effect no longer draws its model; its attachments still
    // are, for as long as the effect stays in the scene.
    model = effect->model.model.get();
  }
  return model != nullptr && !model->tripleAnchors.empty() ? model : nullptr;
}

ParticleAnchorPlacement::NodeSets::NodeSets(ParticleAnchorPlacement& maker, SceneNode& holder,
                                            ParticleContext* context, const RenderModel* placedModel)
    : list(context), model(placedModel), node(&holder), placement(&maker) {
  placement->made_.push_back(this);
}

ParticleAnchorPlacement::NodeSets::~NodeSets() {
  std::vector<NodeSets*>& made = placement->made_;
  auto it = std::find(made.begin(), made.end(), this);
  if (it != made.end()) {
    *it = made.back();
    made.pop_back();
  }
}

void ParticleAnchorPlacement::Clear() {
  // Each reset takes its set off the list.
  while (!made_.empty()) made_.back()->node->batchSets.reset();
}

void ParticleAnchorPlacement::PlaceVisible(ParticleContext& context, const std::vector<VisibleEntry>& visible,
                                           uint32_t frame) {
  placedAnchors_ = 0;
  if (context.system != nullptr && !context.system->particleTypes.empty() &&
      !context.system->effectorTypes.empty()) {
    for (const VisibleEntry& entry : visible) {
      const RenderModel* model = AnchorModel(entry.component);
      if (model == nullptr || entry.worldTransform == nullptr) continue;
      SceneNode& node = *entry.component;
      auto* sets = dynamic_cast<NodeSets*>(node.batchSets.get());
      // Another model's emitters (or another context's sets) start afresh;
      // the old sets go before the new ones are made.
      if (sets == nullptr || sets->placement != this || sets->model != model || sets->list.Context() != &context) {
        node.batchSets.reset();
        auto made = std::make_unique<NodeSets>(*this, node, &context, model);
        sets = made.get();
        node.batchSets = std::move(made);
      }
      sets->lastFrame = frame;
      sets->list.Place(*model, *entry.worldTransform, nullptr);
      placedAnchors_ += static_cast<uint32_t>(model->tripleAnchors.size());
    }
  }
  for (size_t i = 0; i < made_.size();) {
    NodeSets* sets = made_[i];
    if (frame - sets->lastFrame > kForgetFrames) {
      sets->node->batchSets.reset();  // moves the last listed set to i
    } else {
      ++i;
    }
  }
}

}  // namespace hlx
