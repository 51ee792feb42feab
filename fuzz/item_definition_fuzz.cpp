// Item definition files from arbitrary bytes, then every template mode with
// the decoded item as template and source of a fresh one, and the stripping
// of restricted parameters.
#include "definitions/types/ContentProviders.h"
#include "fuzz/WorldKindFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hlx;
  if (size == 0) return 0;
  static const DefinitionKindKey key{10, 8};
  ItemDefinitionProvider provider(CachePolicy::kNone, nullptr, nullptr, &key, 0, fuzz::ContentOf(data),
                                  fuzz::LanguageOf(data));
  DefinitionRef<Definition> made = fuzz::DecodeInput(provider, data, size);
  if (!made) return 0;
  auto& item = static_cast<ItemDefinition&>(*made);
  for (int32_t mode = 0; mode < 4; ++mode) {
    DefinitionRef<Definition> other = provider.MakeDefinition(2);
    if (!other) return 0;
    static_cast<ItemDefinition&>(*other).ApplyTemplate(mode, item, item, provider.DropText());
    static_cast<ItemDefinition&>(*other).StripRestrictedParams([](int32_t k) { return (k & 1) != 0; });
  }
  item.ApplyTemplate(1, item, item, nullptr);  // a link naming the item itself
  return 0;
}
