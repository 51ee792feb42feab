#include "model/jobs/ModelBuildRequest.h"

#include <typeinfo>

#include "core/memory/FixedPool.h"
#include "core/memory/Prefetch.h"

namespace hlx {

ModelBuildRequest::ModelBuildRequest(int32_t priority, uint8_t buildLevel, uint8_t sortMeshes, ModelContext* context,
                                     DataBlockList& modelData, SharedRef<RenderModel> model)
    : AssetRequest(kAssetJobModelBuild, priority), buildLevel(buildLevel), context(context), model(std::move(model)) {
  SharedRef<ModelCompositionRecipe> in = FixedPool<ModelCompositionRecipe, kModelBuildInputSlots>::Acquire();
  if (!in) return;
  if (context != nullptr) {
    in->sortContext = context->batchKeys;
    in->materialTable = context->materials;
    in->materialSets = context->materialSets;
  }
  in->parts.swap(modelData);
  partsAt_ = in->parts.data();
  partsBytes_ = in->parts.size() * sizeof(in->parts[0]);
  in->buildLevel = buildLevel;
  in->sortMeshes = sortMeshes;
  in->target = this->model.Share();
  buildInput = std::move(in);
}

ModelBuildRequest::~ModelBuildRequest() {
  buildInput.Reset();
  model.Reset();
}

void ModelBuildRequest::Cancel() {
  ModelCompositionRecipe* in = Input();
  if (in != nullptr && in->mutex.try_lock()) {
    model.Reset();
    // Held here so the input outlives its unlock even when this was its last reference.
    SharedRef<AssetObject> held = std::move(buildInput);
    in->target.Reset();
    in->mutex.unlock();
    held.Reset();
  }
  AssetRequest::Cancel();
}

const AssetStatus& ModelBuildRequest::Poll(ArchiveSet*, AssetDefinitionContext*) {
  if (!buildInput) return kAssetFailed;
  if (context != nullptr && !ModelBuildAllowed(context->rendererHasResource, context->globalResourceExists)) {
    return kAssetPending;
  }
  // The recipe moves over to the input that the job, made right after,
  // takes: no count changes hands twice for it. Input() answers null from
  // here on, as it does once the job is made.
  input = std::move(buildInput);
  return kAssetDone;
}

SharedRef<AssetJob> ModelBuildRequest::CreateJob() {
  SharedRef<ModelCompositionJob> job = FixedPool<ModelCompositionJob, kModelBuildJobSlots>::Acquire();
  if (!job) return job;
  // The job becomes the recipe's only holder, so that the worker that builds
  // the model frees the recipe too: the main thread, which makes and drops
  // requests by the hundred in a busy tick, never touches it again.
  job->preparedResult = AcquireCompositionResult();
  // The recipe's target is the request's model until a cancel, and a
  // cancelled request makes no job.
  if (input) {
    job->NoteReach(static_cast<const ModelCompositionRecipe*>(input.get()), model, partsAt_, partsBytes_);
  }
  job->input = std::move(input);
  buildInput.Reset();
  return job;
}

SharedRef<AssetObject> ModelBuildRequest::Finish(const SharedRef<AssetObject>& finishedJobResult) {
  if (!finishedJobResult) return finishedJobResult;
  if (IsCancelled()) {
    model.Reset();
    buildInput.Reset();
    return finishedJobResult;
  }
  // Read through the caller's reference: no use count of the result or the
  // model changes hands here, each a locked instruction on lines the worker
  // wrote last.
  // The class is final: comparing the type answers what a cast would, without the cast's walk.
  const AssetObject& object = *finishedJobResult;
  if (typeid(object) != typeid(CompositionResult)) return finishedJobResult;
  const auto* built = static_cast<const CompositionResult*>(finishedJobResult.get());
  if (!built->model) return finishedJobResult;
  // Whoever takes the model next (the requester's handle, or the result's
  // release) writes its counts, on a line the worker wrote last: the line
  // is asked for now, while the finishes go on.
  PrefetchLineForWrite(built->model.block());
  if (model.get() != built->model.get()) model = built->model;
  // Materials the texture manager had not leased when the worker built the
  // model are leased by now (the sets' source serves them on this thread):
  // assign them again so the model draws with its textures.
  if (context != nullptr && context->materials != nullptr && context->materialSets != nullptr &&
      !model->materialSets.empty()) {
    bool complete = true;
    for (const auto& set : model->materialSets) complete = complete && (!set || set->Complete());
    if (!complete) {
      const uint8_t stage = model->buildStage;
      model->BuildBatches(*context->materials, *context->materialSets, true);
      model->buildStage = stage;
    }
  }
  if (buildLevel > 3) {
    model->QuantisePositions();
    model->FinishBuild();
  }
  return finishedJobResult;
}

SharedRef<ModelBuildRequest> MakeModelBuildRequest(int32_t priority, uint8_t buildLevel, uint8_t sortMeshes,
                                                   ModelContext* context, DataBlockList& modelData,
                                                   SharedRef<RenderModel> model) {
  return FixedPool<ModelBuildRequest, kModelBuildRequestSlots>::Acquire(priority, buildLevel, sortMeshes, context,
                                                                        modelData, std::move(model));
}

}  // namespace hlx
