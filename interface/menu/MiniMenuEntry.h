// MiniMenuEntry and MiniMenuGroup: one option of the right-click menu, and
// the group of options that concern the same target.
//
// Entries come from a fixed pool of 128 and groups from one of 48 (each
// under its pool's mutex, the heap past that); both are held through
// SharedRef and live while any list of the menu holds them. The menu keeps
// the groups it made and hands one that nothing else holds to its next
// build, so a group's entry list and name keep their room from tick to tick. An entry points
// at its static MiniMenuAction (never null) and holds a shared reference to
// its target (scene object or component; either may be empty). A group's
// entries are kept in rank order, first entry first. Main thread only; the
// pools' mutexes cover only the slot bookkeeping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/containers/SharedRef.h"
#include "interface/menu/MiniMenuAction.h"

namespace hlx {

class Component;
class SceneNode;

struct MiniMenuLocationKey {
  int32_t locationId = -1;
  int32_t tileX = 0, tileY = 0;
  uint8_t shape = 0, rotation = 0;
  int32_t attribute = 0;
  float rotationQuat[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float offset[3] = {};
  float scale[3] = {1.0f, 1.0f, 1.0f};
  int32_t extra = -1;
  uint8_t valid = 1;
};

struct MiniMenuEntry {
  static constexpr int32_t kPoolSize = 128;

  std::string target;
  std::string verb;
  int32_t category = 2;  // 0 attack word, 1 examine word, 2 other
  const MiniMenuAction* action = nullptr;
  int32_t cursor = -1;
  int32_t args[4] = {};
  uint8_t enabled = 1;
  uint8_t marker = 0;
  int32_t targetValue = 0;
  int32_t groupKey = 0;
  uint8_t ungrouped = 0;
  std::vector<int32_t> spriteIds;
  std::string suffix;
  MiniMenuLocationKey locationKey;
  SharedRef<SceneNode> targetNode;
  SharedRef<Component> targetComponent;

  int32_t Code() const { return action != nullptr ? action->Code : 1006; }
};

struct MiniMenuGroup {
  static constexpr int32_t kPoolSize = 48;

  std::string name;
  std::vector<SharedRef<MiniMenuEntry>> entries;  // first entry first
};

SharedRef<MiniMenuEntry> NewMiniMenuEntry();
SharedRef<MiniMenuGroup> NewMiniMenuGroup();

}  // namespace hlx
