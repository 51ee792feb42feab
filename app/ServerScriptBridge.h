// ServerScriptBridge: runs the client scripts the server asks for on the
// script machine.
//
// Each request loads its script from the script cache, takes a free state
// of the runner and runs it with the instruction limit the request carries;
// the runner's own checks (stack bounds, limits, error reports) apply as for
// any other script. A script that does not load, or a runner with no free
// state, drops the request. The arguments fill the script's integer and
// string arguments in order, never more than the script declares.
//
// Ownership: references the cache and the runner, which the client members
// own and which outlive it. Main thread only.
#pragma once

#include "protocol/ServerRequests.h"

namespace hlx {

class ScriptCache;
class ScriptRunner;

class ServerScriptBridge final : public ServerScriptRunner {
 public:
  ServerScriptBridge(ScriptCache& cache, ScriptRunner& runner) : cache_(cache), runner_(runner) {}
  void RunScriptInvocation(const ScriptInvocation& invocation, uint32_t instructionLimit) override;
  uint64_t dropped = 0;  // requests whose script did not load or found no free state

 private:
  ScriptCache& cache_;
  ScriptRunner& runner_;
};

}  // namespace hlx
