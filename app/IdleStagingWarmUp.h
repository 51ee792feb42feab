// IdleStagingWarmUp: steps the process-wide staging-buffer warm-up (one pixel
// buffer per step, render/staging/StagingWarmUp.h) in the main thread's
// waits before a frame, once the application allows it (Application::
// IdlePreparationAllowed: not while the start still waits on the cache's
// workers, whose answers those waits take). The driver's allocation is then
// paid in time that was idle anyway instead of blocking the start or a frame.
//
// A wait takes steps while the next buffer's expected cost (the bytes per
// nanosecond the steps so far took) fits in what is left of it; the first
// step of a wait is taken in any case, so that the series moves on even when
// the waits are short. Owned by the application; main thread only (GL).
#pragma once

#include <cstdint>

#include "app/SteadyClock.h"

namespace hlx {

class IdleStagingWarmUp {
 public:
  // One step if there is one to take and it fits in `leftNs` (or `firstInWait`);
  // answers whether it took one.
  bool Step(SteadyClock& clock, uint64_t leftNs, bool firstInWait);
  // Steps while they fit before `endNs`; answers whether it took any.
  bool RunUntil(SteadyClock& clock, uint64_t endNs);

 private:
  double nsPerByte_ = 0.0;  // 0 until a step was measured
};

}  // namespace hlx
