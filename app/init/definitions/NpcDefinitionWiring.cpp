#include "app/init/definitions/NpcDefinitionWiring.h"

#include <algorithm>

#include "app/parts/CacheUpdate.h"
#include "app/tick/TickSubsystems.h"
#include "app/init/world/PlayerVariantValues.h"
#include "app/init/world/WorldLocationWiring.h"
#include "cache/CacheManager.h"
#include "cache/CacheTokens.h"
#include "definitions/DefinitionManager.h"
#include "model/node/TransformNode.h"
#include "scene/actors/MovementAnimationChoice.h"
#include "scene/misc/DefinitionVariants.h"
#include "scene/node/ModelHandle.h"

namespace hlx {
namespace {

constexpr uint32_t kNpcDefinitionsReady = 4;

// What the client's NPC definitions own: the lookup over the definition
// manager and the models archive once the cache has one.
class OwningNpcDefinitions final : public ClientNpcDefinitions {
 public:
  OwningNpcDefinitions(std::unique_ptr<ManagerNpcDefinitions> lookup, PlayerStateReader* variables,
                       std::function<AssetWorkerPool*()> workers, std::function<ModelFileSource*()> files)
      : ClientNpcDefinitions(lookup.get(), variables, std::move(workers), std::move(files)),
        lookup_(std::move(lookup)) {}

 private:
  std::unique_ptr<ManagerNpcDefinitions> lookup_;
};

}  // namespace

SharedRef<CharacterDefinition> ManagerNpcDefinitions::Find(int32_t id, bool& pending) {
  pending = false;
  if (definitions_ == nullptr || id < 0) return {};
  if (definitions_->State() != kNpcDefinitionsReady) {
    pending = true;
    return {};
  }
  const AssetStatus* status = nullptr;
  SharedRef<CharacterDefinition> found = definitions_->LookupAs<CharacterDefinition>(kNpcDefinitionSlot, id, &status);
  if (!found) pending = status != nullptr && IsPending(*status);
  return found;
}

NpcDefinitionView NpcViewOf(const CharacterDefinition& d) {
  NpcDefinitionView v;
  v.turnValue = d.value103;
  v.curvedSteps = d.flag93;
  v.name.assign(d.name.View());
  v.size = std::max(1, d.value12);
  v.animationSetId = d.value127;
  v.secondaryId = d.value127;
  v.highlight.category = d.value184;
  // The head icons of its icon mask: the first list the sprite indexes, the
  // second the sprite-set ids, as the head-icon override record orders them.
  v.headIconIndexes = d.iconIds;
  v.headIconSets = d.iconSubIds;
  NpcSoundDefinition& s = v.sounds;
  s.hasSounds = d.iconFlag;
  s.idleSound = d.values134[0];
  s.secondSixSound = d.values134[1];
  s.otherSound = d.values134[2];
  s.firstSixSound = d.values134[3];
  s.secondDistance = d.value134e;
  s.firstDistance = d.value168;
  s.volume = d.value140;
  if (d.boundingBox) {
    const BoundingBox& b = *d.boundingBox;
    v.hasFixedBounds = true;
    v.fixedBounds = Aabb(Vector3{b[0], b[1], b[2]}, Vector3{b[4], b[5], b[6]});
  }
  return v;
}

std::array<int32_t, 12> NpcSoundSequences(const MovementAnimationSet& s) {
  return {s.normalForward, s.normalBackward, s.normalSideB, s.normalSideA, s.normalTurnA, s.normalTurnB,
          s.fastForward,   s.fastBackward,   s.fastSideB,   s.fastSideA,   s.fastTurnA,   s.fastTurnB};
}

ClientNpcDefinitions::ClientNpcDefinitions(NpcDefinitionLookup* lookup, PlayerStateReader* variables,
                                           std::function<AssetWorkerPool*()> workers,
                                           std::function<ModelFileSource*()> files)
    : lookup_(lookup), variables_(variables), workers_(std::move(workers)), files_(std::move(files)) {}

ClientNpcDefinitions::~ClientNpcDefinitions() {
  // Builds still queued read this object's model context: none may finish
  // once it is gone.
  mainModels.CancelPending();
}

ClientNpcDefinitions::Held& ClientNpcDefinitions::RecordOf(const NpcActor& npc) {
  Held& held = held_.FindOrAdd(npc.index);
  if (held.actor != &npc) {
    held = Held{};
    held.actor = &npc;
  }
  return held;
}

const ClientNpcDefinitions::Held* ClientNpcDefinitions::Find(const NpcActor& npc) const {
  const Held* held = held_.Find(npc.index);
  return held != nullptr && held->actor == &npc ? held : nullptr;
}

const CharacterDefinition* ClientNpcDefinitions::DefinitionOf(const NpcActor& npc) const {
  const Held* held = Find(npc);
  return held != nullptr ? held->definition.definition.get() : nullptr;
}

const CharacterModelOverride* ClientNpcDefinitions::ModelOverrideOf(const NpcActor& npc) const {
  const Held* held = Find(npc);
  return held != nullptr && held->customisationSerial != 0 ? &held->override : nullptr;
}

const CharacterDefinition* ClientNpcDefinitions::VariantOf(const NpcActor& npc) const {
  const Held* held = Find(npc);
  return held != nullptr ? held->variant.get() : nullptr;
}

bool ClientNpcDefinitions::Resolve(NpcActor& npc, Held& held) {
  if (held.definition.id != npc.definitionId) {
    held.definition.SetId(npc.definitionId);
    held.variant.Reset();
    held.variantId = -1;
  }
  if (npc.definitionId == -1 || lookup_ == nullptr) return false;
  const SharedRef<CharacterDefinition>& definition = *lookup_->Get(held.definition);
  if (!definition) return false;
  // The variant a player variable selects, looked up again every tick: the
  // variable may change while the NPC stands there.
  const VariantTable table{definition->transformVarBitId, definition->transformVariableId, definition->transformList};
  PlayerVariantValues values(variables_);
  bool hidden = false;
  const VariantChoice choice = ResolveNpcVariant(&table, variables_ != nullptr ? &values : nullptr, hidden);
  const int32_t variantId = choice.kind == VariantChoice::Kind::Self   ? definition->Id()
                            : choice.kind == VariantChoice::Kind::None ? -1
                                                                       : choice.id;
  if (variantId == -1) {
    // The variable selects no definition: the NPC shows nothing.
    if (held.variant || npc.hasDefinition) {
      held.variant.Reset();
      held.variantId = -1;
      npc.DropDefinition();
      npc.ReleaseModels();
    }
    return false;
  }
  if (held.variant && held.variantId == variantId) return true;
  SharedRef<CharacterDefinition> variant;
  if (variantId == definition->Id()) {
    variant = definition;
  } else {
    bool pending = false;
    variant = lookup_->Find(variantId, pending);
    if (!variant) {
      // Not loaded yet (or unknown): the models go until it resolves.
      if (npc.hasDefinition) {
        npc.DropDefinition();
        npc.ReleaseModels();
      }
      return false;
    }
  }
  const bool changed = held.variant && held.variantId != variantId;
  held.variant = variant;
  held.variantId = variantId;
  if (changed) npc.ReleaseModels();
  npc.hasDefinition = false;  // applied below
  return true;
}

void ClientNpcDefinitions::Step(NpcActor& npc) {
  Held& held = RecordOf(npc);
  if (!Resolve(npc, held)) return;
  if (!npc.hasDefinition) {
    // The variant gives the look and behaviour; the base definition only
    // chooses it.
    NpcDefinitionView view = NpcViewOf(*held.variant);
    npc.ApplyDefinition(view);
    npc.SetSize(view.size);
    ++applied;
  }
  // The name the server gave stands over the definition's.
  const std::string& shown = npc.updates.displayName;
  if (!shown.empty()) {
    if (npc.name != shown) npc.name = shown;
  } else if (npc.name != held.variant->name.View()) {
    npc.name.assign(held.variant->name.View());
  }
  // A look the server replaced (models, colours, textures) is built as its own model.
  const ActorModelCustomisation* custom = npc.updates.customisations[0].get();
  const int32_t serial = custom != nullptr ? custom->serial : 0;
  if (serial != held.customisationSerial) {
    held.customisationSerial = serial;
    held.override = CharacterModelOverride{};
    if (custom != nullptr) {
      held.override.version = static_cast<uint32_t>(serial);
      held.override.models = custom->models;
      held.override.recolourTo = custom->recolours;
      held.override.retextureTo = custom->retextures;
    }
    npc.model.Reset();
  }
  if (npc.model.model && !npc.model.request) return;
  AssetWorkerPool* pool = workers_ ? workers_() : nullptr;
  ModelFileSource* files = files_ ? files_() : nullptr;
  if (pool == nullptr || files == nullptr) return;
  CharacterModelRequestArgs args;
  args.table = &mainModels;
  args.context = &modelContext;
  args.buildAllowed = buildAllowed;
  args.pool = pool;
  args.files = files;
  args.override = held.customisationSerial != 0 ? &held.override : nullptr;
  const SharedRef<RenderModel> shownModel = npc.model.model;
  const ModelRequestStatus status = RequestCharacterModel(args, *held.variant, CharacterModelList::Main, npc.model);
  // NPCs of one definition are given the one built model: once it is
  // built, each draws an instance of its own over its geometry, posed by its
  // own player and lit, faded and outlined as it is, not as the last of them
  // to draw.
  const bool built = status == ModelRequestStatus::Done && !npc.model.request;
  const auto instance = [](const SharedRef<RenderModel>& model) {
    SharedRef<RenderModel> own = CloneRenderModel(model, 2);
    return own ? own : model;
  };
  if (npc.model.model && npc.model.model.get() != shownModel.get()) {
    // A model that arrived is installed through the holder, which hands the
    // shown model's carry-over state on to it.
    SharedRef<RenderModel> arrived = std::move(npc.model.model);
    npc.model.model = shownModel;
    npc.ModelHolder().SetModel(built ? instance(arrived) : arrived);
  } else if (built && npc.model.model && !npc.model.model->instanceOf) {
    npc.ModelHolder().SetModel(instance(npc.model.model));
  }
  if (status == ModelRequestStatus::Done && npc.model.model) npc.boundsDirty = 1;
}

void ClientNpcDefinitions::UpdateFrame(NpcActor& npc, bool soundSystemExists, int32_t listenerLevel) {
  npc.UpdateBounds(true);
  const MovementAnimationSet* set =
      movementSets && npc.animationSetId >= 0 ? movementSets(npc.animationSetId) : nullptr;
  // Once per NPC per frame: the list keeps its room from one NPC to the next.
  if (set != nullptr) {
    const std::array<int32_t, 12> sequences = NpcSoundSequences(*set);
    soundSequences_.assign(sequences.begin(), sequences.end());
  }
  npc.UpdateSounds(soundSystemExists, listenerLevel, set != nullptr ? &soundSequences_ : nullptr);
}

void ClientNpcDefinitions::Prune(const std::function<bool(int32_t, const NpcActor*)>& alive) {
  for (auto it = held_.map.begin(); it != held_.map.end();) {
    it = alive(it->first, it->second.actor) ? std::next(it) : held_.Remove(it);
  }
}

std::function<AssetWorkerPool*()> ClientWorkersOf(const TickSubsystems& subsystems) {
  return [&subsystems]() -> AssetWorkerPool* {
    TickAssetPool* assets = subsystems.assets.get();
    return assets != nullptr ? assets->WorkerPool() : nullptr;
  };
}

bool ClientModelArchiveOf(const ClientAssetParts& parts, ArchiveSet*& archives, const ArchiveInfo*& models) {
  TickAssetPool* assets = parts.subsystems.assets.get();
  ArchiveSet* set = assets != nullptr ? assets->Archives() : nullptr;
  const ArchiveInfo* archive =
      parts.cache.cacheManager ? parts.cache.cacheManager->Archive(kWorldModelArchiveId) : nullptr;
  if (set == nullptr || archive == nullptr) return false;
  archives = set;
  models = archive;
  return true;
}

std::function<ModelFileSource*()> ClientModelFilesOf(const ClientAssetParts& parts) {
  auto files = std::make_shared<std::unique_ptr<ClientModelFiles>>();
  return [parts, files]() -> ModelFileSource* {
    ArchiveSet* archives = nullptr;
    const ArchiveInfo* models = nullptr;
    if (!*files && ClientModelArchiveOf(parts, archives, models)) {
      *files = std::make_unique<ClientModelFiles>(archives, models);
    }
    return files->get();
  };
}

std::unique_ptr<ClientNpcDefinitions> MakeClientNpcDefinitions(const ClientAssetParts& parts,
                                                                PlayerStateReader* variables) {
  DefinitionManager* definitions = parts.subsystems.DefinitionManagerOrNull();
  return std::make_unique<OwningNpcDefinitions>(std::make_unique<ManagerNpcDefinitions>(definitions), variables,
                                                ClientWorkersOf(parts.subsystems), ClientModelFilesOf(parts));
}

}  // namespace hlx
