#include "scene/node/EffectModelRequest.h"

#include "assets/pool/AssetWorkerPool.h"
#include "definitions/types/GraphicEffectDefinition.h"
#include "model/jobs/ModelBuildRequest.h"

namespace hlx {

ModelRequestStatus RequestEffectModel(const EffectModelRequestArgs& args, const GraphicEffectDefinition& d,
                                      ModelHandle& handle) {
  if (args.table == nullptr || args.pool == nullptr || args.files == nullptr) return ModelRequestStatus::Failed;
  if (d.model == -1) return ModelRequestStatus::Done;
  DefinitionModelRequests& table = *args.table;
  const uint64_t key = DefinitionModelKey(d.Id(), nullptr);
  ModelRequestStatus status;
  if (ResolveHeldModel(table, key, handle, status)) return status;
  if (!args.buildAllowed) return ModelRequestStatus::Pending;
  switch (args.files->Exists(d.model)) {
    case ModelFileSource::State::Failed: return ModelRequestStatus::Failed;
    case ModelFileSource::State::Pending: return ModelRequestStatus::Pending;
    case ModelFileSource::State::Done: break;
  }
  if (!args.pool->HasRoom(kEffectModelPriority)) return ModelRequestStatus::Pending;
  DataBlockList files(1);
  if (!args.files->Fetch(d.model, files[0])) return ModelRequestStatus::Pending;
  SharedRef<RenderModel> model = MakePooledModel();
  SharedRef<ModelBuildRequest> request = MakeModelBuildRequest(kEffectModelPriority, 4, 1, args.context, files, model);
  if (!request) return ModelRequestStatus::Pending;
  if (ModelBuildInput* in = request->Input()) {
    in->recolourFrom = d.recolourFrom;
    in->recolourTo = d.recolourTo;
    in->retextureFrom = d.retextureFrom;
    in->retextureTo = d.retextureTo;
    in->scale = {d.scaleHorizontal, d.scaleVertical, d.scaleHorizontal};
    in->definitionId = d.Id();
  }
  return SubmitDefinitionModel(*args.pool, table, key, request, model, 4, handle);
}

}  // namespace hlx
