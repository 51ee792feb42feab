// ActorModelSet: the listener side of an actor's model set that answers its
// two attachment-model requests: the actor itself dressed by an override
// definition, kept as a private copy in attachment place A or B.
//
// The set is owned with the actor; the owner interface (the actor) does the
// definition lookup, the appearance overrides, the primary model and the
// copying. Each place keeps its source handle and its copy until a request
// with a different source model or an empty source. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/SharedRef.h"
#include "scene/node/ModelHandle.h"
#include "scene/node/SceneOwner.h"

namespace hlx {

class AttachmentModelOwner {
 public:
  virtual ~AttachmentModelOwner() = default;
  // False when the override definition is unknown or the definitions are not ready.
  virtual bool HasOverrideDefinition(int32_t definitionId) = 0;
  // Applies the definition's overrides to the appearance and asks for the
  // primary model into `out` (a fresh, empty handle).
  virtual SceneStatus GetOverriddenPrimaryModel(int32_t definitionId, ModelHandle& out) = 0;
  // Puts the actor's own appearance back after the request.
  virtual void RefreshAppearance() = 0;
  // A private copy of a model the place may change freely.
  virtual SharedRef<RenderModel> CloneModel(const SharedRef<RenderModel>& source) = 0;
  // Whether the models shown were built for another definition (the actor's answer).
  virtual bool HasChangedDefinition() { return false; }
};

struct AttachmentPlace {
  ModelHandle source;
  SharedRef<RenderModel> copy;
};

class ActorModelSet {
 public:
  explicit ActorModelSet(AttachmentModelOwner& owner) : owner_(owner) {}

  // 1 when `out` now holds place A's copy (or the place was emptied), else 0.
  int32_t GetAttachmentModelA(ModelHandle& out, int32_t definitionId) {
    return FillAttachmentPlace(placeA, out, definitionId) ? 1 : 0;
  }
  bool GetAttachmentModelB(ModelHandle& out, int32_t definitionId) {
    return FillAttachmentPlace(placeB, out, definitionId);
  }
  // Forwards to the owner actor.
  bool HasChangedDefinition() { return owner_.HasChangedDefinition(); }

  AttachmentPlace placeA;
  AttachmentPlace placeB;

 private:
  bool FillAttachmentPlace(AttachmentPlace& place, ModelHandle& out, int32_t definitionId);
  AttachmentModelOwner& owner_;
};

}  // namespace hlx
