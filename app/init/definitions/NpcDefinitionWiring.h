// Owns: ClientNpcDefinitions (held by ClientEntities) and its model requests.
// Binds: the definition manager, the player state and the asset workers to the NPCs' definition step.
// Order: made in the client init with the entity tables, after the sequence assets.
//
// NpcDefinitionWiring: what an NPC takes from its character definition
// (kind 9) in the running client.
// - NpcDefinitionLookup: where the definitions come from; the client's is
//   ManagerNpcDefinitions over the definition manager, answering "pending"
//   while the manager is not ready or the definition loads.
// - NpcViewOf: the definition's values as the NPC actor applies them.
// - ClientNpcDefinitions: the per-tick definition step of each listed NPC:
//   looks its definition up (again after its id changed), resolves the
//   variant a player variable selects, applies the result (name, turn rate,
//   step kind, size, base animation set, outline, sounds, bounds), and asks
//   for the model of its main model list, built on the asset workers and
//   shared by every NPC of one definition. The per-frame part updates the
//   bounds and plays the ambient and movement sounds.
//
// Ownership: owned by ClientEntities; the definition manager, the player
// state, the cache and the worker pool are the application's and outlive
// it. The definitions each NPC holds live in a record keyed by its table
// index and are checked against the actor they were made for, so a record
// never passes to a new NPC of the same index. On destruction the model
// requests still running are cancelled (they read this object's model
// context). Main thread only; the model builds run on the asset workers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/containers/ReusedNodeMap.h"
#include "core/containers/SharedRef.h"
#include "definitions/CachedDefinition.h"
#include "definitions/types/CharacterDefinition.h"
#include "model/jobs/DefinitionModelRequests.h"
#include "scene/actors/Actor.h"
#include "scene/node/CharacterModelRequest.h"

namespace hlx {

class ArchiveSet;
class AssetWorkerPool;
class DefinitionManager;
class PlayerStateReader;
struct ArchiveInfo;
struct ClientCacheUpdate;
struct MovementAnimationSet;
struct TickSubsystems;

inline constexpr uint32_t kNpcDefinitionSlot = 9;

// An NPC's definition, by its id, looked up once and then kept.
using NpcDefinitionCache = CachedDefinition<CharacterDefinition, kNpcDefinitionSlot>;

class NpcDefinitionLookup {
 public:
  virtual ~NpcDefinitionLookup() = default;
  // The definition of an id; empty with `pending` set while it loads, empty
  // with `pending` clear when there is none.
  virtual SharedRef<CharacterDefinition> Find(int32_t id, bool& pending) = 0;
  // The cached definition of an NPC, looked up (through Find) only while
  // the cache holds none.
  virtual const SharedRef<CharacterDefinition>* Get(NpcDefinitionCache& cached) {
    if (!cached.definition) {
      bool pending = false;
      cached.definition = Find(cached.id, pending);
    }
    return &cached.definition;
  }
};

class ManagerNpcDefinitions final : public NpcDefinitionLookup {
 public:
  explicit ManagerNpcDefinitions(DefinitionManager* definitions) : definitions_(definitions) {}
  SharedRef<CharacterDefinition> Find(int32_t id, bool& pending) override;
  const SharedRef<CharacterDefinition>* Get(NpcDefinitionCache& cached) override {
    return cached.Get(definitions_);
  }

 private:
  DefinitionManager* definitions_;
};

NpcDefinitionView NpcViewOf(const CharacterDefinition& definition);

// The animation set's sequences whose group picks an NPC's movement sound:
// the six normal-speed movements, then the six fast ones.
std::array<int32_t, 12> NpcSoundSequences(const MovementAnimationSet& set);

class ClientNpcDefinitions {
 public:
  ClientNpcDefinitions(NpcDefinitionLookup* lookup, PlayerStateReader* variables,
                       std::function<AssetWorkerPool*()> workers, std::function<ModelFileSource*()> files);
  virtual ~ClientNpcDefinitions();
  ClientNpcDefinitions(const ClientNpcDefinitions&) = delete;
  ClientNpcDefinitions& operator=(const ClientNpcDefinitions&) = delete;

  // One tick of an NPC: its definition (looked up, variant resolved and
  // applied when missing or changed) and its model.
  void Step(NpcActor& npc);
  // One frame of an NPC: bounds and sounds.
  void UpdateFrame(NpcActor& npc, bool soundSystemExists, int32_t listenerLevel);
  // Forgets the records of NPCs the table no longer holds.
  void Prune(const std::function<bool(int32_t index, const NpcActor* actor)>& alive);

  // The definition and variant an NPC stands for (null when none).
  const CharacterDefinition* DefinitionOf(const NpcActor& npc) const;
  const CharacterDefinition* VariantOf(const NpcActor& npc) const;
  // The server's look (its kind-0 customisation) the NPC's model was last
  // asked with; null when it shows its definition's own.
  const CharacterModelOverride* ModelOverrideOf(const NpcActor& npc) const;

  // The movement animations of an animation set id (null while unknown);
  // used for the movement sound's sequence groups.
  std::function<const MovementAnimationSet*(int32_t)> movementSets;
  ModelContext modelContext;
  bool buildAllowed = true;
  DefinitionModelRequests mainModels{128};
  int32_t applied = 0;  // definitions applied (for the client's statistics)

 private:
  struct Held {
    const NpcActor* actor = nullptr;
    NpcDefinitionCache definition;
    int32_t variantId = -1;
    SharedRef<CharacterDefinition> variant;
    int32_t customisationSerial = 0;  // the server's look the model was asked for (0: none)
    CharacterModelOverride override;
  };
  Held& RecordOf(const NpcActor& npc);
  const Held* Find(const NpcActor& npc) const;
  // Looks the definition and its variant up; true once both are held.
  bool Resolve(NpcActor& npc, Held& held);

  NpcDefinitionLookup* lookup_;
  PlayerStateReader* variables_;
  std::function<AssetWorkerPool*()> workers_;
  std::function<ModelFileSource*()> files_;
  // By NPC index; the records of NPCs gone serve the NPCs that come.
  ReusedNodeMap<int32_t, Held> held_;
  std::vector<int32_t> soundSequences_;  // UpdateFrame's copy of the NPC's set sequences
};

// Where the client's model assets come from: the application's tick
// subsystems (the asset workers, the archive set, the definitions) and its
// cache (the model archive), both of which outlive what reads them.
struct ClientAssetParts {
  const TickSubsystems& subsystems;
  const ClientCacheUpdate& cache;
};

// The client's asset workers and models archive, asked for when needed:
// null until the staged boot has made them.
std::function<AssetWorkerPool*()> ClientWorkersOf(const TickSubsystems& subsystems);
std::function<ModelFileSource*()> ClientModelFilesOf(const ClientAssetParts& parts);
// The archive set and the cache's model archive once the staged boot has
// made them; false (both left as they were) before.
bool ClientModelArchiveOf(const ClientAssetParts& parts, ArchiveSet*& archives, const ArchiveInfo*& models);

// The client's NPC definitions: over the definition manager, the player's
// variables, the models archive of the cache and the asset workers (both
// taken once the staged boot has made them).
std::unique_ptr<ClientNpcDefinitions> MakeClientNpcDefinitions(const ClientAssetParts& parts,
                                                                PlayerStateReader* variables);

}  // namespace hlx
