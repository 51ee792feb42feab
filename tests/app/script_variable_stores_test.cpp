// Scripts read and write the server-decided variables (domain 6) and the
// player group's own variables (domain 9) through the client's stores, run
// by the real script machine over assembled scripts.
#include <gtest/gtest.h>

#include <memory>

#include "app/client/ServerVariableDomain.h"
#include "app/init/scripts/ScriptVariableStores.h"
#include "protocol/PlayerGroup.h"
#include "tests/script/ScriptTestSupport.h"

namespace hlx {
namespace {

// Setters take their value from the int stack and reads push theirs, so after a run the stack
// holds just the reads, in script order. Script 1 leaves three ints and script 4 leaves three.
constexpr const char* kScripts = R"(
script 1 "server variables: read, write, write bits, read both"
  var @GetVariable 6 4 0
  int 4660
  var @SetVariable 6 4 0
  int 15
  varbit @SetVarBit 20 0
  varbit @GetVarBit 20 0
  var @GetVariable 6 4 0
  op @ReturnFromScript
end
script 2 "a bit value that does not fit"
  int 16
  varbit @SetVarBit 20 0
  op @ReturnFromScript
end
script 3 "server variable: read"
  var @GetVariable 6 4 0
  op @ReturnFromScript
end
script 4 "group variables: read, write, read; another unwritten"
  var @GetVariable 9 3 0
  int 41
  var @SetVariable 9 3 0
  var @GetVariable 9 3 0
  var @GetVariable 9 8 0
  op @ReturnFromScript
end
)";

TEST(ScriptVariableStores, ScriptsReadAndWriteTheServersVariablesWhichTheServerThenDecides) {
  test::Machine machine;
  std::shared_ptr<ScriptVariable> server = machine.source.DefineVariable(6, 4, ScriptValueType::Int);
  // Bits 4 to 7 make a four-bit field that holds 0 to 15. That is why script 1 can write 15 and
  // script 2 fails with 16.
  machine.source.DefineVarBit(20, server, 4, 7);
  machine.Load(kScripts);
  int64_t now = 1000;
  // The domain reads the time through a reference to `now`, so the test moves the clock by
  // changing that variable, without sleeping.
  ServerVariableDomain domain([&now] { return now; });
  ServerVariableStorage store(domain);
  machine.context.serverVariables = &store;

  ASSERT_EQ(machine.Run(1), ScriptStatus::Continue) << machine.LastReport();
  const int32_t* stack = machine.lastState->intStack;
  EXPECT_EQ(stack[0], 0) << "the definition's default before any value";
  EXPECT_EQ(stack[1], 15);
  // 4660 is 0x1234; clearing bits 4-7 gives 0x1204, and 15 shifted up by four adds 0xF0.
  EXPECT_EQ(stack[2], 0x12F4) << "bits 4-7 of 0x1234 replaced by 15";
  ServerVariableDefinition definition;
  definition.id = 4;
  EXPECT_EQ(TypedValueAsInt(domain.Get(definition)), 0x12F4) << "shown at once";
  // The script wrote variable 4 twice, once whole and once by bits, yet one entry is pending:
  // writes to the same variable share it.
  EXPECT_EQ(domain.PendingCount(), 1u) << "the server's answer is awaited";

  EXPECT_EQ(machine.Run(2), ScriptStatus::Error) << "not the player's domain: a bad bit value fails the script";
  // The refused write left the earlier value whole; no part of 16 reached the neighbouring bits.
  EXPECT_EQ(TypedValueAsInt(domain.Get(definition)), 0x12F4);

  // The server decides: once the window is over its value is what scripts read.
  TypedValue decided;
  decided.SetInt(9);
  domain.SetServerValue(definition, decided);
  // One millisecond past the delay, so that the commit falls clearly after the window that the
  // script's writes opened.
  now += ServerVariableDomain::kDelayMs + 1;
  EXPECT_EQ(domain.Commit(now), 4);
  ASSERT_EQ(machine.Run(3), ScriptStatus::Continue) << machine.LastReport();
  EXPECT_EQ(machine.lastState->intStack[0], 9);
}

TEST(ScriptVariableStores, ScriptsReachThePlayerGroupsVariablesOnlyWhileThereIsAGroup) {
  test::Machine machine;
  std::shared_ptr<ScriptVariable> written = machine.source.DefineVariable(9, 3, ScriptValueType::Int);
  std::shared_ptr<ScriptVariable> unwritten = machine.source.DefineVariable(9, 8, ScriptValueType::Int);
  // A default other than zero tells "read as its default" from a plain zero.
  unwritten->defaultValue.SetInt(-1);
  machine.Load(kScripts);
  std::shared_ptr<PlayerGroup> slot;  // as the game state holds it
  // Built over the still empty `slot`, which it goes on following: groups assigned to `slot` later
  // are seen without rebinding, so `slot` must outlive it.
  PlayerGroupVariables group(slot);
  machine.context.memberGroup = &group;

  EXPECT_EQ(group.Variables(), nullptr);
  EXPECT_EQ(machine.Run(4), ScriptStatus::Error) << "no group: domain 9 is not bound";

  slot = std::make_shared<PlayerGroup>();
  TypedValue forty;
  forty.SetInt(40);
  slot->variables.SetValue(*written, forty);
  EXPECT_EQ(group.Variables(), &group);
  ASSERT_EQ(machine.Run(4), ScriptStatus::Continue) << machine.LastReport();
  const int32_t* stack = machine.lastState->intStack;
  EXPECT_EQ(stack[0], 40);
  EXPECT_EQ(stack[1], 41);
  EXPECT_EQ(stack[2], -1) << "a variable the group lacks reads as its default";
  ASSERT_NE(slot->variables.Find(3), nullptr);
  EXPECT_EQ(TypedValueAsInt(*slot->variables.Find(3)), 41);

  // The server replaces the group: scripts see the new one, the old one is left.
  std::shared_ptr<PlayerGroup> old = slot;
  slot = std::make_shared<PlayerGroup>();
  ASSERT_EQ(machine.Run(4), ScriptStatus::Continue) << machine.LastReport();
  // The new group has no value for variable 3, so the first read gives the default 0, not the 41
  // held by the old group.
  EXPECT_EQ(machine.lastState->intStack[0], 0);
  ASSERT_NE(old->variables.Find(3), nullptr);
  EXPECT_EQ(TypedValueAsInt(*old->variables.Find(3)), 41);
}

}  // namespace
}  // namespace hlx
