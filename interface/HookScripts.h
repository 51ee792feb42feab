// HookScripts: how hook events and trigger scripts reach the script machine.
//
// RunHookEvent takes the event's script from the script source; a script
// that is ready starts at once on a free state of the ScriptRunner, with the
// event's arguments placed in its locals (placeholders 0x80000001 to
// 0x8000000B and "event_opbase" replaced by event data). While a script is
// suspended, while earlier events are still deferred, while the script is
// still loading or while every state is busy, the event waits in the
// deferred queue, in order; ProcessQueues (once per tick) resumes suspended
// scripts, runs waiting load hooks, then retries the deferred events and
// trigger requests.
//
// Trigger scripts are found by (trigger type t, key k, category c) as group
// names of the scripts archive: t | k << 10, then t | (c + 0x10000) << 10,
// then t | 0xFFFF << 10.
//
// Deferred trigger operations wait in a per-tick list for the world entity
// their trigger script runs for (a character, a player, a ground object or a
// location, trigger types 24 to 27); each tick, after the deferred requests,
// every operation is run and the finished ones are dropped.
//
// Owns its queues; the runner, the script source, the names and the
// interface set are not owned. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "interface/HookEvent.h"
#include "interface/InterfaceSet.h"

namespace hlx {

class Script;
class ScriptRunner;
class ScriptState;

// Where hook scripts come from: Ready, Pending while loading, or Failed.
class HookScriptSource {
 public:
  virtual ~HookScriptSource() = default;
  virtual InterfaceStatus GetScript(int32_t id, std::shared_ptr<const Script>& script) = 0;
};

// The group names of the scripts archive (Pending while it is not ready).
class TriggerScriptNames {
 public:
  virtual ~TriggerScriptNames() = default;
  virtual InterfaceStatus FindGroupByName(int32_t name, int32_t& groupId) = 0;
};

struct TriggerDescriptor {
  int32_t type = -1;
  bool passesValues = false;  // two extra integers (types 15, 16, 17)
};
// The descriptor of a trigger type; type -1 for an undefined one.
TriggerDescriptor GetTriggerDescriptor(int32_t triggerType);

namespace HookPlaceholder {
inline constexpr int32_t kPointerX = static_cast<int32_t>(0x80000001);
inline constexpr int32_t kPointerY = static_cast<int32_t>(0x80000002);
inline constexpr int32_t kComponentUid = static_cast<int32_t>(0x80000003);
inline constexpr int32_t kOpNumber = static_cast<int32_t>(0x80000004);
inline constexpr int32_t kChildIndex = static_cast<int32_t>(0x80000005);
inline constexpr int32_t kSecondUid = static_cast<int32_t>(0x80000006);
inline constexpr int32_t kSecondChildIndex = static_cast<int32_t>(0x80000007);
inline constexpr int32_t kValue3 = static_cast<int32_t>(0x80000008);
inline constexpr int32_t kValue6 = static_cast<int32_t>(0x8000000B);
}  // namespace HookPlaceholder
inline constexpr const char* kEventOpBase = "event_opbase";

class HookScripts;

// A trigger script waiting for the world entity it runs for. Run looks the
// entity up: found, its script runs (when it can run now) and the operation
// is finished (true) even when the script did not run; not found, it is
// tried again on the next tick (false). An operation whose reason to run is
// gone (the sub-interface it was started for was closed or replaced) is
// Abandoned: it is dropped without running.
class DeferredTriggerOperation {
 public:
  // The trigger types of the four entity kinds.
  static constexpr int32_t kCharacterTrigger = 24;
  static constexpr int32_t kPlayerTrigger = 25;
  static constexpr int32_t kGroundObjectTrigger = 26;
  static constexpr int32_t kLocationTrigger = 27;
  virtual ~DeferredTriggerOperation() = default;
  virtual bool Run(HookScripts& scripts) = 0;
  virtual bool Abandoned() const = 0;
};

class HookScripts {
 public:
  static constexpr uint32_t kHookLimit = 500000;
  static constexpr uint32_t kLoadLimit = 5000000;
  // The most deferred trigger operations kept: one more drops the oldest.
  // Each waits for a sub-interface that is open, and nothing bounds how
  // many sub-interfaces a server opens.
  static constexpr size_t kTriggerOperationLimit = 16384;

  HookScripts(ScriptRunner& runner, HookScriptSource& scripts, TriggerScriptNames* names);

  void SetInterfaceSet(InterfaceSet* set) { set_ = set; }
  void RunHookEvent(const HookEvent& event, uint32_t limit);
  // The load hooks (kind 36) of an interface, in index order.
  void RunLoadHooks(int32_t interfaceId);
  InterfaceStatus FindTriggerScript(const TriggerDescriptor& trigger, int32_t key, int32_t category,
                                    std::shared_ptr<const Script>& script);
  void RunTriggerScript(const TriggerDescriptor& trigger, int32_t key, int32_t category);
  void RunTriggerScriptWithArgs(const TriggerDescriptor& trigger, int32_t key, int32_t category, int32_t first,
                                int32_t second);
  void ProcessQueues();
  // The trigger script (type, key, category -1) for an entity that was
  // found: when the script is ready and no script is suspended it runs at
  // once (limit kHookLimit) on a state whose target key is `targetKey` and
  // whose entity `bind` sets; otherwise it does not run.
  void RunEntityTrigger(int32_t triggerType, int32_t key, uint64_t targetKey,
                        const std::function<void(ScriptState&)>& bind);
  // Joins the per-tick list of deferred trigger operations (at the limit,
  // the oldest waiting one leaves it).
  void AddTriggerOperation(std::unique_ptr<DeferredTriggerOperation> operation);
  size_t TriggerOperationCount() const { return operations_.size(); }

  // The integer an argument placeholder stands for in this event.
  static int32_t ResolvePlaceholder(const HookEvent& event, int32_t value);
  // Places the event's arguments in the state's locals.
  static void PlaceArguments(const HookEvent& event, ScriptState& state);

  size_t DeferredEventCount() const { return deferred_.size(); }
  size_t DeferredTriggerCount() const { return triggers_.size() + triggersWithArgs_.size(); }

 private:
  struct Deferred {
    HookEvent event;
    uint32_t limit;
  };
  struct TriggerRequest {
    TriggerDescriptor trigger;
    int32_t key, category, first, second;
  };
  void Defer(const HookEvent& event, uint32_t limit);
  // A state ready to run the request's trigger script (its trigger id
  // cleared) and the script in `script`; null when there is no such script,
  // or when it is still loading or other scripts are suspended (the request
  // then waits in `queue`).
  ScriptState* StartTriggerScript(const TriggerRequest& request, std::vector<TriggerRequest>& queue,
                                  std::shared_ptr<const Script>& script);

  ScriptRunner& runner_;
  HookScriptSource& scripts_;
  TriggerScriptNames* names_;
  InterfaceSet* set_ = nullptr;
  std::vector<Deferred> deferred_, deferredSpare_;
  std::vector<int32_t> pendingLoads_, pendingLoadsSpare_;
  std::vector<TriggerRequest> triggers_, triggersSpare_;
  std::vector<TriggerRequest> triggersWithArgs_, triggersWithArgsSpare_;
  std::deque<std::unique_ptr<DeferredTriggerOperation>> operations_, operationsSpare_;
};

}  // namespace hlx
