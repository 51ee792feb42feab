#include "core/math/Aabb.h"
#include "model/RenderModel.h"
#include "model/node/TransformNode.h"
#include "scene/locations/Location.h"
#include "scene/picking/ModelHitTest.h"
#include "scene/picking/PointerPicking.h"

namespace hlx {

bool LocationEntity::CollectPick(PickFrame& frame) {
  if (!currentDefinition || transform == nullptr) return false;
  // Without bounds (no model yet) there is nothing to project.
  if ((transform->Flags() & TransformNode::kHasBounds) == 0) return false;
  return hlx::CollectPick(*this, frame, TransformNode::GetWorldBounds(transform),
                          SharedRef<SceneNode>(SharedThis()));
}

bool LocationEntity::HitTestModel(PickQuery& query) {
  if (!model.model || transform == nullptr) return false;
  TransformNode::UpdateWorldTransform(transform);
  return ModelHitTest::TestRenderModel(query, transform->world, *model.model, false);
}

bool StaticLocation::CollectPick(PickFrame& frame) {
  if (hidden != 0 || secondHidden != 0 || !definition || transform == nullptr) return false;
  if ((transform->Flags() & TransformNode::kHasBounds) == 0) return false;
  return hlx::CollectPick(*this, frame, TransformNode::GetWorldBounds(transform),
                          SharedRef<SceneNode>(SharedThis()));
}

}  // namespace hlx
