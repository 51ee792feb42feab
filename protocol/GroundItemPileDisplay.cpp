/*
 * Brings a display node up to date with its pile by one of three routes, a full SetItems, a replay
 * of the listed changes or a re-sort, and then records the pile as followed.
 */
#include "protocol/GroundItemPileDisplay.h"

#include <utility>
#include <vector>

namespace hlx {

void FollowGroundItemPile(GroundItemPile& pile, MultiModelNode& node, bool newNode, uint64_t& followedSerial) {
  if (newNode || followedSerial != pile.serial || pile.changesDropped) {
    std::vector<std::pair<int32_t, int32_t>> items;
    items.reserve(pile.items.size());
    for (const GroundItem& item : pile.items) items.emplace_back(item.id, item.quantity);
    node.SetItems(items);
  } else if (!pile.changes.empty()) {
    for (const GroundItemChange& change : pile.changes) {
      switch (change.kind) {
        case GroundItemChange::kAdd:
          node.AddItem(change.id, change.quantity);
          break;
        case GroundItemChange::kRemove:
          node.RemoveItem(change.id);
          break;
        case GroundItemChange::kQuantity:
          node.ChangeCount(change.id, change.quantity, change.newQuantity);
          break;
      }
    }
  } else if (node.entriesChanged == 0) {
    node.SortEntries();
  }
  // These resets run on every route: changes kept after a full SetItems would be applied a second
  // time on the next call.
  followedSerial = pile.serial;
  pile.changes.clear();
  pile.changesDropped = false;
}

}  // namespace hlx
