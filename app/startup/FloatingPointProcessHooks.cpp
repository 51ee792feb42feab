// The floating-point set-up of the process: runs after the prioritised
// initialisers, before main, on the thread that loads the program. Kept in a
// *ProcessHooks.cpp file so that every program links it whole.
#include <xmmintrin.h>

#include "app/startup/FloatingPointMode.h"

namespace {

__attribute__((constructor)) void SetProcessFloatingPointMode() {
  _mm_setcsr(_mm_getcsr() | hlx::kDenormalsToZeroBits);
}

}  // namespace
