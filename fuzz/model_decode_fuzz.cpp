// Feeds arbitrary bytes to the model file decoder and the CPU build steps
// (fuzz/ModelDecodeFuzz.h); nothing may read out of bounds, and a file is
// either refused whole or decoded consistently.
#include <cstdint>
#include <cstdlib>

#include "fuzz/ModelDecodeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!hlx::fuzz::DecodeAndBuildModel(data, size)) std::abort();
  return 0;
}
