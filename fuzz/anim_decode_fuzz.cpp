// Feeds arbitrary bytes to the animation base, frame and curve decoders and
// the samplers behind them (fuzz/AnimDecodeFuzz.h).
#include <cstdint>
#include <cstdlib>

#include "fuzz/AnimDecodeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!hlx::fuzz::DecodeAnimationFiles(data, size)) std::abort();
  return 0;
}
