/*
 * Lets the pointer find map locations with two tests: one offers a location's world bounds to the
 * frame's pick, the other tests model geometry. A LocationEntity tests its own model. A
 * StaticLocation is drawn as part of its batch's merged model, so its geometry test selects draw
 * records by key and uses the batch's transform, while its bounds still come from its own node.
 */
#include "core/math/Aabb.h"
#include "model/RenderModel.h"
#include "model/node/TransformNode.h"
#include "scene/locations/Location.h"
#include "scene/locations/LocationBatch.h"
#include "scene/picking/ModelHitTest.h"
#include "scene/picking/PointerPicking.h"

namespace hlx {

bool LocationEntity::CollectPick(PickFrame& frame) {
  if (!currentDefinition || transform == nullptr) return false;
  // Without bounds (no model yet) there is nothing to project.
  if ((transform->Flags() & TransformNode::kHasBounds) == 0) return false;
  // The hlx:: prefix is needed: inside this member the plain name would find the member itself,
  // not the free function.
  return hlx::CollectPick(*this, frame, TransformNode::GetWorldBounds(transform),
                          SharedRef<SceneNode>(SharedThis()));
}

bool LocationEntity::HitTestModel(PickQuery& query) {
  if (!model.model || transform == nullptr) return false;
  // Brings the world matrix up to date before the next line reads it.
  TransformNode::UpdateWorldTransform(transform);
  return ModelHitTest::TestRenderModel(query, transform->world, *model.model, false);
}

bool StaticLocation::CollectPick(PickFrame& frame) {
  if (hidden != 0 || secondHidden != 0 || !definition || transform == nullptr) return false;
  if ((transform->Flags() & TransformNode::kHasBounds) == 0) return false;
  return hlx::CollectPick(*this, frame, TransformNode::GetWorldBounds(transform),
                          SharedRef<SceneNode>(SharedThis()));
}

bool StaticLocation::HitTestModel(PickQuery& query) {
  const LocationBatch* owner = batch;
  if (owner == nullptr || !owner->mergedModel || owner->transform == nullptr) return false;
  const BatchedLocation* record = nullptr;
  for (const BatchedLocation& r : owner->records) {
    if (r.node.get() == this) {
      record = &r;
      break;
    }
  }
  // A node without a record in its batch has no key to filter by, so it cannot be hit.
  if (record == nullptr) return false;
  // The merged model's draw records carry the key of the record each part
  // was placed for; only those parts are this location's.
  std::vector<HitTestMesh> meshes;
  meshes.reserve(owner->mergedModel->meshes.size());
  for (const MeshHandle& mesh : owner->mergedModel->meshes) {
    if (!mesh || !mesh->geometry) continue;
    HitTestMesh m;
    m.mesh = mesh->geometry.get();
    m.skip = mesh->geometry->noDraw != 0;
    for (const DrawRecord& d : mesh->drawRecords) {
      // Empty ranges must be skipped because highestVertex is end - 1: a range of 40 to 44 gives
      // 40 and 43, but an empty one at 0 would wrap to the largest unsigned value.
      if (d.drawTag != record->key || d.vertexRange.end <= d.vertexRange.first) continue;
      LocationDrawRecord part;
      part.locationIndex = d.drawTag;
      part.firstIndex = static_cast<uint32_t>(d.indexRanges[0].first);
      part.endIndex = static_cast<uint32_t>(d.indexRanges[0].end);
      part.lowestVertex = static_cast<uint32_t>(d.vertexRange.first);
      part.highestVertex = static_cast<uint32_t>(d.vertexRange.end - 1);
      m.records.push_back(part);
    }
    meshes.push_back(std::move(m));
  }
  TransformNode::UpdateWorldTransform(owner->transform);
  return ModelHitTest::TestLocation(query, owner->transform->world, meshes, record->key);
}

}  // namespace hlx
