// HookEvent and HookEventQueue: a raised hook as a self-contained record --
// the script id and arguments copied from the hook, the component's target
// key and reference, the second component (a drop target), six event values
// (1, 2: pointer position; 3 to 6 producer data), the option number and text
// of an option hook, the nesting depth of resize events, and the pointer and
// cancelled flags.
//
// Queued events hold shared references to their components, so a component
// closed meanwhile stays alive until its events are gone. The interface
// manager owns three queues (A, B, C). A drained queue keeps its event
// storage and its events' argument lists for the next ones, so that raising
// hooks every frame takes nothing from the heap once warm. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/containers/SharedRef.h"
#include "interface/Component.h"
#include "interface/ComponentHooks.h"

namespace hlx {

struct HookEvent {
  int32_t scriptId = -1;
  std::vector<HookArgument> arguments;
  uint64_t targetKey = 0;
  SharedRef<Component> component;
  SharedRef<Component> secondComponent;
  int32_t values[6] = {};  // event values 1 to 6
  int32_t opNumber = 0;
  std::string text;
  int32_t depth = 0;
  uint8_t pointerFlag = 0;
  uint8_t cancelled = 0;
};

void BuildHookEvent(HookEvent& event, const ComponentHook& hook, uint64_t targetKey,
                    const SharedRef<Component>& component, int32_t x, int32_t y, bool pointerFlag);
// An event whose values 6 and 5 are given (code, axis and button events).
void BuildValueHookEvent(HookEvent& event, const ComponentHook& hook, uint64_t targetKey,
                         const SharedRef<Component>& component, int32_t value6, int32_t value5);

class HookEventQueue {
 public:
  void Reserve(size_t n) { events.reserve(n); }
  HookEvent& AppendEvent(const ComponentHook& hook, uint64_t targetKey, const SharedRef<Component>& component);
  HookEvent& AppendPointerEvent(const ComponentHook& hook, uint64_t targetKey, const SharedRef<Component>& component,
                                int32_t x, int32_t y, bool pointerFlag);
  HookEvent& AppendNestedEvent(const ComponentHook& hook, uint64_t targetKey, const SharedRef<Component>& component,
                               int32_t depth);
  bool Empty() const { return events.empty(); }
  size_t Size() const { return events.size(); }

  // Takes the queued events out to be run; events raised meanwhile queue
  // anew. Hand the taken list back with Recycle once run.
  void TakeAll(std::vector<HookEvent>& taken);
  // Keeps a run list's storage and its argument lists for later events.
  void Recycle(std::vector<HookEvent>& taken);

  std::vector<HookEvent> events;

 private:
  std::vector<HookEvent> spare_;
  std::vector<std::vector<HookArgument>> freeArguments_;
};

}  // namespace hlx
