// What the scripts read of the interface manager's values that nothing on
// this client writes: the second component reference holds none and the
// client value triple reads 0, 0, 0, answered by the client's own
// interface host (which says once at debug level that they are not
// available), the same on every read.
#include <cstdint>
#include <vector>

#include "app/init/interfaces/InterfaceRuntime.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ClientScriptRun.h"
#include "tests/app/InWorldClient.h"

namespace hlx {
namespace {

TEST_F(HostCensus, TheScriptsReadNoSecondReferenceAndAZeroValueTriple) {
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  ASSERT_EQ(Members().scriptContext.interfaces, static_cast<ScriptInterfaceHost*>(runtime))
      << "the scripts reach the client's interface host";
  for (int read = 0; read < 2; ++read) {
    const test::ClientScriptRun run = test::RunClientScript(
        App(), "script 1 \"values\"\n  op @HasInterfaceRef680\n  op @GetClientValueTriple\n  op @ReturnFromScript\nend\n");
    ASSERT_EQ(run.status, ScriptStatus::Continue);
    EXPECT_EQ(run.ints, (std::vector<int32_t>{0, 0, 0, 0})) << "read " << read;
  }
}

}  // namespace
}  // namespace hlx
