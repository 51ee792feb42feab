// EventTargetOperations: the script operations on the scene objects of a
// script's event (name, screen box, projection to the screen, overhead
// chat text), on the two mouse-over target records of the mini-menu, and
// on the walk-destination marker's sprite and model.
//
// The event objects answer through ScriptEventEntity; an empty slot reads
// as an object without a name, box or camera view. The mouse-over records
// and the destination marker belong to the interface and renderer layers,
// reached through the two small interfaces below, bound by the application
// (unbound: no target, and the marker only keeps its ids). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/text/String.h"

namespace hlx {

class ScriptOpcodeTable;

struct MouseOverTarget {
  int32_t kind = 0;
  String first;
  String second;
  std::vector<int32_t> sprites;
};

class MouseOverTargets {
 public:
  virtual ~MouseOverTargets() = default;
  // While the mini-menu is open: true with the value the operations push
  // (0 or 6).
  virtual bool MenuOpen(int32_t& value) = 0;
  // The target of record A (`second` false) or B, as the interface
  // manager's flag picks the records; false when it names none.
  virtual bool Target(bool second, MouseOverTarget& target) = 0;
};

class DestinationMarkerAppearance {
 public:
  virtual ~DestinationMarkerAppearance() = default;
  // A negative id drops the texture; otherwise the renderer's texture of the id.
  virtual void SetSprite(int32_t spriteId) = 0;
  // A non-negative id makes a new empty model object (the old one goes);
  // a negative id leaves none.
  virtual void SetModel(int32_t modelId) = 0;
};

struct EventTargetHosts {
  MouseOverTargets* mouseOver = nullptr;
  DestinationMarkerAppearance* destinationMarker = nullptr;
};

void BindEventTargetHosts(const EventTargetHosts& hosts);
const EventTargetHosts& BoundEventTargetHosts();
// The marker's stored ids (-1: none).
int32_t DestinationMarkerSpriteId();
int32_t DestinationMarkerModelId();
void RegisterEventTargetOperations(ScriptOpcodeTable& table);

}  // namespace hlx
