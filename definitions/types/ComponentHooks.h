// ComponentHookTable: the event hooks of one interface component, as its
// definition file gives them: per hook slot (0 to 63) the client script to
// run and its arguments, in a table sorted by slot with a 64-bit mask of
// the slots that hold a script, plus five lists of 32-bit ids. ReadHook
// reads one hook of a definition file; ReadU8CountedU32List one id list.
//
// Owns its entries and lists. Bounds: reads go through the bounded
// ByteBuffer; a slot above 63 is refused. Threads: the interface decoder's
// thread, then whoever owns the component.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "core/containers/TypedValue.h"

namespace hlx {

class ComponentHookTable {
 public:
  static constexpr int32_t kNoScript = -2;
  static constexpr uint32_t kSlots = 64;

  struct Hook {
    uint8_t slot = 0;
    int32_t scriptId = kNoScript;
    std::vector<TypedValue> arguments;
  };

  // Reads one hook and stores it under the slot; false when the file gives
  // none (its count is 0) or the slot is out of range.
  static bool ReadHook(uint32_t slot, ComponentHookTable& hooks, ByteBuffer& buffer);
  // Marks the slot as holding a script (or not) and replaces its entry's script and arguments.
  void SetHook(uint32_t slot, Hook&& hook);
  // The slot's entry, inserted in slot order when absent.
  Hook& FindOrInsert(uint32_t slot);
  void Clear();

  uint64_t SlotMask() const { return slotMask_; }
  const std::vector<Hook>& Table() const { return table_; }
  std::array<std::vector<uint32_t>, 5> idLists;

 private:
  uint64_t slotMask_ = 0;
  std::vector<Hook> table_;  // sorted by slot, one entry per slot
};

// A count byte, then that many 32-bit values replacing the list; a count of
// 0 leaves the list as it was.
void ReadU8CountedU32List(ByteBuffer& buffer, std::vector<uint32_t>& list);

}  // namespace hlx
