// The client's ground-item display and the zone packets' piles hold one
// list: the node the scene draws is the pile's own, so what the player sees
// and what the next packet changes cannot part, whatever happens between
// the display's ticks.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "app/init/world/EntityWiring.h"
#include "app/init/world/GroundItemWiring.h"
#include "protocol/EntityWorld.h"

namespace hlx {
namespace {

class DisplayWorth final : public ItemWorthLookup {
 public:
  bool Lookup(int32_t id, bool& stackable, int32_t& value) override {
    auto it = items.find(id);
    if (it == items.end()) return false;
    stackable = it->second.first;
    value = it->second.second;
    return true;
  }
  std::map<int32_t, std::pair<bool, int32_t>> items{{995, {true, 3}}, {4, {false, 1000}}};
};

using Records = std::vector<std::pair<int32_t, int32_t>>;

Records DrawnOf(const MultiModelNode& node) {
  Records out;
  for (const MultiModelEntry& e : node.drawnEntries) out.emplace_back(e.definitionId, e.count);
  return out;
}

TEST(GroundItemDisplay, TheSceneDrawsThePilesOwnListChangeByChange) {
  SharedRef<ClientSceneOwner> owner = MakeShared<ClientSceneOwner>();
  ASSERT_TRUE(owner);
  ClientGroundItems display(SharedRef<SceneOwner>(owner), nullptr);
  EntityWorld packets;
  GroundItemPiles& piles = packets.objects.groundItems;
  DisplayWorth worth;
  piles.worth = &worth;
  const TileKey tile{0, 3210, 3211};
  TransformNode* root = owner->RootTransform();
  ASSERT_NE(root, nullptr);
  const int32_t rootChildren = root->ChildCount();

  struct Step {
    const char* name;
    void (*change)(GroundItemPiles& piles, const TileKey& tile);
    Records drawn;  // after the display's tick
  };
  const Step steps[] = {
      {"drops (995, 1) and (995, 100)",
       [](GroundItemPiles& p, const TileKey& t) {
         p.Add(t, 995, 1);
         p.Add(t, 995, 100);
       },
       {{995, 100}}},
      {"one removal takes the more worthy", [](GroundItemPiles& p, const TileKey& t) { p.Remove(t, 995); },
       {{995, 1}}},
      {"a quantity change reaches the one left",
       [](GroundItemPiles& p, const TileKey& t) { p.ChangeQuantity(t, 995, 1, 40); }, {{995, 40}}},
      {"another kind on top", [](GroundItemPiles& p, const TileKey& t) { p.Add(t, 4, 1); }, {{4, 1}, {995, 40}}},
  };
  for (const Step& s : steps) {
    s.change(piles, tile);
    display.Tick(packets);
    MultiModelNode* shown = display.NodeAt(tile.level, tile.x, tile.y);
    ASSERT_NE(shown, nullptr) << s.name;
    EXPECT_EQ(shown, piles.piles.at(tile).node.get()) << s.name << ": the scene's node is the pile's";
    EXPECT_EQ(DrawnOf(*shown), s.drawn) << s.name;
    EXPECT_EQ(shown->transform->Parent(), root) << s.name;
  }
  // Built again from the pile, the drawing is the same.
  MultiModelNode* shown = display.NodeAt(tile.level, tile.x, tile.y);
  shown->RebuildModels();
  EXPECT_EQ(DrawnOf(*shown), (Records{{4, 1}, {995, 40}}));

  // The last items taken: the pile goes, and its node leaves the scene.
  piles.Remove(tile, 4);
  piles.Remove(tile, 995);
  EXPECT_TRUE(piles.piles.empty());
  display.Tick(packets);
  EXPECT_EQ(display.NodeAt(tile.level, tile.x, tile.y), nullptr);
  EXPECT_EQ(root->ChildCount(), rootChildren);

  // A display that goes leaves the packets' piles their records.
  piles.Add(tile, 995, 2);
  display.Tick(packets);
  display.Disconnect(piles);
  EXPECT_EQ(piles.worth, &worth) << "the display takes back only the definitions it gave";
  ASSERT_EQ(piles.piles.count(tile), 1u);
  const std::vector<GroundItem> kept = piles.piles.at(tile).Items();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].quantity, 2);
  EXPECT_EQ(piles.piles.at(tile).node->transform->Parent(), nullptr);
  display.Connect(piles);
  EXPECT_NE(piles.worth, &worth);
  EXPECT_NE(piles.worth, nullptr);
  display.Disconnect(piles);
  EXPECT_EQ(piles.worth, nullptr);
}

}  // namespace
}  // namespace hlx
