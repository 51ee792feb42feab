// One drawn actor per tile: the counting pass and the sharing pass.
#include <gtest/gtest.h>

#include <vector>

#include "scene/actors/EntityTileTally.h"

namespace hlx {
namespace {

struct Actors {
  std::vector<SharedRef<NpcActor>> list;
  // The returned reference stays valid while more actors are added, because the list holds
  // references to the actors and not the actors themselves.
  NpcActor& Add(float x, float z, int16_t priority, int32_t size = 1) {
    list.push_back(NpcActor::Create(SharedRef<SceneOwner>(), static_cast<int32_t>(list.size())));
    NpcActor& a = *list.back();
    a.level = 0;
    a.size = size;
    a.priority = priority;
    a.steps->Clear();
    a.SetPosition(Vector3{x, 0, z});
    a.transform->position[0] = x;
    a.transform->position[2] = z;
    return a;
  }
  // The whole list is counted before the first actor is resolved, since whether one is drawn
  // depends on the others on its tile. Each run starts with a new tally.
  void Run(int32_t ox = 10, int32_t oz = 10) {
    EntityTileTally occ;
    for (auto& a : list) EntityTileTally::Count(occ, *a, 0, ox, oz);
    for (auto& a : list) EntityTileTally::Resolve(occ, *a, 0, ox, oz);
  }
};

TEST(EntityTileTallyTest, EqualPrioritiesOnOneTile) {
  for (int n : {2, 3}) {
    Actors s;
    // 5 * 512 + 256 = 2816 is the middle of tile 5. Among equals there, the last one added is
    // drawn.
    for (int i = 0; i < n; ++i) s.Add(5 * 512 + 256, 5 * 512 + 256, 3);
    s.Run();
    int suppressed = 0;
    for (auto& a : s.list) suppressed += a->drawSuppressed;
    EXPECT_EQ(suppressed, n - 1);
    EXPECT_EQ(s.list.back()->drawSuppressed, 0);
  }
}

TEST(EntityTileTallyTest, BetweenTilesMovingAndOutsideTheWindow) {
  Actors s;
  NpcActor& high = s.Add(5 * 512 + 256, 5 * 512 + 256, 9);
  NpcActor& low = s.Add(5 * 512 + 256, 5 * 512 + 256, 1);
  // 400 is 144 units past the tile's middle at 256, so this actor is between tiles and is drawn
  // despite its low priority.
  NpcActor& between = s.Add(5 * 512 + 400, 5 * 512 + 256, 1);
  NpcActor& walker = s.Add(5 * 512 + 256, 5 * 512 + 256, 1);
  walker.steps->Push(Step{0, 0, 0, 0, nullptr}, Step{0, 6 * 512 + 256, 0, 5 * 512 + 256, nullptr}, &MoveKind::Walk);
  // Tile 331 is 321 tiles from the origin 10, outside the window, and the priority 5 becomes -1.
  NpcActor& far = s.Add((10 + 321) * 512 + 256, 5 * 512 + 256, 5);
  s.Run();
  EXPECT_EQ(high.drawSuppressed, 0);
  EXPECT_EQ(low.drawSuppressed, 1);
  EXPECT_EQ(between.drawSuppressed, 0);
  EXPECT_EQ(walker.drawSuppressed, 0);
  EXPECT_EQ(far.priority, -1);
}

TEST(EntityTileTallyTest, LargeActorAloneOnOneTileIsDrawn) {
  Actors s;
  s.Add(5 * 512 + 256, 5 * 512 + 256, 4);
  NpcActor& big = s.Add(6 * 512, 6 * 512, 4, 2);  // covers tiles 5..6 x 5..6
  EXPECT_FALSE(big.IsOffGrid());
  s.Run();
  EXPECT_EQ(big.drawSuppressed, 0);
  EXPECT_EQ(s.list.front()->drawSuppressed, 1);
}

TEST(EntityTileTallyTest, OffGridBySize) {
  Actors s;
  NpcActor& a = s.Add(1024, 2048, 1, 2);
  EXPECT_FALSE(a.IsOffGrid());
  // An actor of size 2 is on the grid at tile borders such as 1024 = 2 * 512, while 1280 is the
  // middle of tile 2. Writing the transform directly is enough to change the answer of IsOffGrid.
  a.transform->position[0] = 1280;
  EXPECT_TRUE(a.IsOffGrid());
}

}  // namespace
}  // namespace hlx
