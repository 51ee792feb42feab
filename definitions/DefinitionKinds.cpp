/*
 * Holds the table of definition kinds and the functions that build a provider for a row. A caller
 * gets the rows from DefinitionKinds, or one row from FindDefinitionKind, and can call its make
 * with the manager, a policy, the cache and archive objects, the key and a capacity. The makers
 * share the ProviderMaker signature, so a plain function pointer fits in the table, and they
 * differ in what else they hand to the provider's constructor. Row order matters, because
 * MakeAnimations asks the manager for a provider that must already exist.
 */
#include "definitions/DefinitionKinds.h"

#include "definitions/DefinitionManager.h"
#include "definitions/providers/ProviderFrontCache.h"
#include "definitions/types/AnimationDefinition.h"
#include "definitions/types/AnimationSetDefinition.h"
#include "definitions/types/BodyKitDefinition.h"
#include "definitions/types/ContentProviders.h"
#include "definitions/types/CoordinateMapDefinition.h"
#include "definitions/types/DataTableDefinition.h"
#include "definitions/types/EnvironmentDefinition.h"
#include "definitions/types/GoalDefinition.h"
#include "definitions/types/Group29Definition.h"
#include "definitions/types/GroundDefinitions.h"
#include "definitions/types/KeyValueTableDefinition.h"
#include "definitions/types/MapElementDefinition.h"
#include "definitions/types/MessageTemplateDefinition.h"
#include "definitions/types/OverheadDefinitions.h"
#include "definitions/types/SmallDefinitions.h"
#include "definitions/types/TaskDefinition.h"
#include "definitions/types/VariableDefinitions.h"

namespace hlx {

namespace {

// For providers that need nothing beyond the five common arguments. The manager parameter is
// unnamed and is there only to match ProviderMaker.
template <typename Provider>
std::unique_ptr<DefinitionProvider> Make(DefinitionManager&, CachePolicy policy, CacheManager* cacheManager,
                                         const ArchiveInfo* archive, const DefinitionKindKey* key,
                                         uint32_t capacity) {
  return std::make_unique<Provider>(policy, cacheManager, archive, key, capacity);
}

// Kinds whose definitions reach other kinds through the manager.
template <typename T>
std::unique_ptr<DefinitionProvider> MakeManaged(DefinitionManager& manager, CachePolicy policy,
                                                CacheManager* cacheManager, const ArchiveInfo* archive,
                                                const DefinitionKindKey* key, uint32_t capacity) {
  // T is the definition type, not the provider type as in Make: a row names
  // MakeManaged<VarBitDefinition>, and the provider class is supplied here.
  return std::make_unique<ManagedDefinitionProvider<T>>(manager, policy, cacheManager, archive, key, capacity);
}

// A variable kind carries its domain (the descriptor whose kind slot it is).
std::unique_ptr<DefinitionProvider> MakeVariables(DefinitionManager&, CachePolicy policy, CacheManager* cacheManager,
                                                  const ArchiveInfo* archive, const DefinitionKindKey* key,
                                                  uint32_t capacity) {
  uint32_t count = 0;
  const VariableDomainType* domains = VariableDomainTypes(count);
  const VariableDomainType* domain = nullptr;
  // Seven rows share this maker, and the key's slot tells them apart: the row of slot 66 gets the
  // descriptor whose kindSlot is 66. Without a match the provider is made with a null domain. The
  // scan does not stop early, so of two descriptors with the same slot the last would count.
  for (uint32_t i = 0; i < count; ++i) {
    if (domains[i].kindSlot == key->index) domain = &domains[i];
  }
  return std::make_unique<VariableDefinitionProvider>(policy, cacheManager, archive, key, capacity, domain);
}

// Animations resolve their flag sets while decoding: made once kind 77 exists.
std::unique_ptr<DefinitionProvider> MakeAnimations(DefinitionManager& manager, CachePolicy policy,
                                                   CacheManager* cacheManager, const ArchiveInfo* archive,
                                                   const DefinitionKindKey* key, uint32_t capacity) {
  // The cast is unchecked and relies on the row of slot 77, whose maker is
  // Make<TypedDefinitionProvider<FlagSetDefinition>>. Changing that row's provider type means
  // changing this cast with it.
  auto* flagSets = static_cast<TypedDefinitionProvider<FlagSetDefinition>*>(manager.Provider(77));
  // A null result tells the caller that no provider was made. In kKinds slot 77 stands before slot
  // 12, so creating the kinds in table order makes the flag sets first; moving the rows could
  // break that.
  if (flagSets == nullptr) return nullptr;
  return std::make_unique<AnimationDefinitionProvider>(policy, cacheManager, archive, key, capacity, flagSets);
}

// The two kinds of archives 24 and 25: templates in group 1, pair lists in group 0.
std::unique_ptr<DefinitionProvider> MakeTemplates(DefinitionManager&, CachePolicy policy, CacheManager* cacheManager,
                                                  const ArchiveInfo* archive, const DefinitionKindKey* key,
                                                  uint32_t capacity) {
  // The final 1 is the group. It is fixed in this function because a table row has no field for
  // it.
  return std::make_unique<MessageTemplateDefinitionProvider>(policy, cacheManager, archive, key, capacity, 1);
}
std::unique_ptr<DefinitionProvider> MakePairLists(DefinitionManager&, CachePolicy policy, CacheManager* cacheManager,
                                                  const ArchiveInfo* archive, const DefinitionKindKey* key,
                                                  uint32_t capacity) {
  return std::make_unique<PairListDefinitionProvider>(policy, cacheManager, archive, key, capacity, 0);
}

// The kinds whose decoding reads the manager's content flag.
template <typename Provider>
std::unique_ptr<DefinitionProvider> MakeContent(DefinitionManager& manager, CachePolicy policy,
                                                CacheManager* cacheManager, const ArchiveInfo* archive,
                                                const DefinitionKindKey* key, uint32_t capacity) {
  // ContentFlag is asked here, when the provider is made, so the manager's flag has to be settled
  // before these kinds are created.
  return std::make_unique<Provider>(policy, cacheManager, archive, key, capacity, manager.ContentFlag());
}

// Short names for the policy column. A row reads: key (slot, id split), archive, second archive or
// 0, capacity, policy, maker. So {{27, 0}, 24, 25, 8, P1, &MakeTemplates} is slot 27, which needs
// archives 24 and 25 and has a capacity of 8 under kLru.
constexpr CachePolicy P1 = CachePolicy::kLru;
constexpr CachePolicy P2 = CachePolicy::kPaged;
constexpr CachePolicy P3 = CachePolicy::kPreloaded;

// Kinds of the configuration archive first, in their creation order, then
// the kinds of their own archives.
const DefinitionKind kKinds[] = {
    {{11, 0}, 2, 0, 640, P2, &Make<TypedDefinitionProvider<ParamDefinition>>},
    {{41, 0}, 2, 0, 128, P2, &Make<TypedDefinitionProvider<DataRowDefinition>>},
    {{40, 0}, 2, 0, 4, P2, &Make<TypedDefinitionProvider<DataTableDefinition>>},
    {{5, 0}, 2, 0, 32, P2, &Make<TypedDefinitionProvider<ItemContainerDefinition>>},
    {{69, 0}, 2, 0, 512, P2, &MakeManaged<VarBitDefinition>},
    {{66, 0}, 2, 0, 128, P2, &MakeVariables},
    {{67, 0}, 2, 0, 128, P2, &MakeVariables},
    {{62, 0}, 2, 0, 128, P2, &MakeVariables},
    {{65, 0}, 2, 0, 128, P2, &MakeVariables},
    {{61, 0}, 2, 0, 128, P2, &MakeVariables},
    {{60, 0}, 2, 0, 128, P2, &MakeVariables},
    {{80, 0}, 2, 0, 128, P2, &MakeVariables},
    {{32, 0}, 2, 0, 64, P2, &Make<TypedDefinitionProvider<AnimationSetDefinition>>},
    {{1, 0}, 2, 0, 128, P2, &Make<TypedDefinitionProvider<GroundUnderlayDefinition>>},
    {{4, 0}, 2, 0, 128, P2, &Make<TypedDefinitionProvider<GroundOverlayDefinition>>},
    {{46, 0}, 2, 0, 32, P2, &Make<OverheadMarkProvider>},
    {{72, 0}, 2, 0, 32, P2, &Make<OverheadBarProvider>},
    {{3, 0}, 2, 0, 32, P2, &Make<TypedDefinitionProvider<BodyKitDefinition>>},
    {{36, 0}, 2, 0, 0, P2, &Make<DeviceFrontCachedDefinitionProvider<MapElementDefinition>>},
    {{34, 0}, 2, 0, 256, P1, &Make<FrontCachedDefinitionProvider<SpriteRefDefinition, 256>>},
    {{35, 0}, 2, 0, 32, P2, &MakeManaged<TaskDefinition>},
    {{77, 0}, 2, 0, 64, P2, &Make<TypedDefinitionProvider<FlagSetDefinition>>},
    {{31, 0}, 2, 0, 32, P2, &Make<TypedDefinitionProvider<CompactRecordDefinition>>},
    {{29, 0}, 2, 0, 4, P2, &Make<Group29Provider>},
    {{76, 0}, 2, 0, 16, P2, &Make<TypedDefinitionProvider<EnvironmentDefinition>>},
    {{33, 0}, 2, 0, 64, P2, &Make<TypedDefinitionProvider<CursorDefinition>>},
    {{83, 0}, 2, 0, 0, P3, &Make<CoordinateMapDefinitionProvider>},
    {{8, 8}, 17, 0, 128, P2, &Make<TypedDefinitionProvider<KeyValueTableDefinition>>},
    {{10, 8}, 19, 0, 368, P2, &MakeContent<ItemDefinitionProvider>},
    {{28, 0}, 24, 0, 8, P1, &MakePairLists},
    {{27, 0}, 24, 25, 8, P1, &MakeTemplates},
    {{13, 8}, 21, 0, 256, P2, &Make<GraphicEffectProvider>},
    {{6, 8}, 16, 0, 256, P2, &MakeContent<LocationDefinitionProvider>},
    {{9, 7}, 18, 0, 128, P2, &MakeContent<CharacterDefinitionProvider>},
    {{12, 7}, 20, 0, 256, P2, &MakeAnimations},
    {{26, 5}, 22, 0, 128, P2, &Make<TypedDefinitionProvider<ParamOnlyDefinition>>},
    {{85, 7}, 57, 0, 256, P2, &Make<GoalDefinitionProvider>},
};

}  // namespace

const DefinitionKind* DefinitionKinds(uint32_t& count) {
  // Taken from the array itself, so a row added to kKinds is counted without a change here.
  count = static_cast<uint32_t>(sizeof kKinds / sizeof kKinds[0]);
  return kKinds;
}

const DefinitionKind* FindDefinitionKind(uint32_t slot) {
  // A linear scan that answers the first match. Slots are unique in the table, and one without a
  // row, such as 2, gives null.
  for (const DefinitionKind& kind : kKinds) {
    if (kind.key.index == slot) return &kind;
  }
  return nullptr;
}

CachePolicy StartupPolicy(uint32_t slot) {
  // These slots and 83 below repeat the policy column of kKinds, so a policy changed in one place
  // must be changed in the other.
  if (slot == 27 || slot == 28 || slot == 34) return CachePolicy::kLru;
  if (slot == 83) return CachePolicy::kPreloaded;
  // Slots below 86 answer kPaged even without a row in kKinds, as slot 2 does; from 86 on the
  // answer is kNone.
  return slot < kDefinitionKindSlots ? CachePolicy::kPaged : CachePolicy::kNone;
}

}  // namespace hlx
