// The client's readers of definitions: a script store read as the
// definitions' variable domain, and the player state the definitions
// evaluate against. (Apart from the game-state wiring tests: the
// definitions' variable declarations and the client store's share a name.)
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/init/definitions/DefinitionWiring.h"
#include "app/tick/TickRecords.h"
#include "definitions/ValueTypeTable.h"
#include "definitions/types/VariableDefinitions.h"

namespace hlx {
namespace {

// A store's value answers a definition's read; a variable without one
// answers the default of its value type.
TEST(ScriptDomainReader, AStoreAnswersTheDefinitionsReads) {
  VariableDomain store;
  std::unique_ptr<VariableDomainReader> reader = MakeScriptDomainReader(store);
  ScriptVariable five;
  five.id = 5;
  TypedValue value;
  value.SetInt(42);
  store.SetValue(five, value);
  VariableDefinition defined(nullptr, 5);
  EXPECT_EQ(reader->GetVariable(defined), 42);
  VariableDefinition unset(nullptr, 6);
  unset.valueType = ValueTypeById(0);
  ASSERT_NE(unset.valueType, nullptr);
  EXPECT_EQ(reader->GetVariable(unset), TypedValueAsInt(unset.valueType->Default));
}

// Stat levels come from the application's stat table as it is at the time
// of the read (the table is replaced per session); without definitions the
// variable reads answer 0.
TEST(ApplicationPlayerState, StatLevelsFollowTheCurrentTable) {
  ApplicationGameDefinitions definitions(nullptr);
  VariableDomain player;
  std::unique_ptr<std::vector<StatRecord>> stats;
  ApplicationPlayerState state(nullptr, definitions, player, stats);
  EXPECT_EQ(state.StatLevel(0), 0) << "no table yet";
  stats = std::make_unique<std::vector<StatRecord>>(3);
  (*stats)[1].level = 40;
  const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {1, 40}, {2, 1}, {3, 0}, {-1, 0}};
  for (const auto& [stat, level] : cases) EXPECT_EQ(state.StatLevel(stat), level) << stat;
  EXPECT_EQ(state.VariableValue(1), 0);
  EXPECT_EQ(state.VarBitValue(1), 0);
  EXPECT_FALSE(state.AnyThresholdMet(1));
}

}  // namespace
}  // namespace hlx
