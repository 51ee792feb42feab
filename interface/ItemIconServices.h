// ItemDefinitionLookup and ItemIconServices: what a sprite component that
// shows an item reaches of the client -- the item definitions (the name,
// whether the item stacks, the count variant a stack shows as), the object
// sprite renderer that makes the item's icon from its model, and the look
// of the count text drawn over the icon.
//
// The client implements the lookup above this layer over its definition
// manager; without services a component showing an item draws nothing and
// answers Pending. Borrowed for one interface draw; main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace hlx {

class ObjectSpriteRenderer;

// What an item definition says about showing the item.
struct ItemFacts {
  int32_t id = -1;  // the definition shown (the count variant's for a stack)
  std::string name;
  bool stackable = false;
};

class ItemDefinitionLookup {
 public:
  virtual ~ItemDefinitionLookup() = default;
  // The definition shown for `count` of item `id` (its count variant when
  // it has variants and the count is above 1); false while the definitions
  // are not loaded or the item has none.
  virtual bool Item(int32_t id, int32_t count, ItemFacts& out) = 0;
};

struct ItemIconServices {
  ObjectSpriteRenderer* icons = nullptr;
  ItemDefinitionLookup* items = nullptr;
  const void* appearance = nullptr;  // the local player's, for icons drawn with it (null: none)
  int32_t countFontId = -1;          // the default interface font (-1: no count text)
  // The count colours (0xRRGGBB) below 100000, for thousands and for millions.
  uint32_t countColours[3] = {0xFFFF00, 0xFFFFFF, 0x00FF80};
  int32_t language = 0;  // the display language, 0 to 6
};

// The count text of an icon: empty unless the display mode shows it (1
// always; 2 when the item stacks or the count is not 1, and never for -1);
// else "<col=%08X>count</col>" below 100000, thousands with their suffix
// below 10000000, then millions.
std::string ItemCountText(int32_t mode, bool stackable, int32_t count, const uint32_t colours[3], int32_t language);
// The same written into a text kept by the caller (its storage reused).
void ItemCountText(int32_t mode, bool stackable, int32_t count, const uint32_t colours[3], int32_t language,
                   std::string& out);

}  // namespace hlx
