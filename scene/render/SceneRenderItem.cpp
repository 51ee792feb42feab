/*
 * Takes primary and secondary render items from two separate FixedPool types, one per class, so a
 * full pool of one kind takes no slots from the other; the in-use counts read those same pools.
 */
#include "scene/render/SceneRenderItem.h"

#include "core/memory/FixedPool.h"

namespace hlx {

namespace {

using PrimaryRenderItemPool = FixedPool<PrimaryRenderItem, PrimaryRenderItem::kPoolSlots>;
using SecondaryRenderItemPool = FixedPool<SecondaryRenderItem, SecondaryRenderItem::kPoolSlots>;

}  // namespace

SharedRef<PrimaryRenderItem> MakePrimaryRenderItem() { return PrimaryRenderItemPool::Acquire(); }
SharedRef<SecondaryRenderItem> MakeSecondaryRenderItem() { return SecondaryRenderItemPool::Acquire(); }
int32_t PrimaryRenderItemsInUse() { return PrimaryRenderItemPool::Get().inUse(); }
int32_t SecondaryRenderItemsInUse() { return SecondaryRenderItemPool::Get().inUse(); }

}  // namespace hlx
