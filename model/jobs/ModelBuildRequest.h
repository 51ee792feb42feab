// ModelBuildRequest, ModelBuildInput, ModelBuildJob and ModelBuildResult:
// turning raw model files into one finished RenderModel on the asset workers.
//
// A requester (a character, item or location definition) makes a request on
// the main thread with MakeModelBuildRequest, fills the request's build input
// and submits it to the AssetWorkerPool. Poll waits while model building is
// not allowed, then hands the input to the job; the job decodes every model
// file on a worker, applies the per-model and whole-model operations and
// hands back the built model; Finish, on the main thread, installs it as the
// request's model and runs the GL-bound steps the build level asks for.
//
// Ownership: the request holds its context (not owned; it outlives every
// request), its model and its build input; the input holds the model data and
// a second reference to the model. Requests, inputs and jobs come from fixed
// pools (2048 slots each), the heap when a pool is full.
//
// Bounds: every model file is read through a bounded ByteBuffer; a file that
// does not decode fails the whole job and leaves the request's model exactly
// as it was (never half-built). The input's per-model arrays apply only to
// the models they have an entry for.
//
// Threads: the constructor, Poll, Finish and Cancel run on the main thread;
// Run on one asset worker, holding the input's `lock` for the whole build.
// Cancel never waits for that lock.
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

class ModelBuildInput final : public AssetObject {
 public:
  using Vec3 = std::array<float, 3>;
  using ColourPairs = std::vector<std::pair<int32_t, int32_t>>;

  void SetRecolour(const std::vector<uint16_t>& from, const std::vector<uint16_t>& to) {
    recolourOverridden = 1;
    recolourFrom = from;
    recolourTo = to;
  }

  BatchContext* batchKeys = nullptr;
  const MaterialTable* materials = nullptr;
  MaterialSetSource* materialSets = nullptr;
  std::mutex lock;  // held by the job for the whole build
  DataBlockList modelData;
  std::vector<float> modelScales;          // per model
  std::vector<Vec3> modelRotations;        // per model, Euler angles
  std::vector<Vec3> modelTranslations;     // per model
  std::vector<ColourPairs> modelRecolours;   // per model (from, to)
  std::vector<ColourPairs> modelRetextures;  // per model (from, to)
  Vec3 offset{0.0f, 0.0f, 0.0f};
  std::vector<Vec3> modelOffsets;          // per model
  uint8_t mirrored = 0;
  Vec3 scale{1.0f, 1.0f, 1.0f};
  uint8_t recolourOverridden = 0;
  std::vector<uint16_t> recolourFrom;
  std::vector<uint16_t> recolourTo;
  std::vector<uint8_t> recolourBytes;
  std::vector<uint16_t> retextureFrom;
  std::vector<uint16_t> retextureTo;
  int16_t lightness = 0;  // 0: no change
  std::array<uint8_t, 3> colourAdjustment{255, 255, 255};
  uint8_t colourAdjustmentWeight = 0;
  uint8_t sortMeshes = 0;
  uint8_t meshFlag = 0;
  uint8_t firstModelFlag = 0;
  uint8_t secondModelFlag = 0;
  int32_t definitionId = -1;
  uint8_t buildLevel = 0;
  SharedRef<RenderModel> model;
};

// What a finished job hands to Finish: the built model.
class ModelBuildResult final : public AssetObject {
 public:
  SharedRef<RenderModel> model;
};

class ModelBuildJob final : public AssetJob {
 public:
  int32_t GetKind() const override { return kAssetJobModelBuild; }
  const AssetStatus& Run(void* context) override;
};

class ModelBuildRequest final : public AssetRequest {
 public:
  ModelBuildRequest(int32_t priority, uint8_t buildLevel, uint8_t sortMeshes, ModelContext* context,
                    DataBlockList& modelData, const SharedRef<RenderModel>& model);
  ~ModelBuildRequest() override;

  void Cancel() override;
  const AssetStatus& Poll(ArchiveSet* cacheContext, AssetDefinitionContext* definitionContext) override;
  SharedRef<AssetJob> CreateJob() override;
  SharedRef<AssetObject> Finish(const SharedRef<AssetObject>& finishedJobResult) override;
  SharedRef<AssetObject>* GetData() override { return &buildInput; }

  // The build input while the request still holds it (empty after a cancel).
  ModelBuildInput* Input() const { return static_cast<ModelBuildInput*>(buildInput.get()); }

  const uint8_t buildLevel;  // 4 characters and items, 3 locations, 2 appearance models
  ModelContext* context;
  SharedRef<RenderModel> model;
  SharedRef<AssetObject> buildInput;  // always a ModelBuildInput
};

// A new request from the request pool (the heap when the pool is full).
SharedRef<ModelBuildRequest> MakeModelBuildRequest(int32_t priority, uint8_t buildLevel, uint8_t sortMeshes,
                                                   ModelContext* context, DataBlockList& modelData,
                                                   const SharedRef<RenderModel>& model);

// An empty model from the pool of built models (the heap when it is full).
SharedRef<RenderModel> MakePooledModel();

}  // namespace hlx
