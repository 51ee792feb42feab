#include "scene/node/SingleModelRequest.h"

#include "assets/pool/AssetWorkerPool.h"
#include "model/jobs/ModelBuildRequest.h"

namespace hlx {

ModelRequestStatus RequestSingleModel(const SingleModelRequestArgs& args, ModelHandle& handle) {
  DefinitionModelRequests& owner = *args.owner;
  const uint64_t key = DefinitionModelKey(args.definitionId, nullptr);
  owner.Collect();
  if (owner.SettleOwn(key)) return ModelRequestStatus::Pending;
  if (SharedRef<RenderModel> cached = owner.Lookup(key)) {
    handle.model = cached;
    handle.request = SharedRef<AssetRequest>{};
  }
  const bool held = handle.model || handle.request;
  if (handle.Poll() && held) return ModelRequestStatus::Done;
  if (handle.model || handle.request) return ModelRequestStatus::Pending;
  if (!args.buildAllowed) return ModelRequestStatus::Pending;
  switch (args.files->Exists(args.modelId)) {
    case ModelFileSource::State::Failed: return ModelRequestStatus::Failed;
    case ModelFileSource::State::Pending: return ModelRequestStatus::Pending;
    case ModelFileSource::State::Done: break;
  }
  if (!args.pool->HasRoom(kSingleModelPriority)) return ModelRequestStatus::Pending;
  DataBlockList files(1);
  if (!args.files->Fetch(args.modelId, files[0])) return ModelRequestStatus::Pending;
  SharedRef<RenderModel> model = MakePooledModel();
  SharedRef<ModelBuildRequest> request =
      MakeModelBuildRequest(kSingleModelPriority, 4, 0, args.context, files, model);
  if (!request) return ModelRequestStatus::Pending;
  if (ModelBuildInput* input = request->Input()) input->firstModelFlag = 1;
  args.pool->Submit(request);
  owner.Insert(key, request);
  handle.model = model;
  handle.request = request;
  handle.expectedLevel = 4;
  return handle.Poll() ? ModelRequestStatus::Done : ModelRequestStatus::Pending;
}

}  // namespace hlx
