/*
 * Settles a handle's build request into a drawable model, copies models into pooled ones and steps
 * animated models held weakly. A handle's request is let go only by a poll that finds it failed or
 * finished, or by a reset. Until then the old model stays in place, though Poll answers false.
 */
#include "scene/node/ModelHandle.h"

#include "model/jobs/ModelBuildRequest.h"

namespace hlx {

namespace {

// The finished request's model when it is of the expected level.
SharedRef<RenderModel> TakeResult(const AssetRequest& request, uint8_t level) {
  // A model build request's result carries its model, built to the stage
  // the request reached.
  if (const auto* result = dynamic_cast<const CompositionResult*>(request.result.get())) {
    if (!result->model || result->model->buildStage != level) return {};
    return result->model;
  }
  // A null result also lands here, and dynamic_cast turns it into null, so it answers empty.
  const auto* built = dynamic_cast<const BuiltModel*>(request.result.get());
  if (built == nullptr || !built->model || built->level != level) return {};
  return built->model;
}

}  // namespace

bool ModelHandle::Poll() {
  if (!request) return static_cast<bool>(model);
  const bool failed = request->IsCancelled() || (request->State() >= kAssetStateCompleted &&
                                                 request->Error() != kAssetErrorNone &&
                                                 request->Error() != kAssetErrorUnset);
  if (failed) {
    request = SharedRef<AssetRequest>{};
    model = SharedRef<RenderModel>{};
    return false;
  }
  if (request->State() != kAssetStateFinished) return false;
  // A result of the wrong level empties the model too: the old one is not kept, and the owner sees
  // an empty handle.
  model = TakeResult(*request, expectedLevel);
  request = SharedRef<AssetRequest>{};
  return static_cast<bool>(model);
}

void ModelHandle::Reset() {
  model = SharedRef<RenderModel>{};
  request = SharedRef<AssetRequest>{};
}

SharedRef<RenderModel> CloneRenderModel(const SharedRef<RenderModel>& source, int32_t copyMode) {
  if (!source) return {};
  SharedRef<RenderModel> copy = MakePooledModel();
  if (!copy) return copy;
  if (copyMode == 2) {
    copy->BecomeInstanceOf(source);
  } else {
    copy->Copy(*source, copyMode);
  }
  return copy;
}

void AnimatedModelList::Add(const SharedRef<RenderModel>& model) {
  if (model) entries_.emplace_back(model);
}

void AnimatedModelList::StepAll(int32_t tick, uint64_t nowMs) {
  for (const WeakRef<RenderModel>& weak : entries_) {
    // The locked reference keeps the model alive through its step. Dead entries are skipped but
    // stay listed until Clear.
    if (SharedRef<RenderModel> model = weak.Lock()) model->UpdateAnimation(tick, nowMs);
  }
}

}  // namespace hlx
