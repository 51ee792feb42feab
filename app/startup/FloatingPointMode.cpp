/*
 * Reads and sets the SSE control register, keeping its other bits.
 */
#include "app/startup/FloatingPointMode.h"

#include <xmmintrin.h>

namespace hlx {

void SetFloatingPointMode() { _mm_setcsr(_mm_getcsr() | kDenormalsToZeroBits); }

uint32_t ReadFloatingPointControl() { return _mm_getcsr(); }

}  // namespace hlx
