// Character definition files from arbitrary bytes.
#include "definitions/types/ContentProviders.h"
#include "fuzz/WorldKindFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hlx;
  // Byte 0 is read below for flag, language and id, and FileOf's size - 1 would wrap on empty
  // input.
  if (size == 0) return 0;
  static const DefinitionKindKey key{9, 7};
  CharacterDefinitionProvider provider(CachePolicy::kNone, nullptr, nullptr, &key, 0, fuzz::ContentOf(data),
                                       fuzz::LanguageOf(data));
  // A one-byte input is still tried, as an empty file.
  fuzz::DecodeInput(provider, data, size);
  return 0;
}
