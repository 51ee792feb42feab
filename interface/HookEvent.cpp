#include "interface/HookEvent.h"

namespace hlx {

void BuildHookEvent(HookEvent& event, const ComponentHook& hook, uint64_t targetKey,
                    const SharedRef<Component>& component, int32_t x, int32_t y, bool pointerFlag) {
  event.scriptId = hook.scriptId;
  event.arguments = hook.arguments;
  event.targetKey = targetKey;
  event.component = component;
  event.values[0] = x;
  event.values[1] = y;
  event.pointerFlag = pointerFlag ? 1 : 0;
}

void BuildValueHookEvent(HookEvent& event, const ComponentHook& hook, uint64_t targetKey,
                         const SharedRef<Component>& component, int32_t value6, int32_t value5) {
  BuildHookEvent(event, hook, targetKey, component, 0, 0, false);
  event.values[5] = value6;
  event.values[4] = value5;
}

HookEvent& HookEventQueue::AppendEvent(const ComponentHook& hook, uint64_t targetKey,
                                       const SharedRef<Component>& component) {
  return AppendPointerEvent(hook, targetKey, component, 0, 0, false);
}

HookEvent& HookEventQueue::AppendPointerEvent(const ComponentHook& hook, uint64_t targetKey,
                                              const SharedRef<Component>& component, int32_t x, int32_t y,
                                              bool pointerFlag) {
  if (events.size() == events.capacity()) events.reserve(events.empty() ? 1 : events.size() * 2);
  HookEvent& event = events.emplace_back();
  BuildHookEvent(event, hook, targetKey, component, x, y, pointerFlag);
  return event;
}

HookEvent& HookEventQueue::AppendNestedEvent(const ComponentHook& hook, uint64_t targetKey,
                                             const SharedRef<Component>& component, int32_t depth) {
  HookEvent& event = AppendEvent(hook, targetKey, component);
  event.depth = depth;
  return event;
}

}  // namespace hlx
