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
  if (!freeArguments_.empty()) {
    event.arguments = std::move(freeArguments_.back());
    freeArguments_.pop_back();
  }
  BuildHookEvent(event, hook, targetKey, component, x, y, pointerFlag);
  return event;
}

HookEvent& HookEventQueue::AppendNestedEvent(const ComponentHook& hook, uint64_t targetKey,
                                             const SharedRef<Component>& component, int32_t depth) {
  HookEvent& event = AppendEvent(hook, targetKey, component);
  event.depth = depth;
  return event;
}

void HookEventQueue::TakeAll(std::vector<HookEvent>& taken) {
  taken.clear();
  taken.swap(events);
  // A run of the same queue inside a run finds the spare list taken and
  // reserves its own.
  events.swap(spare_);
  events.clear();
  if (events.capacity() < taken.capacity()) events.reserve(taken.capacity());
}

void HookEventQueue::Recycle(std::vector<HookEvent>& taken) {
  // Last first: the next run's first event takes the list of this run's
  // first, so that hooks raised in the same order every tick find lists
  // that already hold their texts.
  for (auto event = taken.rbegin(); event != taken.rend(); ++event) {
    if (event->arguments.capacity() != 0) freeArguments_.push_back(std::move(event->arguments));
  }
  taken.clear();
  if (spare_.capacity() < taken.capacity()) spare_.swap(taken);
}

}  // namespace hlx
