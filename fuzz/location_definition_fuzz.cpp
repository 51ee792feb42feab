// Location definition files from arbitrary bytes, then the choice of the
// location shown in its place.
#include "app/init/world/PlayerVariantValues.h"
#include "definitions/types/ContentProviders.h"
#include "fuzz/WorldKindFuzz.h"
#include "scene/misc/DefinitionVariants.h"

// Decodes one location definition, then resolves its variant table twice: first against player
// values backed by a state made from the input's size, then with no value source at all. An input
// that yields no definition ends early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hlx;
  if (size == 0) return 0;
  static const DefinitionKindKey key{6, 8};
  LocationDefinitionProvider provider(CachePolicy::kNone, nullptr, nullptr, &key, 0, fuzz::ContentOf(data),
                                      fuzz::LanguageOf(data));
  DefinitionRef<Definition> made = fuzz::DecodeInput(provider, data, size);
  if (!made) return 0;
  // This refers into the object that made holds, so made has to stay in scope until both lookups
  // are done.
  const LocationDefinition& location = static_cast<LocationDefinition&>(*made);
  const VariantTable table{location.transformVarBitId, location.transformVariableId, location.transformList};
  fuzz::FuzzState state(static_cast<uint32_t>(size));
  PlayerVariantValues values(&state);
  VariantChoice choice;
  ResolveLocationVariant(&table, -1, &values, choice);
  ResolveLocationVariant(&table, -1, nullptr, choice);
  return 0;
}
