// KeyBindingRecord: the key bindings of one component -- eleven slots, slots
// 0 to 9 run options 1 to 10, slot 10 selects the component. Each slot has
// parallel key and modifier lists, a repeat interval (-1 stored for the
// file's 0xFFF), an initial delay, an event code and the run-time next-fire
// tick. Owned by its component. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace hlx {

class KeyBindingRecord {
 public:
  static constexpr int32_t kSlotCount = 11;
  struct Slot {
    std::vector<int32_t> keys;
    std::vector<int32_t> modifiers;
    int32_t repeatInterval = 0;
    int32_t initialDelay = 0;
    int32_t eventCode = -1;
    int32_t nextFireTick = 0;
  };

  uint8_t installed = 0;  // set when the decoder installs the record
  bool hasKeyLists = false;    // some slot has a key list
  bool hasDirectKeys = false;  // some slot has a direct key code (eventCode)
  Slot slots[kSlotCount];
};

}  // namespace hlx
