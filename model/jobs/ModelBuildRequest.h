// ModelBuildRequest: turning raw model files into one finished RenderModel
// on the asset workers.
//
// A requester (a character, item, location or appearance) makes a request on
// the main thread with MakeModelBuildRequest, fills the request's
// composition recipe (model/jobs/ModelComposition.h) and submits it to the
// AssetWorkerPool. Poll waits while model building is not allowed, then
// hands the recipe to the composition job; the job composes every model file
// on a worker and hands back the built model; Finish, on the main thread,
// installs it as the request's model and runs the GL-bound steps the build
// level asks for.
//
// Ownership: the request holds its context (not owned; it outlives every
// request), its model and its recipe; the recipe holds the model data and a
// second reference to the model. A successful Poll hands the recipe over
// to the request's input (Input() is then null) and making the job hands it
// on to the job, which lets go of it on its worker once it has run.
// Requests, recipes and jobs come from fixed pools (2048 slots each), the
// heap when a pool is full.
//
// Threads: the constructor, Poll, Finish and Cancel run on the main thread;
// the job on one asset worker, holding the recipe's mutex for the whole
// build. Cancel never waits for that mutex.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "assets/pool/AssetPools.h"
#include "assets/pool/AssetRequest.h"
#include "core/containers/SharedRef.h"
#include "model/RenderModel.h"
#include "model/build/MaterialSets.h"
#include "model/jobs/ModelComposition.h"

namespace hlx {

inline constexpr int32_t kModelBuildRequestSlots = 2048;

// The raw model files of one build, one block per model.
using DataBlockList = std::vector<std::vector<uint8_t>>;

// Material tables and the model-build switch the builds read. The renderer
// owns it; the flags are read on the main thread only.
struct ModelContext {
  const MaterialTable* materials = nullptr;
  // The texture sets the builds assign materials from (any thread); null:
  // models keep no texture sets and their vertices slot 0.
  MaterialSetSource* materialSets = nullptr;
  BatchContext* batchKeys = nullptr;
  bool rendererHasResource = true;
  bool globalResourceExists = true;
};

class ModelBuildRequest final : public AssetRequest {
 public:
  // The model comes by value: a reference handed over (a new pooled model)
  // moves in without a count changing hands.
  ModelBuildRequest(int32_t priority, uint8_t buildLevel, uint8_t sortMeshes, ModelContext* context,
                    DataBlockList& modelData, SharedRef<RenderModel> model);
  ~ModelBuildRequest() override;

  void Cancel() override;
  const AssetStatus& Poll(ArchiveSet* cacheContext, AssetDefinitionContext* definitionContext) override;
  SharedRef<AssetJob> CreateJob() override;
  SharedRef<AssetObject> Finish(const SharedRef<AssetObject>& finishedJobResult) override;
  SharedRef<AssetObject>* GetData() override { return &buildInput; }

  // The recipe while the request still holds it (empty after a cancel).
  ModelCompositionRecipe* Input() const { return static_cast<ModelCompositionRecipe*>(buildInput.get()); }

  const uint8_t buildLevel;  // 4 characters and items, 3 locations, 2 appearance models
  ModelContext* context;
  SharedRef<RenderModel> model;
  SharedRef<AssetObject> buildInput;  // always a ModelCompositionRecipe

 private:
  // Where the recipe's list of parts lies, noted while the constructor has
  // the recipe at hand: making the job notes it for the worker without
  // reading the recipe, whose lines a busy tick's other requests have pushed
  // out of this core's cache by then.
  const void* partsAt_ = nullptr;
  uint64_t partsBytes_ = 0;
};

// A new request from the request pool (the heap when the pool is full).
SharedRef<ModelBuildRequest> MakeModelBuildRequest(int32_t priority, uint8_t buildLevel, uint8_t sortMeshes,
                                                   ModelContext* context, DataBlockList& modelData,
                                                   SharedRef<RenderModel> model);

}  // namespace hlx
