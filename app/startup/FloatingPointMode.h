// FloatingPointMode: the SSE control bits the process computes with. Before
// the entry point the process sets flush-to-zero and denormals-are-zero, so
// that denormal inputs and results are replaced by zero; threads started
// later inherit the control register of the thread that starts them.
#pragma once

#include <cstdint>

namespace hlx {

inline constexpr uint32_t kDenormalsToZeroBits = 0x8040;  // FTZ (bit 15) | DAZ (bit 6)

void SetFloatingPointMode();
uint32_t ReadFloatingPointControl();

}  // namespace hlx
