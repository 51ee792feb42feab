// Hook events and trigger scripts on the script machine.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interface/ComponentFactory.h"
#include "interface/HookEvent.h"
#include "interface/HookScripts.h"
#include "interface/InterfaceManager.h"
#include "tests/core/ThreadAllocationWatch.h"
#include "tests/interface/InterfaceTestSupport.h"
#include "tests/script/ScriptTestSupport.h"

namespace hlx {
namespace {

// Drives HookScripts on a real script machine and reads the outcome from two global logs, gRuns
// and gLocals, which the recording operations fill while scripts run. Fixture joins the machine, a
// script source that can hold ids back as pending and a name lookup that logs what it was asked.
// Events enter directly through RunHookEvent or by way of an InterfaceManager's queues, and
// whatever cannot run yet waits for ProcessQueues. Because the logs are global, a test that reads
// them starts with a new Fixture, which empties them.
constexpr uint16_t kRecordOpcode = 901;      // no operation of the machine uses it
constexpr uint16_t kRecordLocalsOpcode = 902;  // nor this one
std::vector<uint64_t> gRuns;                 // the trigger id of every recorded run
std::vector<std::string> gLocals;            // the first int and text locals of every run of 502

// The event's target key reaches the script as the state's triggerId, so an event made with key 77
// shows up in gRuns as 77. Continue lets the script go on to its return operation.
ScriptStatus RecordRun(ScriptContext&, ScriptState& state) {
  gRuns.push_back(state.triggerId);
  return ScriptStatus::Continue;
}

// A missing string is logged as "-", an empty one as nothing after the space: "7 " means the
// number 7 with an empty text local, which is not the same as "7 -".
ScriptStatus RecordLocals(ScriptContext&, ScriptState& state) {
  const String* text = state.stringLocals[0].GetString();
  gLocals.push_back(std::to_string(state.intLocals[0]) + " " + (text != nullptr ? std::string(text->View()) : "-"));
  return ScriptStatus::Continue;
}

// The numbers after op must match the two opcodes registered by Fixture. Script 500 has room for
// several ints and texts, 502 for one of each, and 501 declares no locals, so arguments sent to
// 501 have nowhere to go.
const char* kScripts = R"(
script 500 "records"
  locals 4 2 0
  op 901
  op @ReturnFromScript
end
script 501 "records too"
  op 901
  op @ReturnFromScript
end
script 502 "records its first locals"
  locals 1 1 0
  op 902
  op @ReturnFromScript
end
)";

// Ready from the machine's cache, except ids marked pending.
class Source final : public HookScriptSource {
 public:
  explicit Source(ScriptCache& cache) : cache_(cache) {}
  // The pending map is asked first, so an id stays Pending even when the cache could deliver it,
  // and becomes Ready as soon as the test clears the map. A cache answer other than Ready turns
  // into Failed, which is final: the event is dropped instead of deferred.
  InterfaceStatus GetScript(int32_t id, std::shared_ptr<const Script>& script) override {
    if (pending.count(id) != 0) return InterfaceStatus::Pending;
    return cache_.GetScript(static_cast<uint32_t>(id), script) == ScriptLoad::Ready ? InterfaceStatus::Ready
                                                                                    : InterfaceStatus::Failed;
  }
  // Membership alone counts; the mapped number is not read.
  std::map<int32_t, int> pending;

 private:
  ScriptCache& cache_;
};

class Names final : public TriggerScriptNames {
 public:
  // The name is logged before the lookup, so misses appear in asked too. On a miss group keeps its
  // old value and the status alone tells the caller.
  InterfaceStatus FindGroupByName(int32_t name, int32_t& group) override {
    asked.push_back(static_cast<uint32_t>(name));
    auto it = groups.find(static_cast<uint32_t>(name));
    if (it == groups.end()) return InterfaceStatus::Failed;
    group = it->second;
    return InterfaceStatus::Ready;
  }
  std::vector<uint32_t> asked;
  // Packed trigger name to the id that the script is then fetched by; the tests put 500 or 501
  // here.
  std::map<uint32_t, int32_t> groups;
};

struct Fixture {
  test::Machine machine;
  // Declaration order matters from here on: source keeps a reference to machine.cache, and scripts
  // is built from the runner, source and the address of names. Members are constructed from top to
  // bottom and destroyed in reverse, so what is referred to outlives its user.
  Source source{machine.cache};
  Names names;
  HookScripts scripts{machine.runner, source, &names};
  // The logs outlive a test when several run in one process, so they are emptied here; otherwise
  // entries of an earlier test would count in the next one.
  Fixture() {
    machine.table.Register(static_cast<ScriptOp>(kRecordOpcode), &RecordRun);
    machine.table.Register(static_cast<ScriptOp>(kRecordLocalsOpcode), &RecordLocals);
    machine.Load(kScripts);
    gRuns.clear();
    gLocals.clear();
  }
  // Sets just the script and the key; arguments, component and text keep the defaults of
  // HookEvent.
  HookEvent Event(int32_t script, uint64_t key) {
    HookEvent e;
    e.scriptId = script;
    e.targetKey = key;
    return e;
  }
};

TEST(HookScripts, PlaceholdersResolveFromTheEvent) {
  auto parent = CreateComponent(nullptr, 0, 0);
  parent->interfaceId = 4;
  parent->componentIndex = 2;
  // A child made at run time carries the interfaceId and componentIndex of its parent plus its own
  // childIndex. The component placeholder therefore gives 4 << 16 | 2 = 262146, and the child is
  // told apart by the separate index 6.
  auto child = CreateComponent(nullptr, 3, 0);
  child->interfaceId = 4;
  child->componentIndex = 2;
  child->childIndex = 6;
  HookEvent e;
  e.component = child;
  e.values[0] = 11;
  e.values[1] = 12;
  // The placeholder's name counts from one and the array from zero: kValue6 reads values[5].
  e.values[5] = 66;
  e.opNumber = 3;
  EXPECT_EQ(HookScripts::ResolvePlaceholder(e, HookPlaceholder::kComponentUid), 4 << 16 | 2) << "the parent's uid";
  EXPECT_EQ(HookScripts::ResolvePlaceholder(e, HookPlaceholder::kChildIndex), 6);
  EXPECT_EQ(HookScripts::ResolvePlaceholder(e, HookPlaceholder::kPointerY), 12);
  EXPECT_EQ(HookScripts::ResolvePlaceholder(e, HookPlaceholder::kOpNumber), 3);
  EXPECT_EQ(HookScripts::ResolvePlaceholder(e, HookPlaceholder::kValue6), 66);
  // Nothing in this event supplies a second component, so the answer is -1. A number that is no
  // placeholder, such as 42 below, comes back unchanged, which is how plain int arguments get
  // through the same function.
  EXPECT_EQ(HookScripts::ResolvePlaceholder(e, HookPlaceholder::kSecondUid), -1);
  EXPECT_EQ(HookScripts::ResolvePlaceholder(e, 42), 42);
  HookEvent none;
  EXPECT_EQ(HookScripts::ResolvePlaceholder(none, HookPlaceholder::kComponentUid), -1);
}

TEST(HookScripts, ArgumentsGoToTheLocalsByType) {
  Fixture f;
  std::shared_ptr<const Script> script;
  ASSERT_EQ(f.machine.cache.GetScript(500, script), ScriptLoad::Ready);
  // The state is taken without running the script, so the locals can be read just as
  // PlaceArguments leaves them.
  ScriptState* state = f.machine.runner.AcquireState(script);
  ASSERT_NE(state, nullptr);
  HookEvent e;
  e.values[0] = 9;
  e.text = "Open";
  // Ints and texts are numbered separately. 5 goes to int local 0 and the pointer placeholder,
  // resolved to values[0] = 9, to int local 1. The special text "event_opbase" is replaced by the
  // event's own text "Open" in text local 0, and "plain" follows in text local 1, although an int
  // stands between the two texts.
  e.arguments = {HookArgument::Int(5), HookArgument::Text("event_opbase"),
                 HookArgument::Int(HookPlaceholder::kPointerX), HookArgument::Text("plain"), HookArgument{}};
  HookScripts::PlaceArguments(e, *state);
  EXPECT_EQ(state->intLocals[0], 5);
  EXPECT_EQ(state->intLocals[1], 9);
  EXPECT_EQ(state->stringLocals[0].GetString()->View(), "Open");
  EXPECT_EQ(state->stringLocals[1].GetString()->View(), "plain");
}

TEST(HookScripts, EventsRunOnTheMachine) {
  Fixture f;
  // With a ready script and a free state the event runs inside this call; no ProcessQueues is
  // needed.
  f.scripts.RunHookEvent(f.Event(500, 77), HookScripts::kHookLimit);
  EXPECT_EQ(gRuns, std::vector<uint64_t>{77});
  f.scripts.RunHookEvent(f.Event(999, 1), HookScripts::kHookLimit);  // no such script: dropped
  EXPECT_EQ(f.scripts.DeferredEventCount(), 0u);
}

TEST(HookScripts, PendingScriptDefersItAndEveryLaterEventInOrder) {
  Fixture f;
  // Holds back script 500 alone; 501 stays ready, so events 2 and 3 can be delayed by nothing but
  // the event before them.
  f.source.pending[500] = 1;
  f.scripts.RunHookEvent(f.Event(500, 1), HookScripts::kHookLimit);
  f.scripts.RunHookEvent(f.Event(501, 2), HookScripts::kHookLimit);
  f.scripts.RunHookEvent(f.Event(501, 3), HookScripts::kHookLimit);
  EXPECT_TRUE(gRuns.empty()) << "a ready script waits behind the pending one";
  f.scripts.ProcessQueues();
  EXPECT_TRUE(gRuns.empty()) << "still pending: the order holds";
  // The failed retry put nothing in twice and lost nothing: the same three events still wait.
  EXPECT_EQ(f.scripts.DeferredEventCount(), 3u);
  f.source.pending.clear();
  // One pass is enough for the whole backlog once its first script is ready.
  f.scripts.ProcessQueues();
  EXPECT_EQ(gRuns, (std::vector<uint64_t>{1, 2, 3}));
}

TEST(HookScripts, AllStatesBusyDefersTheEvent) {
  Fixture f;
  std::shared_ptr<const Script> script;
  ASSERT_EQ(f.machine.cache.GetScript(501, script), ScriptLoad::Ready);
  // The pointers are not owned here. Holding them without running their scripts is what keeps the
  // runner's states busy.
  std::vector<ScriptState*> held;
  for (int32_t i = 0; i < ScriptRunner::kStateCount; ++i) held.push_back(f.machine.runner.AcquireState(script));
  EXPECT_EQ(f.machine.runner.AcquireState(script), nullptr) << "the 33rd state is refused";
  // The script is ready this time; the lack of a free state is what defers the event, and it must
  // not be lost.
  f.scripts.RunHookEvent(f.Event(501, 5), HookScripts::kHookLimit);
  EXPECT_TRUE(gRuns.empty());
  EXPECT_EQ(f.scripts.DeferredEventCount(), 1u);
  f.machine.runner.RunScript(script, 100, *held.back());  // ends and frees its state
  f.scripts.ProcessQueues();
  // back() is used because freeing the held state meant running script 501, which wrote an entry
  // of its own before the deferred event's 5.
  EXPECT_EQ(gRuns.back(), 5u);
}

TEST(HookScripts, TriggerLookupOrder) {
  Fixture f;
  const TriggerDescriptor trigger = GetTriggerDescriptor(30);
  std::shared_ptr<const Script> script;
  // A name packs the trigger type into the low ten bits and the rest above them. The search goes
  // from narrow to wide: key 5 gives 30 | 5 << 10 = 5150, category 7 is offset by 0x10000 and
  // gives 67116062, and the general name with 0xFFFF gives 67107870. With no group for the three,
  // the answer is Failed.
  EXPECT_EQ(f.scripts.FindTriggerScript(trigger, 5, 7, script), InterfaceStatus::Failed);
  EXPECT_EQ(f.names.asked, (std::vector<uint32_t>{30 | 5 << 10, 30 | (0x10007u << 10), 30 | 0xFFFFu << 10}));
  f.names.groups[30 | 0xFFFFu << 10] = 501;
  // The first two names still miss, so the search falls through to the general one.
  EXPECT_EQ(f.scripts.FindTriggerScript(trigger, 5, 7, script), InterfaceStatus::Ready);
  // Two of the names now have a group, yet one call must give a single run, not one per match.
  f.names.groups[30 | (0x10007u << 10)] = 500;
  f.scripts.RunTriggerScript(trigger, 5, 7);
  EXPECT_EQ(gRuns, std::vector<uint64_t>{0}) << "trigger scripts run with target key 0";
  EXPECT_EQ(GetTriggerDescriptor(28).type, -1);
  EXPECT_TRUE(GetTriggerDescriptor(16).passesValues);
}

// An operation that finds its entity at its third run.
class ThirdRunFinds final : public DeferredTriggerOperation {
 public:
  // The list destroys the operation when it finishes, so the counter lives in the test and is held
  // by reference; it must outlive the operation.
  explicit ThirdRunFinds(int32_t& runs) : runs_(runs) {}
  // The answer decides the operation's fate: false keeps it in the list for the next tick, true
  // drops it.
  bool Run(HookScripts& scripts) override {
    if (++runs_ < 3) return false;
    // The callback gets the script's state and writes int local 0, so the group for this trigger
    // must lead to a script that has an int local, as 500 does.
    scripts.RunEntityTrigger(kCharacterTrigger, 12, 77, [](ScriptState& s) { s.intLocals[0] = 5; });
    return true;
  }
  bool Abandoned() const override { return false; }

 private:
  int32_t& runs_;
};

// An operation for a sub-interface that may close: its entity is found at
// once (its script would run), unless it was abandoned first.
class ClosableTrigger final : public DeferredTriggerOperation {
 public:
  // closed is a reference so that a test can close the sub-interface after the operation was
  // added; found and the key are fixed copies.
  ClosableTrigger(const bool& closed, bool found, uint64_t key, int32_t& runs)
      : closed_(closed), found_(found), key_(key), runs_(runs) {}
  bool Run(HookScripts& scripts) override {
    // Counted before the entity check, so a try that finds nothing still shows in runs.
    ++runs_;
    if (!found_) return false;
    scripts.RunEntityTrigger(kCharacterTrigger, 12, key_, nullptr);
    return true;
  }
  bool Abandoned() const override { return closed_; }

 private:
  const bool& closed_;
  bool found_;
  uint64_t key_;
  int32_t& runs_;
};

// An operation whose sub-interface closed is dropped at the next tick
// without running: its script never runs for an entity that turns up
// later, and the list keeps only the operations still waiting.
TEST(HookScripts, AnAbandonedTriggerOperationIsDroppedWithoutRunning) {
  Fixture f;
  // This is the narrowest name of the lookup, type and key 12 packed together, so the later, wider
  // names are not needed.
  f.names.groups[DeferredTriggerOperation::kCharacterTrigger | 12 << 10] = 500;
  struct Case {
    const char* name;
    bool closedBeforeTick, found;
    size_t waitingAfter;
    std::vector<uint64_t> scriptRuns;
    int32_t operationRuns;
  };
  const Case cases[] = {
      {"open, entity found: the script runs", false, true, 0, {40}, 1},
      {"open, entity absent: it waits", false, false, 1, {}, 1},
      {"closed, entity found: nothing runs", true, true, 0, {}, 0},
      {"closed, entity absent: dropped", true, false, 0, {}, 0},
  };
  for (const Case& c : cases) {
    // The fixture is shared by the cases, so the log is emptied here, and a case has to leave the
    // operation list empty for the next one's counts to hold.
    gRuns.clear();
    bool closed = c.closedBeforeTick;
    int32_t runs = 0;
    f.scripts.AddTriggerOperation(std::make_unique<ClosableTrigger>(closed, c.found, 40, runs));
    f.scripts.ProcessQueues();
    EXPECT_EQ(f.scripts.TriggerOperationCount(), c.waitingAfter) << c.name;
    EXPECT_EQ(gRuns, c.scriptRuns) << c.name;
    EXPECT_EQ(runs, c.operationRuns) << c.name;
    // Also needed for lifetime: a waiting operation refers to closed and runs, which go out of
    // scope at the end of this round, so the next tick must remove it first.
    closed = true;  // whatever still waits closes now
    f.scripts.ProcessQueues();
    EXPECT_EQ(f.scripts.TriggerOperationCount(), 0u) << c.name;
    EXPECT_EQ(runs, c.operationRuns) << c.name << ": a closed one is not tried again";
  }
}

// The list has a bound: past it the oldest waiting operation leaves.
TEST(HookScripts, TheDeferredTriggerListIsBounded) {
  Fixture f;
  // Never turns true, so an operation can leave this list through the limit alone.
  const bool open = false;
  int32_t runs = 0;
  const size_t extra = 100;
  for (size_t i = 0; i < HookScripts::kTriggerOperationLimit + extra; ++i) {
    f.scripts.AddTriggerOperation(std::make_unique<ClosableTrigger>(open, false, i, runs));
  }
  EXPECT_EQ(f.scripts.TriggerOperationCount(), HookScripts::kTriggerOperationLimit);
  f.scripts.ProcessQueues();
  // Adding runs nothing, and the 100 operations pushed out were never tried: one tick tries
  // exactly those still in the list, once apiece.
  EXPECT_EQ(runs, static_cast<int32_t>(HookScripts::kTriggerOperationLimit));
  EXPECT_EQ(f.scripts.TriggerOperationCount(), HookScripts::kTriggerOperationLimit);
}

// The deferred trigger operations run once per tick until they find their
// entity; the entity's trigger script (type, key, category -1) then runs
// with the entity's target key, and the operation is dropped.
TEST(HookScripts, DeferredTriggerOperationsRunEachTickUntilTheirEntityIsFound) {
  Fixture f;
  f.names.groups[DeferredTriggerOperation::kCharacterTrigger | 12 << 10] = 500;
  int32_t runs = 0;
  // Ownership passes to the list, so the test watches the operation through runs and the list's
  // count.
  f.scripts.AddTriggerOperation(std::make_unique<ThirdRunFinds>(runs));
  EXPECT_EQ(f.scripts.TriggerOperationCount(), 1u);
  f.scripts.ProcessQueues();
  f.scripts.ProcessQueues();
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(gRuns.empty()) << "no entity yet";
  EXPECT_EQ(f.scripts.TriggerOperationCount(), 1u);
  f.scripts.ProcessQueues();
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(gRuns, std::vector<uint64_t>{77}) << "the entity's key";
  EXPECT_EQ(f.scripts.TriggerOperationCount(), 0u);
  f.scripts.ProcessQueues();
  EXPECT_EQ(runs, 3) << "dropped once finished";
  // A script that is not there: the entity's trigger runs nothing.
  f.scripts.RunEntityTrigger(DeferredTriggerOperation::kPlayerTrigger, 12, 1, nullptr);
  // No group was registered for the player trigger, so the log still holds just the 77 from
  // before.
  EXPECT_EQ(gRuns.size(), 1u);
}

TEST(HookScripts, ManagerDrainsBThenCThenA) {
  Fixture f;
  test::MemoryInterfaces interfaces;
  test::TestHost host;
  InterfaceManager manager(host, &interfaces, &CreateComponent, &f.scripts);
  ComponentHook hook;
  hook.scriptId = 501;
  // The queues are filled in the order A, C, B, unlike the drain below, so the result 2, 3, 1 can
  // only come from the order of the drain calls.
  manager.QueueA().AppendEvent(hook, 1, {});
  manager.QueueC().AppendEvent(hook, 3, {});
  manager.QueueB().AppendEvent(hook, 2, {});
  HookEvent& cancelled = manager.QueueA().AppendEvent(hook, 9, {});
  // A cancelled event stays in its queue and is skipped by the drain, which is why key 9 is
  // missing from the log.
  cancelled.cancelled = 1;
  manager.DrainHookQueue(manager.QueueB());
  manager.DrainHookQueue(manager.QueueC());
  manager.DrainHookQueue(manager.QueueA());
  EXPECT_EQ(gRuns, (std::vector<uint64_t>{2, 3, 1}));
}

// A drained queue hands its events' argument lists to later events: each
// event still runs with its own hook's arguments, whatever the hook of the
// event that held the list before (more arguments, fewer, none).
TEST(HookScripts, EventsOfAQueueDrainedBeforeRunWithTheirOwnHooksArguments) {
  Fixture f;
  test::MemoryInterfaces interfaces;
  test::TestHost host;
  InterfaceManager manager(host, &interfaces, &CreateComponent, &f.scripts);
  ComponentHook many, one, none;
  // One script for the three hooks, so a difference in the log comes from the arguments alone.
  // Script 502 has a single int local, so the 6 of the first hook finds no place.
  many.scriptId = one.scriptId = none.scriptId = 502;
  many.arguments = {HookArgument::Int(5), HookArgument::Text("a text longer than a short one's room"),
                    HookArgument::Int(6)};
  one.arguments = {HookArgument::Int(7)};
  struct Round {
    std::vector<const ComponentHook*> hooks;
    std::vector<std::string> locals;  // what each run reads, in order
  };
  // A leftover from an earlier event would show here: after the long text, the hook with one
  // argument must log "7 " with an empty text, and the hook without arguments "0 ". The rounds
  // share one manager, so later rounds start with lists that were used before.
  const Round rounds[] = {
      {{&many, &one, &none}, {"5 a text longer than a short one's room", "7 ", "0 "}},
      {{&none, &many, &one}, {"0 ", "5 a text longer than a short one's room", "7 "}},
      {{&one, &one, &one, &many}, {"7 ", "7 ", "7 ", "5 a text longer than a short one's room"}},
      {{&none}, {"0 "}},
  };
  for (const Round& round : rounds) {
    SCOPED_TRACE(testing::Message() << round.hooks.size() << " events");
    gLocals.clear();
    for (const ComponentHook* hook : round.hooks) manager.QueueB().AppendEvent(*hook, 1, {});
    // Checked before the drain: a reused list must already have its own hook's length, not the
    // longer one it had earlier.
    for (size_t i = 0; i < round.hooks.size(); ++i) {
      EXPECT_EQ(manager.QueueB().events[i].arguments.size(), round.hooks[i]->arguments.size());
    }
    manager.DrainHookQueue(manager.QueueB());
    EXPECT_EQ(gLocals, round.locals);
    EXPECT_TRUE(manager.QueueB().Empty());
  }
}

// The interfaces raise hooks every tick: once the queue's lists and the
// machine's states are warm, raising and running hooks with arguments (a
// number and a placeholder the script takes; texts short and long, which a
// script without text locals leaves out, so that no script text is made)
// takes nothing from the heap.
TEST(HookScripts, AWarmHookRunWithArgumentsTakesNothingFromTheHeap) {
  if (!test::ThreadAllocationWatch::Supported()) GTEST_SKIP() << "this build cannot see operator new";
  Fixture f;
  test::MemoryInterfaces interfaces;
  test::TestHost host;
  InterfaceManager manager(host, &interfaces, &CreateComponent, &f.scripts);
  ComponentHook numbers, texts, without;
  numbers.scriptId = 500;
  numbers.arguments = {HookArgument::Int(5), HookArgument::Int(HookPlaceholder::kPointerX), HookArgument::Long(9)};
  texts.scriptId = 501;
  texts.arguments = {HookArgument::Text("a text longer than a short one's room"), HookArgument::Int(3),
                     HookArgument::Text("plain")};
  without.scriptId = 501;
  // Hooks with three arguments and with none alternate, so lists and states change hands between
  // them. None names script 502, whose recording operation builds strings and would be counted
  // itself.
  const ComponentHook* hooks[] = {&numbers, &texts, &without, &texts, &numbers, &numbers};
  constexpr int kRounds = 20;
  constexpr size_t kEvents = std::size(hooks);
  // The log must not grow while the watch is on, since push_back would then allocate: (20 + 3) * 6
  // = 138 entries are reserved up front.
  gRuns.reserve((kRounds + 3) * kEvents);
  const auto round = [&] {
    for (size_t i = 0; i < kEvents; ++i) manager.QueueB().AppendEvent(*hooks[i], i, {});
    manager.DrainHookQueue(manager.QueueB());
  };
  // These rounds run before the watch starts, so the first growth of the queue's lists and the
  // states is not counted.
  for (int warm = 0; warm < 3; ++warm) round();
  test::ThreadAllocationWatch watch;
  watch.PrintStacks(8);
  watch.Start();
  for (int i = 0; i < kRounds; ++i) round();
  const uint64_t allocations = watch.Stop();
  // Guards the zero below: without it, events that were dropped instead of run would also take
  // nothing from the heap. The warm rounds are included, 138 in all, while the watch covers 120.
  EXPECT_EQ(gRuns.size(), (kRounds + 3) * kEvents) << "every event ran";
  EXPECT_EQ(allocations, 0u) << "raising and running " << kRounds * kEvents << " warm hooks";
}

}  // namespace
}  // namespace hlx
