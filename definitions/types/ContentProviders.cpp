/*
 * Picks an item's default option texts by display language and finishes each freshly decoded item
 * before it is published. AcceptLoaded looks up the definitions named by the item's four links
 * through this same provider and applies them, and only then strips a restricted item if the
 * content flag is clear. The text getters share one static table and the language kept by the flag
 * holder, and two of them also feed the links.
 */
#include "definitions/types/ContentProviders.h"

namespace hlx {

namespace {
struct LanguageTexts {
  const char* take;
  const char* examine;
  const char* drop;
  const char* combine;
  const char* discard;
  const char* dropLink;
};
// Index by display language; 4 and 5 have no texts.
const LanguageTexts kItemTexts[kLanguageCount] = {
    {"Take", "Examine", "Drop", "Combine", "Discard", "Drop"},
    {"Nehmen", "Untersuchen", "Fallen lassen", "Kombinieren", "Ablegen", "Fallen lassen"},
    {"Prendre", "Examiner", "Poser", "Combiner", "Jeter", "Poser"},
    {"Pegar", "Examinar", "Largar", "Combinar", "Descartar", "Largar"},
    {"", "", "", "", "", ""},
    {"", "", "", "", "", ""},
    {"Agarrar", "Examinar", "Dejar", "Combinar", "Descartar", "Dejar"},
};
// An index outside the table, such as -1, falls back to row 4, whose texts are empty strings, so
// callers get a valid pointer for every language.
const LanguageTexts& TextsOf(int32_t language) {
  return kItemTexts[language >= 0 && language < kLanguageCount ? language : 4];
}
}  // namespace

ItemDefinitionProvider::ItemDefinitionProvider(CachePolicy policy, CacheManager* cacheManager,
                                               const ArchiveInfo* archive, const DefinitionKindKey* key,
                                               uint32_t capacity, bool contentFlag, int32_t language)
    : TypedDefinitionProvider<ItemDefinition>(policy, cacheManager, archive, key, capacity),
      ContentFlagHolder(contentFlag, language) {}

const char* ItemDefinitionProvider::DefaultOptionText(int32_t index) const {
  const LanguageTexts& texts = TextsOf(Language());
  switch (index) {
    case 2: return texts.take;
    case 5: return texts.examine;
    case 10: return texts.drop;
    default: return "";
  }
}
const char* ItemDefinitionProvider::CombineText() const { return TextsOf(Language()).combine; }
const char* ItemDefinitionProvider::DiscardText() const { return TextsOf(Language()).discard; }
const char* ItemDefinitionProvider::DropText() const { return TextsOf(Language()).dropLink; }

const AssetStatus& ItemDefinitionProvider::AcceptLoaded(const DefinitionRef<Definition>& definition) {
  auto* item = static_cast<ItemDefinition*>(definition.get());
  if (item == nullptr) return kAssetFailed;
  struct Link {
    uint16_t templ;
    uint16_t source;
    int32_t mode;
    const char* text;
  };
  // The links run in this order, not by number, and each one works on the item as the links before
  // it left it.
  const Link links[] = {
      {item->base1, item->link1, 0, nullptr},
      {item->base4, item->link4, 3, DropText()},
      {item->base2, item->link2, 1, DiscardText()},
      {item->base3, item->link3, 2, DiscardText()},
  };
  for (const Link& link : links) {
    if (link.templ == ItemDefinition::kNoLink) continue;
    // A nested lookup of an item whose load is under way (a template cycle)
    // answers Pending: the store's guard, no deeper recursion.
    DefinitionRef<ItemDefinition> templ = Lookup(link.templ);
    if (!templ) return kAssetPending;
    // 0xFFFF becomes id -1 here; passed on as it stands, it would be looked up as id 65535.
    DefinitionRef<ItemDefinition> source = Lookup(link.source == 0xFFFF ? -1 : link.source);
    if (!source) return kAssetPending;
    item->ApplyTemplate(link.mode, *templ, *source, link.text);
  }
  // Stripping has to follow the links: done earlier, it would miss whatever a template brings in.
  if (ContentFlag() || item->restricted == 0) return kAssetDone;
  item->byteValue115 = 0;
  item->ResetOptionTexts();
  item->flag641 = 0;
  item->valueList.clear();
  item->flag642 = 0;
  // Without a test set, the parameters stay as they are; calling an empty std::function would
  // throw.
  if (restrictedParam_) item->StripRestrictedParams(restrictedParam_);
  return kAssetDone;
}

}  // namespace hlx
