#include "scene/node/ItemModelRequest.h"

#include "assets/pool/AssetWorkerPool.h"
#include "definitions/types/ItemDefinition.h"
#include "model/jobs/ModelBuildRequest.h"
#include "model/mesh/MeshRenderable.h"

namespace hlx {

namespace {

bool ItemBufferSetCurrent(const GeometryBuffers& state, uint64_t generation) {
  if (state.positionBuffer.backendId != generation || state.attributeBuffer.backendId != generation) return false;
  const uint32_t indexCount = state.indexBufferCount < 5 ? state.indexBufferCount : 5;
  for (uint32_t i = 0; i < indexCount; ++i) {
    if (state.indexBuffers[i].backendId != generation) return false;
  }
  return true;
}

}  // namespace

ItemModelRecipe ItemModelRecipeOf(const ItemDefinition& item) {
  ItemModelRecipe recipe;
  recipe.id = item.Id();
  recipe.modelId = item.modelReference;
  recipe.recolourFrom = item.replaceFind1;
  recipe.recolourTo = item.replaceWith1;
  recipe.retextureFrom = item.replaceFind2;
  recipe.retextureTo = item.replaceWith2;
  recipe.lightness = item.value113;
  recipe.scale = {item.scaleX, item.scaleY, item.scaleZ};
  recipe.scalePresent = item.scalePresent;
  return recipe;
}

bool ItemModelBuffersCurrent(const RenderModel& model, const ModelGeneration& device) {
  for (const MeshHandle& mesh : model.meshes) {
    if (!device.current) return false;
    if (mesh && !ItemBufferSetCurrent(mesh->geometry->buffers, device.generation)) return false;
  }
  if (model.billboards.empty()) return true;
  if (!device.current) return false;
  for (const BillboardHandle& billboard : model.billboards) {
    if (billboard && !ItemBufferSetCurrent(billboard->geometry->buffers, device.generation)) return false;
  }
  return true;
}

ModelRequestStatus RequestItemModel(const ItemModelRecipe& item, const ItemModelRequestArgs& args,
                                    ModelHandle& handle) {
  DefinitionModelRequests& table = args.appearance != nullptr ? args.appearance->ItemModels() : *args.registry;
  const uint64_t key = DefinitionModelKey(item.id, nullptr);
  table.Collect();
  if (table.SettleOwn(key)) return ModelRequestStatus::Pending;
  if (SharedRef<RenderModel> cached = table.Lookup(key)) {
    handle.model = cached;
    handle.request = SharedRef<AssetRequest>{};
  }
  if (handle.Poll()) {
    // A model whose buffers belong to an older device generation is rebuilt.
    if (ItemModelBuffersCurrent(*handle.model, args.device)) return ModelRequestStatus::Done;
  } else if (handle.model || handle.request) {
    return ModelRequestStatus::Pending;
  }
  if (!args.buildAllowed) return ModelRequestStatus::Pending;
  switch (args.files->Exists(item.modelId)) {
    case ModelFileSource::State::Failed: return ModelRequestStatus::Failed;
    case ModelFileSource::State::Pending: return ModelRequestStatus::Pending;
    case ModelFileSource::State::Done: break;
  }
  if (!args.pool->HasRoom(kItemModelPriority)) return ModelRequestStatus::Pending;
  DataBlockList data(1);
  if (!args.files->Fetch(item.modelId, data[0])) return ModelRequestStatus::Pending;
  SharedRef<RenderModel> model = MakePooledModel();
  if (!model) return ModelRequestStatus::Pending;
  model->modelIds.assign(1, static_cast<uint32_t>(item.modelId));
  SharedRef<ModelBuildRequest> request = MakeModelBuildRequest(kItemModelPriority, 4, 1, args.context, data, model);
  if (!request) return ModelRequestStatus::Pending;
  if (ModelCompositionRecipe* input = request->Input()) {
    if (item.scalePresent != 0) input->scale = {item.scale[0], item.scale[1], item.scale[2]};
    input->recolourFind = item.recolourFrom;
    input->recolourReplace = item.recolourTo;
    input->retextureFind = item.retextureFrom;
    input->retextureReplace = item.retextureTo;
    if (args.appearance != nullptr) args.appearance->AddReplacements(*input);
    input->lightness = static_cast<int16_t>(static_cast<uint16_t>(item.lightness) + 64u);
    input->modelByteB = 1;
  }
  args.pool->Submit(request);
  table.Insert(key, request);
  handle.model = model;
  handle.request = request;
  handle.expectedLevel = 4;
  return handle.Poll() ? ModelRequestStatus::Done : ModelRequestStatus::Pending;
}

}  // namespace hlx
