// The running client's roof removal chosen the ways its scripts choose it:
// the saved setting (which also puts the effective value back to it), and
// the effective value alone that a script sets over the saved one for a time
// (-1 gives the saved one back). The world view draws by the effective one.
#pragma once

#include <cstdint>
#include <string>

#include "app/ClientApplication.h"
#include "tests/app/ClientScriptRun.h"

namespace hlx::test {

inline bool RunRoofRemovalOperation(ClientApplication& app, const char* operation, int32_t value) {
  const ClientScriptRun run = RunClientScript(app, "script 1 \"roofs\"\n  int " + std::to_string(value) +
                                                       "\n  op @" + operation + "\n  op @ReturnFromScript\nend\n");
  return run.status == ScriptStatus::Continue;
}

// The options' roof removal (0 to 3).
inline bool ChooseRemoveRoof(ClientApplication& app, int32_t mode) {
  return RunRoofRemovalOperation(app, "SetRemoveRoofSetting", mode);
}

// A script's roof removal over the chosen one (-1: the chosen one again).
inline bool OverrideRemoveRoof(ClientApplication& app, int32_t mode) {
  return RunRoofRemovalOperation(app, "SetRemoveRoofOverrideSetting", mode);
}

}  // namespace hlx::test
