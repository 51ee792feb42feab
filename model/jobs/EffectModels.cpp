/*
 * Answers an effect's model from its provider's cache, or fetches the file, builds the model on
 * the spot and caches it. GetEffectModel runs the checks from cheapest to dearest and leaves at
 * the first that fails, with the shared empty entry. BuildEffectModel applies the definition's
 * edits before materials are resolved and batches built, so those steps see the final colours and
 * textures.
 */
#include "model/jobs/EffectModels.h"

#include "cache/CacheTokens.h"
#include "core/buffer/ByteBuffer.h"
#include "model/mesh/MeshRenderable.h"

namespace hlx {

bool BuildEffectModel(RenderModel& model, const GraphicEffectDefinition& d, ByteBuffer& file, ModelContext* context) {
  model.modelIds.assign(1, static_cast<uint32_t>(d.model));
  if (!model.Decode(file)) return false;
  if (d.scaleHorizontal != 1.0f || d.scaleVertical != 1.0f) {
    // The horizontal factor serves both x and z: horizontal 2 and vertical 3 scale by (2, 3, 2).
    model.Scale(d.scaleHorizontal, d.scaleVertical, d.scaleHorizontal);
  }
  if (!d.recolourFrom.empty()) model.Recolour(d.recolourFrom, d.recolourTo);
  if (!d.retextureFrom.empty()) model.Retexture(d.retextureFrom, d.retextureTo);
  model.ScaleLightness(static_cast<uint16_t>(d.shade));
  const MaterialTable* materials = context != nullptr ? context->materials : nullptr;
  if (materials != nullptr) model.ResolveMaterials(*materials);
  model.SortMeshes(context != nullptr ? context->batchKeys : nullptr);
  // A non-null materials pointer implies a non-null context, so the context is read here without
  // its own test.
  if (materials != nullptr && context->materialSets != nullptr) {
    model.BuildBatches(*materials, *context->materialSets, true);
  } else {
    // Without texture sets the faces still get their colours, as the
    // worker-built models do.
    for (MeshHandle& mesh : model.meshes) mesh->ApplyMaterialColours({});
  }
  model.SetMeshFlag(0);
  // Bounds are taken after scaling, so they fit the model as drawn.
  model.ComputeBounds();
  // The batches changed the mesh flags the vertex flags are drawn from.
  for (MeshHandle& mesh : model.meshes) mesh->SetVertexFlags();
  model.QuantisePositions();
  model.FinishBuild();
  return true;
}

const AssetStatus& ArchiveEffectModelFiles::RequestModelFile(int32_t modelId, SharedByteArray& file) {
  if (archives_ == nullptr || modelArchive_ == nullptr || modelId < 0) return kAssetFailed;
  return archives_->RequestFile(file, *modelArchive_, modelId, kPriorityLevels[1], false, false);
}

const EffectModelCache::Entry& GetEffectModel(const GraphicEffectDefinition& d, const AssetStatus** status,
                                              const EffectModelSource& source) {
  // The cast also gives null for a null provider, so a definition without one fails the same way
  // as one of another kind.
  auto* provider = dynamic_cast<GraphicEffectProvider*>(d.Provider());
  if (provider == nullptr) {
    if (status != nullptr) *status = &kAssetFailed;
    return EffectModelCache::Empty();
  }
  // The id is sign-extended as in DefinitionModelKey without an override; the insertion at the end
  // must use the same key or the model would not be found again.
  const EffectModelCache::Entry& held = provider->frontCache.Get(static_cast<uint64_t>(static_cast<int64_t>(d.Id())));
  if (held.ref) {
    if (status != nullptr) *status = &kAssetDone;
    return held;
  }
  // Both switches must agree; without a context only the caller's counts. This comes after the
  // cache lookup, so models already built are still answered while building is off.
  const bool allowed = source.buildAllowed &&
                       (source.context == nullptr ||
                        ModelBuildAllowed(source.context->rendererHasResource, source.context->globalResourceExists));
  if (!allowed) return EffectModelCache::Empty();
  if (source.files == nullptr || d.model < 0) {
    if (status != nullptr) *status = &kAssetFailed;
    return EffectModelCache::Empty();
  }
  SharedByteArray file;
  const AssetStatus& fetched = source.files->RequestModelFile(d.model, file);
  if (!IsDone(fetched) || !file) {
    // A fetch that is done but brought no file becomes Failed, since passing Done on would promise
    // a model.
    if (status != nullptr) *status = IsDone(fetched) ? &kAssetFailed : &fetched;
    return EffectModelCache::Empty();
  }
  SharedRef<RenderModel> model = MakePooledModel();
  // The buffer is rewound so that decoding starts at the file's first byte, wherever an earlier
  // read left it.
  file->SetPosition(0);
  // On failure the local reference lets the half-built model go, and nothing enters the cache.
  if (!model || !BuildEffectModel(*model, d, *file, source.context)) {
    if (status != nullptr) *status = &kAssetFailed;
    return EffectModelCache::Empty();
  }
  if (status != nullptr) *status = &kAssetDone;
  return provider->frontCache.Insert(model, static_cast<uint64_t>(static_cast<int64_t>(d.Id())));
}

}  // namespace hlx
