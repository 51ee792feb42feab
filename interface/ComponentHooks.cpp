#include "interface/ComponentHooks.h"

#include <algorithm>

namespace hlx {

namespace {
auto LowerByKind(std::vector<ComponentHook>& entries, int32_t kind) {
  return std::lower_bound(entries.begin(), entries.end(), kind,
                          [](const ComponentHook& hook, int32_t k) { return hook.kind < k; });
}
}  // namespace

const ComponentHook* ComponentHooks::Find(int32_t kind) const {
  if (!Has(kind)) return nullptr;  // one bit test before the search
  auto it = std::lower_bound(entries.begin(), entries.end(), kind,
                             [](const ComponentHook& hook, int32_t k) { return hook.kind < k; });
  return it != entries.end() && it->kind == kind ? &*it : nullptr;
}

void ComponentHooks::Set(ComponentHook hook) {
  if (hook.kind >= kKindCount) return;
  const uint64_t bit = uint64_t{1} << hook.kind;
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
  const uint64_t span = last - first + 1 >= 64 ? ~uint64_t{0} : ((uint64_t{1} << (last - first + 1)) - 1);
  return (kindMask >> first & span) != 0;
}

}  // namespace hlx
