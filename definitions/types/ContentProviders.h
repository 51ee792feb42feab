// The providers of the world kinds whose decoding reads the content flag
// and the display language: locations (kind 6), characters (kind 9) and
// items (kind 10), plus the graphic-effect kind (13).
//
// Each holds a ContentFlagHolder: the manager sets the flag when it makes
// the provider and on every change, and then clears the three kinds, so
// the next lookup decodes afresh under the new flag. The item provider also
// holds the eleven default option texts of its display language (fixed when
// it is made) and completes every freshly decoded item from its template
// links before the store publishes it (AcceptLoaded): a link whose
// definitions are not available yet, or whose load is under way further up
// the same lookup (a template cycle), answers Pending, and the item is not
// published.
//
// The built-model caches these kinds carry come with model building; until
// then Clear and ReleaseUnused are the plain provider's.
//
// Threads: as DefinitionProvider; the completion runs inside the store's
// lookup, under its lock.
#pragma once

#include <array>
#include <functional>

#include "definitions/stores/DefinitionProvider.h"
#include "definitions/types/CharacterDefinition.h"
#include "definitions/types/GraphicEffectDefinition.h"
#include "definitions/types/ItemDefinition.h"
#include "definitions/types/LocationDefinition.h"
#include "definitions/types/ModelDecoding.h"

namespace hlx {

class LocationDefinitionProvider final : public TypedDefinitionProvider<LocationDefinition>, public ContentFlagHolder {
 public:
  LocationDefinitionProvider(CachePolicy policy, CacheManager* cacheManager, const ArchiveInfo* archive,
                             const DefinitionKindKey* key, uint32_t capacity, bool contentFlag, int32_t language = 0)
      : TypedDefinitionProvider<LocationDefinition>(policy, cacheManager, archive, key, capacity),
        ContentFlagHolder(contentFlag, language) {}
};

class CharacterDefinitionProvider final : public TypedDefinitionProvider<CharacterDefinition>,
                                          public ContentFlagHolder {
 public:
  CharacterDefinitionProvider(CachePolicy policy, CacheManager* cacheManager, const ArchiveInfo* archive,
                              const DefinitionKindKey* key, uint32_t capacity, bool contentFlag, int32_t language = 0,
                              bool firstGame = true)
      : TypedDefinitionProvider<CharacterDefinition>(policy, cacheManager, archive, key, capacity),
        ContentFlagHolder(contentFlag, language, firstGame) {}
};

class ItemDefinitionProvider final : public TypedDefinitionProvider<ItemDefinition>, public ContentFlagHolder {
 public:
  ItemDefinitionProvider(CachePolicy policy, CacheManager* cacheManager, const ArchiveInfo* archive,
                         const DefinitionKindKey* key, uint32_t capacity, bool contentFlag, int32_t language = 0);

  // Completion from the template links, then (content flag clear) the
  // stripping of a restricted item.
  const AssetStatus& AcceptLoaded(const DefinitionRef<Definition>& definition) override;

  // Default option text 0 to 10 (options 1 to 11).
  const char* DefaultOptionText(int32_t index) const;
  const char* CombineText() const;
  const char* DiscardText() const;
  const char* DropText() const;
  // Whether a parameter key is one a restricted item loses (the parameter
  // kind's strip flag); without it every key is kept.
  void SetRestrictedParamTest(std::function<bool(int32_t key)> test) { restrictedParam_ = std::move(test); }

 private:
  std::function<bool(int32_t key)> restrictedParam_;
};

}  // namespace hlx
