// Owns: ClientSkyModels (held by the scene renderer's holder).
// Binds: the asset workers, the models archive and the material-filled model context to the sky pass.
// Order: made with the scene renderer at the boot's renderer stage.
//
// ClientSkyModels: the services the sky pass's model builds read in the
// running client - the asset worker pool, the cache's models archive and a
// model context that the client's material context fills every tick (the
// defaults until its tables are loaded).
//
// Ownership: the scene renderer's holder owns it beside its sky pass; the
// pool and the archive are the application's and are looked up on every
// call through the two lookups it is given (null until the staged boot has
// made them). Main thread only.
#pragma once

#include <functional>

#include "lighting/state/SkyPass.h"
#include "model/jobs/ModelBuildRequest.h"

namespace hlx {

class AssetWorkerPool;
class ModelFileSource;

class ClientSkyModels final : public SkyModelServices {
 public:
  ClientSkyModels(std::function<AssetWorkerPool*()> workers, std::function<ModelFileSource*()> files);
  bool SkyModelBuildServices(SingleModelRequestArgs& args) override;

  ModelContext modelContext;
  bool buildAllowed = true;

 private:
  std::function<AssetWorkerPool*()> workers_;
  std::function<ModelFileSource*()> files_;
};

}  // namespace hlx
