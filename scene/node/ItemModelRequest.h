// RequestItemModel: the built model of an item definition (one model file),
// asked once per frame into the caller's ModelHandle until it resolves.
//
// Item models are keyed by the sign-extended item id. Without an appearance
// they are shared through the item owner's table (one DefinitionModelRequests
// for all items); an entity appearance keeps a table of its own, because its
// colour and texture replacements change the build. A resolved model is kept
// only while its GPU buffers carry the render device's current generation:
// after a device reset the call starts a new build instead of drawing
// buffers that no longer exist.
//
// A build starts only when the model file is in the local cache, model
// building is allowed and the pool has room at priority 4096; a model id the
// archive lacks answers Failed. Main thread only; tables, handle and sources
// belong to the caller.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "scene/node/SingleModelRequest.h"

namespace hlx {

class ItemDefinition;
class ModelCompositionRecipe;

// What an item definition gives its model build.
struct ItemModelRecipe {
  int32_t id = -1;
  int32_t modelId = -1;
  std::vector<uint16_t> recolourFrom, recolourTo;
  std::vector<uint16_t> retextureFrom, retextureTo;
  int16_t lightness = 0;
  std::array<float, 3> scale{1.0f, 1.0f, 1.0f};
  uint8_t scalePresent = 0;
};

// The recipe of a decoded item definition.
ItemModelRecipe ItemModelRecipeOf(const ItemDefinition& item);

// An entity appearance that shows items: its own table of item models and
// the replacements it adds to every item build.
class ItemModelAppearance {
 public:
  virtual ~ItemModelAppearance() = default;
  virtual DefinitionModelRequests& ItemModels() = 0;
  virtual void AddReplacements(ModelCompositionRecipe& input) = 0;
};

// The render device as the generation test sees it: whether a device with a
// current context exists, and the generation of its GPU objects.
struct ModelGeneration {
  bool current = false;
  uint64_t generation = 0;
};

inline constexpr int32_t kItemModelPriority = 4096;

// Whether every GPU buffer of the model's meshes and billboards carries the
// device's generation (false without a current device when there is any).
bool ItemModelBuffersCurrent(const RenderModel& model, const ModelGeneration& device);

struct ItemModelRequestArgs {
  DefinitionModelRequests* registry = nullptr;  // the item owner's table
  ItemModelAppearance* appearance = nullptr;    // null: the shared registry
  ModelContext* context = nullptr;
  bool buildAllowed = true;
  ModelGeneration device;
  AssetWorkerPool* pool = nullptr;
  ModelFileSource* files = nullptr;
};

ModelRequestStatus RequestItemModel(const ItemModelRecipe& item, const ItemModelRequestArgs& args,
                                    ModelHandle& handle);

}  // namespace hlx
