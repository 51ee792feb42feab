// InterfacePacketHost: what the component, sub-interface and option-slot
// packets reach of the interface runtime and the client around it.
//
// The application implements it once the interface runtime exists and sets
// it in the GameState (interfaceHost); while it is unset the packets are
// decoded whole and change nothing but the game state's property registry.
// Every getter answers null while its subsystem is absent, so a packet that
// arrives before (or after) the subsystem exists changes nothing of it.
//
// Ownership: the host owns nothing the packets keep; the packets keep no
// pointer past their call. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/SharedRef.h"

#include "interface/ComponentOperationAdapter.h"

namespace hlx {

struct SubInterface;

class InterfaceManager;
class MiniMenu;

// The world target a sub-interface follows.
struct SubInterfaceTarget {
  enum Kind : int32_t { kNpc = 0, kPlayer = 1, kPosition = 2, kLocation = 3 };
  Kind kind = kNpc;
  int32_t index = -1;      // NPC or player index
  int32_t parameter = 0;   // position kind: the packet's parameter
  int32_t locationId = -1;
  int32_t level = -1;
  int32_t x = 0, y = 0, z = 0;  // fine position (position kind) or tile x, -, y (location kind)
  int32_t anchor = 0;      // location kind: the placement's anchor mode and shape value
  int32_t shape = 0;
};

class InterfacePacketHost {
 public:
  virtual ~InterfacePacketHost() = default;
  virtual InterfaceManager* Interfaces() = 0;
  virtual MiniMenu* Menu() = 0;
  // The local player's index; false while there is no local player.
  virtual bool LocalPlayerIndex(int32_t& index) = 0;
  // The item definition's view values; false while it is not available.
  virtual bool ItemView(int32_t item, ItemViewValues& out) = 0;
  // Whether the target of a sub-interface still exists; a sub-interface
  // whose target is gone closes.
  virtual bool TargetExists(const SubInterfaceTarget& target) = 0;
  // Called when a sub-interface that follows a world target opens: the
  // trigger script of the target's kind with the interface as its key runs
  // for the target, once the target exists (a deferred trigger operation),
  // unless the sub-interface is closed or replaced first.
  virtual void StartTargetTrigger(const SharedRef<SubInterface>& opened, const SubInterfaceTarget& target,
                                  int32_t interfaceId) = 0;
  // Milliseconds of the frame clock (the registry's stop delay, overhead
  // texts).
  virtual uint64_t NowMs() = 0;
};

}  // namespace hlx
