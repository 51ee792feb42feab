/*
 * Keeps a material table with a valid default entry, and a model file source that follows the
 * archives last bound.
 */
#include "app/init/ClientModelBuilds.h"

#include "app/init/WorldLocationWiring.h"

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
  // Binding the same archive pair again keeps the files object; only the definitions and pool
  // pointers change.
  if (!files_ || archives != archives_ || modelArchive != modelArchive_) {
    archives_ = archives;
    modelArchive_ = modelArchive;
    files_ = std::make_unique<ClientModelFiles>(archives, modelArchive);
  }
}

}  // namespace hlx
