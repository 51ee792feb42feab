// RequestEffectModel: the built model of a graphic effect definition (spot
// effects and projectiles): its one model, recoloured, retextured and
// scaled as the definition says, built on the asset worker pool at build
// level 4 and priority 4096 and asked again every tick into the caller's
// ModelHandle until it resolves.
//
// The DefinitionModelRequests table belongs to the caller and is shared by
// every effect, so effects of one definition share one built model. A
// definition without a model answers Done with an empty handle; a model the
// archive lacks answers Failed. Main thread only.
#pragma once

#include <cstdint>

#include "model/jobs/DefinitionModelRequests.h"
#include "scene/node/SingleModelRequest.h"

namespace hlx {

class GraphicEffectDefinition;

inline constexpr int32_t kEffectModelPriority = 4096;

struct EffectModelRequestArgs {
  DefinitionModelRequests* table = nullptr;
  ModelContext* context = nullptr;
  bool buildAllowed = true;
  AssetWorkerPool* pool = nullptr;
  ModelFileSource* files = nullptr;
};

ModelRequestStatus RequestEffectModel(const EffectModelRequestArgs& args, const GraphicEffectDefinition& definition,
                                      ModelHandle& handle);

}  // namespace hlx
