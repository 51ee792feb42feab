// Task, goal and phrase operations through the machine: against the test
// world's definitions (tools/defgen --manager, served into a running
// definition manager), and against hand-made tasks and goals decoded from
// their opcode streams for the requirement rules the world does not hold.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "definitions/DefinitionManager.h"
#include "definitions/bulk/DefinitionPool.h"
#include "definitions/types/TaskDefinition.h"
#include "ops/DefinitionQueryOperations.h"
#include "tests/definitions/DefinitionsFixture.h"
#include "tests/ops/OpsTestSupport.h"
#include "tests/support/CacheGen.h"

namespace hlx::test {
namespace {

// Runs script operations by name on a test machine and checks the status, integers, strings and
// outgoing requests they leave behind. Definitions come either from a running manager fed by a
// local update server, or from small tables that decode byte streams in the test and answer
// look-ups by id. The machine binds these hosts, its own player values and its own day through a
// free function, so tests change those values between runs and repeat the same operation. The
// selected list, the pending phrase and the stored points total carry over from one run to the
// next, so many checks depend on the order of the lines before them. A host table must be created
// before the machine that uses it and outlive it.
class MapPlayerState final : public PlayerStateReader {
 public:
  std::map<int32_t, int32_t> stats;
  std::map<int32_t, int32_t> variables;
  std::map<int32_t, int32_t> varBits;
  // An id the test never set reads as 0. The count check comes first because operator[] would
  // insert an entry for the missing id.
  int32_t StatLevel(int32_t id) override { return stats.count(id) ? stats[id] : 0; }
  int32_t VariableValue(int32_t id) override { return variables.count(id) ? variables[id] : 0; }
  int32_t VarBitValue(int32_t id) override { return varBits.count(id) ? varBits[id] : 0; }
  bool AnyThresholdMet(int32_t) override { return false; }
};

// The hosts are bound through a free function and not held by the machine, so destroying one
// machine unbinds whatever is bound at that moment. Keep one machine alive at a time.
class DefinitionOpsMachine : public OpsMachine {
 public:
  explicit DefinitionOpsMachine(DefinitionQueryHosts hosts = {}) {
    RegisterDefinitionQueryOperations(table_);
    // The caller's player and today are replaced here, whatever it passed in. The lambda reads the
    // member at call time, so a test may set today after construction and the next run sees it.
    hosts.player = &player;
    hosts.today = [this] { return today; };
    BindDefinitionQueryHosts(hosts);
  }
  // The bound hosts hold a pointer to player and a lambda capturing this. Binding an empty set
  // drops both before the members go away.
  ~DefinitionOpsMachine() { BindDefinitionQueryHosts(DefinitionQueryHosts{}); }

  MapPlayerState player;
  int32_t today = 0;
};

// --- The test world ---

const DefinitionCacheFolder& OpsWorldCache() {
  // Both statics are built on first use, so the generator runs once per process for all the world
  // tests. The root is declared first and therefore destroyed last, after the folder that lies
  // inside it. The fixed seed keeps the generated world the same between runs.
  static ScratchFolder root;
  static DefinitionCacheFolder folder = MakeDefinitionsCache(root.Path() + "/defs", "--manager --seed 5");
  return folder;
}

class WorldDefinitionOps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(OpsWorldCache().dir.empty()) << "tools/defgen failed";
    ASSERT_TRUE(server.Start(OpsWorldCache().dir));
    session = std::make_unique<DefinitionSession>(server, "", true);
    manager = std::make_unique<DefinitionManager>(*session->manager);
    // Loading is spread over many updates, so the second callback drives the manager until the
    // first one holds. The nonzero FirstCount test matters: before the counts are known, an index
    // filled to 0 would satisfy 0 >= 0 + 0 and the wait would end too early.
    ASSERT_TRUE(session->RunUntil(
        [&] {
          if (manager->State() != 4 || manager->LoadingListSize() != 0) return false;
          MessageTemplateDefinitionProvider* phrases = manager->MessageTemplates();
          return phrases != nullptr && phrases->FirstCount() != 0 &&
                 phrases->IndexFilled() >= phrases->FirstCount() + phrases->SecondCount();
        },
        [&] { manager->Update(); }));
    DefinitionQueryHosts hosts;
    hosts.manager = manager.get();
    ops = std::make_unique<DefinitionOpsMachine>(hosts);
  }
  // The machine goes first because its bound hosts point at the manager, then the manager because
  // it was built on the session's own manager. This also runs after a failed assertion in SetUp,
  // where some pointers may still be null; reset accepts that.
  void TearDown() override {
    ops.reset();
    manager.reset();
    session.reset();
  }
  const Json::Value& world() const { return OpsWorldCache().expected["world"]; }
  // Reads one entry more than length, so the result ends with the -1 that marks the end of the
  // list. For length 0 it still reads once. Each call moves the machine's list cursor on.
  std::vector<int32_t> WalkQueryList(int32_t length) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i <= length; ++i) ids.push_back(ops->Int("NextQueryResult", {}));
    return ids;
  }

  UpdateServer server;
  std::unique_ptr<DefinitionSession> session;
  std::unique_ptr<DefinitionManager> manager;
  std::unique_ptr<DefinitionOpsMachine> ops;
};

// Task 0 is complete at variable 7 = 10 or variable 9 = 1; task 1 at
// variable bit 0 = 2. Both start at 0.
TEST_F(WorldDefinitionOps, TasksOfTheWorld) {
  struct Case {
    int32_t var7, var9, bit0;
    int32_t complete0, complete1;
  };
  // Row one leaves variable 7 at 9, one short of 10, so task 0 is started but not complete. Row
  // two completes it through variable 7 and row three through variable 9 alone, with variable 7
  // back at 0.
  for (const Case& c : std::vector<Case>{{9, 0, 1, 0, 0}, {10, 0, 1, 1, 0}, {0, 1, 2, 1, 1}}) {
    ops->player.variables = {{7, c.var7}, {9, c.var9}};
    ops->player.varBits = {{0, c.bit0}};
    EXPECT_EQ(ops->Int("IsTaskComplete", {0}), c.complete0) << c.var7;
    EXPECT_EQ(ops->Int("IsTaskComplete", {1}), c.complete1) << c.bit0;
    EXPECT_EQ(ops->Int("IsTaskStarted", {0}), 1);
  }
  EXPECT_EQ(ops->Int("GetTaskPoints", {0}), 0);
  EXPECT_EQ(ops->Int("CountTaskPrerequisites", {1}), 0);
  EXPECT_EQ(ops->Int("IsTaskPointsRequirementMet", {0}), 1);
  // The points check above stored this total. Both tasks are complete after the last row, yet they
  // add no points, and 0 is enough for task 0.
  EXPECT_EQ(DefinitionQueries().taskPointsTotal, 0);
  EXPECT_EQ(ops->Int("AreTaskRequirementsMet", {0}), 1);
  // Index errors, and the one test that answers 0 instead.
  EXPECT_EQ(ops->Run("GetTaskPrerequisite", {0, 0}), ScriptStatus::Error);
  EXPECT_EQ(ops->Run("GetTaskStatRequirementStat", {1, -1}), ScriptStatus::Error);
  EXPECT_EQ(ops->Int("IsTaskStatRequirementMet", {1, -1}), 0);
  // A task the store does not hold cannot be read.
  EXPECT_EQ(ops->Run("IsTaskComplete", {5}), ScriptStatus::Error);
}

TEST_F(WorldDefinitionOps, GoalListsOfTheWorld) {
  EXPECT_EQ(ops->Int("NextQueryResult", {}), -1);  // nothing selected yet
  // The day must be set before the selection, which compares it with the goals' days while
  // building the list.
  ops->today = 8999;
  std::vector<int32_t> upcoming;
  for (const Json::Value& id : world()["goals"]["upcoming_ids"]) upcoming.push_back(id.asInt());
  const int32_t count = ops->Int("SelectGoalsActiveToday", {});
  ASSERT_EQ(count, static_cast<int32_t>(upcoming.size()));
  upcoming.push_back(-1);  // then the end, kept
  EXPECT_EQ(WalkQueryList(count), upcoming);
  EXPECT_EQ(ops->Int("NextQueryResult", {}), -1);
  // Rewinding returns the length of the list and puts the cursor back on the first entry without
  // selecting again. The read below takes entry 0, which is why the read after the count expects
  // entry 1.
  EXPECT_EQ(ops->Int("RewindQueryResultList", {}), count);
  EXPECT_EQ(ops->Int("NextQueryResult", {}), upcoming[0]);

  std::vector<int32_t> category;
  for (const Json::Value& id : world()["goals"]["category_7"]) category.push_back(id.asInt());
  EXPECT_EQ(ops->Int("CountGoalsInCategory", {7}), static_cast<int32_t>(category.size()));
  EXPECT_EQ(ops->Int("NextQueryResult", {}), upcoming[1]);  // a count leaves the selection alone
  const int32_t inCategory = ops->Int("SelectGoalsInCategory", {7});
  category.push_back(-1);
  EXPECT_EQ(WalkQueryList(inCategory), category);
  // Goal fields as the files give them: category and sub-category (id % 4).
  ASSERT_GT(inCategory, 0);
  EXPECT_EQ(ops->Int("GetGoalCategory", {category[0]}), 7);
  EXPECT_EQ(ops->Int("GetGoalSubcategory", {category[0]}), category[0] % 4);
  const int32_t sub = category[0] % 4;
  // Narrowing by sub-category keeps the order of the list. The first goal of category 7 has this
  // sub-category, so it also comes first in the narrower selection.
  const int32_t pair = ops->Int("SelectDefinitionsByCategory", {7, sub});
  EXPECT_EQ(ops->Int("CountGoalsInSubcategory", {7, sub}), pair);
  EXPECT_EQ(ops->Int("NextQueryResult", {}), category[0]);
}

TEST_F(WorldDefinitionOps, PhrasesOfTheWorld) {
  // Phrase 0: "You have <<coins." with a slot of type 6 (parameters 100, 101)
  // and one of type 1, reply 5. Phrase 1 is not searchable.
  const std::vector<std::string> text = [&] {
    ops->Run("GetPhraseText", {0});
    return ops->Strings();
  }();
  // The two adjacent slot marks read as a single "...", although the phrase has two slots.
  EXPECT_EQ(text, std::vector<std::string>{"You have ...coins."});
  EXPECT_EQ(ops->Int("GetPhraseSlotCount", {0}), 2);
  EXPECT_EQ(ops->Int("GetPhraseSlotType", {0, 0}), 6);
  EXPECT_EQ(ops->Int("GetPhraseSlotType", {0, 1}), 1);
  EXPECT_EQ(ops->Run("GetPhraseSlotType", {0, 2}), ScriptStatus::Error);
  EXPECT_EQ(ops->Run("GetPhraseSlotParameter", {0, 1, 0}), ScriptStatus::Error);  // type 1 is not 0
  EXPECT_EQ(ops->Int("GetPhraseReplyCount", {0}), 1);
  EXPECT_EQ(ops->Int("GetPhraseReply", {0, 0}), 5);
  EXPECT_EQ(ops->Run("GetPhraseReply", {0, 1}), ScriptStatus::Error);

  struct Search {
    std::string query;
    int32_t group;
    std::vector<int32_t> ids;
  };
  // Results are ordered by text, not by id. "COIN" finds the lower-case "coins", so case does not
  // matter. Group 0 yields the low ids and group 1 those from 32768 up. A search without matches
  // returns 0 and the first read is already -1.
  for (const Search& s : std::vector<Search>{{"", 0, {0, 2}},  // "You..." before "plain"
                                             {"COIN", 0, {0}},
                                             {"", 1, {32768}},  // 32769 is not searchable
                                             {"B", 7, {}},
                                             {"zzz", 1, {}}}) {
    EXPECT_EQ(ops->Int("SearchPhrases", {s.group}, {s.query}), static_cast<int32_t>(s.ids.size())) << s.query;
    std::vector<int32_t> walked;
    for (size_t i = 0; i <= s.ids.size(); ++i) walked.push_back(ops->Int("GetNextPhraseResult", {}));
    std::vector<int32_t> expected = s.ids;
    expected.push_back(-1);
    EXPECT_EQ(walked, expected) << s.query;
  }
  // The search gives ids 0 and 2, and the first read takes 0. Without the reset the last read
  // would give 2.
  ops->Int("SearchPhrases", {0}, {""});
  ops->Int("GetNextPhraseResult", {});
  ASSERT_EQ(ops->Run("ResetPhraseResultCursor", {}), ScriptStatus::Continue);
  EXPECT_EQ(ops->Int("GetNextPhraseResult", {}), 0);
}

// The composed message of phrase 0: slot 0 (type 6) sends nothing, slot 1
// (type 1) two bytes.
TEST_F(WorldDefinitionOps, ComposedPhrasePackets) {
  ASSERT_EQ(ops->Run("BeginPhraseMessage", {0}), ScriptStatus::Continue);
  // The pointer stays good over the following runs because the state keeps the pending message
  // between them. The checks on values below see what the operations write into that same object.
  ComposedPhrase* composed = PendingPhrase(ops->State());
  ASSERT_NE(composed, nullptr);
  EXPECT_EQ(composed->values, (std::vector<int32_t>{0, 0}));
  ASSERT_EQ(ops->Run("SetPhraseSlotValue", {1, 0x11234}), ScriptStatus::Continue);
  // Both set operations write to the same list of values. Slot 0 keeps its 7 even though a slot of
  // type 6 adds no bytes to the payload. The failed write to slot 2 below changes nothing.
  ASSERT_EQ(ops->Run("SetPhraseSlotValueB", {0, 7}), ScriptStatus::Continue);
  EXPECT_EQ(ops->Run("SetPhraseSlotValue", {2, 1}), ScriptStatus::Error);
  EXPECT_EQ(composed->values, (std::vector<int32_t>{7, 0x11234}));
  ASSERT_EQ(ops->Run("SendComposedPhraseWithByte", {0x1FF}), ScriptStatus::Continue);
  ASSERT_EQ(ops->Run("SendComposedPhraseWithText", {}, {"hi"}), ScriptStatus::Continue);
  ASSERT_EQ(ops->requests.sent.size(), 2u);
  EXPECT_EQ(ops->requests.sent[0].number, 8);
  // The leading 5 counts the bytes after it: one for the argument, two for the phrase id and two
  // for slot 1. Values are cut to their width, high byte first: 0x1FF becomes 0xFF and 0x11234
  // becomes 0x12, 0x34.
  EXPECT_EQ(ops->requests.sent[0].payload, (std::vector<uint8_t>{5, 0xFF, 0, 0, 0x12, 0x34}));
  EXPECT_EQ(ops->requests.sent[1].number, 86);
  EXPECT_EQ(ops->requests.sent[1].payload, (std::vector<uint8_t>{7, 'h', 'i', 0, 0, 0, 0x12, 0x34}));
  // 256 payload bytes or more: the run fails, nothing is sent.
  EXPECT_EQ(ops->Run("SendComposedPhraseWithText", {}, {std::string(251, 'x')}), ScriptStatus::Error);
  // The size is the text, its zero byte, two bytes of id and two of slot 1. 251 + 1 + 2 + 2 = 256
  // no longer fits the one-byte length, while 250 characters give 255. The failed run leaves the
  // pending message in place, so this one can still send it.
  ASSERT_EQ(ops->Run("SendComposedPhraseWithText", {}, {std::string(250, 'x')}), ScriptStatus::Continue);
  EXPECT_EQ(ops->requests.sent.size(), 3u);
  EXPECT_EQ(ops->requests.sent[2].payload[0], 255);
  // The message ends with the run.
  ops->State().Reset();
  EXPECT_EQ(ops->Run("SendComposedPhraseWithByte", {1}), ScriptStatus::Error);
  EXPECT_EQ(ops->requests.sent.size(), 3u);
}

// --- Hand-made definitions ---

// The slot payload of slot types 0, 2 and 4 holding 1, 2 and 3.
TEST(DefinitionQueryOperationsTest, ComposedSlotWidths) {
  DefinitionOpsMachine ops;
  auto phrase = MakePooledDefinition<MessageTemplateDefinition>(nullptr, 300);
  // Opcode 3 declares three slots: type 0 with parameter 9, type 2 without a parameter and type 4
  // with parameter 7. The slot count comes from here, not from the single mark in the text.
  ByteBuffer file = ToBuffer({1, 'a', '<', 'b', 0, 3, 3, 0, 0, 9, 2, 4, 0, 7, 0});
  ASSERT_TRUE(IsDone(phrase->Decode(file)));
  auto composed = std::make_shared<ComposedPhrase>();
  composed->id = 300;
  composed->phrase = DefinitionRef<MessageTemplateDefinition>(phrase);
  composed->values = {1, 2, 3};
  // The message is placed in the state by hand, since this machine has no manager to look a phrase
  // up in.
  ops.State().pendingValueSet = composed;
  ASSERT_EQ(ops.Run("SendComposedPhraseWithByte", {9}), ScriptStatus::Continue);
  ASSERT_EQ(ops.requests.sent.size(), 1u);
  // After the length 10 and the argument 9 comes id 300 as 0x01, 0x2C. Type 0 then takes two bytes
  // (00 01), type 2 four bytes (00 00 00 02) and type 4 one byte (03).
  EXPECT_EQ(ops.requests.sent[0].payload,
            (std::vector<uint8_t>{10, 9, 0x01, 0x2C, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x03}));
}

TEST(DefinitionQueryOperationsTest, PhrasesWaitForTheManager) {
  DefinitionOpsMachine ops;  // no manager bound
  // A suspended operation leaves its arguments on the stacks in their original order, so it can be
  // run again later. Reading the next search result does not wait: with nothing found it answers
  // -1.
  EXPECT_EQ(ops.Run("GetPhraseSlotParameter", {4, 1, 0}), ScriptStatus::Suspend);
  EXPECT_EQ(ops.Ints(), (std::vector<int32_t>{4, 1, 0}));
  EXPECT_EQ(ops.Run("SearchPhrases", {1}, {"abc"}), ScriptStatus::Suspend);
  EXPECT_EQ(ops.Ints(), std::vector<int32_t>{1});
  EXPECT_EQ(ops.Strings(), std::vector<std::string>{"abc"});
  EXPECT_EQ(ops.Int("GetNextPhraseResult", {}), -1);
}

// Four bytes, high byte first, as the streams below need them: 5 becomes 0, 0, 0, 5. Shifting the
// unsigned copy keeps negative values well defined.
std::vector<uint8_t> U32(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  return {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
          static_cast<uint8_t>(u)};
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) { out.insert(out.end(), more.begin(), more.end()); }

// The host functions capture this and search the map at call time. The table must therefore
// outlive the machine, and a task added after binding is still found. The count is the size of the
// map, so ids must run from 0 without gaps for a walk up to the count to reach every task.
class TaskTable {
 public:
  DefinitionRef<TaskDefinition> Add(int32_t id, const std::vector<uint8_t>& stream) {
    DefinitionRef<TaskDefinition> task(MakePooledDefinition<TaskDefinition>(nullptr, id));
    ByteBuffer file = ToBuffer(stream);
    EXPECT_TRUE(IsDone(task->Decode(file)));
    tasks[id] = task;
    return task;
  }
  DefinitionQueryHosts Hosts() {
    DefinitionQueryHosts hosts;
    hosts.findTask = [this](int32_t id) {
      auto at = tasks.find(id);
      return at != tasks.end() ? at->second : DefinitionRef<TaskDefinition>();
    };
    hosts.taskCount = [this] { return static_cast<uint32_t>(tasks.size()); };
    return hosts;
  }
  std::map<int32_t, DefinitionRef<TaskDefinition>> tasks;
};

// Task 0 (1 point) is complete at variable 1 = 5, task 1 (2 points) at
// variable 2 = 1. Task 2 requires 3 points, stat 4 at 10, task 0, variable 3
// within 3 to 5 and variable bit 6 at 0.
TEST(DefinitionQueryOperationsTest, TaskRequirements) {
  TaskTable table;
  // Opcode 3 holds a count, then a two-byte variable id, its start value and its completing value:
  // variable 1 starts at 1 and completes at 5. Opcode 9 gives the points and 0 ends the stream.
  std::vector<uint8_t> t0 = {3, 1, 0, 1};
  Append(t0, U32(1));
  Append(t0, U32(5));
  Append(t0, {9, 1, 0});
  table.Add(0, t0);
  std::vector<uint8_t> t1 = {3, 1, 0, 2};
  Append(t1, U32(0));
  Append(t1, U32(1));
  Append(t1, {9, 2, 0});
  table.Add(1, t1);
  // In order: 3 points required, stat 4 at level 10, prerequisite task 0, then one variable range
  // and one variable bit range. Each range is an id, a lowest value, a highest value and a text.
  std::vector<uint8_t> t2 = {15, 0, 3, 14, 1, 4, 10, 13, 1, 0, 0, 18, 1};
  Append(t2, U32(3));
  Append(t2, U32(3));
  Append(t2, U32(5));
  Append(t2, {'r', 0, 19, 1});
  Append(t2, U32(6));
  Append(t2, U32(0));
  Append(t2, U32(0));
  Append(t2, {'b', 0, 0});
  table.Add(2, t2);
  DefinitionOpsMachine ops(table.Hosts());
  ops.player.variables = {{1, 5}, {2, 1}, {3, 3}};
  ops.player.stats = {{4, 10}};

  EXPECT_EQ(ops.Int("IsTaskStarted", {0}), 1);
  EXPECT_EQ(ops.Int("IsTaskPointsRequirementMet", {2}), 1);
  EXPECT_EQ(DefinitionQueries().taskPointsTotal, 3);
  EXPECT_EQ(ops.Int("AreTaskRequirementsMet", {2}), 1);
  // The total stays until someone resets it.
  ops.player.variables[2] = 0;
  EXPECT_EQ(ops.Int("IsTaskPointsRequirementMet", {2}), 1);
  // A total of -1 makes the next points check add up the completed tasks again. With task 1 undone
  // the sum is 1, below the 3 required. The second reset further down is needed too, or that 1
  // would fail every later check.
  DefinitionQueries().taskPointsTotal = -1;
  EXPECT_EQ(ops.Int("IsTaskPointsRequirementMet", {2}), 0);
  EXPECT_EQ(ops.Int("AreTaskRequirementsMet", {2}), 0);
  ops.player.variables[2] = 1;
  DefinitionQueries().taskPointsTotal = -1;

  struct Range {
    int32_t value;
    int32_t met;
  };
  // Both ends of the range count as inside: 3 and 5 pass, 2 and 6 do not.
  for (const Range& r : std::vector<Range>{{2, 0}, {3, 1}, {5, 1}, {6, 0}}) {
    ops.player.variables[3] = r.value;
    EXPECT_EQ(ops.Int("IsTaskVariableRangeMet", {2, 0}), r.met) << r.value;
    EXPECT_EQ(ops.Int("AreTaskRequirementsMet", {2}), r.met) << r.value;
  }
  ops.player.variables[3] = 4;
  ops.player.stats[4] = 9;
  EXPECT_EQ(ops.Int("IsTaskStatRequirementMet", {2, 0}), 0);
  EXPECT_EQ(ops.Int("AreTaskRequirementsMet", {2}), 0);
  ops.player.stats[4] = 10;
  // The stored total is still 3 from the passing rows above, so it is the prerequisite and not the
  // points that fails here.
  ops.player.variables[1] = 4;  // the prerequisite is no longer complete
  EXPECT_EQ(ops.Int("IsTaskPrerequisiteComplete", {2, 0}), 0);
  EXPECT_EQ(ops.Int("AreTaskRequirementsMet", {2}), 0);
  ops.player.variables[1] = 5;
  ops.player.varBits[6] = 1;
  EXPECT_EQ(ops.Int("IsTaskVarBitRangeMet", {2, 0}), 0);
  ops.player.varBits[6] = 0;
  EXPECT_EQ(ops.Int("AreTaskRequirementsMet", {2}), 1);

  EXPECT_EQ(ops.Int("GetTaskPointsRequired", {2}), 3);
  EXPECT_EQ(ops.Int("GetTaskPrerequisite", {2, 0}), 0);
  EXPECT_EQ(ops.Int("GetTaskStatRequirementStat", {2, 0}), 4);
  EXPECT_EQ(ops.Int("GetTaskStatRequirementLevel", {2, 0}), 10);
  EXPECT_EQ(ops.Int("CountTaskVarBitRanges", {2}), 1);
  ops.Run("GetTaskVariableRangeText", {2, 0});
  ops.Run("GetTaskVarBitRangeText", {2, 0});
  EXPECT_EQ(ops.Run("GetTaskVarBitRangeText", {2, 1}), ScriptStatus::Error);
  // A task with nothing tracked is never started nor complete.
  table.Add(3, {0});
  EXPECT_EQ(ops.Int("IsTaskStarted", {3}), 0);
  EXPECT_EQ(ops.Int("IsTaskComplete", {3}), 0);
}

// Goals by id from a table.
class GoalTable final : public GoalDefinitionProvider {
 public:
  GoalTable() : GoalDefinitionProvider(CachePolicy::kNone, nullptr, nullptr, &key_, 0) {}
  // A missing id gives an empty reference and a failed status, so operations can tell an absent
  // goal from one still loading. The status pointer is optional.
  DefinitionRef<GoalDefinition> FindGoal(int32_t id, const AssetStatus** status = nullptr) override {
    auto at = goals.find(id);
    if (status) *status = at != goals.end() ? &kAssetDone : &kAssetFailed;
    return at != goals.end() ? at->second : DefinitionRef<GoalDefinition>();
  }
  // Goal ids in this table must stay below 10 to be reached by the list operations. Gaps are fine,
  // since the look-up answers them with an empty reference.
  uint32_t GoalIdBound() const override { return 10; }
  // Returns the stored definition itself, so a test can set fields after decoding, even once the
  // machine is bound, and the operations see the change.
  GoalDefinition& Add(int32_t id, const std::vector<uint8_t>& stream) {
    DefinitionRef<GoalDefinition> goal(MakePooledDefinition<GoalDefinition>(this, id));
    ByteBuffer file = ToBuffer(stream);
    EXPECT_TRUE(IsDone(goal->Decode(file)));
    goals[id] = goal;
    return *goal;
  }
  std::map<int32_t, DefinitionRef<GoalDefinition>> goals;

 private:
  // Static: the base reads it while constructing, before any member is.
  static inline const DefinitionKindKey key_{85, 7};
};

GoalCriterion Requirement(int32_t key, std::vector<uint32_t> ids, int32_t threshold, int32_t bit = -1) {
  GoalCriterion c;
  c.slot = key;
  c.ids = std::move(ids);
  c.threshold = threshold;
  c.bit = bit;
  return c;
}

TEST(DefinitionQueryOperationsTest, GoalRequirementsAndTiers) {
  GoalTable goals;
  // Goal 1: keyed texts 2 "B" and 5 "E" (opcode 2), category 3, end day 11,
  // name "One"; requires goal 2 (opcode 15).
  // (Texts are a zero byte, then the zero-terminated text.)
  goals.Add(1, {1, 0, 'O', 'n', 'e', 0, 2, 2, 2, 0, 'B', 0, 5, 0, 'E', 0, 3, 0, 3, 6, 0, 11, 15, 1, 0, 0, 2, 0});
  // Goal 2: hidden (opcode 17), in category 3.
  goals.Add(2, {3, 0, 3, 17, 0});
  // Goal 3: end day 12, requirements set field by field.
  GoalDefinition& three = goals.Add(3, {3, 0, 3, 6, 0, 12, 0});
  three.completion[3] = {Requirement(0, {50}, 1, 33)};
  three.completion[0] = {Requirement(0, {4, 4}, 20)};
  three.completion[1] = {Requirement(7, {1}, 10), Requirement(3, {2}, 20), Requirement(7, {3}, 30)};
  // Kind 1, key 7, index 1: the second criterion with key 7 in completion[1]. The one with key 3
  // is skipped, which leaves variable 3 with threshold 30. Variable 3 holds 12, hence the progress
  // 12 of 30 below.
  three.trackedCriterion = {1, 7, 1};
  three.eligibility[6] = {{Requirement(0, {8}, 0)}, {}};
  three.eligibility[0] = {{Requirement(0, {4}, 5)}, {Requirement(1, {4}, 50)}};
  three.eligibilityRequired = {2, 0};
  three.eligibilitySlotsNeeded = 2;

  DefinitionQueryHosts hosts;
  hosts.goals = &goals;
  TaskTable tasks;
  std::vector<uint8_t> t8 = {3, 1, 0, 1};
  Append(t8, U32(0));
  Append(t8, U32(1));
  Append(t8, {0});
  tasks.Add(8, t8);
  // The copied function refers to tasks itself, not to the temporary hosts object, so it stays
  // usable as long as tasks lives.
  hosts.findTask = tasks.Hosts().findTask;
  DefinitionOpsMachine ops(hosts);
  ops.player.variables = {{50, 2}, {3, 12}};
  ops.player.stats = {{4, 10}};

  ops.Run("GetGoalName", {1});
  EXPECT_EQ(ops.Strings(), std::vector<std::string>{"One"});
  // Key 3 is not among the goal's texts and gives an empty string, not an error.
  for (const auto& [key, text] : std::vector<std::pair<int32_t, std::string>>{{2, "B"}, {5, "E"}, {3, ""}}) {
    ops.Run("GetGoalKeyedText", {1, key});
    EXPECT_EQ(ops.Strings(), std::vector<std::string>{text}) << key;
  }
  EXPECT_EQ(ops.Int("GetGoalEndDay", {1}), 11);
  EXPECT_EQ(ops.Int("IsGoalHidden", {2}), 1);
  EXPECT_EQ(ops.Int("CheckGoalTiers", {2}), 0);
  EXPECT_EQ(ops.Int("GetGoalGoalRequirementGoal", {1, 0}), 2);
  EXPECT_EQ(ops.Int("IsGoalGoalRequirementMet", {1, 0}), 0);  // a hidden goal evaluates to -4
  // The prerequisite goal the test settled is charged to the run.
  ops.State().instructionCharge = 0;
  EXPECT_EQ(ops.Int("IsGoalGoalRequirementMet", {1, 0}), 0);
  EXPECT_EQ(ops.State().instructionCharge, 16u);  // one goal, at sixteen look-ups
  ops.State().instructionCharge = 0;

  // Bit 33 reads bit 1; a stat listed twice counts twice.
  EXPECT_EQ(ops.Int("IsGoalVariableBitRequirementMet", {3, 0}), 1);
  EXPECT_EQ(ops.Int("IsGoalStatTotalRequirementMet", {3, 0}), 1);
  // Counts completion criteria only: one variable bit, one stat total and three variables. The
  // tier requirements are not included.
  EXPECT_EQ(ops.Int("CountGoalRequirements", {3}), 5);
  EXPECT_EQ(ops.Pushed("GetGoalProgress", {3}), (std::vector<int32_t>{12, 30}));
  EXPECT_EQ(ops.Pushed("GetGoalProgress", {1}), (std::vector<int32_t>{-1, -1}));
  EXPECT_EQ(ops.Run("IsGoalVariableBitRequirementMet", {3, 1}), ScriptStatus::Error);

  // Tiers: tier 0 needs two of (stat 4 >= 5, task 8 complete).
  EXPECT_EQ(ops.Int("GetGoalTierCount", {3}), 2);
  // With a tier index of -1 counting answers 0, while reading a requirement fails the run.
  EXPECT_EQ(ops.Int("CountGoalTierTaskRequirements", {3, -1}), 0);
  EXPECT_EQ(ops.Run("GetGoalTierTaskRequirementTask", {3, -1, 0}), ScriptStatus::Error);
  EXPECT_EQ(ops.Int("GetGoalTierTaskRequirementTask", {3, 0, 0}), 8);
  // Stat 4 at 10 meets its level of 5, but variable 1 is unset and reads 0, so task 8 is open and
  // only one of the two needed is met.
  EXPECT_EQ(ops.Int("IsGoalTierComplete", {3, 0}), 0);
  ops.player.variables[1] = 1;
  EXPECT_EQ(ops.Int("IsGoalTierTaskRequirementMet", {3, 0, 0}), 1);
  EXPECT_EQ(ops.Int("IsGoalTierComplete", {3, 0}), 1);
  EXPECT_EQ(ops.Int("IsGoalTierComplete", {3, 1}), 0);  // required count 0
  // Nothing else changes: stat 4 is still at 10, below the 50 tier 1 asks for. With a required
  // count of 0, this field decides whether the tier is complete.
  three.eligibilitySlotsNeeded = 0;
  EXPECT_EQ(ops.Int("IsGoalTierComplete", {3, 1}), 1);

  // Lists: goals requiring goal 2, goals active on day 11 and 12.
  EXPECT_EQ(ops.Int("SelectGoalsRequiringGoal", {2}), 1);
  EXPECT_EQ(ops.Int("NextQueryResult", {}), 1);
  EXPECT_EQ(ops.Int("CountGoalsInCategory", {3}), 2);  // the hidden goal stays out
  // The end day itself no longer counts as active. On day 11 goal 1 has ended and only goal 3,
  // ending on day 12, remains; on day 10 both are listed, goal 1 first.
  ops.today = 11;
  EXPECT_EQ(ops.Int("CountGoalsActiveToday", {}), 1);
  ops.today = 10;
  EXPECT_EQ(ops.Int("SelectGoalsActiveToday", {}), 2);
  EXPECT_EQ(ops.Int("NextQueryResult", {}), 1);
  // Id 9 lies below the id bound but has no goal, so the read fails.
  EXPECT_EQ(ops.Run("GetGoalName", {9}), ScriptStatus::Error);
}

}  // namespace
}  // namespace hlx::test
