// RequestSingleModel: the built model of a definition that names exactly one
// model (sky and environment models), asked once per frame into the
// caller's ModelHandle until it resolves.
//
// The definition's owner keeps the pending requests and the built models of
// all its definitions in one DefinitionModelRequests table, keyed by the
// sign-extended definition id, so every caller of one definition shares one
// built model. A request starts only when the model file is in the local
// cache (ModelFileSource), model building is allowed and the pool has room
// at priority 16384; a model id the archive lacks answers Failed.
//
// Main thread only; the table, handle and source belong to the caller.
#pragma once

#include <cstdint>
#include <vector>

#include "model/jobs/DefinitionModelRequests.h"
#include "scene/node/ModelHandle.h"

namespace hlx {

class AssetWorkerPool;
struct ModelContext;

// The models archive as the model requests read it.
class ModelFileSource {
 public:
  enum class State { Pending, Done, Failed };
  virtual ~ModelFileSource() = default;
  // Presence of a model's file; asks the cache for a missing one.
  virtual State Exists(int32_t modelId) = 0;
  virtual bool Fetch(int32_t modelId, std::vector<uint8_t>& out) = 0;
};

enum class ModelRequestStatus { Pending, Done, Failed };

struct SingleModelRequestArgs {
  DefinitionModelRequests* owner = nullptr;
  int32_t definitionId = -1;
  int32_t modelId = -1;
  ModelContext* context = nullptr;
  bool buildAllowed = true;
  AssetWorkerPool* pool = nullptr;
  ModelFileSource* files = nullptr;
};

inline constexpr int32_t kSingleModelPriority = 16384;

ModelRequestStatus RequestSingleModel(const SingleModelRequestArgs& args, ModelHandle& handle);

// A scene object's model of one model file (the hint arrows, the path
// markers): asks for file `id` (definition and model id alike) with the
// table, context, build switch, workers and files of `services`; `model`
// takes the built model, and a file the archive lacks sets `missing` and
// drops the request. Nothing is asked while the model is held, the file is
// missing, the id is negative (model files have none) or a service lacks.
void LoadModelFile(const SingleModelRequestArgs& services, int32_t id, ModelHandle& handle,
                   SharedRef<RenderModel>& model, bool& missing);

// The two halves every definition model request shares. ResolveHeldModel
// answers from the table's built model or the handle's own build: true when
// that settles the call (status says how), false when a build may start.
// SubmitDefinitionModel hands a made request to the pool, records it in the
// table under key and in the handle, and answers as the handle does.
bool ResolveHeldModel(DefinitionModelRequests& table, uint64_t key, ModelHandle& handle, ModelRequestStatus& status);
ModelRequestStatus SubmitDefinitionModel(AssetWorkerPool& pool, DefinitionModelRequests& table, uint64_t key,
                                         const SharedRef<ModelBuildRequest>& request, const SharedRef<RenderModel>& model,
                                         uint8_t expectedLevel, ModelHandle& handle);

}  // namespace hlx
