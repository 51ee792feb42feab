// Graphic effect definition files from arbitrary bytes.
#include "definitions/types/ContentProviders.h"
#include "fuzz/WorldKindFuzz.h"

// Decodes each non-empty input once as a graphic effect definition, through a provider built with
// no caching, and ignores the result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hlx;
  if (size == 0) return 0;
  static const DefinitionKindKey key{13, 8};
  GraphicEffectProvider provider(CachePolicy::kNone, nullptr, nullptr, &key, 0);
  fuzz::DecodeInput(provider, data, size);
  return 0;
}
