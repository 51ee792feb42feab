#include "lighting/state/SkyPass.h"

namespace hlx {

SkyPass::SkyPass() : object_(std::make_unique<SkyBoxRenderObject>()), models_(kBuiltSkyModels) {}

SkyPass::~SkyPass() {
  // Builds still on the workers are told to stop before the table and the
  // handle let go of them.
  models_.CancelPending();
  handle_.Reset();
  object_.reset();
}

void SkyPass::RequestSky(int32_t skyId, uint64_t duration, uint64_t now) {
  sky_.pendingId = skyId;
  sky_.pendingDuration = duration;
  if (skyId == -1) sky_.SetModel(nullptr, duration, now);
}

void SkyPass::Update(SkyModelServices& services, uint64_t now) {
  if (sky_.pendingId >= 0) Load(services, now);
  Mirror();
}

void SkyPass::Load(SkyModelServices& services, uint64_t now) {
  // 1. Another sky: a fresh request (the table still shares what it built).
  if (sky_.pendingId != skyId_) {
    handle_.Reset();
    skyId_ = sky_.pendingId;
    lastStatus_ = ModelRequestStatus::Pending;
  }
  // 2. Asked once per frame while pending.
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
  // 3. A sky that cannot be built fades to nothing; the id is not asked
  // again until a record names it anew.
  if (lastStatus_ == ModelRequestStatus::Failed) {
    handle_.Reset();
    sky_.SetModel(nullptr, sky_.pendingDuration, now);
    return;
  }
  if (lastStatus_ != ModelRequestStatus::Done || !handle_.model || handle_.model->buildStage < 4) return;
  // 4. Built: the sky fades to it, or shows it at once when it showed
  // nothing. The state keeps the model through the table's shared reference.
  SharedRef<RenderModel> keep = handle_.model;
  RenderModel* model = keep.get();
  std::shared_ptr<RenderModel> shared(model, [keep](RenderModel*) mutable { keep = SharedRef<RenderModel>(); });
  const uint64_t duration = sky_.previous ? sky_.pendingDuration : 0;
  sky_.SetModel(std::move(shared), duration, now);
}

void SkyPass::Mirror() {
  SkyBoxRenderObject& object = *object_;
  object.models[0] = sky_.previous;
  object.models[1] = sky_.next;
  object.transitionStart = sky_.start;
  object.transitionEnd = sky_.end;
  const MeshOrder* orders[2] = {&sky_.previousOrder, &sky_.nextOrder};
  for (int i = 0; i < 2; ++i) {
    std::vector<int32_t>& indices = object.meshIndices[i];
    indices.clear();
    for (const MeshOrderEntry& entry : orders[i]->entries) {
      if (indices.size() >= SkyBoxRenderObject::kMaxSkyMeshes) break;
      indices.push_back(entry.mesh);
    }
  }
}

}  // namespace hlx
