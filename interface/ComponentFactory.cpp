/*
 * Turns an owner, a type byte and a kind into a component object. CreateComponent first looks for
 * an engine class that fits both kind and type and makes it with MakeShared; failing that, ByType
 * acquires one of the common classes from its pool. The two query functions ask the same pools,
 * which are reached through each pool type's Get, so both see what creation has taken.
 */
#include "interface/ComponentFactory.h"

#include "core/memory/FixedPool.h"
#include "interface/ComponentClasses.h"

namespace hlx {

namespace {

using LayerPool = FixedPool<LayerComponent, kLayerPoolSlots>;
using RectanglePool = FixedPool<RectangleComponent, kRectanglePoolSlots>;
using TextPool = FixedPool<TextComponent, kTextPoolSlots>;
using SpritePool = FixedPool<SpriteComponent, kSpritePoolSlots>;
using ModelPool = FixedPool<ModelComponent, kModelPoolSlots>;
using LinePool = FixedPool<LineComponent, kLinePoolSlots>;

template <typename Pool>
bool InPool(const void* object) {
  return Pool::Get().Holds(object);
}

SharedRef<Component> ByType(InterfaceSet* owner, uint8_t type, uint16_t kind) {
  switch (type) {
    case 0: return LayerPool::Acquire(owner, kind);
    case 3: return RectanglePool::Acquire(owner, kind);
    case 4: return TextPool::Acquire(owner, kind);
    case 5: return SpritePool::Acquire(owner, kind);
    case 6: return ModelPool::Acquire(owner, kind);
    case 9: return LinePool::Acquire(owner, kind);
    default: return SharedRef<Component>();  // types 1, 2, 7, 8 and above 9
  }
}

}  // namespace

SharedRef<Component> CreateComponent(InterfaceSet* owner, uint8_t type, uint16_t kind) {
  if (kind >= 1337 && kind <= 1409) {
    switch (kind) {
      case 1337:
      case 1403:
        if (type == 0) return MakeShared<GameViewComponent>(owner, kind);
        break;
      case 1338:
        if (type == 0) return MakeShared<MinimapComponent>(owner, kind);
        break;
      case 1339:
        if (type == 5) return MakeShared<RotatedSpriteComponent>(owner, kind);
        break;
      case 1400:
        if (type == 0) return MakeShared<MapViewComponent>(owner, kind);
        break;
      case 1401:
        if (type == 0) return MakeShared<MapOverviewComponent>(owner, kind);
        break;
      case 1405:
        if (type == 0) return MakeShared<OverlayAnchorComponent>(owner, kind);
        // This kind has no way back to ByType: whatever the type, it ends here, so type 1 makes a
        // component although ByType would make none.
        return MakeShared<OverlayAnchorTextComponent>(owner, kind, type);
      case 1406:
        if (type == 4) return MakeShared<MouseOverTextComponent>(owner, kind);
        break;
      case 1408:
        if (type == 0) return MakeShared<ColourHueBarComponent>(owner, kind);
        break;
      case 1409:
        if (type == 0) return MakeShared<ColourShadeSquareComponent>(owner, kind);
        break;
      default:
        break;
    }
  }
  // A break above lands here: kind 1338 with type 5 becomes an ordinary sprite that still carries
  // 1338.
  return ByType(owner, type, kind);
}

ComponentPoolUse GetComponentPoolUse() {
  // The order must match the fields of ComponentPoolUse. The counts are read one after another, so
  // while other threads create components they need not belong to one moment.
  return {LayerPool::Get().inUse(), RectanglePool::Get().inUse(), TextPool::Get().inUse(),
          SpritePool::Get().inUse(), ModelPool::Get().inUse(), LinePool::Get().inUse()};
}

bool IsPooledComponent(const Component& component) {
  // The answer comes from the object's address alone, not from its type or kind.
  const void* at = &component;
  return InPool<LayerPool>(at) || InPool<RectanglePool>(at) || InPool<TextPool>(at) || InPool<SpritePool>(at) ||
         InPool<ModelPool>(at) || InPool<LinePool>(at);
}

}  // namespace hlx
