// Feeds arbitrary bytes to the shader-program preload list reader, both as a
// stored record and as the base64 default list: a list is either loaded
// whole, or nothing is, and no byte past the input is read.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "render/shaders/ProgramCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint64_t kBuild = 0x0000000065A1B2C3ull;
  hlx::ProgramCache cache;
  cache.defaultPreloadList.assign(reinterpret_cast<const char*>(data), size);
  const bool loaded = cache.OnPreloadListRead(data, size, kBuild);
  if (loaded != cache.PreloadLoaded()) std::abort();
  if (!loaded && !cache.PreloadEntries().empty()) std::abort();
  return 0;
}
