// Owns: ClientEffects and TimedObjectStateObserver (held by ClientEntities and ClientMembers).
// Binds: the definitions, cache and sequence source to the spot effects and projectiles; the timed objects'
// factory to the protocol's entity world.
// Order: made in the client init after the NPC definitions; the timed objects' observer is registered last.
//
// EffectWiring: the graphic effect definitions (kind 13) as the world's
// spot effects and projectiles use them in the running client.
// - EffectDefinitionLookup: where the definitions come from; the client's
//   is ManagerEffectDefinitions over the definition manager.
// - EffectViewOf: the definition's values as an animated effect reads them.
// - ClientEffects: the host of the spot effects (their definition, their
//   model from the definition's provider cache, built in this thread on a
//   miss, and the sequence they play), the start
//   gate of the projectiles (definition, model, then the sequence, loaded;
//   a definition or model that fails cancels the gate, so the pass removes
//   the projectile at its end tick) and the factory of the spot effects'
//   timed objects. Effects of one definition share one built model.
//
// Ownership: owned by ClientEntities; the definition manager, the cache,
// the worker pool (the projectiles' sequences) and the sequence source are
// the application's (or the entities') and outlive it. Main thread only,
// model builds included.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "app/tick/ClientState.h"
#include "definitions/types/GraphicEffectDefinition.h"
#include "model/jobs/EffectModels.h"
#include "scene/effects/SpotEffectObject.h"
#include "scene/node/SingleModelRequest.h"
#include "world/mapsquare/SequenceInstance.h"
#include "world/update/ProjectilePass.h"

namespace hlx {

class AssetWorkerPool;
class DefinitionManager;
class SequenceSource;
struct ClientAssetParts;

inline constexpr uint32_t kEffectDefinitionSlot = 13;

class EffectDefinitionLookup {
 public:
  virtual ~EffectDefinitionLookup() = default;
  virtual bool Ready() = 0;
  // Empty with `failed` clear while the definition loads, with it set when there is none.
  virtual SharedRef<GraphicEffectDefinition> Find(int32_t id, bool& failed) = 0;
};

class ManagerEffectDefinitions final : public EffectDefinitionLookup {
 public:
  explicit ManagerEffectDefinitions(DefinitionManager* definitions) : definitions_(definitions) {}
  bool Ready() override;
  SharedRef<GraphicEffectDefinition> Find(int32_t id, bool& failed) override;

 private:
  DefinitionManager* definitions_;
};

EffectDefinition EffectViewOf(const GraphicEffectDefinition& definition);

class ClientEffects : public AnimatedEffectHost, public ProjectileStartSource {
 public:
  ClientEffects(EffectDefinitionLookup* lookup, std::function<AssetWorkerPool*()> workers,
                std::function<ModelFileSource*()> files, SequenceSource* sequences);
  ~ClientEffects() override;
  ClientEffects(const ClientEffects&) = delete;
  ClientEffects& operator=(const ClientEffects&) = delete;

  // The spot effects' host.
  bool DefinitionsReady() override;
  bool FindDefinition(int32_t id, EffectDefinition& out) override;
  SceneStatus RequestModel(AnimatedEffect& effect) override;
  bool PrepareModelSet(AnimatedEffect& effect, int32_t cycle) override;
  int32_t SequenceLength(AnimatedEffect& effect) override;

  // The projectiles' start gate.
  ProjectileStart Poll(ProjectileNode& projectile, uint32_t tick) override;

  SpotEffectFactory spotEffects;  // its map and registry are set by the owner
  ModelContext modelContext;
  bool buildAllowed = true;
  // Where the definitions' model files come from, for the builds through
  // their provider's model cache; null: the model file source given at
  // construction.
  std::function<EffectModelFiles*()> modelFiles;
  // The sequences a projectile's gate waits on through its own sequence
  // instance (null: the gate asks the sequence source instead).
  SequenceAssetSource* sequenceAssets = nullptr;
  size_t WaitingProjectileSequences() const { return projectileSequences_.size(); }

 private:
  ModelRequestStatus Model(const GraphicEffectDefinition& definition, ModelHandle& handle);
  bool SequenceLoaded(int32_t id);
  // The projectile's sequence instance made ready (its definition's
  // animation id, zero start values); instances of projectiles no longer
  // polled go after kProjectileSequenceIdleTicks.
  bool ProjectileSequenceReady(const ProjectileNode& projectile, int32_t animation, uint32_t tick);

  static constexpr uint32_t kProjectileSequenceIdleTicks = 2;
  struct ProjectileSequence {
    SharedRef<SequenceInstance> instance;
    uint32_t lastPolled = 0;
  };
  std::unordered_map<const ProjectileNode*, ProjectileSequence> projectileSequences_;
  uint32_t projectileSweepTick_ = 0;

  EffectDefinitionLookup* lookup_;
  std::function<AssetWorkerPool*()> workers_;
  std::function<ModelFileSource*()> files_;
  SequenceSource* sequences_;
};

// The timed objects hear of the client's state: every object goes, the
// records too unless kept for the rebuild after the next login.
class TimedObjectStateObserver final : public ClientStateObserver {
 public:
  explicit TimedObjectStateObserver(TimedObjectList* list) : list_(list) {}
  void OnStateChange(int32_t oldState, int32_t newState) override {
    if (list_ != nullptr) list_->OnClientState(oldState, newState);
  }

 private:
  TimedObjectList* list_;
};

// The client's effects: over the definition manager, the models archive of
// the cache and the asset workers (taken once the staged boot made them).
std::unique_ptr<ClientEffects> MakeClientEffects(const ClientAssetParts& parts, SequenceSource* sequences);

}  // namespace hlx
