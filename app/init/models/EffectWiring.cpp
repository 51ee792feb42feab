/*
 * Supplies spot effects and projectiles with their definition, model and sequence, each step
 * answering at once with ready, still loading or failed, so callers can ask again. Definitions
 * come through the lookup; Model turns one into a built model in a handle, reading files from the
 * modelFiles source or, while that is null, from the host's file source. RequestModel serves the
 * spot effects, while Poll takes a projectile through definition, model and sequence in that
 * order. MakeClientEffects joins the parts and gives the result ownership of its lookup.
 */
#include "app/init/models/EffectWiring.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "app/parts/CacheUpdate.h"
#include "app/init/models/ActorAnimationWiring.h"
#include "app/init/definitions/NpcDefinitionWiring.h"
#include "app/tick/TickSubsystems.h"
#include "cache/CacheTokens.h"
#include "definitions/DefinitionManager.h"
#include "anim/AnimationSequence.h"
#include "scene/actors/ActorAnimation.h"

namespace hlx {

namespace {

constexpr uint32_t kEffectDefinitionsReady = 4;

class OwningClientEffects final : public ClientEffects {
 public:
  // The base is built before lookup_, so lookup.get() is read while the parameter still owns the
  // object; the move into lookup_ follows and leaves that raw pointer valid.
  OwningClientEffects(std::unique_ptr<ManagerEffectDefinitions> lookup, std::function<AssetWorkerPool*()> workers,
                      std::function<ModelFileSource*()> files, SequenceSource* sequences)
      : ClientEffects(lookup.get(), std::move(workers), std::move(files), sequences), lookup_(std::move(lookup)) {}

 private:
  std::unique_ptr<ManagerEffectDefinitions> lookup_;
};

// A host's model file source as the effect models read it.
class FileSourceModelFiles final : public EffectModelFiles {
 public:
  explicit FileSourceModelFiles(ModelFileSource* files) : files_(files) {}
  const AssetStatus& RequestModelFile(int32_t modelId, SharedByteArray& file) override {
    if (files_ == nullptr) return kAssetPending;
    switch (files_->Exists(modelId)) {
      case ModelFileSource::State::Failed: return kAssetFailed;
      case ModelFileSource::State::Pending: return kAssetPending;
      case ModelFileSource::State::Done: break;
    }
    std::vector<uint8_t> bytes;
    if (!files_->Fetch(modelId, bytes)) return kAssetPending;
    // The shared array takes a 32-bit length: 4294967296 bytes would be cast to 0, so such sizes
    // fail before the cast.
    if (bytes.size() > UINT32_MAX) return kAssetFailed;
    file = MakeSharedByteArray(static_cast<uint32_t>(bytes.size()));
    if (!file) return kAssetFailed;
    // An empty vector may give a null data(), which memcpy must not receive even for zero bytes.
    if (!bytes.empty()) std::memcpy(file->Data(), bytes.data(), bytes.size());
    return kAssetDone;
  }

 private:
  ModelFileSource* files_;
};

}  // namespace

bool ManagerEffectDefinitions::Ready() {
  return definitions_ != nullptr && definitions_->State() == kEffectDefinitionsReady;
}

// The failed flag is written on each path, so an old value of the caller's does not survive.
// Before the manager is ready, even a negative id comes back as still loading.
SharedRef<GraphicEffectDefinition> ManagerEffectDefinitions::Find(int32_t id, bool& failed) {
  failed = false;
  if (!Ready()) return {};
  if (id < 0) {
    failed = true;
    return {};
  }
  const AssetStatus* status = nullptr;
  SharedRef<GraphicEffectDefinition> found =
      definitions_->LookupAs<GraphicEffectDefinition>(kEffectDefinitionSlot, id, &status);
  if (!found) failed = status == nullptr || !IsPending(*status);
  return found;
}

EffectDefinition EffectViewOf(const GraphicEffectDefinition& d) {
  EffectDefinition e;
  e.id = d.Id();
  e.sequenceId = d.animation;
  e.extraYaw = d.rotation;
  e.playFlag = d.restartOnRepeat != 0;
  e.groundContour = d.effectMode;
  e.drawInFlaggedViews = d.enabled != 0;
  return e;
}

ClientEffects::ClientEffects(EffectDefinitionLookup* lookup, std::function<AssetWorkerPool*()> workers,
                             std::function<ModelFileSource*()> files, SequenceSource* sequences)
    : lookup_(lookup), workers_(std::move(workers)), files_(std::move(files)), sequences_(sequences) {
  // The factory is given a raw pointer to this object, so the object must stay where it was made;
  // the class forbids copying.
  spotEffects.host = this;
}

ClientEffects::~ClientEffects() = default;

bool ClientEffects::DefinitionsReady() { return lookup_ != nullptr && lookup_->Ready(); }

// False covers both a definition still loading and one that cannot be had; RequestModel is the
// call that tells them apart.
bool ClientEffects::FindDefinition(int32_t id, EffectDefinition& out) {
  if (lookup_ == nullptr) return false;
  bool failed = false;
  SharedRef<GraphicEffectDefinition> d = lookup_->Find(id, failed);
  if (!d) return false;
  out = EffectViewOf(*d);
  return true;
}

// Done alone does not promise a model: with d.model at -1 the handle is left as it was, so both
// callers check the handle's model afterwards.
ModelRequestStatus ClientEffects::Model(const GraphicEffectDefinition& d, ModelHandle& handle) {
  if (d.model == -1) return ModelRequestStatus::Done;  // nothing to show
  FileSourceModelFiles fallback(files_ ? files_() : nullptr);
  EffectModelSource source;
  source.context = &modelContext;
  source.buildAllowed = buildAllowed;
  source.files = modelFiles ? modelFiles() : nullptr;
  if (source.files == nullptr) source.files = &fallback;
  const AssetStatus* status = &kAssetPending;  // stays so while building is switched off
  handle.model = GetEffectModel(d, &status, source).ref;
  if (handle.model) return ModelRequestStatus::Done;
  return IsPending(*status) ? ModelRequestStatus::Pending : ModelRequestStatus::Failed;
}

SceneStatus ClientEffects::RequestModel(AnimatedEffect& effect) {
  if (lookup_ == nullptr) return SceneStatus::Pending;
  bool failed = false;
  SharedRef<GraphicEffectDefinition> d = lookup_->Find(effect.definitionId, failed);
  if (!d) return failed ? SceneStatus::Failed : SceneStatus::Pending;
  switch (Model(*d, effect.model)) {
    case ModelRequestStatus::Failed: return SceneStatus::Failed;
    case ModelRequestStatus::Pending: return SceneStatus::Pending;
    case ModelRequestStatus::Done: break;
  }
  // A definition without a model has nothing to show.
  return effect.model.model ? SceneStatus::Done : SceneStatus::Failed;
}

// True means there is nothing to wait for: id -1 names no sequence, and without a source a wait
// would never end.
bool ClientEffects::SequenceLoaded(int32_t id) {
  if (id == -1 || sequences_ == nullptr) return true;
  return sequences_->GetSequence(id) != nullptr;
}

bool ClientEffects::PrepareModelSet(AnimatedEffect& effect, int32_t) {
  return SequenceLoaded(effect.definition.sequenceId);
}

int32_t ClientEffects::SequenceLength(AnimatedEffect& effect) {
  if (sequences_ == nullptr || effect.definition.sequenceId == -1) return -1;
  std::shared_ptr<const AnimationSequence> s = sequences_->GetSequence(effect.definition.sequenceId);
  return s ? static_cast<int32_t>(s->totalLength) : -1;
}

bool ClientEffects::ProjectileSequenceReady(const ProjectileNode& projectile, int32_t animation, uint32_t tick) {
  AssetWorkerPool* pool = workers_ ? workers_() : nullptr;
  if (animation == -1 || sequenceAssets == nullptr || pool == nullptr) return SequenceLoaded(animation);
  // The sweep runs when the tick differs from that of the last sweep, not for each projectile.
  // Unsigned subtraction gives the idle time even when the tick wraps: an entry last polled at 10
  // stays at tick 12 (2 idle ticks) and goes at 13 (3).
  if (tick != projectileSweepTick_) {
    projectileSweepTick_ = tick;
    for (auto it = projectileSequences_.begin(); it != projectileSequences_.end();) {
      it = tick - it->second.lastPolled > kProjectileSequenceIdleTicks ? projectileSequences_.erase(it) : std::next(it);
    }
  }
  ProjectileSequence& entry = projectileSequences_[&projectile];
  // A projectile made where a removed one was gets its own instance.
  if (!entry.instance || entry.instance->sequenceId != animation) {
    entry.instance = SequenceInstance::CreatePooled(pool, sequenceAssets, animation, 0, 0, 0, 0);
  }
  entry.lastPolled = tick;
  if (!entry.instance ||
      !entry.instance->Update(sequenceAssets, projectile.graphicId, nullptr, static_cast<int32_t>(tick),
                              ActorAnimationClockNs())) {
    return false;
  }
  // The instance served only the wait, so its entry goes at once; the reference named entry is
  // invalid after this line.
  projectileSequences_.erase(&projectile);
  return true;
}

ProjectileStart ClientEffects::Poll(ProjectileNode& projectile, uint32_t tick) {
  if (!DefinitionsReady()) return ProjectileStart::Waiting;
  bool failed = false;
  SharedRef<GraphicEffectDefinition> d = lookup_->Find(projectile.graphicId, failed);
  // Without a definition the projectile never starts; the pass removes it
  // at its end tick.
  if (!d) return ProjectileStart::Waiting;
  // A settled model is not asked for again while the projectile still waits for its sequence; one
  // with an open request is.
  if (!projectile.model.model || projectile.model.request) {
    switch (Model(*d, projectile.model)) {
      case ModelRequestStatus::Failed: return ProjectileStart::Failed;
      case ModelRequestStatus::Pending: return ProjectileStart::Waiting;
      case ModelRequestStatus::Done: break;
    }
    if (!projectile.model.model) return ProjectileStart::Failed;
  }
  return ProjectileSequenceReady(projectile, d->animation, tick) ? ProjectileStart::Ready : ProjectileStart::Waiting;
}

std::unique_ptr<ClientEffects> MakeClientEffects(const ClientAssetParts& parts, SequenceSource* sequences) {
  // The manager is read once, here, while the workers and model files are asked for through
  // functions at each use.
  DefinitionManager* definitions = parts.subsystems.DefinitionManagerOrNull();
  auto effects = std::make_unique<OwningClientEffects>(std::make_unique<ManagerEffectDefinitions>(definitions),
                                                       ClientWorkersOf(parts.subsystems), ClientModelFilesOf(parts),
                                                       sequences);
  // The model archive of the cache, once the staged boot made the archive set.
  auto files = std::make_shared<std::unique_ptr<ArchiveEffectModelFiles>>();
  // A std::function needs a copyable callable, so the unique_ptr sits behind a shared_ptr, and
  // copies of the function share one archive source. Until that source can be made the function
  // returns null and Model uses its fallback; once made, it is kept.
  effects->modelFiles = [parts, files]() -> EffectModelFiles* {
    ArchiveSet* archives = nullptr;
    const ArchiveInfo* models = nullptr;
    if (!*files && ClientModelArchiveOf(parts, archives, models)) {
      *files = std::make_unique<ArchiveEffectModelFiles>(archives, models);
    }
    return files->get();
  };
  return effects;
}

}  // namespace hlx
