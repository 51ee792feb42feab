// The definition kinds the manager creates: per kind its key (slot index and
// id split), its archive (two for the message kinds), the capacity of its
// policy-1 store, its start-up cache policy and the maker of its provider.
//
// A kind without a maker (the table has none today) gets no provider: the
// manager says so once and does not wait for it. The
// table and the keys are program constants; any thread may read them.
#pragma once

#include <cstdint>
#include <memory>

#include "definitions/stores/DefinitionProvider.h"

namespace hlx {

class DefinitionManager;

inline constexpr uint32_t kDefinitionKindSlots = 86;

using ProviderMaker = std::unique_ptr<DefinitionProvider> (*)(DefinitionManager& manager, CachePolicy policy,
                                                              CacheManager* cacheManager, const ArchiveInfo* archive,
                                                              const DefinitionKindKey* key, uint32_t capacity);

struct DefinitionKind {
  DefinitionKindKey key;
  uint32_t archive;        // the kind's archive (2 for the configuration kinds)
  uint32_t secondArchive;  // a second archive the kind needs, or 0
  uint32_t capacity;       // N: the policy-1 store's capacity
  CachePolicy policy;      // the start-up policy table's entry
  ProviderMaker make;      // null while the kind's definition type is not built
};

// The 37 kinds in the manager's creation order: the configuration-archive
// kinds, then the kinds with archives of their own.
const DefinitionKind* DefinitionKinds(uint32_t& count);
// The kind of a slot, or null.
const DefinitionKind* FindDefinitionKind(uint32_t slot);
// The start-up policy table: every slot 2, but 27, 28 and 34 (1) and 83 (3).
CachePolicy StartupPolicy(uint32_t slot);

}  // namespace hlx
