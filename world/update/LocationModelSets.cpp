#include "world/update/LocationModelSets.h"

#include "anim/ModelPose.h"
#include "model/RenderModel.h"

namespace hlx {

namespace {

constexpr uint64_t kLocationTickNs = 20000000u;

}  // namespace

LocationSequenceSet::LocationSequenceSet(AssetWorkerPool* workers, SequenceAssetSource* sequences,
                                         uint64_t (*clockNs)())
    : workers_(workers), sequences_(sequences), clockNs_(clockNs) {}

LocationSequenceSet::~LocationSequenceSet() {
  // The player's sample task reads the player: it ends before the player
  // goes, and the posed model's meshes stop pointing at it.
  Detach();
}

void LocationSequenceSet::WaitForSample() {
  if (!player_ || !player_->Pending()) return;
  try {
    player_->WaitReady();
  } catch (...) {
    // A failed sample leaves the last pose; nothing waits on it any more.
  }
}

uint64_t LocationSequenceSet::Now(int32_t tick) const {
  return clockNs_ != nullptr ? clockNs_() : static_cast<uint64_t>(tick) * kLocationTickNs;
}

bool LocationSequenceSet::Idle() const {
  if (id_ == -1 || !set_) return true;
  return set_->finished != 0 || (set_->state && set_->state->finished != 0);
}

int32_t LocationSequenceSet::CurrentFrame() const { return set_ && set_->state ? set_->CurrentFrame() : -1; }

void LocationSequenceSet::PlayDefaultSequence(int32_t id) {
  if (id == id_ && !Idle()) return;
  PlaySequence(id, 0, 0, 0);
}

void LocationSequenceSet::PlaySequence(int32_t id, int32_t start, int32_t, int32_t) {
  id_ = id;
  set_.Reset();
  if (id == -1) return;
  MakeEntityModelSet(set_, workers_, sequences_, id, 0, start > 0 ? start : 0, 0, 0);
}

void LocationSequenceSet::Step(int32_t tick, const SharedRef<RenderModel>& model) {
  if (!set_ || !model) return;
  const uint64_t now = Now(tick);
  // The sequence waits for its definition and frames.
  if (!set_->state && !set_->Update(sequences_, 0, nullptr, tick, now)) return;
  if (!set_->state) return;
  set_->Advance(tick, 0, now);
  if (!player_) {
    player_ = NewAnimationPlayer();
    if (!player_) return;
    player_->clock = clockNs_;
    // Each sample is posed into the model as soon as it is asked for.
    player_->sampleOnCaller = true;
  }
  // The player is changed only between its sample tasks.
  WaitForSample();
  set_->BuildPose(0, *player_, false);
  SharedRef<RenderModel> posed = posed_.Lock();
  if (posed.get() != model.get()) {
    if (posed) posed->ClearAnimationPlayer();
    model->SetAnimationPlayer(player_.get());
    posed_ = WeakRef<RenderModel>(model);
  }
  model->UpdateAnimation(tick, now / 1000000u);
  // The tick's pose goes into the meshes now: the frame draws it.
  PoseModelMeshesWhenSampled(*model, *player_);
}

void LocationSequenceSet::Detach() {
  WaitForSample();
  if (SharedRef<RenderModel> posed = posed_.Lock()) posed->ClearAnimationPlayer();
  posed_ = WeakRef<RenderModel>();
}

std::unique_ptr<LocationModelSet> LocationModelSets::MakeModelSet(LocationEntity&) {
  if (sequences == nullptr || workers == nullptr) return nullptr;
  ++setsMade;
  return std::make_unique<LocationSequenceSet>(workers, sequences, clockNs);
}

}  // namespace hlx
