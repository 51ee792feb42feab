/*
 * Gets the one built model of a definition for a caller that repeats the call until it settles.
 * RequestSingleModel first lets ResolveHeldModel answer from the shared table or the caller's
 * handle; when neither settles the call, it checks the file, fetches its bytes and starts a build
 * through SubmitDefinitionModel. LoadModelFile wraps this for objects that keep their own model
 * and missing flag. Pending asks for another call later.
 */
#include "scene/node/SingleModelRequest.h"

#include "assets/pool/AssetWorkerPool.h"
#include "model/jobs/ModelBuildRequest.h"

namespace hlx {

bool ResolveHeldModel(DefinitionModelRequests& table, uint64_t key, ModelHandle& handle, ModelRequestStatus& status) {
  table.Collect();
  status = ModelRequestStatus::Pending;
  // A key settled here ends the call with status still Pending, so the caller neither starts a
  // build nor takes a model from this call.
  if (table.SettleOwn(key)) return true;
  if (SharedRef<RenderModel> cached = table.Lookup(key)) {
    handle.model = cached;
    handle.request = SharedRef<AssetRequest>{};
  }
  // Taken before Poll, so a true answer from an empty handle is not reported as Done. A handle
  // still empty afterwards gives false at the end, which lets a build start.
  const bool held = handle.model || handle.request;
  if (handle.Poll() && held) {
    status = ModelRequestStatus::Done;
    return true;
  }
  return handle.model || handle.request;
}

ModelRequestStatus SubmitDefinitionModel(AssetWorkerPool& pool, DefinitionModelRequests& table, uint64_t key,
                                         const SharedRef<ModelBuildRequest>& request, const SharedRef<RenderModel>& model,
                                         uint8_t expectedLevel, ModelHandle& handle) {
  pool.Submit(request);
  table.Insert(key, request);
  handle.model = model;
  handle.request = request;
  handle.expectedLevel = expectedLevel;
  return handle.Poll() ? ModelRequestStatus::Done : ModelRequestStatus::Pending;
}

void LoadModelFile(const SingleModelRequestArgs& services, int32_t id, ModelHandle& handle,
                   SharedRef<RenderModel>& model, bool& missing) {
  if (model || missing || id < 0) return;
  if (services.owner == nullptr || services.context == nullptr || services.pool == nullptr ||
      services.files == nullptr) {
    return;
  }
  SingleModelRequestArgs args = services;
  args.definitionId = id;
  args.modelId = id;
  const ModelRequestStatus status = RequestSingleModel(args, handle);
  if (status == ModelRequestStatus::Failed) {
    missing = true;
    handle.Reset();
    return;
  }
  // Stage 4 is the level RequestSingleModel asks for. A Done answer with a model at another stage
  // leaves model empty, so the next call asks again.
  if (status == ModelRequestStatus::Done && handle.model && handle.model->buildStage == 4) model = handle.model;
}

ModelRequestStatus RequestSingleModel(const SingleModelRequestArgs& args, ModelHandle& handle) {
  DefinitionModelRequests& owner = *args.owner;
  const uint64_t key = DefinitionModelKey(args.definitionId, nullptr);
  ModelRequestStatus status;
  if (ResolveHeldModel(owner, key, handle, status)) return status;
  if (!args.buildAllowed) return ModelRequestStatus::Pending;
  switch (args.files->Exists(args.modelId)) {
    case ModelFileSource::State::Failed: return ModelRequestStatus::Failed;
    case ModelFileSource::State::Pending: return ModelRequestStatus::Pending;
    case ModelFileSource::State::Done: break;
  }
  // Room is checked before the fetch, so a full pool costs no file read. The Pending returns from
  // here to the submit record nothing, and the next call simply tries again.
  if (!args.pool->HasRoom(kSingleModelPriority)) return ModelRequestStatus::Pending;
  DataBlockList files(1);
  if (!args.files->Fetch(args.modelId, files[0])) return ModelRequestStatus::Pending;
  SharedRef<RenderModel> model = MakePooledModel();
  SharedRef<ModelBuildRequest> request =
      MakeModelBuildRequest(kSingleModelPriority, 4, 0, args.context, files, model);
  if (!request) return ModelRequestStatus::Pending;
  if (ModelCompositionRecipe* input = request->Input()) input->modelByteA = 1;
  return SubmitDefinitionModel(*args.pool, owner, key, request, model, 4, handle);
}

}  // namespace hlx
