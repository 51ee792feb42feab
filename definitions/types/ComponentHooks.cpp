/*
 * Reads event hooks and id lists for a component and keeps the hooks in a table sorted by slot.
 * ReadHook builds a complete hook first and hands it to SetHook, which updates the slot mask and
 * the table entry together.
 */
#include "definitions/types/ComponentHooks.h"

#include <algorithm>

namespace hlx {

bool ComponentHookTable::ReadHook(uint32_t slot, ComponentHookTable& hooks, ByteBuffer& buffer) {
  const uint32_t n = buffer.ReadUInt8();
  if (n == 0 || buffer.Failed()) return false;
  Hook hook;
  // The count includes the script id, so n = 3 means one script id and two arguments, stored at i
  // - 2, that is 0 and 1.
  hook.arguments.resize(n - 1);
  for (uint32_t i = 1; i <= n && !buffer.Failed(); ++i) {
    const uint8_t type = buffer.ReadUInt8();
    if (i == 1) {
      hook.scriptId = static_cast<int32_t>(buffer.ReadUInt32());
    } else if (type == 0) {
      hook.arguments[i - 2].SetInt(static_cast<int32_t>(buffer.ReadUInt32()));
    } else if (type == 1) {
      String text;
      buffer.ReadGameString(text);
      hook.arguments[i - 2].TakeString(text);
    }
  }
  // Nothing is stored before this point, so a cut hook leaves the table and mask untouched.
  if (buffer.Failed() || slot >= kSlots) return false;
  hooks.SetHook(slot, std::move(hook));
  return true;
}

void ComponentHookTable::SetHook(uint32_t slot, Hook&& hook) {
  if (slot >= kSlots) return;
  // A hook without a script clears its mask bit but still gets a table entry, so the mask, not the
  // table, tells which slots run something.
  if (hook.scriptId != kNoScript) {
    slotMask_ |= uint64_t{1} << slot;
  } else {
    slotMask_ &= ~(uint64_t{1} << slot);
  }
  Hook& entry = FindOrInsert(slot);
  entry.scriptId = hook.scriptId;
  entry.arguments = std::move(hook.arguments);
}

ComponentHookTable::Hook& ComponentHookTable::FindOrInsert(uint32_t slot) {
  auto at = std::lower_bound(table_.begin(), table_.end(), slot,
                             [](const Hook& h, uint32_t s) { return h.slot < s; });
  if (at != table_.end() && at->slot == slot) return *at;
  Hook fresh;
  fresh.slot = static_cast<uint8_t>(slot);
  return *table_.insert(at, std::move(fresh));
}

void ComponentHookTable::Clear() {
  slotMask_ = 0;
  table_.clear();
  for (auto& list : idLists) list.clear();
}

void ReadU8CountedU32List(ByteBuffer& buffer, std::vector<uint32_t>& list) {
  const uint32_t c = buffer.ReadUInt8();
  if (c == 0 || buffer.Failed()) return;
  // The size is checked before the list is resized, so a short buffer leaves the old ids in place.
  if (uint64_t{c} * 4 > buffer.Remaining()) {
    buffer.MarkFailed();
    return;
  }
  list.resize(c);
  for (uint32_t i = 0; i < c; ++i) list[i] = buffer.ReadUInt32();
}

}  // namespace hlx
