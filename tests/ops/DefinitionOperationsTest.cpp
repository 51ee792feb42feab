// The definition query operations run through the machine against the test
// world's definitions (tools/defgen cache --manager, served by the local
// update server into a real cache manager and a definition manager run to
// its ready state): item fields, parameters of definitions and of the active
// component, lookup tables, table rows, pair lists, the fields of kinds 36
// and 12, the item name search and the data-table row searches with their
// result cursors.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "definitions/DefinitionManager.h"
#include "interface/ComponentFactory.h"
#include "interface/ComponentOperationAdapter.h"
#include "ops/ClientStateOperations.h"
#include "ops/DefinitionOperations.h"
#include "ops/DefinitionQueryOperations.h"
#include "ops/TableIndexCache.h"
#include "script/vm/ScriptClientHosts.h"
#include "tests/definitions/DefinitionsFixture.h"
#include "tests/ops/OperationRunner.h"

namespace hlx {
namespace {

const test::DefinitionCacheFolder& ScriptWorld() {
  static test::ScratchFolder root;
  static test::DefinitionCacheFolder folder = test::MakeDefinitionsCache(root.Path() + "/defs", "--manager --seed 5");
  return folder;
}

// The world's definitions, made ready once for the whole program.
struct ReadyDefinitions {
  test::UpdateServer server;
  std::unique_ptr<test::DefinitionSession> session;
  std::unique_ptr<DefinitionManager> manager;
  bool ready = false;

  ReadyDefinitions() {
    if (ScriptWorld().dir.empty() || !server.Start(ScriptWorld().dir)) return;
    session = std::make_unique<test::DefinitionSession>(server, "", true);
    manager = std::make_unique<DefinitionManager>(*session->manager);
    ready = session->RunUntil([&] { return manager->State() == 4 && manager->LoadingListSize() == 0; },
                              [&] { manager->Update(); });
  }
};

// Made by the first test of the suite, ended (with the update server) by
// the suite's tear-down.
std::unique_ptr<ReadyDefinitions>& WorldSlot() {
  static std::unique_ptr<ReadyDefinitions> world;
  return world;
}
ReadyDefinitions& World() {
  if (!WorldSlot()) WorldSlot() = std::make_unique<ReadyDefinitions>();
  return *WorldSlot();
}

class MembersFlag final : public ScriptClientValues {
 public:
  bool Slot(int32_t, int32_t, ScriptSlotRecord&) override { return false; }
  bool Stat(int32_t, ScriptStatRecord&) override { return false; }
  bool MembersWorld() override { return members; }
  int32_t LocalPlayerIndex() override { return -1; }
  void ClipboardText(String&) override {}
  int32_t MenuOptionSetting() override { return 0; }
  void SetMenuOptionSetting(int32_t) override {}
  void SetInputSetting(int64_t) override {}
  int32_t LoginBlockValue() override { return 0; }
  void ClearClientFlagA() override {}
  void ConfigureLoadingScreenList(int32_t, bool, int32_t) override {}
  void ConfigureLoadingScreen(const int32_t*) override {}
  bool members = false;
};

class DefinitionMachine : public test::OperationRunner {
 public:
  DefinitionMachine() {
    RegisterDefinitionOperations(table_);
    RegisterDefinitionQueryOperations(table_);
    RegisterProgressOperations(table_);
    context.clientValues = &members;
  }
  // Runs with longs pushed too, and an operand (1: the secondary component).
  ScriptStatus RunWith(const char* name, const std::vector<int32_t>& ints, const std::vector<std::string>& strings,
                       const std::vector<int64_t>& longs, int32_t operand = 0) {
    const int32_t opcode = ScriptOpcodeTable::FindByName(name);
    EXPECT_GE(opcode, 0) << name;
    auto script = std::make_shared<Script>();
    script->opcodes = {static_cast<uint16_t>(opcode)};
    script->intOperands = {operand};
    ScriptState& state = State();
    state.SetCurrentScript(script);
    state.pc = 0;
    state.intStackSize = state.stringStackSize = state.longStackSize = 0;
    state.stackFault = false;
    for (int32_t v : ints) state.PushInt(v);
    for (const std::string& s : strings) state.PushString(String(std::string_view(s)));
    for (int64_t v : longs) state.PushLong(v);
    const ScriptStatus status = table_.Get(static_cast<uint16_t>(opcode))(context, state);
    return state.stackFault ? ScriptStatus::Error : status;
  }
  std::vector<int64_t> Longs() {
    return std::vector<int64_t>(State().longStack, State().longStack + State().longStackSize);
  }
  std::string Text(const char* name, const std::vector<int32_t>& ints) {
    EXPECT_EQ(Run(name, ints), ScriptStatus::Continue) << name;
    const std::vector<std::string> texts = Strings();
    EXPECT_EQ(texts.size(), 1u) << name;
    EXPECT_TRUE(Ints().empty()) << name;
    return texts.empty() ? "<none>" : texts.back();
  }

  MembersFlag members;
};

class DefinitionOperationsTest : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { WorldSlot().reset(); }
  void SetUp() override {
    ASSERT_FALSE(ScriptWorld().dir.empty()) << "tools/defgen failed";
    ASSERT_TRUE(World().ready);
    indexes = std::make_unique<TableIndexCache>(*World().manager);
    DefinitionOperationHosts hosts;
    hosts.definitions = World().manager.get();
    hosts.tableIndexes = indexes.get();
    hosts.itemDefaults = {111, 222};
    BindDefinitionOperationHosts(hosts);
    // The goal selections and the query cursor are the goal operations'.
    DefinitionQueryHosts queries;
    queries.manager = World().manager.get();
    BindDefinitionQueryHosts(queries);
    ClientStateHosts state;
    state.searchResults = &results;
    state.tableRows = &rows;
    BindClientStateHosts(state);
  }
  void TearDown() override {
    BindDefinitionOperationHosts({});
    BindDefinitionQueryHosts({});
    BindClientStateHosts({});
  }
  // Runs the instruction again, a tick later, while it waits for its
  // definition (a store may fetch a file first), as the interpreter does.
  ScriptStatus RunSettled(const char* name, const std::vector<int32_t>& ints,
                          const std::vector<std::string>& strings = {}) {
    ScriptStatus status = ScriptStatus::Suspend;
    World().session->RunUntil(
        [&] {
          status = machine.Run(name, ints, strings);
          return status != ScriptStatus::Suspend;
        },
        [&] { World().manager->Update(); });
    return status;
  }
  int32_t SettledInt(const char* name, const std::vector<int32_t>& ints) {
    EXPECT_EQ(RunSettled(name, ints), ScriptStatus::Continue) << name;
    const std::vector<int32_t> left = machine.Ints();
    EXPECT_EQ(left.size(), 1u) << name;
    return left.empty() ? INT_MIN : left.back();
  }
  std::string SettledText(const char* name, const std::vector<int32_t>& ints) {
    EXPECT_EQ(RunSettled(name, ints), ScriptStatus::Continue) << name;
    const std::vector<std::string> texts = machine.Strings();
    EXPECT_EQ(texts.size(), 1u) << name;
    return texts.empty() ? "<none>" : texts.back();
  }
  const Json::Value& Facts() const { return ScriptWorld().expected["script"]; }

  DefinitionMachine machine;
  std::unique_ptr<TableIndexCache> indexes;
  ScriptSearchResults results;
  DefinitionTableRows rows;
};

TEST_F(DefinitionOperationsTest, ItemFieldsReadTheDefinitionsAsDecoded) {
  ASSERT_EQ(Facts()["items"]["full"].asInt(), 256);
  struct Case {
    const char* op;
    int32_t id;
    int32_t want;
  };
  const Case cases[] = {
      {"GetItemDefinitionId", 256, 256}, {"IsItemMembersOnly", 256, 1}, {"IsItemMembersOnly", 257, 0},
      {"IsItemKind1", 256, 1},           {"IsItemKind2", 256, 0},       {"IsItemKind2", 257, 1},
      {"GetItemValue12", 256, 77},       {"GetItemFlag168", 257, 0},    {"HasItemValue43", 256, 1},
      {"HasItemValue43", 257, 0},        {"GetItemValue43", 256, 4321},
      // Without its own value 43: the free default (the members one for a members item).
      {"GetItemValue43", 257, 222},      {"GetItemValue94", 256, 65534}, {"GetItemValue94", 257, -1},
      {"GetItemValue163", 256, -1},      {"GetItemValue163", 257, 12},  {"GetItemByte13", 256, -1},
      {"GetItemByte14", 256, 9},         {"GetItemByte27", 256, 3},     {"GetItemByte27", 257, -1},
      // Item 256 has link 97 without a template; item 14 links 2 with template 1;
      // item 10 links (161) 2 with template (162) 1.
      {"GetItemLink97ForPlainItem", 256, 300},      {"GetItemLink97ForTemplatedItem", 256, 256},
      {"GetItemLink97ForPlainItem", 257, 257},      {"GetItemLink97ForTemplatedItem", 14, 2},
      {"GetItemLink97ForPlainItem", 14, 14},        {"GetItemLink161ForTemplatedItem", 10, 2},
      {"GetItemLink161ForPlainItem", 10, 10},       {"GetItemLink161ForPlainItem", 256, 256},
  };
  for (const Case& c : cases) EXPECT_EQ(SettledInt(c.op, {c.id}), c.want) << c.op << " " << c.id;
  struct Numbered {
    int32_t id, n, want;
  };
  for (const Numbered& c : {Numbered{256, 1, 11}, Numbered{256, 3, -1}, Numbered{256, 0, -1}, Numbered{256, 6, -1},
                            Numbered{257, 2, 22}, Numbered{257, 1, -1}, Numbered{2, 1, -1}}) {
    EXPECT_EQ(machine.Int("GetItemNumberedValue", {c.id, c.n}), c.want) << c.id << " " << c.n;
  }
}

TEST_F(DefinitionOperationsTest, ItemTextsFollowTheWorldAndTheDisplayLanguage) {
  EXPECT_EQ(SettledText("GetItemName", {256}), "Apple pie");
  EXPECT_EQ(machine.Text("GetItemFirstOptionText", {256, 1}), "Eat");
  EXPECT_EQ(machine.Text("GetItemFirstOptionText", {256, 3}), "Smell");
  EXPECT_EQ(machine.Text("GetItemSecondOptionText", {256, 2}), "Bake");
  for (int32_t n : {0, 6, -1}) EXPECT_EQ(machine.Text("GetItemFirstOptionText", {256, n}), "") << n;
  // Reading the name twice leaves it in the definition.
  EXPECT_EQ(SettledText("GetItemName", {256}), "Apple pie");
  // A members item on a free world: the message of the display language.
  EXPECT_EQ(SettledText("GetItemDescription", {256}), "Login to a members' server to use this object.");
  machine.context.displayLanguage = 2;
  EXPECT_EQ(SettledText("GetItemDescription", {256}), "Connectez-vous \xC3\xA0 un serveur d'abonn\xC3\xA9s pour utiliser cet objet.");
  machine.context.displayLanguage = 4;
  EXPECT_EQ(SettledText("GetItemDescription", {256}), "");
  machine.members.members = true;
  EXPECT_EQ(SettledText("GetItemDescription", {256}), "A fresh pie");
  machine.members.members = false;
  EXPECT_EQ(SettledText("GetItemDescription", {257}), "Green");
}

TEST_F(DefinitionOperationsTest, ItemAndPairListOperationsWaitUntilTheDefinitionsAreReady) {
  DefinitionOperationHosts notReady;
  BindDefinitionOperationHosts(notReady);
  EXPECT_EQ(machine.Run("GetItemName", {256}), ScriptStatus::Suspend);
  EXPECT_EQ(machine.Ints(), std::vector<int32_t>({256}));
  EXPECT_TRUE(machine.Strings().empty());
  EXPECT_EQ(machine.Run("GetPairListFirstValue", {1, 2}), ScriptStatus::Suspend);
  EXPECT_EQ(machine.Ints(), std::vector<int32_t>({1, 2}));
  EXPECT_EQ(machine.Run("FindPairListSecondValue", {1, 3}), ScriptStatus::Suspend);
  EXPECT_EQ(machine.Ints(), std::vector<int32_t>({1, 3}));
  // Key -1 answers at once.
  EXPECT_EQ(machine.Int("FindPairListFirstValue", {1, -1}), -1);
  // The operations that do not wait answer their neutral values.
  EXPECT_EQ(machine.Int("GetItemNumberedValue", {256, 1}), -1);
  EXPECT_EQ(machine.Int("GetDefinition36FirstNumber", {4}), -1);
  // Ready again: the same instruction completes.
  SetUp();
  EXPECT_EQ(SettledText("GetItemName", {256}), "Apple pie");
}

TEST_F(DefinitionOperationsTest, ParametersComeFromTheOwnersMapOrTheDefault) {
  const Json::Value& owners = Facts()["owners"];
  struct Owner {
    const char* op;
    int32_t id;
  };
  const Owner owning[] = {{"GetItemParam", owners["item"].asInt()},        {"GetDefinition6Param", owners["kind6"].asInt()},
                          {"GetDefinition9Param", owners["kind9"].asInt()},  {"GetDefinition12Param", owners["kind12"].asInt()},
                          {"GetDefinition26Param", owners["kind26"].asInt()}, {"GetDefinition36Param", owners["kind36"].asInt()}};
  for (const Owner& o : owning) {
    EXPECT_EQ(machine.Int(o.op, {o.id, 1}), 55) << o.op;
    EXPECT_EQ(machine.Text(o.op, {o.id, 2}), "hello") << o.op;
  }
  // Owners without a map, or without a definition: the defaults, each on its own stack.
  const Owner plain[] = {{"GetItemParam", 257}, {"GetTaskParam", 0}, {"GetDefinition36Param", 5},
                         {"GetDefinition36Param", 99}, {"GetDefinition6Param", 5}};
  for (const Owner& o : plain) {
    EXPECT_EQ(machine.Int(o.op, {o.id, 1}), 7) << o.op << " " << o.id;
    EXPECT_TRUE(machine.Strings().empty());
    EXPECT_EQ(machine.Text(o.op, {o.id, 2}), "none") << o.op << " " << o.id;
  }
  // A parameter without a definition is the script error.
  EXPECT_EQ(machine.Run("GetDefinition36Param", {4, 9}), ScriptStatus::Error);
  EXPECT_TRUE(machine.Ints().empty());
}

TEST_F(DefinitionOperationsTest, ActiveComponentParametersUseTheChosenComponent) {
  SharedRef<Component> active = CreateComponent(nullptr, 0, 1);
  SharedRef<Component> secondary = CreateComponent(nullptr, 0, 1);
  ASSERT_TRUE(active && secondary);
  active->params = {{1, false, 31, ""}, {2, true, 0, "active text"}};
  secondary->params = {{1, false, 41, ""}};
  SelectionOf(machine.State()).active.component = active;
  SelectionOf(machine.State()).secondary.component = secondary;
  EXPECT_EQ(machine.RunWith("GetActiveComponentParam", {1}, {}, {}), ScriptStatus::Continue);
  EXPECT_EQ(machine.Ints(), std::vector<int32_t>({31}));
  EXPECT_EQ(machine.RunWith("GetActiveComponentParam", {2}, {}, {}), ScriptStatus::Continue);
  EXPECT_EQ(machine.Strings(), std::vector<std::string>({"active text"}));
  EXPECT_EQ(machine.RunWith("GetActiveComponentParam", {1}, {}, {}, 1), ScriptStatus::Continue);
  EXPECT_EQ(machine.Ints(), std::vector<int32_t>({41}));
  EXPECT_EQ(machine.RunWith("GetActiveComponentParam", {2}, {}, {}, 1), ScriptStatus::Continue);
  EXPECT_EQ(machine.Strings(), std::vector<std::string>({"none"}));
  SelectionOf(machine.State()).Clear();
}

TEST_F(DefinitionOperationsTest, LookupTablesAnswerByKeyAndByValue) {
  const int32_t kInt = 105, kText = 115;
  EXPECT_EQ(machine.Int("GetLookupTableSize", {0}), 3);
  EXPECT_EQ(machine.Int("GetLookupTableSize", {2}), 0);
  // A text table: one string and nothing on the int stack.
  EXPECT_EQ(machine.Run("GetLookupTableValue", {kInt, kText, 0, 20}), ScriptStatus::Continue);
  EXPECT_EQ(machine.Strings(), std::vector<std::string>({"twenty"}));
  EXPECT_TRUE(machine.Ints().empty());
  EXPECT_EQ(machine.Text("GetLookupTableValue", {kInt, kText, 0, 99}), "unknown");
  EXPECT_EQ(machine.Int("GetLookupTableValue", {kInt, kInt, 1, 2}), 9);
  EXPECT_EQ(machine.Int("GetLookupTableValue", {kInt, kInt, 1, 1}), -5);
  EXPECT_EQ(machine.Int("GetLookupTableValue", {kInt, kInt, 1, 6}), -5);
  EXPECT_EQ(machine.Run("GetLookupTableValue", {kInt, kInt, 0, 10}), ScriptStatus::Error);
  EXPECT_EQ(machine.Text("GetLookupTableString", {0, 30}), "ten");
  EXPECT_EQ(machine.Run("GetLookupTableString", {1, 0}), ScriptStatus::Error);
  // Reverse questions.
  EXPECT_EQ(machine.Int("LookupTableHasIntValue", {kInt, 1, 7}), 1);
  EXPECT_EQ(machine.Int("LookupTableHasIntValue", {kInt, 1, 8}), 0);
  EXPECT_EQ(machine.Int("CountLookupTableKeysForInt", {kInt, 1, 7}), 3);
  EXPECT_EQ(machine.Int("CountLookupTableKeysForInt", {kInt, 2, 7}), 0);
  EXPECT_EQ(machine.Run("CountLookupTableKeysForInt", {kInt, -1, 7}), ScriptStatus::Error);
  EXPECT_EQ(machine.Run("LookupTableHasIntValue", {kText, 1, 7}), ScriptStatus::Error);
  EXPECT_EQ(machine.Int("LookupTableHasStringValue", {0}, {"ten"}), 1);
  EXPECT_EQ(machine.Int("CountLookupTableKeysForString", {0}, {"ten"}), 2);
  EXPECT_EQ(machine.Int("CountLookupTableKeysForString", {0}, {"eleven"}), 0);
  EXPECT_EQ(machine.Run("LookupTableHasStringValue", {1}, {"ten"}), ScriptStatus::Error);
  // Keys of a value, in the order the index was built (slots 0, 3, 5).
  EXPECT_EQ(machine.Int("GetLookupTableKeyForInt", {kInt, kInt, 1, 7, 0}), 0);
  EXPECT_EQ(machine.Int("GetLookupTableKeyForInt", {kInt, kInt, 1, 7, 2}), 5);
  for (int32_t k : {3, -1}) EXPECT_EQ(machine.Run("GetLookupTableKeyForInt", {kInt, kInt, 1, 7, k}), ScriptStatus::Error);
  EXPECT_EQ(machine.Run("GetLookupTableKeyForInt", {kInt, kInt, 2, 7, 0}), ScriptStatus::Error);
  EXPECT_EQ(machine.Run("GetLookupTableKeyForInt", {kInt, kInt, 1, 8, 0}), ScriptStatus::Error);
  const int32_t first = machine.Int("GetLookupTableKeyForString", {kInt, 0, 0}, {"ten"});
  const int32_t second = machine.Int("GetLookupTableKeyForString", {kInt, 0, 1}, {"ten"});
  EXPECT_TRUE((first == 10 && second == 30) || (first == 30 && second == 10)) << first << " " << second;
  EXPECT_EQ(machine.Run("GetLookupTableKeyForString", {kInt, 0, 2}, {"ten"}), ScriptStatus::Error);
  EXPECT_EQ(machine.Run("GetLookupTableKeyForString", {kText, 0, 0}, {"ten"}), ScriptStatus::Error);
}

TEST_F(DefinitionOperationsTest, TableRowValuesGoToTheStacksOfTheirTypes) {
  const int32_t table = Facts()["table"].asInt();
  const int32_t column0 = table << 12, column1 = (table << 12) | (1 << 4), column2 = (table << 12) | (2 << 4);
  EXPECT_EQ(machine.Run("GetTableRowValues", {1, column0, 1}), ScriptStatus::Continue);
  EXPECT_EQ(machine.Ints(), std::vector<int32_t>({2}));
  EXPECT_EQ(machine.Strings(), std::vector<std::string>({"second text"}));
  for (int32_t tuple : {2, -1}) EXPECT_EQ(machine.Run("GetTableRowValues", {1, column0, tuple}), ScriptStatus::Error);
  // Row 2 has no values: the table's defaults, else the types' defaults for any tuple.
  EXPECT_EQ(machine.Run("GetTableRowValues", {2, column0, 0}), ScriptStatus::Continue);
  EXPECT_EQ(machine.Ints(), std::vector<int32_t>({100}));
  EXPECT_EQ(machine.Strings(), std::vector<std::string>({"default text"}));
  EXPECT_EQ(machine.Run("GetTableRowValues", {2, column1, 7}), ScriptStatus::Continue);
  EXPECT_EQ(machine.Ints(), std::vector<int32_t>({0}));
  EXPECT_EQ(machine.Strings(), std::vector<std::string>({""}));
  EXPECT_EQ(machine.RunWith("GetTableRowValues", {1, column2, 0}, {}, {}), ScriptStatus::Continue);
  EXPECT_EQ(machine.Longs(), std::vector<int64_t>({int64_t{1} << 40}));
  // A column the table does not declare, and a table that does not exist.
  EXPECT_EQ(machine.Run("GetTableRowValues", {1, (table << 12) | (3 << 4), 0}), ScriptStatus::Error);
  EXPECT_EQ(machine.Run("GetTableRowValues", {1, 77 << 12, 0}), ScriptStatus::Error);
  // The row counts read the same definitions.
  EXPECT_EQ(machine.Int("GetTableRowTupleCount", {1, column0}), 2);
  EXPECT_EQ(machine.Int("GetTableRowTupleCount", {2, column0}), 1);
  EXPECT_EQ(machine.Int("GetTableRowTupleCount", {2, column1}), 0);
  EXPECT_EQ(machine.Int("GetTableRowTupleCount", {1, column2}), 2);
  EXPECT_EQ(machine.Int("GetTableRowHeaderValue", {1}), table);
}

TEST_F(DefinitionOperationsTest, PairListsAndSingleFields) {
  const int32_t list = Facts()["pair_list"].asInt();
  EXPECT_EQ(SettledText("GetPairListName", {list}), "keys");
  EXPECT_EQ(SettledInt("CountPairListFirst", {list}), 3);
  EXPECT_EQ(SettledInt("CountPairListSecond", {list}), 1);
  EXPECT_EQ(SettledInt("GetPairListFirstValue", {list, 0}), 500);
  EXPECT_EQ(SettledInt("GetPairListFirstKey", {list, 0}), -56);
  EXPECT_EQ(SettledInt("GetPairListFirstKey", {list, 1}), -1);
  for (int32_t j : {3, -1}) EXPECT_EQ(SettledInt("GetPairListFirstValue", {list, j}), -1) << j;
  EXPECT_EQ(SettledInt("GetPairListSecondValue", {list, 0}), 800);
  EXPECT_EQ(SettledInt("GetPairListSecondKey", {list, 0}), 3);
  EXPECT_EQ(SettledInt("GetPairListSecondKey", {list, 1}), -1);
  struct Find {
    int32_t key, want;
  };
  for (const Find& f : {Find{200, 500}, Find{-56, 500}, Find{255, 600}, Find{-1, -1}, Find{1, 700}, Find{2, -1}}) {
    EXPECT_EQ(SettledInt("FindPairListFirstValue", {list, f.key}), f.want) << f.key;
  }
  EXPECT_EQ(SettledInt("FindPairListSecondValue", {list, 3}), 800);
  // Kind 36: element 4 has its numbers, 5 is empty, 99 does not exist.
  EXPECT_EQ(machine.Int("GetDefinition36FirstNumber", {4}), 11);
  EXPECT_EQ(machine.Int("GetDefinition36SecondNumber", {4}), 2);
  EXPECT_EQ(machine.Int("GetDefinition36ThirdNumber", {4}), 300);
  EXPECT_EQ(machine.Text("GetDefinition36Text", {4}), "Bridge");
  EXPECT_EQ(machine.Int("GetDefinition36FirstNumber", {5}), -1);
  EXPECT_EQ(machine.Int("GetDefinition36ThirdNumber", {99}), -1);
  EXPECT_EQ(machine.Text("GetDefinition36Text", {99}), "");
  EXPECT_EQ(machine.Int("GetDefinition12Number", {3}), 0);
}

TEST_F(DefinitionOperationsTest, ItemNameSearchFillsTheItemCursor) {
  EXPECT_EQ(machine.Int("SearchItemsByName", {0}, {"APPLE"}), 3);
  // Sorted by the stored names: upper case before lower case.
  std::vector<int32_t> walked;
  for (int i = 0; i < 4; ++i) walked.push_back(machine.Int("GetNextItemSearchResult", {}));
  EXPECT_EQ(walked, std::vector<int32_t>({256, 260, 257, -1}));
  EXPECT_EQ(results.items.size(), 3u);
  EXPECT_EQ(machine.Int("SearchItemsByName", {1}, {"apple"}), 2);
  EXPECT_EQ(results.items, std::vector<int32_t>({256, 257}));
  // An item with the opcode-96 byte never matches.
  EXPECT_EQ(machine.Int("SearchItemsByName", {0}, {"sword"}), 0);
  // 251 matches, 250 of them flagged.
  EXPECT_EQ(machine.Int("SearchItemsByName", {0}, {"BULK"}), -1);
  EXPECT_TRUE(results.items.empty());
  EXPECT_EQ(machine.Int("SearchItemsByName", {1}, {"bulk"}), 250);
  EXPECT_EQ(machine.Int("SearchItemsByName", {0}, {""}), -1);
  // The row results are left alone.
  results.rows = {4};
  EXPECT_EQ(machine.Int("SearchItemsByName", {0}, {"pie"}), 1);
  EXPECT_EQ(results.rows, std::vector<int32_t>({4}));
}

// The search looks every item up: its charge is at least one instruction
// for each, and a run that cannot pay for the walk ends before it.
TEST_F(DefinitionOperationsTest, ItemNameSearchIsChargedForEveryItemItLooksUp) {
  ScriptState& state = machine.State();
  state.instructionCharge = 0;
  state.instructionsLeft = ScriptState::kUnbounded;
  EXPECT_EQ(machine.Int("SearchItemsByName", {0}, {"pie"}), 1);
  const uint32_t walk = state.instructionCharge;
  EXPECT_GT(walk, 251u) << "the bulk items alone are 251";
  state.instructionCharge = 0;
  state.instructionsLeft = walk / 2;
  EXPECT_EQ(machine.Run("SearchItemsByName", {0}, {"pie"}), ScriptStatus::LimitExceeded);
  EXPECT_GT(state.instructionCharge, state.instructionsLeft);
  state.instructionCharge = 0;
  state.instructionsLeft = ScriptState::kUnbounded;
}

TEST_F(DefinitionOperationsTest, RowSearchesFillAndNarrowTheRowCursor) {
  const int32_t table = Facts()["table"].asInt();
  const int32_t column0 = table << 12;
  // Sub-index 0 of column 0: int keys.
  EXPECT_EQ(machine.Int("FindTableRows", {column0, 2, 0}), 2);
  EXPECT_EQ(results.rows, std::vector<int32_t>({1, 3}));
  EXPECT_EQ(results.rowTable, table);
  // Sub-index 1: texts, taken from the string stack.
  EXPECT_EQ(machine.Int("NarrowTableRows", {column0 | 1, 2}, {"zz"}), 1);
  EXPECT_EQ(results.rows, std::vector<int32_t>({3}));
  EXPECT_EQ(machine.Int("GetNextTableRowSearchResult", {}), 3);
  EXPECT_EQ(machine.Int("GetNextTableRowSearchResult", {}), -1);
  // Sub-index 2: longs, without a count.
  EXPECT_EQ(machine.RunWith("FindTableRowsWithoutCount", {column0 | 2, 1}, {}, {int64_t{1} << 40}),
            ScriptStatus::Continue);
  EXPECT_TRUE(machine.Ints().empty());
  EXPECT_EQ(results.rows, std::vector<int32_t>({2, 3}));
  // Another table's column, and type code 3 (only the code popped): errors that keep the results.
  EXPECT_EQ(machine.Run("NarrowTableRows", {(6 << 12), 1, 0}), ScriptStatus::Error);
  EXPECT_EQ(machine.Run("FindTableRows", {column0, 5, 3}), ScriptStatus::Error);
  EXPECT_EQ(machine.Ints(), std::vector<int32_t>({column0, 5}));
  EXPECT_EQ(results.rows, std::vector<int32_t>({2, 3}));
  // A column without an index file.
  EXPECT_EQ(machine.Run("FindTableRows", {column0 | (1 << 4), 1, 0}), ScriptStatus::Error);
  // A key no row has: no rows, table set; narrowing them is an error.
  EXPECT_EQ(machine.Int("FindTableRows", {column0, 99, 0}), 0);
  EXPECT_TRUE(results.rows.empty());
  EXPECT_EQ(machine.Run("NarrowTableRows", {column0, 1, 0}), ScriptStatus::Error);
  // Every row of a table.
  EXPECT_EQ(machine.Int("ListAllTableRows", {table}), 3);
  EXPECT_EQ(results.rows, std::vector<int32_t>({1, 2, 3}));
  EXPECT_EQ(machine.Int("GetTableRowSearchResult", {2}), 3);
  EXPECT_EQ(machine.Int("GetTableRowSearchResult", {-1}), -1);
  EXPECT_EQ(machine.Run("ListAllTableRows", {77}), ScriptStatus::Error);
}

TEST_F(DefinitionOperationsTest, CategorySelectionFillsTheQueryCursor) {
  // Before any selection there is nothing to walk.
  EXPECT_EQ(machine.Int("NextQueryResult", {}), -1);
  EXPECT_EQ(machine.Int("RewindQueryResultList", {}), 0);
  // Goals of category 7 and subcategory 2 (the world's goals have subcategory id % 4).
  std::vector<int32_t> want;
  for (const Json::Value& id : ScriptWorld().expected["world"]["goals"]["category_7"]) {
    if (id.asInt() % 4 == 2) want.push_back(id.asInt());
  }
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(machine.Int("SelectDefinitionsByCategory", {7, 2}), static_cast<int32_t>(want.size()));
  std::vector<int32_t> walked;
  for (size_t i = 0; i < want.size(); ++i) walked.push_back(machine.Int("NextQueryResult", {}));
  EXPECT_EQ(walked, want);
  EXPECT_EQ(machine.Int("NextQueryResult", {}), -1);
  EXPECT_EQ(machine.Int("NextQueryResult", {}), -1);
  EXPECT_EQ(machine.Int("RewindQueryResultList", {}), static_cast<int32_t>(want.size()));
  EXPECT_EQ(machine.Int("NextQueryResult", {}), want[0]);
  EXPECT_EQ(machine.Int("SelectDefinitionsByCategory", {7, 1}), 0);
  EXPECT_EQ(machine.Int("NextQueryResult", {}), -1);
}

TEST(TableIndexCacheTest, KeepsTheMostRecentIndexesAndDropsMalformedFiles) {
  // Table t's own index lists row t; column files hold one int key.
  std::vector<std::vector<std::vector<uint8_t>>> groups(40);
  for (size_t t = 0; t < groups.size(); ++t) {
    groups[t] = {{1, 0, 1, 0, 0, 0, 0, 1, static_cast<uint8_t>(t)}, {1, 0, 1, 0, 0, 0, 5, 1, 9}, {1, 9}};
  }
  int reads = 0;
  TableIndexCache cache([&](uint32_t table, uint32_t file) -> const std::vector<uint8_t>* {
    ++reads;
    return table < groups.size() && file < groups[table].size() ? &groups[table][file] : nullptr;
  });
  for (uint32_t t = 0; t < 40; ++t) ASSERT_NE(cache.Table(t), nullptr) << t;
  EXPECT_EQ(cache.TableCount(), TableIndexCache::kTableEntries);
  reads = 0;
  // 39 is kept; 0 was dropped and is read again.
  EXPECT_NE(cache.Table(39), nullptr);
  EXPECT_EQ(reads, 0);
  EXPECT_NE(cache.Table(0), nullptr);
  EXPECT_EQ(reads, 1);
  TypedValue key;
  key.SetInt(5);
  EXPECT_EQ(cache.Column(3u << 8)->FindRows(key, 0), std::vector<uint32_t>({9}));
  // A cut file and an absent one give no index.
  EXPECT_EQ(cache.Column((3u << 8) | 1), nullptr);
  EXPECT_EQ(cache.Column((3u << 8) | 7), nullptr);
  EXPECT_EQ(cache.Table(1000), nullptr);
}

}  // namespace
}  // namespace hlx
