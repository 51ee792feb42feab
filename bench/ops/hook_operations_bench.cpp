// The worst hook runs of the client operations over client lists: a hook
// applies one operation over and over until its budget ends, for a small and
// the largest list the client keeps: goal evaluations that settle every
// other goal as a prerequisite, goal list walks asked for a new goal or
// category each time, searches of full friend and ignore lists for a name on
// neither, and of a group channel's members. Each operation's slowest size
// is its figure; the machine's own list operations have theirs in the
// script machine's benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/script/HookRunBench.h"
#include "definitions/types/GoalDefinition.h"
#include "ops/DefinitionQueryOperations.h"
#include "ops/GameStateOperations.h"
#include "protocol/GameState.h"
#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptRunner.h"

namespace hlx {
namespace {

constexpr int32_t kSizes[] = {64, 5000};
constexpr uint32_t kFirstId = 100;

// Goals 0 to size - 1 by id. Goal 0 needs every other goal as a prerequisite
// (one completion criterion each, all in its one slot), so an evaluation
// settles them all; each goal is in category id % 64.
class BenchGoals final : public GoalDefinitionProvider {
 public:
  explicit BenchGoals(int32_t size) : GoalDefinitionProvider(CachePolicy::kNone, nullptr, nullptr, &key_, 0) {
    for (int32_t id = 0; id < size; ++id) {
      DefinitionRef<GoalDefinition> goal(MakePooledDefinition<GoalDefinition>(this, id));
      goal->category = id % 64;
      goal->subCategory = 0;
      goals_.push_back(goal);
    }
    GoalDefinition& first = *goals_.front();
    first.completionRequired = {static_cast<uint32_t>(size)};
    first.completionSlotsNeeded = 1;
    first.completionSlotWeights = {1};
    for (int32_t id = 1; id < size; ++id) {
      GoalCriterion needs;
      needs.slot = 0;
      needs.ids = {static_cast<uint32_t>(id)};
      first.completion[5].push_back(needs);
    }
  }
  DefinitionRef<GoalDefinition> FindGoal(int32_t id, const AssetStatus** status = nullptr) override {
    const bool found = id >= 0 && static_cast<size_t>(id) < goals_.size();
    if (status != nullptr) *status = found ? &kAssetDone : &kAssetFailed;
    return found ? goals_[static_cast<size_t>(id)] : DefinitionRef<GoalDefinition>();
  }
  uint32_t GoalIdBound() const override { return static_cast<uint32_t>(goals_.size()); }

 private:
  DefinitionKindKey key_{85, 7};
  std::vector<DefinitionRef<GoalDefinition>> goals_;
};

std::shared_ptr<void> BindGoals(int32_t size) {
  struct Bound {
    explicit Bound(int32_t size) : goals(size) {
      DefinitionQueryHosts hosts;
      hosts.goals = &goals;
      BindDefinitionQueryHosts(hosts);
    }
    ~Bound() { BindDefinitionQueryHosts(DefinitionQueryHosts{}); }
    BenchGoals goals;
  };
  return std::make_shared<Bound>(size);
}

// A game state with friend and ignore lists of `size` names (at most the
// 400 the client keeps) and a first group channel of `size` members, none of
// them the name asked for.
std::shared_ptr<void> BindGameState(int32_t size) {
  struct Bound {
    explicit Bound(int32_t size) {
      const int32_t listed = std::min<int32_t>(size, static_cast<int32_t>(SocialLists::kMaxEntries));
      for (int32_t i = 0; i < listed; ++i) {
        const String name(std::string_view("Friendly name " + std::to_string(i)));
        FriendEntry friendEntry;
        friendEntry.name = name;
        game.social.friends.push_back(friendEntry);
        IgnoreEntry ignoreEntry;
        ignoreEntry.name = name;
        game.social.ignores.push_back(ignoreEntry);
      }
      auto channel = std::make_shared<GroupChannel>();
      for (int32_t i = 0; i < size; ++i) {
        ChannelMember member;
        member.name = String(std::string_view("Member name " + std::to_string(i)));
        channel->members.push_back(member);
      }
      game.groups.channels[0] = std::move(channel);
      GameStateHosts hosts;
      hosts.game = &game;
      BindGameStateHosts(hosts);
    }
    ~Bound() { BindGameStateHosts(GameStateHosts{}); }
    GameState game;
  };
  return std::make_shared<Bound>(size);
}

std::string Op(const char* name) { return "op " + std::to_string(ScriptOpcodeTable::FindByName(name)) + "\n"; }
std::string Op(const char* name, int32_t operand) {
  return "op " + std::to_string(ScriptOpcodeTable::FindByName(name)) + " " + std::to_string(operand) + "\n";
}
// Int local 0 counts up and is pushed: a new key for every instruction.
std::string NextKey() { return Op("PushIntLocal", 0) + "int 1\n" + Op("AddInts") + Op("PopIntLocal", 0) + Op("PushIntLocal", 0); }

// One operation repeated by a hook; the body leaves the stacks as it found
// them and may count in int local 0.
struct HookWork {
  const char* what;
  std::string body;
  std::shared_ptr<void> (*hosts)(int32_t size);
};

const std::vector<HookWork>& Works() {
  static const std::vector<HookWork> works = {
      {"EvaluateGoal (every other goal a prerequisite)", "int 0\n" + Op("EvaluateGoal") + Op("DiscardInt"), BindGoals},
      {"SelectGoalsRequiringGoal (a new goal each time)", NextKey() + Op("SelectGoalsRequiringGoal") + Op("DiscardInt"),
       BindGoals},
      {"CountGoalsInCategory (a new category each time)", NextKey() + Op("CountGoalsInCategory") + Op("DiscardInt"),
       BindGoals},
      {"FindFriendIndex (a name not on the list)", "string \"Nobody here\"\n" + Op("FindFriendIndex") + Op("DiscardInt"),
       BindGameState},
      {"IsFriendName (a name not on the list)", "string \"Nobody here\"\n" + Op("IsFriendName") + Op("DiscardInt"),
       BindGameState},
      {"FindIgnoredNameIndex (a name not on the list)",
       "string \"Nobody here\"\n" + Op("FindIgnoredNameIndex") + Op("DiscardInt"), BindGameState},
      {"FindBoundChannelMember (a name not in the channel)",
       Op("SelectFirstGroupChannel") + Op("DiscardInt") + "string \"Nobody here\"\n" + Op("FindBoundChannelMember") +
           Op("DiscardInt"),
       BindGameState},
  };
  return works;
}

// kFirstId + i: operation i until the budget ends.
const std::map<uint32_t, std::vector<uint8_t>>& Files() {
  static const std::map<uint32_t, std::vector<uint8_t>> files = [] {
    std::string source;
    for (size_t i = 0; i < Works().size(); ++i) {
      source += "script " + std::to_string(kFirstId + i) + " work\nlocals 1 0 0\nloop:\n" + Works()[i].body + "jump " +
                std::to_string(ScriptOpcodeTable::FindByName("Jump")) + " loop\nend\n";
    }
    return hlx::bench::AssembleScripts(source, "hookopsbench");
  }();
  return files;
}

struct Machine : hlx::bench::HookMachine {
  Machine() : HookMachine(Files()) {
    RegisterDefinitionQueryOperations(table);
    RegisterGameStateOperations(table);
    RegisterGroupChannelOperations(table);
  }
};

// range(0): the operation; range(1): the index of the lists' size.
void BM_WorstOperationHookRun(benchmark::State& bench) {
  const size_t index = static_cast<size_t>(bench.range(0));
  const int32_t size = kSizes[bench.range(1)];
  const HookWork& work = Works()[index];
  const std::shared_ptr<void> hosts = work.hosts(size);
  Machine machine;
  std::shared_ptr<const Script> script;
  if (machine.cache.GetScript(kFirstId + static_cast<uint32_t>(index), script) != ScriptLoad::Ready) {
    bench.SkipWithError("the benchmark scripts did not assemble");
    return;
  }
  double seconds = 0;
  // The count in int local 0 goes on from run to run, so that no run asks
  // for a goal or a category an earlier run's lists already hold.
  int64_t counted = 0;
  for (auto _ : bench) {
    ScriptState* state = machine.runner.AcquireState(script);
    if (state == nullptr) break;
    if (!state->intLocals.empty()) state->intLocals[0] = static_cast<int32_t>(counted % 2000000000);
    const auto start = std::chrono::steady_clock::now();
    machine.runner.RunScript(script, ScriptRunner::kHookLimit, *state);
    const double run = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bench.SetIterationTime(run);
    seconds += run;
    if (machine.runner.LastStatus() != ScriptStatus::LimitExceeded) bench.SkipWithError("the hook ended by itself");
    // A run counts once for each instruction at most.
    counted += ScriptRunner::kHookLimit;
  }
  static hlx::bench::SlowestHookRuns slowest;
  slowest.Record(work.what, index, bench.range(1), static_cast<int64_t>(bench.iterations()),
                 1000.0 * seconds / static_cast<double>(bench.iterations()));
}

void WorstOperationHookRunArguments(benchmark::internal::Benchmark* b) {
  for (int64_t work = 0; work < static_cast<int64_t>(Works().size()); ++work) {
    for (int64_t size = 0; size < static_cast<int64_t>(std::size(kSizes)); ++size) b->Args({work, size});
  }
}

BENCHMARK(BM_WorstOperationHookRun)
    ->Apply(WorstOperationHookRunArguments)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hlx
