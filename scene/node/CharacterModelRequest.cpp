#include "scene/node/CharacterModelRequest.h"

#include "assets/pool/AssetWorkerPool.h"
#include "definitions/types/CharacterDefinition.h"
#include "model/jobs/ModelBuildRequest.h"

namespace hlx {

ModelRequestStatus RequestCharacterModel(const CharacterModelRequestArgs& args, const CharacterDefinition& d,
                                         CharacterModelList list, ModelHandle& handle) {
  if (args.table == nullptr || args.pool == nullptr || args.files == nullptr) return ModelRequestStatus::Failed;
  DefinitionModelRequests& table = *args.table;
  const CharacterModelOverride* o = args.override;
  const uint64_t key = DefinitionModelKey(d.Id(), o != nullptr ? &o->version : nullptr);
  ModelRequestStatus status;
  if (ResolveHeldModel(table, key, handle, status)) return status;
  if (!args.buildAllowed) return ModelRequestStatus::Pending;

  const std::vector<int32_t>& listed = list == CharacterModelList::Main ? d.modelIds : d.secondModelIds;
  const std::vector<int32_t>& ids = o != nullptr && !o->models.empty() ? o->models : listed;
  bool any = false;
  bool present = true;
  for (int32_t id : ids) {
    if (id == -1) continue;
    any = true;
    // A file still on its way or missing from the archive both wait: the
    // definition may name a model that a later update brings.
    if (args.files->Exists(id) != ModelFileSource::State::Done) present = false;
  }
  if (!any) return ModelRequestStatus::Done;
  if (!present || !args.pool->HasRoom(kCharacterModelPriority)) return ModelRequestStatus::Pending;

  DataBlockList files;
  files.reserve(ids.size());
  for (int32_t id : ids) {
    if (id == -1) continue;
    files.emplace_back();
    if (!args.files->Fetch(id, files.back())) return ModelRequestStatus::Pending;
  }
  SharedRef<RenderModel> model = MakePooledModel();
  SharedRef<ModelBuildRequest> request =
      MakeModelBuildRequest(kCharacterModelPriority, kCharacterModelLevel, 1, args.context, files, model);
  if (!request) return ModelRequestStatus::Pending;
  if (ModelCompositionRecipe* in = request->Input()) {
    if (list == CharacterModelList::Main) {
      // One offset per built model: the -1 entries of the list build nothing.
      for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == -1) continue;
        in->partOffsets.push_back(i < d.modelOffsets.size() ? d.modelOffsets[i] : ModelCompositionRecipe::Vec3{0, 0, 0});
      }
      in->scale = {d.scaleX, d.scaleY, d.scaleZ};
    }
    if (o != nullptr && !o->recolourTo.empty()) {
      in->SetRecolour(d.recolourSource, o->recolourTo);
    } else {
      in->recolourFind = d.recolourSource;
      in->recolourReplace = d.recolourDestination;
    }
    in->recolourIndexBytes = d.byteList42;
    in->retextureFind = d.retextureSource;
    in->retextureReplace = o != nullptr && !o->retextureTo.empty() ? o->retextureTo : d.retextureDestination;
    in->lightness = d.lightness;
    in->SetTint(d.tint[0], d.tint[1], d.tint[2], d.tint[3]);
  }
  return SubmitDefinitionModel(*args.pool, table, key, request, model, kCharacterModelLevel, handle);
}

}  // namespace hlx
