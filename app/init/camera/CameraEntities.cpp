/*
 * Gives the cameras an actor's position, orientation and level, and keeps one view for each kind
 * and index that was asked for and found. A view's getters lock its weak reference for the length
 * of one call and fall back to a default value once the actor is gone. Resolve sweeps out stale
 * views first, then finds the actor and reuses or makes its view.
 */
#include "app/init/camera/CameraEntities.h"

#include "app/init/world/EntityWiring.h"
#include "scene/actors/EntityTables.h"

namespace hlx {

Vector3d ActorCameraEntity::CameraPosition() const {
  const SharedRef<Actor> actor = actor_.Lock();
  if (!actor || actor->transform == nullptr) return {};
  const Vector3 p = SceneNode::GetWorldPosition(actor->transform);
  return {p.x, p.y, p.z};
}

Quaterniond ActorCameraEntity::CameraOrientation() const {
  const SharedRef<Actor> actor = actor_.Lock();
  if (!actor || actor->transform == nullptr) return {};
  const float* r = actor->transform->rotation;
  return {r[0], r[1], r[2], r[3]};
}

int32_t ActorCameraEntity::DrawnLevel() const {
  const SharedRef<Actor> actor = actor_.Lock();
  return actor ? actor->level : 0;
}

int32_t ActorCameraEntity::Plane() const { return DrawnLevel(); }

SharedRef<Actor> CameraEntities::FindActor(int32_t kind, int32_t id) {
  ClientEntities* tables = tables_ ? tables_() : nullptr;
  if (tables == nullptr) return {};
  if (kind == kNpcKind) return SharedRef<Actor>(tables->npcs.Find(id));
  if (kind == kPlayerKind) return SharedRef<Actor>(tables->players.Find(id));
  return {};
}

void CameraEntities::DropLeftViews(ClientEntities&) {
  for (auto it = views_.begin(); it != views_.end();) {
    const SharedRef<Actor> actor = FindActor(it->first.first, it->first.second);
    // Another actor may now stand under the same index. Shows compares the pointer too, so the old
    // view goes and Resolve makes a new one.
    if (!it->second->Shows(actor.get())) {
      it = views_.erase(it);
    } else {
      ++it;
    }
  }
}

std::shared_ptr<CameraEntity> CameraEntities::Resolve(int32_t kind, int32_t id) {
  ClientEntities* tables = tables_ ? tables_() : nullptr;
  if (tables == nullptr) {
    views_.clear();
    return {};
  }
  DropLeftViews(*tables);
  const SharedRef<Actor> actor = FindActor(kind, id);
  if (!actor) return {};
  // Indexing the map inserts an empty slot, filled on the next line. The check above has to come
  // first, or an unknown actor would leave a null view for DropLeftViews to follow.
  std::shared_ptr<ActorCameraEntity>& view = views_[{kind, id}];
  if (!view) view = std::make_shared<ActorCameraEntity>(actor);
  return view;
}

}  // namespace hlx
