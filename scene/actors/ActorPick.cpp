#include "core/math/Aabb.h"
#include "model/RenderModel.h"
#include "model/node/TransformNode.h"
#include "scene/actors/Actor.h"
#include "scene/picking/ModelHitTest.h"
#include "scene/picking/PointerPicking.h"

namespace hlx {

bool Actor::CollectPick(PickFrame& frame) {
  // Without bounds there is nothing to project: the actor waits for them.
  if (transform == nullptr || (transform->Flags() & TransformNode::kHasBounds) == 0) return false;
  // An actor whose self reference cannot be locked is leaving: shaped, not offered.
  const SharedRef<Actor> self = SharedThis();
  return hlx::CollectPick(*this, frame, TransformNode::GetWorldBounds(transform), SharedRef<SceneNode>(self));
}

bool PlayerActor::CollectPick(PickFrame& frame) {
  UpdateBounds(nullptr, static_cast<bool>(model.model), pickShape.selector);
  return Actor::CollectPick(frame);
}

bool NpcActor::HasPreciseHitTest() { return model.model && !model.model->meshes.empty(); }

bool NpcActor::HitTestModel(PickQuery& query) {
  if (!model.model) return false;
  return ModelHitTest::TestRenderModel(query, DrawTransform(), *model.model, false);
}

}  // namespace hlx
