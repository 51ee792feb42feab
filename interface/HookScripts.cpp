/*
 * Runs hook events and trigger scripts on states borrowed from the script runner, and keeps in
 * queues what cannot run yet. A request resolves its script, acquires a state, has its locals
 * filled and is run; when the script is loading, another is suspended or no state is free, hook
 * events and trigger requests wait. ProcessQueues retries the waiting work through the same
 * methods that queued it, so work that still cannot run queues itself again. Entity triggers are
 * the exception: they run at once or not at all.
 */
#include "interface/HookScripts.h"

#include "core/text/String.h"
#include "script/vm/ScriptRunner.h"
#include "script/vm/ScriptState.h"

namespace hlx {

namespace {

int32_t UidOf(const SharedRef<Component>& component) { return component ? component->Uid() : -1; }
// A component that is nobody's indexed child holds kNone16, which scripts see as -1, the same
// answer as for no component.
int32_t ChildIndexOf(const SharedRef<Component>& component) {
  return component && component->childIndex != Component::kNone16 ? component->childIndex : -1;
}

// Doubles the capacity when the list is full (1, 2, 4, 8), so that repeated appends seldom
// reallocate.
template <typename T>
void Grow(std::vector<T>& list) {
  if (list.size() == list.capacity()) list.reserve(list.empty() ? 1 : list.size() * 2);
}

}  // namespace

// Any type outside the listed ones gets type -1, which FindTriggerScript answers with Failed, so
// nothing is run or queued for it.
TriggerDescriptor GetTriggerDescriptor(int32_t triggerType) {
  const bool defined = (triggerType >= 10 && triggerType <= 27) || triggerType == 30 || triggerType == 73 ||
                       triggerType == 76;
  if (!defined) return {};
  return {triggerType, triggerType >= 15 && triggerType <= 17};
}

HookScripts::HookScripts(ScriptRunner& runner, HookScriptSource& scripts, TriggerScriptNames* names)
    : runner_(runner), scripts_(scripts), names_(names) {}

// The switch works on the unsigned value because the placeholders have the top bit set and are
// negative as int32_t. Event values count from 1 in the placeholder names but from 0 in the array,
// so 0x80000008 (kValue3) reads values[2]. Any other integer passes through unchanged.
int32_t HookScripts::ResolvePlaceholder(const HookEvent& event, int32_t value) {
  switch (static_cast<uint32_t>(value)) {
    case 0x80000001: return event.values[0];
    case 0x80000002: return event.values[1];
    case 0x80000003: return UidOf(event.component);
    case 0x80000004: return event.opNumber;
    case 0x80000005: return ChildIndexOf(event.component);
    case 0x80000006: return UidOf(event.secondComponent);
    case 0x80000007: return ChildIndexOf(event.secondComponent);
    case 0x80000008: return event.values[2];
    case 0x80000009: return event.values[3];
    case 0x8000000A: return event.values[4];
    case 0x8000000B: return event.values[5];
    default: return value;
  }
}

// Arguments are numbered within their own type. With opNumber 3, the arguments Int 7, String "a",
// Int 0x80000004 give intLocals[0] = 7, stringLocals[0] = "a" and intLocals[1] = 3.
void HookScripts::PlaceArguments(const HookEvent& event, ScriptState& state) {
  // One running index per value type; arguments beyond the script's locals
  // have nowhere to go and are left out.
  size_t ints = 0;
  size_t strings = 0;
  size_t longs = 0;
  for (const HookArgument& argument : event.arguments) {
    if (argument.type == HookArgument::Type::Int) {
      if (ints < state.intLocals.size()) state.intLocals[ints] = ResolvePlaceholder(event, argument.intValue);
      ++ints;
    } else if (argument.type == HookArgument::Type::String) {
      if (strings < state.stringLocals.size()) {
        const std::string& text = argument.text == kEventOpBase ? event.text : argument.text;
        state.stringLocals[strings].SetString(String(std::string_view(text)));
      }
      ++strings;
    } else if (argument.type == HookArgument::Type::Long) {
      if (longs < state.longLocals.size()) state.longLocals[longs] = argument.longValue;
      ++longs;
    }
  }
}

// The event is copied whole, so the caller's record may be reused and the copy's references keep
// its components alive while it waits. The limit travels along, as load hooks and other hooks have
// different ones.
void HookScripts::Defer(const HookEvent& event, uint32_t limit) {
  Grow(deferred_);
  deferred_.push_back({event, limit});
}

void HookScripts::RunHookEvent(const HookEvent& event, uint32_t limit) {
  std::shared_ptr<const Script> script;
  const InterfaceStatus status = scripts_.GetScript(event.scriptId, script);
  if (status == InterfaceStatus::Failed) return;
  // A non-empty queue also defers a script that is ready, or it would overtake older events. An
  // event whose script failed has already been dropped and holds nobody up.
  if (status == InterfaceStatus::Pending || runner_.SuspendedCount() != 0 || !deferred_.empty()) {
    Defer(event, limit);
    return;
  }
  ScriptState* state = runner_.AcquireState(script);
  if (state == nullptr) {  // every state busy: wait, keeping the order
    Defer(event, limit);
    return;
  }
  state->triggerId = event.targetKey;
  PlaceArguments(event, *state);
  state->hookDepth = event.depth;
  runner_.RunScript(script, limit, *state);
  // The trigger paths do not set hookDepth, so it is cleared here rather than left for a later
  // script on the same state.
  state->hookDepth = 0;
}

void HookScripts::RunLoadHooks(int32_t interfaceId) {
  if (set_ == nullptr) return;
  SharedRef<Interface> loaded;
  const InterfaceStatus status = set_->Get(interfaceId, loaded);
  // Only the interface id is kept; ProcessQueues calls this method again with it. A failed
  // interface is dropped.
  if (status == InterfaceStatus::Pending) {
    pendingLoads_.push_back(interfaceId);
    return;
  }
  if (status != InterfaceStatus::Ready || !loaded) return;
  const ChildList table = loaded->components;  // hooks may change the interface
  for (const ChildEntry& entry : table) {
    if (!entry.component || entry.component->hooks == nullptr) continue;
    const ComponentHook* hook = entry.component->hooks->Find(36);
    if (hook == nullptr) continue;
    // The event copies the hook's script id and arguments before anything runs, so a script that
    // changes the component's hooks does not disturb it.
    HookEvent event;
    BuildHookEvent(event, *hook, entry.component->TargetKey(), entry.component, 0, 0, false);
    RunHookEvent(event, kLoadLimit);
  }
}

// Tries the names from the most specific to the most general. Type 15 with key 2 and category 3
// gives 15 | 2 << 10 = 2063, then 15 | 0x10003 << 10 = 67111951, then 15 | 0xFFFF << 10 =
// 67107855. Category -1 makes the second name equal the third.
InterfaceStatus HookScripts::FindTriggerScript(const TriggerDescriptor& trigger, int32_t key, int32_t category,
                                               std::shared_ptr<const Script>& script) {
  script.reset();
  if (names_ == nullptr || trigger.type == -1) return InterfaceStatus::Failed;
  const uint32_t t = static_cast<uint32_t>(trigger.type);
  const uint32_t names[3] = {t | static_cast<uint32_t>(key) << 10, t | static_cast<uint32_t>(category + 0x10000) << 10,
                             t | 0xFFFFu << 10};
  for (uint32_t name : names) {
    int32_t group = -1;
    const InterfaceStatus found = names_->FindGroupByName(static_cast<int32_t>(name), group);
    // The search stops here instead of trying a more general name, since the specific script may
    // still turn out to exist.
    if (found == InterfaceStatus::Pending) return InterfaceStatus::Pending;
    if (found != InterfaceStatus::Ready) continue;
    const InterfaceStatus loaded = scripts_.GetScript(group, script);
    // A name whose script fails to load counts as missing and the next one is tried; Pending goes
    // back to the caller.
    if (loaded != InterfaceStatus::Failed) return loaded;
  }
  return InterfaceStatus::Failed;
}

// A null answer needs no action from the caller: the request was either dropped for want of a
// script or put in the queue. Unlike hook events, a request is not held behind those already
// waiting.
ScriptState* HookScripts::StartTriggerScript(const TriggerRequest& request, std::vector<TriggerRequest>& queue,
                                             std::shared_ptr<const Script>& script) {
  const InterfaceStatus status = FindTriggerScript(request.trigger, request.key, request.category, script);
  if (status == InterfaceStatus::Failed) return nullptr;
  ScriptState* state = nullptr;
  if (status == InterfaceStatus::Ready && runner_.SuspendedCount() == 0) state = runner_.AcquireState(script);
  if (state == nullptr) {
    Grow(queue);
    queue.push_back(request);
    return nullptr;
  }
  state->triggerId = 0;
  return state;
}

void HookScripts::RunTriggerScript(const TriggerDescriptor& trigger, int32_t key, int32_t category) {
  std::shared_ptr<const Script> script;
  ScriptState* state = StartTriggerScript({trigger, key, category, 0, 0}, triggers_, script);
  if (state == nullptr) return;
  runner_.RunScript(script, kHookLimit, *state);
}

void HookScripts::RunTriggerScriptWithArgs(const TriggerDescriptor& trigger, int32_t key, int32_t category,
                                           int32_t first, int32_t second) {
  std::shared_ptr<const Script> script;
  ScriptState* state = StartTriggerScript({trigger, key, category, first, second}, triggersWithArgs_, script);
  if (state == nullptr) return;
  // Each store is checked because a script may have fewer integer locals. Type 16 with key 5 and
  // values 8 and 9 fills 5, 8, 9; type 20 fills only the 5.
  if (!state->intLocals.empty()) state->intLocals[0] = key;
  if (trigger.passesValues) {
    if (state->intLocals.size() > 1) state->intLocals[1] = first;
    if (state->intLocals.size() > 2) state->intLocals[2] = second;
  }
  runner_.RunScript(script, kHookLimit, *state);
}

void HookScripts::ProcessQueues() {
  // 1-2. The cache's upkeep and the suspended scripts; a script that
  // suspends again holds everything else back to the next tick.
  const size_t suspendedBefore = runner_.SuspendedCount();
  runner_.Update();
  if (suspendedBefore != 0 && runner_.SuspendedCount() != 0) return;
  // 3. Load hooks that waited for their interface.
  pendingLoadsSpare_.swap(pendingLoads_);
  for (int32_t id : pendingLoadsSpare_) RunLoadHooks(id);
  pendingLoadsSpare_.clear();
  // 4. Deferred events, in order; one that still cannot run goes back.
  deferredSpare_.swap(deferred_);
  // Once one event goes back, deferred_ is no longer empty and the later ones queue behind it,
  // which keeps their order. Events from the load hooks above joined the end of this list if older
  // ones were waiting.
  for (Deferred& waiting : deferredSpare_) RunHookEvent(waiting.event, waiting.limit);
  deferredSpare_.clear();
  // 5-6. Deferred trigger requests.
  triggersSpare_.swap(triggers_);
  for (const TriggerRequest& r : triggersSpare_) RunTriggerScript(r.trigger, r.key, r.category);
  triggersSpare_.clear();
  triggersWithArgsSpare_.swap(triggersWithArgs_);
  for (const TriggerRequest& r : triggersWithArgsSpare_) {
    RunTriggerScriptWithArgs(r.trigger, r.key, r.category, r.first, r.second);
  }
  triggersWithArgsSpare_.clear();
  // 7. Deferred trigger operations; one added meanwhile runs next tick.
  operationsSpare_.swap(operations_);
  for (std::unique_ptr<DeferredTriggerOperation>& operation : operationsSpare_) {
    if (operation->Abandoned()) continue;
    // An unfinished operation is moved back into the list; finished and abandoned ones are
    // destroyed by the clear below.
    if (!operation->Run(*this)) AddTriggerOperation(std::move(operation));
  }
  operationsSpare_.clear();
}

// Nothing is queued here: if the script is not ready, another is suspended or no state is free,
// the call has no effect and bind is not called. When it does run, bind sets up the state just
// before the script starts.
void HookScripts::RunEntityTrigger(int32_t triggerType, int32_t key, uint64_t targetKey,
                                   const std::function<void(ScriptState&)>& bind) {
  std::shared_ptr<const Script> script;
  if (FindTriggerScript(GetTriggerDescriptor(triggerType), key, -1, script) != InterfaceStatus::Ready) return;
  if (runner_.SuspendedCount() != 0) return;
  ScriptState* state = runner_.AcquireState(script);
  if (state == nullptr) return;
  state->triggerId = targetKey;
  if (bind) bind(*state);
  runner_.RunScript(script, kHookLimit, *state);
}

void HookScripts::AddTriggerOperation(std::unique_ptr<DeferredTriggerOperation> operation) {
  if (!operation) return;
  if (operations_.size() >= kTriggerOperationLimit) operations_.pop_front();
  operations_.push_back(std::move(operation));
}

}  // namespace hlx
