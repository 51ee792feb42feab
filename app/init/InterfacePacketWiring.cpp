/*
 * Joins the protocol client's game state to the interface runtime for as long as this object
 * lives, as both the packets' interface host and the interface manager's change log. Queries go
 * straight to the application's current objects and nothing is cached here. The stamp and ring
 * readers all go through Marks, and answer 0 or -1 when there is no protocol client or the index
 * is out of range.
 */
#include "app/init/InterfacePacketWiring.h"

#include <algorithm>

#include "app/ClientApplication.h"
#include "app/FrameClock.h"
#include "app/init/ClientInit.h"
#include "app/init/ComponentClientLookups.h"
#include "app/init/InterfaceRuntime.h"
#include "app/login/LoginController.h"
#include "protocol/GameState.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"
#include "scene/actors/EntityTables.h"

namespace hlx {

// Both registrations store this object's address, and the destructor reaches through app_ and
// runtime_ again, so both must outlive it.
InterfacePacketWiring::InterfacePacketWiring(ClientApplication& app, InterfaceRuntime& runtime)
    : app_(app), runtime_(runtime) {
  if (app_.protocolClient) app_.protocolClient->gameState.interfaceHost = this;
  runtime_.Manager().SetChangeLog(this);
}

InterfacePacketWiring::~InterfacePacketWiring() {
  // Cleared only while it still points here, so a host registered later keeps its place.
  if (app_.protocolClient && app_.protocolClient->gameState.interfaceHost == this) {
    app_.protocolClient->gameState.interfaceHost = nullptr;
  }
  runtime_.Manager().SetChangeLog(nullptr);
}

InterfaceManager* InterfacePacketWiring::Interfaces() { return &runtime_.Manager(); }

MiniMenu* InterfacePacketWiring::Menu() { return &runtime_.Menu().Menu(); }

bool InterfacePacketWiring::LocalPlayerIndex(int32_t& index) {
  // A negative stored index counts as no local player, and index is then left untouched.
  if (!app_.loginController || app_.loginController->account.localPlayerIndex < 0) return false;
  index = app_.loginController->account.localPlayerIndex;
  return true;
}

bool InterfacePacketWiring::ItemView(int32_t item, ItemViewValues& out) {
  ComponentClientLookups lookups(app_.DefinitionManagerOrNull(), nullptr);
  return lookups.ItemView(item, out);
}

bool InterfacePacketWiring::TargetExists(const SubInterfaceTarget& target) {
  EntityWorld* world = app_.protocolClient ? &app_.protocolClient->entities : nullptr;
  switch (target.kind) {
    case SubInterfaceTarget::kNpc:
      // A missing world or table counts as the target existing; only a table that is there and has
      // no such actor answers false.
      return world == nullptr || world->npcs == nullptr || static_cast<bool>(world->npcs->Find(target.index));
    case SubInterfaceTarget::kPlayer:
      return world == nullptr || world->players == nullptr || static_cast<bool>(world->players->Find(target.index));
    default:
      // A world position always exists; a location is kept until the map
      // squares can be asked for it.
      return true;
  }
}

uint64_t InterfacePacketWiring::NowMs() { return GetFrameClock().frameTimeMs; }

const ChangeMarks* InterfacePacketWiring::Marks() const {
  return app_.protocolClient ? &app_.protocolClient->gameState.marks : nullptr;
}

bool InterfacePacketWiring::Held() const { return app_.packetDecoders && app_.packetDecoders->retryPending; }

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
  // The position may run on past the ring's end, since the mask wraps it. That needs a power of
  // two as ring size: with 32 entries, position 35 would read entry 3.
  return marks->rings[ring][position & (ChangeMarks::kRingSize - 1)];
}

uint32_t InterfacePacketWiring::SlotStamp(int32_t slot) const {
  const ChangeMarks* marks = Marks();
  if (marks == nullptr || slot < 0 || slot >= ChangeMarks::kStampCount) return 0;
  return marks->stamps[slot];
}

// A tick count of 0 still gives sequence 1, which keeps it apart from the 0 GlobalStamp answers
// without marks.
void AdvanceChangeMarks(ChangeMarks& marks, uint32_t ticks) { marks.sequence = std::max<uint32_t>(ticks, 1); }

}  // namespace hlx
