#include "app/init/interfaces/InterfacePacketWiring.h"

#include <algorithm>

#include "app/parts/GameProtocol.h"
#include "app/parts/SignInSession.h"
#include "app/tick/TickSubsystems.h"
#include "app/FrameClock.h"
#include "app/init/ClientInit.h"
#include "app/init/interfaces/ComponentClientLookups.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/login/LoginController.h"
#include "protocol/GameState.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"
#include "app/init/world/LocationWiring.h"
#include "app/init/interfaces/MiniMenuScriptHost.h"
#include "app/init/world/GroundItemWiring.h"
#include "scene/actors/EntityTables.h"
#include "scene/locations/LocationCell.h"
#include "script/vm/ScriptState.h"

namespace hlx {

InterfacePacketWiring::InterfacePacketWiring(const ClientGameProtocol& protocol, const ClientSignInSession& session,
                                             const TickSubsystems& subsystems,
                                             const std::unique_ptr<ClientMembers>& members, InterfaceRuntime& runtime)
    : protocol_(protocol), session_(session), subsystems_(subsystems), members_(members), runtime_(runtime) {
  if (protocol_.protocolClient) protocol_.protocolClient->gameState.interfaceHost = this;
  runtime_.Manager().SetChangeLog(this);
}

InterfacePacketWiring::~InterfacePacketWiring() {
  if (protocol_.protocolClient && protocol_.protocolClient->gameState.interfaceHost == this) {
    protocol_.protocolClient->gameState.interfaceHost = nullptr;
  }
  runtime_.Manager().SetChangeLog(nullptr);
}

InterfaceManager* InterfacePacketWiring::Interfaces() { return &runtime_.Manager(); }

MiniMenu* InterfacePacketWiring::Menu() { return &runtime_.Menu().Menu(); }

bool InterfacePacketWiring::LocalPlayerIndex(int32_t& index) {
  if (!session_.loginController || session_.loginController->account.localPlayerIndex < 0)
    return false;
  index = session_.loginController->account.localPlayerIndex;
  return true;
}

bool InterfacePacketWiring::ItemView(int32_t item, ItemViewValues& out) {
  ComponentClientLookups lookups(subsystems_.DefinitionManagerOrNull(), nullptr);
  return lookups.ItemView(item, out);
}

bool InterfacePacketWiring::TargetExists(const SubInterfaceTarget& target) {
  EntityWorld* world = protocol_.protocolClient ? &protocol_.protocolClient->entities : nullptr;
  switch (target.kind) {
    case SubInterfaceTarget::kNpc:
      return world == nullptr || world->npcs == nullptr || static_cast<bool>(world->npcs->Find(target.index));
    case SubInterfaceTarget::kPlayer:
      return world == nullptr || world->players == nullptr || static_cast<bool>(world->players->Find(target.index));
    default:
      // A world position always exists; a location is kept until the map
      // squares can be asked for it.
      return true;
  }
}

namespace {

// The location of the id standing on the tile of the level, from the cells
// of the client's map squares; empty while its square is not loaded.
SharedRef<SceneNode> FindTargetLocation(const std::unique_ptr<ClientMembers>& members, int32_t level, int32_t tileX,
                                        int32_t tileY, int32_t id) {
  ClientLocations* locations = members ? members->locations.get() : nullptr;
  LocationCell* cell = locations != nullptr ? locations->FindCell(tileX, tileY) : nullptr;
  if (cell == nullptr) return {};
  const auto matches = [&](Location& l) {
    return l.GetLocationId() == id && l.level == level && l.TileX() == tileX && l.TileY() == tileY;
  };
  for (const SharedRef<Location>& l : cell->placementList) {
    if (l && matches(*l)) return SharedRef<SceneNode>(l);
  }
  for (const SharedRef<LocationEntity>& l : cell->addedList) {
    if (l && matches(*l)) return SharedRef<SceneNode>(l);
  }
  for (const SharedRef<Location>& l : cell->groupList) {
    if (l && matches(*l)) return SharedRef<SceneNode>(l);
  }
  return {};
}

// The pile of the tile holding a drawn item of the id whose kind word,
// bit 1 aside, is 1: the ground object a sub-interface opened on a
// position names by its parameter. The piles are kept by whole tile, which
// names the map square (tile / 64) and its tile (tile % 64) at once. An
// item not drawn yet has no kind word of its own (it still holds 2), so it
// is not found until it is drawn.
SharedRef<SceneNode> FindGroundObject(const std::unique_ptr<ClientMembers>& members, int32_t level, int32_t tileX,
                                      int32_t tileY, int32_t id) {
  ClientGroundItems* items = members ? members->groundItems.get() : nullptr;
  MultiModelNode* pile = items != nullptr ? items->NodeAt(level, tileX, tileY) : nullptr;
  if (pile == nullptr) return {};
  for (const MultiModelEntry& e : pile->drawnEntries) {
    if (e.definitionId == id && (e.kindFlag & ~2) == 1) return SharedRef<SceneNode>(pile->SharedThis());
  }
  return {};
}

constexpr int32_t kFinePerTile = 512;

// The trigger script of a character (type 24), a player (25), a ground
// object (26) or a location (27), keyed by the sub-interface's interface,
// for the target the
// sub-interface follows: it runs once the target is in the client's tables
// (its index, or the location's id, as the state's target key; the target
// as its event entity), and the operation is finished then even when the
// script could not run. It goes with its sub-interface: once that is closed
// or replaced, the script is no longer the open interface's and never runs.
class TargetTriggerOperation final : public DeferredTriggerOperation {
 public:
  TargetTriggerOperation(const std::unique_ptr<ClientMembers>& members, InterfaceRuntime& runtime,
                         const SharedRef<SubInterface>& opened, const SubInterfaceTarget& target, int32_t key)
      : members_(members), runtime_(runtime), opened_(opened), target_(target), key_(key) {}
  bool Abandoned() const override {
    const SharedRef<SubInterface> opened = opened_.Lock();
    return !opened || opened->state == SubInterface::kClosed;
  }
  bool Run(HookScripts& scripts) override {
    ClientEntities* entities = members_ ? members_->entities.get() : nullptr;
    MiniMenuScriptHost& binder = runtime_.ScriptMenu();
    switch (target_.kind) {
      case SubInterfaceTarget::kNpc: {
        if (entities == nullptr) return false;
        const SharedRef<NpcActor>& npc = entities->npcs.Find(target_.index);
        if (!npc) return false;
        const SharedRef<Actor> actor(npc);
        scripts.RunEntityTrigger(kCharacterTrigger, key_, static_cast<uint64_t>(target_.index),
                                 [&](ScriptState& s) { s.eventEntity = binder.ActorEventEntity(actor); });
        return true;
      }
      case SubInterfaceTarget::kPlayer: {
        if (entities == nullptr || target_.index == -1) return false;
        const SharedRef<PlayerActor>& player = entities->players.Find(target_.index);
        if (!player) return false;
        const SharedRef<Actor> actor(player);
        scripts.RunEntityTrigger(kPlayerTrigger, key_, static_cast<uint64_t>(target_.index),
                                 [&](ScriptState& s) { s.eventEntity = binder.ActorEventEntity(actor); });
        return true;
      }
      case SubInterfaceTarget::kLocation: {
        const SharedRef<SceneNode> location =
            FindTargetLocation(members_, target_.level, target_.x, target_.z, target_.locationId);
        if (!location) return false;
        scripts.RunEntityTrigger(kLocationTrigger, key_, static_cast<uint64_t>(static_cast<uint32_t>(target_.locationId)),
                                 [&](ScriptState& s) { s.eventLocation = binder.LocationEventTarget(location); });
        return true;
      }
      case SubInterfaceTarget::kPosition: {
        const SharedRef<SceneNode> object = FindGroundObject(members_, target_.level, target_.x / kFinePerTile,
                                                             target_.z / kFinePerTile, target_.parameter);
        if (!object) return false;
        scripts.RunEntityTrigger(kGroundObjectTrigger, key_, object->GetEntityKey(),
                                 [&](ScriptState& s) { s.eventObject = binder.ObjectEventTarget(object); });
        return true;
      }
    }
    return true;
  }

 private:
  const std::unique_ptr<ClientMembers>& members_;
  InterfaceRuntime& runtime_;
  WeakRef<SubInterface> opened_;
  SubInterfaceTarget target_;
  int32_t key_;
};

}  // namespace

void InterfacePacketWiring::StartTargetTrigger(const SharedRef<SubInterface>& opened, const SubInterfaceTarget& target,
                                               int32_t interfaceId) {
  if (!opened || opened->state == SubInterface::kClosed) return;
  runtime_.Scripts().AddTriggerOperation(
      std::make_unique<TargetTriggerOperation>(members_, runtime_, opened, target, interfaceId));
}

uint64_t InterfacePacketWiring::NowMs() { return GetFrameClock().frameTimeMs; }

const ChangeMarks* InterfacePacketWiring::Marks() const {
  return protocol_.protocolClient ? &protocol_.protocolClient->gameState.marks : nullptr;
}

bool InterfacePacketWiring::Held() const {
  return protocol_.packetDecoders && protocol_.packetDecoders->retryPending;
}

uint32_t InterfacePacketWiring::GlobalStamp() const {
  const ChangeMarks* marks = Marks();
  return marks != nullptr ? marks->sequence : 0;
}

uint32_t InterfacePacketWiring::RingCounter(int32_t ring) const {
  const ChangeMarks* marks = Marks();
  if (marks == nullptr || ring < 0 || ring >= ChangeMarks::kRingCount) return 0;
  return marks->counts[ring];
}

int32_t InterfacePacketWiring::RingId(int32_t ring, uint32_t position) const {
  const ChangeMarks* marks = Marks();
  if (marks == nullptr || ring < 0 || ring >= ChangeMarks::kRingCount) return -1;
  return marks->rings[ring][position & (ChangeMarks::kRingSize - 1)];
}

uint32_t InterfacePacketWiring::SlotStamp(int32_t slot) const {
  const ChangeMarks* marks = Marks();
  if (marks == nullptr || slot < 0 || slot >= ChangeMarks::kStampCount) return 0;
  return marks->stamps[slot];
}

void AdvanceChangeMarks(ChangeMarks& marks, uint32_t ticks) { marks.sequence = std::max<uint32_t>(ticks, 1); }

}  // namespace hlx
