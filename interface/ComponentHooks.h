// ComponentHooks: the hooks of one component -- per hook kind the script to
// run and its arguments -- with a 64-bit mask of the kinds present, the six
// trigger lists of the change-log kinds (18 to 23) and the last-seen counters
// the tree pass advances.
//
// Entries stay sorted by kind, one per kind; a hook whose script id is -2 is
// a removed hook: its entry stays, its mask bit is clear and Find does not
// see it. Owned by its component. Main thread only, except ReadHook, which
// the interface decoder runs on a set it has not yet handed to a component.
//
// ReadHook reads one hook record of an interface file through the bounded
// ByteBuffer: a cut record stores nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hlx {

class ByteBuffer;

// One argument of a hook: an integer or a text; `empty` for an argument
// whose type the record did not name.
struct HookArgument {
  enum class Type : uint8_t { Int, String, Empty, Long };
  Type type = Type::Empty;
  int32_t intValue = 0;
  std::string text;
  int64_t longValue = 0;

  static HookArgument Int(int32_t value) { return {Type::Int, value, {}}; }
  static HookArgument Text(std::string value) { return {Type::String, 0, std::move(value)}; }
  static HookArgument Long(int64_t value) { return {Type::Long, 0, {}, value}; }
};

struct ComponentHook {
  uint8_t kind = 0;
  int32_t scriptId = -1;
  std::vector<HookArgument> arguments;
};

class ComponentHooks {
 public:
  static constexpr int32_t kKindCount = 64;
  static constexpr int32_t kRemovedScript = -2;
  static constexpr int32_t kTriggerListCount = 6;  // kinds 18 to 23

  // One hook record: a count byte n (0: no hook of this kind, nothing more
  // is read), the script id item (its type byte ignored), then n - 1
  // argument items: type 0 an integer, type 1 a text, any other type an
  // empty argument with nothing after its type byte. Stores the hook under
  // `kind` with Set; false when n is 0 or the record is cut.
  static bool ReadHook(int32_t kind, ComponentHooks& hooks, ByteBuffer& buffer);

  const ComponentHook* Find(int32_t kind) const;
  bool Has(int32_t kind) const { return kind >= 0 && kind < kKindCount && (kindMask >> kind & 1) != 0; }
  // Sets or replaces the hook of its kind (script id -2 removes it).
  void Set(ComponentHook hook);
  void Clear();
  // Any kind in first..last present.
  bool HasAnyOf(int32_t first, int32_t last) const;

  std::vector<ComponentHook> entries;
  uint64_t kindMask = 0;
  std::vector<int32_t> triggerLists[kTriggerListCount];
  uint32_t lastSeenStamp = 0;
  uint32_t lastSeenCounters[kTriggerListCount] = {};
};

}  // namespace hlx
