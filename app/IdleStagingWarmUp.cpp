#include "app/IdleStagingWarmUp.h"

#include "render/staging/StagingWarmUp.h"

namespace hlx {

bool IdleStagingWarmUp::Step(SteadyClock& clock, uint64_t leftNs, bool firstInWait) {
  const uint32_t size = NextStagingWarmUpSize();
  if (size == 0) return false;
  const double expected = nsPerByte_ * static_cast<double>(size);
  if (!firstInWait && expected > static_cast<double>(leftNs)) return false;
  const uint64_t start = clock.NowNs();
  if (!StepStagingWarmUp()) return false;
  const double measured = static_cast<double>(clock.NowNs() - start) / static_cast<double>(size);
  // Smoothed: one step slowed by the scheduler does not stop the next ones.
  nsPerByte_ = nsPerByte_ == 0.0 ? measured : (nsPerByte_ + measured) / 2.0;
  return true;
}

bool IdleStagingWarmUp::RunUntil(SteadyClock& clock, uint64_t endNs) {
  bool any = false;
  for (uint64_t now = clock.NowNs(); now < endNs; now = clock.NowNs()) {
    if (!Step(clock, endNs - now, !any)) break;
    any = true;
  }
  return any;
}

}  // namespace hlx
