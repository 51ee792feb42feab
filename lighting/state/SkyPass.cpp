#include "lighting/state/SkyPass.h"

#include <cmath>

#include "world/mapsquare/EnvironmentRecord.h"
#include "world/update/World.h"

namespace hlx {

SkyPass::SkyPass() : object_(std::make_unique<SkyBoxRenderObject>()), models_(kBuiltSkyModels) {}

SkyPass::~SkyPass() {
  // Builds still on the workers are told to stop before the table and the
  // handle let go of them.
  models_.CancelPending();
  handle_.Reset();
  object_.reset();
}

void SkyPass::DropModel() {
  object_->models[0].reset();
  object_->models[1].reset();
  object_->transitionStart = 0;
  object_->transitionEnd = 0;
}

void SkyPass::Update(World* world, float x, float z, int32_t level, SkyModelServices& services) {
  int32_t skyId = skyId_;
  if (world != nullptr && std::isfinite(x) && std::isfinite(z)) {
    // An area without environment data keeps the sky it has.
    const SharedRef<EnvironmentRecord> record =
        world->EnvironmentAt(static_cast<int32_t>(x), static_cast<int32_t>(z), level < 0 ? 0 : level);
    if (record) skyId = record->idA;
  } else if (world == nullptr) {
    skyId = -1;
  }
  UpdateForSky(skyId, services);
}

void SkyPass::UpdateForSky(int32_t skyId, SkyModelServices& services) {
  // 1. Another sky: the object shows nothing until its model is there.
  if (skyId != skyId_) {
    handle_.Reset();
    DropModel();
    skyId_ = skyId;
    failed_ = false;
    lastStatus_ = ModelRequestStatus::Pending;
  }
  if (skyId_ < 0) {
    lastStatus_ = ModelRequestStatus::Failed;
    return;
  }
  // 2. Asked once per frame until the handle holds a usable model; a sky
  // that failed waits for the record to name another.
  if (failed_ || (object_->models[0] != nullptr && handle_.Ready())) return;
  SingleModelRequestArgs args;
  if (!services.SkyModelBuildServices(args) || args.context == nullptr || args.pool == nullptr ||
      args.files == nullptr) {
    lastStatus_ = ModelRequestStatus::Pending;
    return;
  }
  args.owner = &models_;
  args.definitionId = skyId_;
  args.modelId = skyId_;
  const bool hadRequest = static_cast<bool>(handle_.request);
  lastStatus_ = RequestSingleModel(args, handle_);
  if (!hadRequest && handle_.request) ++buildsStarted_;
  // 3. The answer: a usable model becomes the object's; a failure empties it.
  if (lastStatus_ == ModelRequestStatus::Failed) {
    failed_ = true;
    handle_.Reset();
    DropModel();
    return;
  }
  if (lastStatus_ != ModelRequestStatus::Done || !handle_.model || handle_.model->buildStage < 4) return;
  // The object keeps the model through the table's shared reference.
  SharedRef<RenderModel> keep = handle_.model;
  RenderModel* model = keep.get();
  object_->models[0] = std::shared_ptr<RenderModel>(model, [keep](RenderModel*) mutable { keep = SharedRef<RenderModel>(); });
  object_->models[1].reset();
  object_->transitionStart = 0;
  object_->transitionEnd = 0;
}

}  // namespace hlx
