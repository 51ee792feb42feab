// Owns: nothing.
// Binds: the entity scene's destination list and the frame clock to the option menu's walk orders.
// Order: used from the interface runtime (client init step 11) on.
//
// The destination markers the option menu's walk and use orders place in
// the running client: the markers go into the entity scene's destination
// list, under the entity world's root, timed by the frame clock, and the
// client's destination record follows every order.
//
// The local player is the protocol's local player, its entity the player
// table's actor at its index; without one no marker is placed (the packet
// of the order has gone already). Every world frame the markers take their
// step (UpdateClientDestinationMarkers) before the scene is drawn. Nothing
// is owned here. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "core/containers/SharedRef.h"
#include "interface/ComponentPropertyRegistry.h"

namespace hlx {

class ComponentClientServices;
class SceneNode;
struct ClientCacheUpdate;
struct ClientGameProtocol;
struct ClientMembers;
struct TickSubsystems;

// The server's destination changes in the running client: the minimap's
// flag is the interface runtime's minimap markers, the markers those of
// the entity scene under its world, the level the local player's. The
// client members are read through the application's slot (empty while they
// are being remade), the local player through the game protocol.
class ClientDestinationChanges final : public RegistryDestinationHost {
 public:
  ClientDestinationChanges(const std::unique_ptr<ClientMembers>& members, const ClientGameProtocol& protocol,
                           ComponentClientServices& interfaces)
      : members_(members), protocol_(protocol), interfaces_(interfaces) {}
  MinimapMarkers* DestinationFlag() override;
  DestinationMarkerList* DestinationMarkers(SharedRef<SceneOwner>& map) override;
  bool LocalPlayerLevel(int32_t& level) override;

 private:
  const std::unique_ptr<ClientMembers>& members_;
  const ClientGameProtocol& protocol_;
  ComponentClientServices& interfaces_;  // whose minimap services hold the flag
};

// At a point in world units on the local player's level.
bool MarkMenuDestinationTile(const std::unique_ptr<ClientMembers>& members, const ClientGameProtocol& protocol,
                             int32_t x, int32_t z);
// At the clicked entity on the local player's level.
bool MarkMenuDestinationEntity(const std::unique_ptr<ClientMembers>& members, const ClientGameProtocol& protocol,
                               const SharedRef<SceneNode>& entity, int32_t spriteMode);
// At the player of the table index, on that player's own level.
bool MarkMenuDestinationPlayer(const std::unique_ptr<ClientMembers>& members, int32_t index);
// The frame's step: the markers' model template is built once the look
// names one, and every marker follows the current map and its entity and
// takes the fade its model is drawn with. (The marker models play no
// animation, and the animated list is refilled per tick, not per frame:
// they are not put on it.)
// The asset workers are the tick subsystems', the model archive the cache's.
void UpdateClientDestinationMarkers(const std::unique_ptr<ClientMembers>& members, const TickSubsystems& subsystems,
                                    const ClientCacheUpdate& cache);

}  // namespace hlx
