// The client init gives the script machine its client-state hosts, and the
// game tick resumes the scripts that suspended for data.
#include <gtest/gtest.h>

#include <memory>

#include "app/ClientApplication.h"
#include "app/client/ItemContainerStore.h"
#include "app/init/ClientInit.h"
#include "script/vm/ScriptRunner.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TickTestSubsystems.h"

namespace hlx {
namespace {

class ScriptTickApp final : public ClientApplication {
 public:
  explicit ScriptTickApp(SteadyClock& clock) : ClientApplication(clock) {}
  bool StagedBoot() override { return true; }
};

// An opcode with no operation of its own, given one that waits one tick.
constexpr uint16_t kWaitingOpcode = 901;
// Global because WaitOnce is registered as a plain function pointer and can capture nothing; the
// test sets it before each run.
int gWaitsLeft = 0;
// Suspending pushes nothing, so the opcode can run again from the start on resume without leaving
// a stray value on the stack.
ScriptStatus WaitOnce(ScriptContext&, ScriptState& state) {
  if (gWaitsLeft > 0) {
    --gWaitsLeft;
    return ScriptStatus::Suspend;
  }
  state.PushInt(7);
  return ScriptStatus::Continue;
}

// With one wait left, RunScript suspends at the first opcode. The tick runs that opcode again,
// which now pushes 7, and the return opcode ends the script.
TEST(TickScriptRunnerTest, TheTickResumesASuspendedScript) {
  ManualClock clock;
  ScriptTickApp app{clock};
  Inside(app).subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
  app.SetActive(true);
  Inside(app).bootDriver->SetBootComplete(true);
  app.InitClient();
  ASSERT_TRUE(Inside(app).clientMembers);
  ClientMembers& members = *Inside(app).clientMembers;
  // Has to follow InitClient, since the opcode table belongs to the client members made there.
  members.opcodeTable.Register(static_cast<ScriptOp>(kWaitingOpcode), &WaitOnce);
  auto script = std::make_shared<Script>();
  script->opcodes = {kWaitingOpcode, ScriptOpcodeTable::kReturnOpcode};
  // One operand for each opcode, in the same order; neither uses its value.
  script->intOperands = {0, 0};
  gWaitsLeft = 1;
  ScriptState* state = members.scriptRunner->AcquireState(script);
  ASSERT_NE(state, nullptr);
  members.scriptRunner->RunScript(script, ScriptRunner::kHookLimit, *state);
  EXPECT_EQ(members.scriptRunner->SuspendedCount(), 1u);
  app.Tick(true);
  EXPECT_EQ(members.scriptRunner->SuspendedCount(), 0u);
  EXPECT_EQ(members.scriptRunner->LastStatus(), ScriptStatus::Continue);
  // The state is already back in the pool here, but its stack count is still readable: 1, so 7 was
  // pushed exactly once.
  EXPECT_EQ(state->intStackSize, 1);
  EXPECT_EQ(members.scriptRunner->FreeCount(), ScriptRunner::kStateCount);
  app.ReleaseClientMembers();
}

TEST(TickScriptRunnerTest, ScriptsReadTheClientsItemContainers) {
  ManualClock clock;
  ScriptTickApp app{clock};
  Inside(app).bootDriver->SetBootComplete(true);
  app.InitClient();
  ASSERT_TRUE(Inside(app).clientMembers);
  ScriptContext& context = Inside(app).clientMembers->scriptContext;
  ASSERT_NE(context.itemContainers, nullptr);
  ASSERT_NE(context.requests, nullptr);
  // Filled through the client's own store and read back through the script context, which shows
  // that both reach the same containers.
  ItemContainer& container = Inside(app).itemContainers->Reset(93, 0);
  container.slots = {{995, 100}, {-1, 0}, {995, 50}};
  // The middle slot of -1 and 0 still counts, so the answer is 3. A container that was never set
  // up, such as 93 with 1, answers -1 instead of 0.
  EXPECT_EQ(context.itemContainers->SlotCount(93, 0), 3);
  EXPECT_EQ(context.itemContainers->SlotCount(93, 1), -1);
  EXPECT_EQ(context.itemContainers->Slot(93, 0, 2).count, 50);
  // Without connections a request goes nowhere and nothing fails.
  const uint8_t payload[2] = {1, 2};
  context.requests->SendRequest(ScriptConnection::Active, 95, 2, payload, 2);
  app.ReleaseClientMembers();
}

}  // namespace
}  // namespace hlx
