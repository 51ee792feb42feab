/*
 * Answers a request by borrowing the owner's appearance: the primary model is asked for under the
 * override definition, a private copy is kept in the place, and the appearance is put back. While
 * the model is still being built, the result is false and the place keeps its earlier copy.
 */
#include "scene/actors/ActorModelSet.h"

namespace hlx {

bool ActorModelSet::FillAttachmentPlace(AttachmentPlace& place, ModelHandle& out, int32_t definitionId) {
  if (!owner_.HasOverrideDefinition(definitionId)) return false;
  ModelHandle fresh;
  bool result = false;
  if (owner_.GetOverriddenPrimaryModel(definitionId, fresh) == SceneStatus::Done) {
    if (!fresh.model && !fresh.request) {
      // The override shows nothing: the place empties.
      place.source.Reset();
      place.copy = SharedRef<RenderModel>{};
      result = true;
    } else if (fresh.Poll()) {
      if (fresh.model.get() != place.source.model.get()) {
        // Only a new source model is copied again.
        place.source.model = fresh.model;
        place.source.request = fresh.request;
        place.copy = owner_.CloneModel(fresh.model);
      }
      out.model = place.copy;
      out.request = place.source.request;
      result = true;
    }
  }
  fresh.Reset();
  // Reached after failed and pending requests too, since the overrides may already be applied.
  owner_.RefreshAppearance();
  return result;
}

}  // namespace hlx
