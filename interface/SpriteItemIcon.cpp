// A sprite component showing an item: the icon made from the item's model by
// the client's object sprites, and the stack count written over it.
#include <cinttypes>
#include <cstdio>
#include <memory>

#include "interface/ComponentClasses.h"
#include "interface/ComponentClientServices.h"
#include "interface/InterfaceSet.h"
#include "interface/ItemIconServices.h"
#include "model/sprite/ObjectSpriteRenderer.h"

namespace hlx {
namespace {

// By display language 0 to 6.
constexpr const char* kItemCountThousands[7] = {"K", "T", "K", "K", "", "", "K"};
// Indexed by the same language number as the thousands table, so both need all seven entries for
// the clamp in ItemCountText to hold.
constexpr const char* kItemCountMillions[7] = {"M", "M", "M", "M", "", "", "M"};

// Tests done before pending, so a status that is neither counts as Failed.
CanvasStatus ItemIconCanvasStatus(const AssetStatus& status) {
  if (IsDone(status)) return CanvasStatus::Ready;
  return IsPending(status) ? CanvasStatus::Pending : CanvasStatus::Failed;
}

}  // namespace

std::string ItemCountText(int32_t mode, bool stackable, int32_t count, const uint32_t colours[3], int32_t language) {
  std::string text;
  ItemCountText(mode, stackable, count, colours, language, text);
  return text;
}

void ItemCountText(int32_t mode, bool stackable, int32_t count, const uint32_t colours[3], int32_t language,
                   std::string& out) {
  // Mode 1 shows every count, even -1. Mode 2 hides -1, and hides a count of 1 unless the item
  // stacks; any other mode yields empty text.
  const bool shown = mode == 1 || (mode == 2 && (stackable || count != 1) && count != -1);
  if (!shown) {
    out.clear();
    return;
  }
  // A language outside 0 to 6 falls back to 0, which keeps the suffix lookups inside their tables.
  const int32_t lang = language >= 0 && language < 7 ? language : 0;
  char text[64];
  // Division truncates: 99999 is written in full, 100000 becomes 100 thousands, 9999999 becomes
  // 9999 thousands and 10000000 becomes 10 millions. Negative counts take this first branch.
  if (count < 100000) {
    std::snprintf(text, sizeof text, "<col=%08X>%" PRId32 "</col>", colours[0], count);
  } else if (count < 10000000) {
    std::snprintf(text, sizeof text, "<col=%08X>%" PRId32 "%s</col>", colours[1], count / 1000,
                  kItemCountThousands[lang]);
  } else {
    std::snprintf(text, sizeof text, "<col=%08X>%" PRId32 "%s</col>", colours[2], count / 1000000,
                  kItemCountMillions[lang]);
  }
  out.assign(text);
}

void SpriteComponent::SetObject(int32_t id) {
  objectId = id;
  textureKey = -1;
  countChanged = true;
  // The icon of the item shown before is not drawn for the new one.
  if (itemIcon) {
    // Prepare skips an item that already has a result, so clearing it here is what lets the new
    // item be requested.
    itemIcon->result.reset();
    itemIcon->held.reset();
    itemIcon->hasKey = false;
  }
}

// Creates the icon state on first use, before any return, so DrawItem can dereference itemIcon
// right after this call.
CanvasStatus SpriteComponent::RequestItemIcon(ItemIconServices& icons) {
  if (!itemIcon) itemIcon = std::make_shared<ObjectSpriteState>();
  ObjectSpriteState& state = *itemIcon;
  if (icons.icons == nullptr) return CanvasStatus::Pending;
  state.outlineMode = outline;
  state.shadowColour = static_cast<uint32_t>(shadowColour) & 0xFFFFFFu;
  state.useAppearance = playerItemFlag != 0;
  bool changed = false;
  const void* appearance = playerItemFlag != 0 ? icons.appearance : nullptr;
  // An icon rendered now is remembered by the renderer's preload list (not
  // one of the local player's appearance).
  return ItemIconCanvasStatus(icons.icons->GetSprite(state, objectId, objectCount, appearance, changed));
}

void SpriteComponent::Prepare() {
  // Asks ahead of drawing, and stops asking once a result is held; DrawItem still requests on each
  // draw.
  if (objectId == -1 || (itemIcon && itemIcon->result)) return;
  ComponentClientServices* services = owner != nullptr ? owner->services : nullptr;
  ItemIconServices* icons = services != nullptr ? services->ItemIcons() : nullptr;
  if (icons == nullptr) return;
  RequestItemIcon(*icons);
}

void SpriteComponent::DrawItem(InterfaceCanvas& canvas, int32_t x, int32_t y) {
  ComponentClientServices* services = owner != nullptr ? owner->services : nullptr;
  ItemIconServices* icons = services != nullptr ? services->ItemIcons() : nullptr;
  if (icons == nullptr || icons->icons == nullptr) {
    lastStatus = CanvasStatus::Pending;
    return;
  }
  lastStatus = RequestItemIcon(*icons);
  // The local shared pointer keeps the cell alive through the draw. Drawing depends on this cell,
  // not on lastStatus.
  const std::shared_ptr<ObjectSpriteCell> cell = itemIcon->result;
  if (!cell) return;
  if (cell->texture != nullptr) {
    SpriteBoxImage image;
    image.texture = cell->texture;
    image.u = cell->u0;
    image.v = cell->v0;
    // The sprite box takes an origin and an extent, while the cell stores two corners.
    image.du = cell->u1 - cell->u0;
    image.dv = cell->v1 - cell->v0;
    SpriteDraw draw = ShownDraw(canvas, x, y);
    draw.image = &image;
    // The low byte is alpha. Returning here also skips the count text, whereas a cell without a
    // texture still reaches it.
    if ((draw.rgba & 0xFFu) == 0) return;
    canvas.DrawSprite(draw);
  }
  if (countChanged) {
    ItemFacts facts;
    // Until the definitions answer, the text waits (the flag stays set).
    if (icons->items != nullptr && icons->items->Item(objectId, objectCount, facts)) {
      ItemCountText(countMode, facts.stackable, objectCount, icons->countColours, icons->language, countText);
      countChanged = false;
    }
  }
  if (countText.empty() || icons->countFontId == -1) return;
  TextBox box;
  box.fontId = icons->countFontId;
  box.x = x;
  box.y = y;
  box.width = width > 0 ? width : 1;
  box.height = height > 0 ? height : 1;
  // White with the component's alpha in the low byte: alpha 0x80 gives 0xFFFFFF80. The col tag
  // inside the text picks the count's own colour.
  box.rgba = 0xFFFFFF00u | alpha;
  box.shadow = true;
  canvas.DrawTextBox(box, countText);
}

}  // namespace hlx
