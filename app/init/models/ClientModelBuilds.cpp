#include "app/init/models/ClientModelBuilds.h"

#include "app/init/world/WorldLocationWiring.h"
#include "assets/pool/AssetWorkerPool.h"
#include "model/jobs/ModelComposition.h"
#include "scene/node/SceneOwner.h"

namespace hlx {

ClientModelBuilds::ClientModelBuilds() {
  materials_.defaultEntry.valid = 1;
  context_.materials = &materials_;
}

ClientModelBuilds::~ClientModelBuilds() = default;

void ClientModelBuilds::Bind(DefinitionManager* definitions, ArchiveSet* archives, const ArchiveInfo* modelArchive,
                             AssetWorkerPool* pool) {
  definitions_ = definitions;
  pool_ = pool;
  if (!files_ || archives != archives_ || modelArchive != modelArchive_) {
    archives_ = archives;
    modelArchive_ = modelArchive;
    files_ = std::make_unique<ClientModelFiles>(archives, modelArchive);
  }
}

const AssetStatus& ClientModelBuilds::StartFileBuild(const std::vector<int32_t>& ids, int32_t priority,
                                                     uint8_t level, SharedRef<ModelBuildRequest>& request,
                                                     SharedRef<RenderModel>& built) {
  for (int32_t id : ids) {
    switch (files_->Exists(id)) {
      case ModelFileSource::State::Failed: return kAssetFailed;
      case ModelFileSource::State::Pending: return kAssetPending;
      case ModelFileSource::State::Done: break;
    }
  }
  if (!pool_->HasRoom(priority)) return kAssetPending;
  // The files go into the lists a finished build left, with their room:
  // the same looks are built again as their players come and go.
  KeptBuildFiles kept;
  TakeKeptBuildFiles(kept, ids.size());
  DataBlockList& data = kept.files;
  if (data.size() < ids.size()) data.resize(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    if (!files_->FetchFitting(ids[i], data, i)) {
      KeepBuildFiles(kept);
      return kAssetPending;
    }
  }
  data.resize(ids.size());  // the kept room no file of this build took goes
  built = MakePooledModel();
  if (!built) {
    KeepBuildFiles(kept);
    return kAssetPending;
  }
  // The replacement pairs' room waits for a build that has pairs.
  for (size_t k = 0; k < 2; ++k) {
    if (keptPairs_[k].capacity() < kept.pairs[k].capacity()) keptPairs_[k].swap(kept.pairs[k]);
  }
  kept.ids.assign(ids.begin(), ids.end());
  request = MakeModelBuildRequest(priority, level, 1, &context_, data, built);
  // The build names the model after the files (its worker writes them).
  if (ModelCompositionRecipe* input = request ? request->Input() : nullptr) {
    input->fileIds.swap(kept.ids);
    input->keepsFiles = 1;
  } else {
    built->modelIds.swap(kept.ids);
  }
  return request ? kAssetDone : kAssetPending;
}

}  // namespace hlx
