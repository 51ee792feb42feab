/*
 * Fills and queries one component's hooks, kept as a vector sorted by kind beside a bit mask.
 * ReadHook decodes a record into a local hook and hands it to Set only once it is complete. Set
 * updates mask and vector together, because Find trusts the mask before it searches and HasAnyOf
 * reads nothing else.
 */
#include "interface/ComponentHooks.h"

#include <algorithm>

#include "core/buffer/ByteBuffer.h"
#include "core/text/String.h"

namespace hlx {

namespace {
// Gives the matching entry, or else the place where an insertion keeps the order.
auto LowerByKind(std::vector<ComponentHook>& entries, int32_t kind) {
  return std::lower_bound(entries.begin(), entries.end(), kind,
                          [](const ComponentHook& hook, int32_t k) { return hook.kind < k; });
}
}  // namespace

bool ComponentHooks::ReadHook(int32_t kind, ComponentHooks& hooks, ByteBuffer& buffer) {
  const uint8_t count = buffer.ReadUInt8();
  if (count == 0 || buffer.Failed()) return false;
  ComponentHook hook;
  // The cast keeps the low 8 bits, so 256 would turn into 0; the range test before Set therefore
  // looks at the uncast kind.
  hook.kind = static_cast<uint8_t>(kind);
  buffer.ReadUInt8();  // the script id's type byte
  hook.scriptId = static_cast<int32_t>(buffer.ReadUInt32());
  // The count includes the script id item: 3 means two arguments.
  hook.arguments.reserve(count - 1);
  for (int32_t i = 1; i < count && !buffer.Failed(); ++i) {
    const uint8_t argumentType = buffer.ReadUInt8();
    if (argumentType == 0) {
      hook.arguments.push_back(HookArgument::Int(static_cast<int32_t>(buffer.ReadUInt32())));
    } else if (argumentType == 1) {
      String text;
      buffer.ReadGameString(text);
      hook.arguments.push_back(HookArgument::Text(std::string(text.View())));
    } else {
      hook.arguments.push_back(HookArgument{});
    }
  }
  if (buffer.Failed()) return false;
  // A kind outside the mask has no slot: Set leaves the set as it was.
  if (kind < 0 || kind >= kKindCount) return true;
  hooks.Set(std::move(hook));
  return true;
}

// The pointer goes into the vector, so a later Set or Clear can invalidate it.
const ComponentHook* ComponentHooks::Find(int32_t kind) const {
  if (!Has(kind)) return nullptr;  // one bit test before the search
  auto it = std::lower_bound(entries.begin(), entries.end(), kind,
                             [](const ComponentHook& hook, int32_t k) { return hook.kind < k; });
  return it != entries.end() && it->kind == kind ? &*it : nullptr;
}

void ComponentHooks::Set(ComponentHook hook) {
  if (hook.kind >= kKindCount) return;
  const uint64_t bit = uint64_t{1} << hook.kind;
  // Removing a kind that has no entry still inserts one, with script id -2 and its bit clear.
  if (hook.scriptId == kRemovedScript) {
    kindMask &= ~bit;
  } else {
    kindMask |= bit;
  }
  auto it = LowerByKind(entries, hook.kind);
  if (it != entries.end() && it->kind == hook.kind) {
    it->scriptId = hook.scriptId;
    it->arguments = std::move(hook.arguments);
  } else {
    entries.insert(it, std::move(hook));
  }
}

void ComponentHooks::Clear() {
  for (int32_t i = kTriggerListCount - 1; i >= 0; --i) triggerLists[i].clear();
  entries.clear();
  kindMask = 0;
}

bool ComponentHooks::HasAnyOf(int32_t first, int32_t last) const {
  // For 18 to 23 the span is six bits, 63. A full 64-bit range is handled apart because shifting
  // by 64 is undefined. `first` must be 0 to 63 and `last` not below it.
  const uint64_t span = last - first + 1 >= 64 ? ~uint64_t{0} : ((uint64_t{1} << (last - first + 1)) - 1);
  return (kindMask >> first & span) != 0;
}

}  // namespace hlx
