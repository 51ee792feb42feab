#include "app/init/models/ClientModelBuilds.h"

#include "app/init/world/WorldLocationWiring.h"
#include "assets/pool/AssetWorkerPool.h"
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
  DataBlockList data(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    if (!files_->Fetch(ids[i], data[i])) return kAssetPending;
  }
  built = MakePooledModel();
  if (!built) return kAssetPending;
  built->modelIds.assign(ids.begin(), ids.end());
  request = MakeModelBuildRequest(priority, level, 1, &context_, data, built);
  return request ? kAssetDone : kAssetPending;
}

}  // namespace hlx
