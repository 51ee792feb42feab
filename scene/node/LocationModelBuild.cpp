/*
 * Starts or follows the model build of one placed location, asked again by its owner until the
 * handle settles. A call polls the handle first, and only an empty one goes on to choose a model
 * list, check and fetch its files, fill the build's input and submit it. An early return on that
 * path leaves the handle empty, so the next call begins again. The input is filled before the
 * submit, since a worker may use the request from then on.
 */
#include "scene/node/LocationModelBuild.h"

#include <algorithm>

#include "assets/pool/AssetWorkerPool.h"
#include "model/jobs/ModelBuildRequest.h"

namespace hlx {

// Only the low byte counts, so 260 is read as 4. A shape without a mapping, such as 9 or 22, comes
// back unchanged.
uint8_t LocationModelShape(uint32_t shape) {
  const uint8_t low = static_cast<uint8_t>(shape);
  if ((low >= 4 && low <= 8) || low == 24) return 4;
  if (low == 11) return 10;
  if (low == 23) return 2;
  return low;
}

// Turns in quarter steps about y: offset {1, 2, 3} becomes {-3, 2, 1} for rotation 1, {-1, 2, -3}
// for 2 and {3, 2, -1} for 3. Other values change nothing.
void LocationModelPlacement(int32_t rotation, const std::array<float, 3>& o, const std::array<float, 3>& s,
                            std::array<float, 3>& outOffset, std::array<float, 3>& outScale) {
  switch (rotation) {
    case 1: outOffset = {-o[2], o[1], o[0]}; outScale = {s[2], s[1], s[0]}; break;
    case 2: outOffset = {-o[0], o[1], -o[2]}; outScale = s; break;
    case 3: outOffset = {o[2], o[1], -o[0]}; outScale = {s[2], s[1], s[0]}; break;
    default: outOffset = o; outScale = s; break;
  }
}

ModelRequestStatus RequestLocationModel(const LocationModelRecipe& recipe, ModelContext* context, bool buildAllowed,
                                        AssetWorkerPool& pool, ModelFileSource& files, ModelHandle& handle,
                                        uint32_t shape, int32_t rotation, int32_t mirror,
                                        const LocationModelOverride* override) {
  if (recipe.shapes.empty()) return ModelRequestStatus::Failed;
  const uint8_t wanted = LocationModelShape(shape);
  const bool usable = handle.Poll();
  // When the poll has just dropped a failed build both references are empty, and this same call
  // goes on to start another.
  if (handle.model || handle.request) return usable ? ModelRequestStatus::Done : ModelRequestStatus::Pending;
  if (!buildAllowed) return ModelRequestStatus::Pending;
  // The mapped shape must be listed even when the override supplies the models. With shapes {10,
  // 4}, shape 7 maps to 4 and picks models[1].
  auto at = std::find(recipe.shapes.begin(), recipe.shapes.end(), wanted);
  if (at == recipe.shapes.end()) return ModelRequestStatus::Failed;
  const size_t position = static_cast<size_t>(at - recipe.shapes.begin());
  static const std::vector<int32_t> kNone;
  const std::vector<int32_t>& list = override != nullptr && !override->models.empty()
                                         ? override->models
                                         : (position < recipe.models.size() ? recipe.models[position] : kNone);
  // Nothing to show is Done with an empty handle, so Done alone does not promise a model.
  if (list.empty()) return ModelRequestStatus::Done;
  bool allPresent = true;
  bool any = false;
  for (int32_t id : list) {
    if (id == -1) continue;
    any = true;
    const ModelFileSource::State state = files.Exists(id);
    if (state == ModelFileSource::State::Failed) return ModelRequestStatus::Failed;
    // The loop goes on past a pending file, so a missing one later in the list still answers
    // Failed.
    if (state == ModelFileSource::State::Pending) allPresent = false;
  }
  if (!any) return ModelRequestStatus::Done;
  if (!allPresent || !pool.HasRoom(kLocationModelPriority)) return ModelRequestStatus::Pending;
  DataBlockList data;
  for (int32_t id : list) {
    if (id == -1) continue;
    data.emplace_back();
    if (!files.Fetch(id, data.back())) return ModelRequestStatus::Pending;
  }
  SharedRef<RenderModel> model = MakePooledModel();
  SharedRef<ModelBuildRequest> request = MakeModelBuildRequest(kLocationModelPriority, 3, 1, context, data, model);
  if (!request) return ModelRequestStatus::Pending;
  if (ModelCompositionRecipe* in = request->Input()) {
    in->mirror = mirror != 0 ? static_cast<uint8_t>(mirror) : recipe.mirrored;
    if (override != nullptr && !override->recolourTo.empty()) {
      in->SetRecolour(recipe.recolourFrom, override->recolourTo);
    } else {
      in->recolourFind = recipe.recolourFrom;
      in->recolourReplace = recipe.recolourTo;
    }
    in->recolourIndexBytes = recipe.recolourBytes;
    in->retextureFind = recipe.retextureFrom;
    in->retextureReplace = override != nullptr && !override->retextureTo.empty() ? override->retextureTo : recipe.retextureTo;
    in->lightness = recipe.lightness;
    in->SetTint(recipe.colourAdjustment[0], recipe.colourAdjustment[1], recipe.colourAdjustment[2],
                recipe.colourAdjustmentWeight);
    in->meshByte = recipe.meshFlag;
    LocationModelPlacement(rotation, recipe.offset, recipe.scale, in->finalOffset, in->scale);
  }
  pool.Submit(request);
  handle.model = model;
  handle.request = request;
  // Must equal the level asked of the request above and be set before the poll, which drops a
  // result of another level.
  handle.expectedLevel = 3;
  return handle.Poll() ? ModelRequestStatus::Done : ModelRequestStatus::Pending;
}

}  // namespace hlx
