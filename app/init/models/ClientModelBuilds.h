// Owns: the model context its subclasses' builds read.
// Binds: the definition manager, archives and workers (Bind) to a model owner.
// Order: bound once the boot made those (stages 14 to 16), each tick its owner runs.
//
// ClientModelBuilds: where an owner of definition models takes its builds
// from -- the definition manager, the cache's model archive (read through
// ClientModelFiles), the asset worker pool and the model context the builds
// read (default materials until the client's material context fills it).
//
// Bind gives the current definition manager, archives, model archive and
// worker pool; each may be null until the boot has made it. The owner keeps
// its own pending requests and cancels them in its destructor, before this
// base (whose context they read) goes. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/build/MaterialTable.h"
#include "model/jobs/ModelComposition.h"
#include "model/jobs/ModelBuildRequest.h"

namespace hlx {

class ArchiveSet;
class AssetWorkerPool;
class ClientModelFiles;
class DefinitionManager;
struct ArchiveInfo;

class ClientModelBuilds {
 public:
  ClientModelBuilds(const ClientModelBuilds&) = delete;
  ClientModelBuilds& operator=(const ClientModelBuilds&) = delete;

  void Bind(DefinitionManager* definitions, ArchiveSet* archives, const ArchiveInfo* modelArchive,
            AssetWorkerPool* pool);
  // What the builds read; the client's material context fills it each tick.
  ModelContext& Context() { return context_; }

  bool buildAllowed = true;

 protected:
  ClientModelBuilds();
  ~ClientModelBuilds();

  // A build of the model files `ids` (all of them read from the cache) into
  // one fresh pooled model `built`, at `priority` and `level`: Done with
  // `request` made, Pending while a file, the pool's room or a pooled model is not
  // there yet, Failed when a file is missing for good. The caller has
  // checked that builds are allowed and that the pool and files are bound.
  const AssetStatus& StartFileBuild(const std::vector<int32_t>& ids, int32_t priority, uint8_t level,
                                    SharedRef<ModelBuildRequest>& request, SharedRef<RenderModel>& built);

  DefinitionManager* definitions_ = nullptr;
  ArchiveSet* archives_ = nullptr;
  const ArchiveInfo* modelArchive_ = nullptr;
  AssetWorkerPool* pool_ = nullptr;
  std::unique_ptr<ClientModelFiles> files_;
  // The room of the per-part replacement pairs (colours, textures) of a
  // finished build, each list emptied, for the next build that has pairs.
  std::vector<ModelCompositionRecipe::ValuePairs> keptPairs_[2];
  MaterialTable materials_;  // the defaults until the client has material tables
  ModelContext context_;
};

}  // namespace hlx
