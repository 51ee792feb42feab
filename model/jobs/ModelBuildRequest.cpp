#include "model/jobs/ModelBuildRequest.h"

#include <memory>

#include "core/buffer/ByteBuffer.h"
#include "core/memory/FixedPool.h"

namespace hlx {
namespace {

// Pooled empty models for the builds (the heap when the pool is full).
inline constexpr int32_t kBuiltModelSlots = 3072;

// The object behind `ref` as a T, sharing its use count; empty when it is not one.
template <typename T>
SharedRef<T> As(const SharedRef<AssetObject>& ref) {
  T* object = dynamic_cast<T*>(ref.get());
  if (object == nullptr) return SharedRef<T>();
  ref.block()->AddRef();
  return SharedRef<T>::Adopt(ref.block(), object);
}

void SplitPairs(const ModelBuildInput::ColourPairs& pairs, std::vector<uint16_t>& from, std::vector<uint16_t>& to) {
  for (const auto& [f, t] : pairs) {
    from.push_back(static_cast<uint16_t>(f));
    to.push_back(static_cast<uint16_t>(t));
  }
}

// Decodes one model file and applies the operations of its own entries.
bool BuildPart(const ModelBuildInput& in, size_t index, RenderModel& part) {
  const std::vector<uint8_t>& bytes = in.modelData[index];
  ByteBuffer buffer;
  buffer.Resize(bytes.size());
  buffer.SetPosition(0);
  if (!bytes.empty()) buffer.WriteBytes(bytes.data(), bytes.size());
  buffer.SetPosition(0);
  if (!part.Decode(buffer)) return false;
  if (index < in.modelScales.size() && in.modelScales[index] != 1.0f) {
    const float s = in.modelScales[index];
    part.Scale(s, s, s);
  }
  if (index < in.modelTranslations.size()) {
    const auto& t = in.modelTranslations[index];
    part.Translate(t[0], t[1], t[2]);
  }
  if (index < in.modelOffsets.size()) {
    const auto& t = in.modelOffsets[index];
    part.Translate(t[0], t[1], t[2]);
  }
  std::vector<uint16_t> from, to;
  if (index < in.modelRecolours.size() && !in.modelRecolours[index].empty()) {
    SplitPairs(in.modelRecolours[index], from, to);
    part.Recolour(from, to);
  }
  from.clear();
  to.clear();
  if (index < in.modelRetextures.size() && !in.modelRetextures[index].empty()) {
    SplitPairs(in.modelRetextures[index], from, to);
    part.Retexture(from, to);
  }
  return true;
}

}  // namespace

const AssetStatus& ModelBuildJob::Run(void*) {
  SharedRef<ModelBuildInput> in = As<ModelBuildInput>(input);
  if (!in) return kAssetFailed;
  std::lock_guard<std::mutex> hold(in->lock);
  // A cancel that took the lock first has let go of the model.
  if (!in->model) return kAssetFailed;
  if (in->modelData.empty()) return kAssetDone;  // nothing to build: no result

  // Every file decodes into a model of its own first, so a bad file fails
  // the job before the requester's model is touched.
  std::vector<std::unique_ptr<RenderModel>> parts;
  parts.reserve(in->modelData.size());
  for (size_t i = 0; i < in->modelData.size(); ++i) {
    auto part = std::make_unique<RenderModel>();
    if (!BuildPart(*in, i, *part)) return kAssetFailed;
    parts.push_back(std::move(part));
  }

  RenderModel& model = *in->model;
  model.Init();
  // The parts go right after: the model takes their meshes over instead of
  // copying them.
  for (const auto& part : parts) model.AppendTakingOver(*part);
  parts.clear();
  if (in->scale[0] != 1.0f || in->scale[1] != 1.0f || in->scale[2] != 1.0f) {
    model.Scale(in->scale[0], in->scale[1], in->scale[2]);
  }
  if (in->offset[0] != 0.0f || in->offset[1] != 0.0f || in->offset[2] != 0.0f) {
    model.Translate(in->offset[0], in->offset[1], in->offset[2]);
  }
  if (in->recolourOverridden != 0 && !in->recolourFrom.empty()) model.Recolour(in->recolourFrom, in->recolourTo);
  if (!in->retextureFrom.empty()) model.Retexture(in->retextureFrom, in->retextureTo);
  if (in->lightness != 0) model.ScaleLightness(static_cast<uint16_t>(in->lightness));
  if (in->meshFlag != 0) model.SetMeshFlag(in->meshFlag);
  if (in->materials != nullptr) model.ResolveMaterials(*in->materials);
  if (in->materials != nullptr && in->materialSets != nullptr) {
    model.BuildBatches(*in->materials, *in->materialSets, true);
  } else {
    // Without texture sets the faces still get their colours, as a model
    // built on the main thread does; otherwise it draws nothing.
    for (MeshHandle& mesh : model.meshes) mesh->ApplyMaterialColours({});
  }
  if (in->sortMeshes != 0) model.SortMeshes(in->batchKeys);
  model.ComputeBounds();
  // The worker's part ends below the GL-bound stage 4, which Finish reaches
  // on the main thread.
  model.buildStage = in->buildLevel < 3 ? in->buildLevel : 3;

  auto built = FixedPool<ModelBuildResult, kModelBuildResultSlots>::Acquire();
  if (!built) return kAssetFailed;
  built->model = in->model;
  result = built;
  return kAssetDone;
}

ModelBuildRequest::ModelBuildRequest(int32_t priority, uint8_t buildLevel, uint8_t sortMeshes, ModelContext* context,
                                     DataBlockList& modelData, const SharedRef<RenderModel>& model)
    : AssetRequest(kAssetJobModelBuild, priority), buildLevel(buildLevel), context(context), model(model) {
  SharedRef<ModelBuildInput> in = FixedPool<ModelBuildInput, kModelBuildInputSlots>::Acquire();
  if (!in) return;
  if (context != nullptr) {
    in->batchKeys = context->batchKeys;
    in->materials = context->materials;
    in->materialSets = context->materialSets;
  }
  in->modelData.swap(modelData);
  in->buildLevel = buildLevel;
  in->sortMeshes = sortMeshes;
  in->model = model;
  buildInput = std::move(in);
}

ModelBuildRequest::~ModelBuildRequest() {
  buildInput.Reset();
  model.Reset();
}

void ModelBuildRequest::Cancel() {
  ModelBuildInput* in = Input();
  if (in != nullptr && in->lock.try_lock()) {
    model.Reset();
    // Held here so the input outlives its unlock even when this was its last reference.
    SharedRef<AssetObject> held = std::move(buildInput);
    in->model.Reset();
    in->lock.unlock();
    held.Reset();
  }
  AssetRequest::Cancel();
}

const AssetStatus& ModelBuildRequest::Poll(ArchiveSet*, AssetDefinitionContext*) {
  if (!buildInput) return kAssetFailed;
  if (context != nullptr && !ModelBuildAllowed(context->rendererHasResource, context->globalResourceExists)) {
    return kAssetPending;
  }
  input = buildInput;
  return kAssetDone;
}

SharedRef<AssetJob> ModelBuildRequest::CreateJob() { return FixedPool<ModelBuildJob, kModelBuildJobSlots>::Acquire(); }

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
  const auto* built = dynamic_cast<const ModelBuildResult*>(finishedJobResult.get());
  if (built == nullptr || !built->model) return finishedJobResult;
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
                                                   const SharedRef<RenderModel>& model) {
  return FixedPool<ModelBuildRequest, kModelBuildRequestSlots>::Acquire(priority, buildLevel, sortMeshes, context,
                                                                        modelData, model);
}

SharedRef<RenderModel> MakePooledModel() { return FixedPool<RenderModel, kBuiltModelSlots>::Acquire(); }

}  // namespace hlx
