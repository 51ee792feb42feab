/*
 * Puts destination markers into the entity scene for the menu's orders, gives the server's
 * destination changes access to the same list, and moves the markers on each frame. Each entry
 * point looks the entities up again through the members slot, since that slot can be empty, and
 * gives up without a change when something it needs is absent. Placing and stepping read the same
 * frame clock, so marker times are comparable.
 */
#include "app/init/world/MenuDestinationMarks.h"

#include <optional>

#include "app/parts/CacheUpdate.h"
#include "app/parts/GameProtocol.h"
#include "app/tick/TickSubsystems.h"
#include "app/FrameClock.h"
#include "app/init/ClientInit.h"
#include "app/init/definitions/NpcDefinitionWiring.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/world/WorldLocationWiring.h"
#include "cache/CacheManager.h"
#include "interface/ComponentClientServices.h"
#include "interface/minimap/MinimapServices.h"
#include "protocol/ProtocolClient.h"
#include "scene/actors/Actor.h"

namespace hlx {
namespace {

// The result is a plain pointer into the members and is good only for the current call; keeping it
// would leave it dangling once they are remade.
ClientEntities* MenuMarkEntities(const std::unique_ptr<ClientMembers>& members) {
  return members ? members->entities.get() : nullptr;
}

// The level of the local player's entity; false without one.
bool MenuMarkLocalLevel(const ClientGameProtocol& protocol, ClientEntities& entities, int32_t& level) {
  // The protocol gives only the player's index; the level comes from the actor in the table, so
  // both must exist. `level` is written on success alone.
  if (!protocol.protocolClient || !protocol.protocolClient->localPlayer) return false;
  const SharedRef<PlayerActor>& player = entities.players.Find(protocol.protocolClient->localPlayer->playerIndex);
  if (!player) return false;
  level = player->level;
  return true;
}

}  // namespace

bool MarkMenuDestinationTile(const std::unique_ptr<ClientMembers>& members, const ClientGameProtocol& protocol,
                             int32_t x, int32_t z) {
  ClientEntities* entities = MenuMarkEntities(members);
  int32_t level = 0;
  // The order matters: the entities are dereferenced for the level only after the null test.
  if (entities == nullptr || !MenuMarkLocalLevel(protocol, *entities, level)) return false;
  ClientSceneObjects& o = entities->sceneObjects;
  MarkDestinationTile(o.destinationMarkers, o.destination, entities->world, x, z, level, GetFrameClock().frameTimeMs);
  return true;
}

bool MarkMenuDestinationEntity(const std::unique_ptr<ClientMembers>& members, const ClientGameProtocol& protocol,
                               const SharedRef<SceneNode>& entity, int32_t spriteMode) {
  ClientEntities* entities = MenuMarkEntities(members);
  int32_t level = 0;
  // An empty entity is refused first, so nothing is looked up or marked for it.
  if (!entity || entities == nullptr || !MenuMarkLocalLevel(protocol, *entities, level)) return false;
  ClientSceneObjects& o = entities->sceneObjects;
  MarkDestinationEntity(o.destinationMarkers, o.destination, entities->world, entity, level, spriteMode,
                        GetFrameClock().frameTimeMs);
  return true;
}

// Needs no protocol, because the level is taken from the marked player and not from the local one.
bool MarkMenuDestinationPlayer(const std::unique_ptr<ClientMembers>& members, int32_t index) {
  ClientEntities* entities = MenuMarkEntities(members);
  if (entities == nullptr || index < 0) return false;
  const SharedRef<PlayerActor>& player = entities->players.Find(index);
  if (!player) return false;
  // The marker gets the position of this moment and not the actor, so it stays there when the
  // player walks on. The casts cut the fraction: 5376.75 becomes 5376.
  const Vector3 p = player->GetPosition();
  ClientSceneObjects& o = entities->sceneObjects;
  MarkDestinationTile(o.destinationMarkers, o.destination, entities->world, static_cast<int32_t>(p.x),
                      static_cast<int32_t>(p.z), player->level, GetFrameClock().frameTimeMs);
  return true;
}

MinimapMarkers* ClientDestinationChanges::DestinationFlag() {
  MinimapServices* minimap = interfaces_.Minimap();
  return minimap != nullptr ? minimap->Markers() : nullptr;
}

// `map` is set only when a list is returned. The list lives inside the entities, so the pointer
// must not be kept past them.
DestinationMarkerList* ClientDestinationChanges::DestinationMarkers(SharedRef<SceneOwner>& map) {
  ClientEntities* entities = MenuMarkEntities(members_);
  if (entities == nullptr || !entities->world) return nullptr;
  map = SharedRef<SceneOwner>(entities->world);
  return &entities->sceneObjects.destinationMarkers;
}

bool ClientDestinationChanges::LocalPlayerLevel(int32_t& level) {
  ClientEntities* entities = MenuMarkEntities(members_);
  return entities != nullptr && MenuMarkLocalLevel(protocol_, *entities, level);
}

void UpdateClientDestinationMarkers(const std::unique_ptr<ClientMembers>& members, const TickSubsystems& subsystems,
                                    const ClientCacheUpdate& cache) {
  ClientEntities* entities = MenuMarkEntities(members);
  if (entities == nullptr || !entities->world) return;
  ClientSceneObjects& o = entities->sceneObjects;
  DestinationMarkerList& list = o.destinationMarkers;
  // The tick's asset workers, and the model archive's files once the staged
  // boot made the archive set and the cache holds the archive.
  TickAssetPool* assets = subsystems.assets.get();
  // Both stay null until the archive can be had; `files` is then empty and Load gets a null
  // source, which makes it wait without counting a failure.
  ArchiveSet* archives = nullptr;
  const ArchiveInfo* models = nullptr;
  // The files' source is two pointers, made on the stack every frame.
  std::optional<ClientModelFiles> files;
  if (ClientModelArchiveOf({subsystems, cache}, archives, models)) files.emplace(archives, models);
  // Runs before the markers' step, so a template finished in this frame is already in the list
  // when they follow.
  o.destinationModel.Load(list, assets != nullptr ? assets->WorkerPool() : nullptr, files ? &*files : nullptr);
  // Read once, so all markers take this frame's step at the same time value.
  const uint64_t now = GetFrameClock().frameTimeMs;
  // Holds a reference of its own, which keeps the scene owner alive through the loop.
  const SharedRef<SceneOwner> map(entities->world);
  for (const std::unique_ptr<DestinationMarker>& marker : list.markers) marker->Follow(map, now);
}

}  // namespace hlx
