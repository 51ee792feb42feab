// EntityModelHolder: how an entity swaps the model it draws. The holder is
// the entity's own pair of members seen together: the reference to the
// model it shows now and the player that animates it (null while the entity
// has none). SetModel installs a newly loaded model: the new model drops what
// it had worked out for itself, takes over the carry-over state of the model
// it replaces, and the player, once its last sample task is done, is marked
// to sample afresh for the new model.
//
// The holder refers to the entity's members and lives no longer than the
// statement that uses it. Main thread only; the one wait is on the player's
// own sample task.
#pragma once

#include "core/containers/SharedRef.h"
#include "model/RenderModel.h"

namespace hlx {

class AnimationPlayer;

class EntityModelHolder {
 public:
  EntityModelHolder(AnimationPlayer* player, SharedRef<RenderModel>& current) : player_(player), current_(current) {}

  // Installs `next` (which may be empty) as the current model; the same
  // object as the current model changes nothing at all.
  void SetModel(const SharedRef<RenderModel>& next);

  const SharedRef<RenderModel>& Current() const { return current_; }

 private:
  AnimationPlayer* player_;
  SharedRef<RenderModel>& current_;
};

}  // namespace hlx
