// The interface support operations in the running client: the size
// operation reads the top component of the interface manager's top-level
// interface as the last layout computed it.
#include "app/init/ClientInit.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "interface/Component.h"
#include "interface/InterfaceManager.h"
#include "interface/InterfaceSet.h"
#include "ops/ClientStateOperations.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ClientScriptRun.h"
#include "tests/app/InWorldClient.h"

namespace hlx {
namespace {

// Waits until the running client has a top-level interface, takes its first filled root entry as
// the reference, then runs a short script and compares the two integers it returns with that
// component's width and height.
TEST_F(HostCensus, TheTopLevelSizeOperationReadsTheClientsTopInterface) {
  ASSERT_NE(BoundClientStateHosts().interfaceSupport, nullptr) << "the client binds its interface support";
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  ASSERT_TRUE(Client().RunUntil([&] { return static_cast<bool>(runtime->Manager().TopLevel()); }, 60))
      << "the world has a top-level interface";
  // Holding a reference here keeps the interface alive through the script run, while first is only
  // a bare pointer.
  const SharedRef<Interface> top = runtime->Manager().TopLevel();
  const Component* first = nullptr;
  for (const ChildEntry& entry : top->RootList()) {
    // Entries without a component are skipped, so first stays null only when no entry is filled.
    if (entry.component) {
      first = entry.component.get();
      break;
    }
  }
  ASSERT_NE(first, nullptr) << "the top-level interface has a root component";
  const test::ClientScriptRun run = test::RunClientScript(
      App(), "script 1 \"size\"\n  op @GetTopLevelComponentSize\n  op @ReturnFromScript\nend\n");
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  // Stops the test before either index below could read past the end.
  ASSERT_EQ(run.ints.size(), 2u);
  EXPECT_EQ(run.ints[0], first->width);
  EXPECT_EQ(run.ints[1], first->height);
  // Equality alone would also pass with 0 against 0.
  EXPECT_GT(run.ints[0], 0) << "the top component is laid out";
  EXPECT_GT(run.ints[1], 0);
}

}  // namespace
}  // namespace hlx
