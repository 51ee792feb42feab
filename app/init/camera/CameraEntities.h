// Owns: the resolver's actor views (held by the camera system).
// Binds: the client's two actor tables, found through ClientMembers at each call, as the cameras' entities.
// Order: made with the camera system (client init step 5), before the entity tables, which it finds later.
//
// CameraEntities: the client's NPCs and players as the camera sees them,
// and the camera system's entity resolver over the client's two actor
// tables (kind 1 an NPC by its index, kind 2 a player by its index).
//
// A camera keeps only a weak reference to what the resolver answers, so
// the resolver keeps the view of each actor it was asked for while that
// actor is still in its table; the view of an actor that has left goes at
// the next resolve (the entity-update packets resolve the cameras' targets
// again after every update), and the camera then reports no entity. A view
// holds its actor weakly: it never keeps a removed actor alive.
//
// The resolver is made with the camera system, before the entity tables
// exist; it finds them through the client's members at each call and
// answers no entity until they are there. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "camera/CameraTypes.h"
#include "core/containers/SharedRef.h"
#include "scene/actors/Actor.h"

namespace hlx {

struct ClientEntities;

class ActorCameraEntity final : public CameraEntity {
 public:
  explicit ActorCameraEntity(const SharedRef<Actor>& actor) : actor_(actor), identity_(actor.get()) {}
  // The actor's scene node: where it is drawn and how it is turned.
  Vector3d CameraPosition() const override;
  Quaterniond CameraOrientation() const override;
  int32_t DrawnLevel() const override;
  int32_t Plane() const override;
  // Whether this view is of that actor (and the actor still exists).
  bool Shows(const Actor* actor) const { return actor != nullptr && actor == identity_ && !actor_.Expired(); }

 private:
  WeakRef<Actor> actor_;
  const Actor* identity_;  // compared only, never followed
};

class CameraEntities {
 public:
  static constexpr int32_t kNpcKind = 1;
  static constexpr int32_t kPlayerKind = 2;

  explicit CameraEntities(std::function<ClientEntities*()> tables) : tables_(std::move(tables)) {}

  // The view of the actor of that kind and index, or none.
  std::shared_ptr<CameraEntity> Resolve(int32_t kind, int32_t id);
  // The actor a kind and index name in the client's tables, or none.
  SharedRef<Actor> FindActor(int32_t kind, int32_t id);
  size_t ViewCount() const { return views_.size(); }

 private:
  // Drops the views whose actors have left their tables.
  void DropLeftViews(ClientEntities& tables);

  std::function<ClientEntities*()> tables_;
  std::map<std::pair<int32_t, int32_t>, std::shared_ptr<ActorCameraEntity>> views_;
};

// The callable the camera system and its controllers copy: every copy
// answers from the one CameraEntities.
struct CameraEntityResolver {
  std::shared_ptr<CameraEntities> entities;
  std::shared_ptr<CameraEntity> operator()(int32_t kind, int32_t id) const { return entities->Resolve(kind, id); }
};

}  // namespace hlx
