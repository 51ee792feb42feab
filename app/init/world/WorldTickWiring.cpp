#include "app/init/world/WorldTickWiring.h"

#include <optional>

#include "app/FrameClock.h"
#include "app/SteadyClock.h"
#include "app/client/StateObservers.h"
#include "app/init/ClientInit.h"
#include "app/init/models/EffectWiring.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/world/GroundItemWiring.h"
#include "app/init/world/LocationWiring.h"
#include "app/init/definitions/NpcDefinitionWiring.h"
#include "app/init/world/SceneObjectsWiring.h"
#include "app/init/world/WorldLocationWiring.h"
#include "app/init/world/WorldWiring.h"
#include "app/login/LoginController.h"
#include "app/parts/CacheUpdate.h"
#include "app/parts/GameProtocol.h"
#include "app/parts/SignInSession.h"
#include "app/tick/ClientState.h"
#include "app/tick/TickSubsystems.h"
#include "cache/CacheManager.h"
#include "protocol/ProtocolClient.h"
#include "world/update/WorldEntityUpdate.h"

namespace hlx {

namespace {

// The actors' own step, the ground items and the location changes of the client.
class ClientWorldTickSteps final : public ActorTickStep, public WorldTickSteps {
 public:
  void StepActor(Actor& actor, const ActorTickFlags& flags) override {
    // An NPC first takes its definition (and the model it names).
    if (!actor.IsPlayer() && entities->npcDefinitions) entities->npcDefinitions->Step(static_cast<NpcActor&>(actor));
    entities->StepActor(actor, static_cast<int32_t>(flags.tick));
  }
  void TickGroundItems(uint32_t) override {
    if (groundItems != nullptr && packets != nullptr) groundItems->Tick(*packets);
  }
  void TickLocationChanges(uint32_t) override {
    if (locations == nullptr || packets == nullptr) return;
    // The minimap hears of every change the server sent before the world takes it.
    if (minimap != nullptr && minimap->view != nullptr) {
      for (const auto& record : packets->objects.locations.pending) {
        if (record) minimap->view->LocationChanged(record->x, record->y);
      }
    }
    locations->Tick(*packets, world);
  }
  void ReplayLocationChanges(const LoadedRegionList& regions) override {
    if (locations != nullptr) locations->ReplayInRegions(regions, world);
  }

  ClientEntities* entities = nullptr;
  ClientGroundItems* groundItems = nullptr;
  ClientLocations* locations = nullptr;
  MinimapState* minimap = nullptr;  // the client's minimap, told of the location changes
  EntityWorld* packets = nullptr;
  World* world = nullptr;  // the blocks the location changes reach; null before the world
};

// The markers the server set, as hint requests for the slots that changed.
void TakeChangedMarkers(ClientWorld& world, const WorldObjects& objects, HintSlots& hints) {
  for (size_t s = 0; s < HintSlots::kSlots; ++s) {
    const MarkerSlot& m = objects.markers[s];
    MarkerSlot& seen = world.seenMarkers[s];
    if (m == seen) continue;
    seen = m;
    if (m.kind == 0) {
      hints.icons[s].reset();
      hints.arrows[s].reset();
      world.pendingHints[s].slot = -1;
      continue;
    }
    HintRequest& r = world.pendingHints[s];
    r = HintRequest{};
    r.slot = static_cast<int32_t>(s);
    r.targetKind = m.kind;
    r.icon = m.sprite;
    // The record's value names the arrow's model and its second index the
    // rate an NPC's icon blinks at.
    r.arrowModelId = m.value;
    r.targetIndex = m.targetIndex;
    r.blinkRate = m.secondIndex;
    r.level = m.level;
    r.x = m.x;
    r.height = m.height;
    r.z = m.y;
    r.range = m.lastValue;
  }
}

}  // namespace

const MovementAnimationSet* MovementSetCache::Find(int32_t id) {
  auto it = sets_.find(id);
  if (it != sets_.end()) return &it->second->set;
  if (definitions_ == nullptr || !definitions_->Ready()) return nullptr;
  DefinitionRef<AnimationSetDefinition> definition = definitions_->LookupKind32(id);
  if (!definition) return nullptr;
  auto entry = std::make_unique<Entry>();
  entry->definition = definition;
  entry->set = MovementAnimationSet::FromDefinition(*entry->definition);
  const MovementAnimationSet* set = &entry->set;
  sets_.emplace(id, std::move(entry));
  return set;
}

void RunClientWorldTick(const ClientWorldTickParts& client, uint32_t tick) {
  ClientMembers* members = client.members.get();
  if (members == nullptr || !members->entities) return;
  ClientEntities& entities = *members->entities;
  ClientSceneObjects& objects = entities.sceneObjects;
  entities.lastTick = static_cast<int32_t>(tick);
  entities.animatedModels.Clear();

  EntityWorld* packets = client.protocol.protocolClient ? &client.protocol.protocolClient->entities : nullptr;
  ClientWorldTickSteps steps;
  steps.entities = &entities;
  steps.groundItems = members->groundItems.get();
  if (ClientGroundItems* items = members->groundItems.get()) {
    TickAssetPool* assets = client.subsystems.assets.get();
    items->BindModels(
        assets != nullptr ? assets->Archives() : nullptr,
        client.cache.cacheManager ? client.cache.cacheManager->Archive(kWorldModelArchiveId) : nullptr,
        assets != nullptr ? assets->WorkerPool() : nullptr);
  }
  steps.locations = members->locations.get();
  steps.minimap = members->minimap.get();
  steps.packets = packets;

  const bool inGame = client.clientState.Get() == ClientState::kInGame;
  const int32_t localIndex =
      client.session.loginController ? client.session.loginController->account.localPlayerIndex : -1;
  ClientWorld* clientWorld = members->world.get();
  if (clientWorld == nullptr) return;
  World* world = inGame && client.session.loginController ? clientWorld->Prepare() : nullptr;
  if (packets != nullptr) TakeChangedMarkers(*clientWorld, packets->objects, objects.hints);

  WorldEntityUpdate& update = clientWorld->entityUpdate;
  WorldEntityParts& parts = update.parts;
  parts.players = &entities.players;
  parts.npcs = &entities.npcs;
  parts.actorStep = &steps;
  parts.steps = &steps;
  parts.projectiles = &objects.projectiles;
  parts.hints = &objects.hints;
  parts.pendingHints = &clientWorld->pendingHints;
  // The arrows' models come from the models archive through the asset
  // workers, like the destination markers' and the sky's.
  parts.arrowModels = SingleModelRequestArgs{};
  parts.arrowModels.owner = &objects.hints.arrowModels;
  parts.arrowModels.context = &objects.hints.modelContext;
  parts.arrowModels.buildAllowed = objects.hints.buildAllowed;
  // The files source lives for this tick only (it is let go below); it is
  // two pointers into the cache, so it stands here rather than on the heap.
  ArchiveSet* modelArchives = nullptr;
  const ArchiveInfo* modelArchive = nullptr;
  std::optional<ClientModelFiles> arrowModelFiles;
  if (ClientModelArchiveOf(ClientAssetParts{client.subsystems, client.cache}, modelArchives, modelArchive)) {
    arrowModelFiles.emplace(modelArchives, modelArchive);
  }
  TickAssetPool* tickAssets = client.subsystems.assets.get();
  parts.arrowModels.pool = tickAssets != nullptr ? tickAssets->WorkerPool() : nullptr;
  parts.arrowModels.files = arrowModelFiles ? &*arrowModelFiles : nullptr;
  // The path markers' tile models come the same way.
  parts.pathMarkers = &objects.paths;
  parts.pathModels = SingleModelRequestArgs{};
  parts.pathModels.buildAllowed = objects.hints.buildAllowed;
  parts.pathModels.pool = parts.arrowModels.pool;
  parts.pathModels.files = parts.arrowModels.files;
  parts.timedObjects = &clientWorld->timedObjects;
  // Projectiles start once their definition, model and sequence are loaded;
  // the timed objects are rebuilt as spot effects.
  parts.projectileStarter = entities.effects.get();
  parts.timedObjectFactory = entities.effects ? &entities.effects->spotEffects : nullptr;
  parts.effectHost = entities.effects.get();
  parts.startGroups = &objects.startGroups;
  parts.destinationMarkers = &objects.destinationMarkers;
  parts.world = world;
  steps.world = world;
  parts.sceneOwner = SharedRef<SceneOwner>(entities.world);
  parts.sceneRoot = entities.world->RootTransform();

  WorldTickInput in;
  in.tick = tick;
  in.localPlayerIndex = localIndex;
  in.loggedIn = inGame;
  in.nowMs = GetFrameClock().frameTimeMs;
  in.nowSeconds = static_cast<int64_t>(client.clock.NowMs() / 1000);
  in.frameDelta = static_cast<float>(GetFrameClock().deltaSeconds);
  if (packets != nullptr) packets->nowSeconds = in.nowSeconds;
  if (const SharedRef<PlayerActor>& player = entities.players.Find(localIndex)) {
    const Vector3 p = player->GetPosition();
    in.focus[0] = p.x;
    in.focus[1] = p.y;
    in.focus[2] = p.z;
  }
  update.UpdateEntities(in);
  if (entities.npcDefinitions) {
    entities.npcDefinitions->Prune(
        [&entities](int32_t index, const NpcActor* actor) { return entities.npcs.Find(index).get() == actor; });
  }
  // Nothing of the tick's parts is kept past it.
  parts.actorStep = nullptr;
  parts.steps = nullptr;
  parts.arrowModels = SingleModelRequestArgs{};
  parts.pathModels = SingleModelRequestArgs{};
  if (world != nullptr) {
    clientWorld->loadingPercent = update.loadingPercent;
    // The locations whose look follows the player's variables take the
    // values the server set up to this tick.
    if (WorldLocationWiring* locations = clientWorld->Locations()) locations->entities.RefreshVariants();
    clientWorld->UpdateScene();
  }
}

void ClientTickWorld::UpdateEntities(uint32_t ticksRun, uint32_t /*framesPresented*/) {
  ClientMembers* members = parts_.members.get();
  if (members == nullptr || !members->entities) return;
  members->entities->world->inGame = parts_.clientState.Get() == ClientState::kInGame;
  // The world's objects in their order (the scene takes the tick's location
  // changes before the packets' list moves on), then the scene objects.
  RunClientWorldTick(parts_, ticksRun);
  ProtocolClient* protocol = parts_.protocol.protocolClient.get();
  if (protocol != nullptr) ClientEntities::TickWorldPackets(protocol->entities, static_cast<int32_t>(ticksRun));
  TickClientSceneObjects(*members->entities, static_cast<int32_t>(ticksRun));
  // The loading state follows the world's load progress. Without a map the
  // tick enters loading at once; with one, the entity update's own pass (in
  // the world tick above) decides when loading starts.
  if (protocol != nullptr && members->world) {
    const bool mapThere = protocol->entities.mapLoaded && members->world->Get() != nullptr;
    members->world->entityUpdate.loadGate.Update(mapThere ? members->world->loadingPercent : 0, !mapThere);
  }
}

void ClientTickWorld::SetTargetArea(int32_t level, int32_t x, int32_t y) {
  target_.pending = true;
  target_.level = level;
  target_.x = x;
  target_.y = y;
  target_.progress = 0;
}

bool ClientTickWorld::PreparingTargetArea() const {
  return target_.pending && target_.x != -1 && target_.y != -1 && target_.level != -1 && target_.progress <= 90;
}

void ClientTickWorld::UpdateTargetArea(uint32_t ticksRun) {
  if (!target_.pending || target_.x == -1 || target_.y == -1) return;
  if (target_.level == -1) return;
  ClientMembers* members = parts_.members.get();
  ClientWorld* clientWorld = members != nullptr ? members->world.get() : nullptr;
  World* world = clientWorld != nullptr ? clientWorld->Get() : nullptr;
  if (world == nullptr) {
    // No world to load into yet: the target waits for it.
    target_.progress = 0;
    return;
  }
  float focus[3] = {static_cast<float>(target_.x) * 512.0f, 0.0f, static_cast<float>(target_.y) * 512.0f};
  // The area is the one around the local player. A player who walked on
  // since the map changed (a long way, or a slow machine) stands elsewhere:
  // the target follows it, since the tick's entity update loads the world
  // around the player too, and two updates around two places a chunk apart
  // would pull the world's near squares back and forth each tick, so that
  // the area was never prepared and the game held for good.
  const int32_t localIndex =
      parts_.session.loginController ? parts_.session.loginController->account.localPlayerIndex : -1;
  if (members->entities) {
    if (const SharedRef<PlayerActor>& player = members->entities->players.Find(localIndex)) {
      const Vector3 p = player->GetPosition();
      focus[0] = p.x;
      focus[1] = p.y;
      focus[2] = p.z;
      target_.level = player->level;
      target_.x = static_cast<int32_t>(p.x) / 512;
      target_.y = static_cast<int32_t>(p.z) / 512;
    }
  }
  target_.progress = world->Update(static_cast<int32_t>(ticksRun), focus, world->viewFlags);
  if (target_.progress >= 100) {
    target_.pending = false;
    target_.level = -1;
    target_.x = 0;
    target_.y = 0;
  }
}

}  // namespace hlx
