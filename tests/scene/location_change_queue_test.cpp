// Locations: lookups in cells, hiding and restoring, batches' flag maps, and
// the change queue applied in arrival order, pruned and cleared by area.
#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

#include "scene/locations/LocationChangeQueue.h"
#include "scene/node/WorldMap.h"
#include "tests/scene/TiledSceneOwner.h"

namespace hlx {
namespace {

// Drives location cells, location batches and the change queue against a small world of flat
// ground, with no real scene or definitions. Changes are appended to the queue, and Process
// applies them to cells found through a cell source that knows a single map square. What differs
// from the square's own locations is kept in the queue's applied entries, from where it can be
// replayed, pruned or cleared. Most queue tests share a fixture whose area covers that square and
// whose cells start out ready. The remaining tests call cells, batches, entities and the change
// pool directly.
class LocationTestGround : public MapSquareData {
 public:
  SceneStatus LocalHeight(int32_t& height, int32_t, int32_t, int32_t, int32_t, int32_t) override {
    height = 0;
    return SceneStatus::Done;
  }
};

class LocationTestWorld : public test::TiledSceneOwner {
 public:
  LocationTestWorld() {
    map.SetRange(0, 3, 0, 3);
    for (int32_t x = 0; x <= 3; ++x)
      for (int32_t z = 0; z <= 3; ++z) {
        map.At(x, z)->data = std::make_shared<LocationTestGround>();
        map.At(x, z)->status = SceneStatus::Done;
      }
  }
  WorldMap* GetGroundMap() override { return &map; }
  // Shifting by 6 picks the 64-tile square and masking with 63 the tile in it, with x as the major
  // index. World tile (70, 70) is square (1, 1), entry 6 * 64 + 6 = 390; its neighbour at x 71 is
  // 64 entries further on.
  int32_t TileHeight(int32_t level, int32_t x, int32_t z) {
    return map.At(x >> 6, z >> 6)->data->tileHeight[level][(x & 63) * 64 + (z & 63)];
  }
  WorldMap map;
};

// One square of 4 x 4 cells at square (1, 1): world tiles 64-127.
class LocationTestCells : public LocationCellSource {
 public:
  explicit LocationTestCells(SharedRef<SceneOwner> o) : cells(o, nullptr, false) {}
  bool HasCurrentMap() override { return true; }
  LocationCell* FindCell(int32_t x, int32_t y) override {
    // Null here is how a change finds no square: tile 10 gives 10 >> 6 = 0 and has no cell, while
    // tile 70 gives 1 and the local tile 6.
    if ((x >> 6) != 1 || (y >> 6) != 1) return nullptr;
    return *cells.GetLocationCell(x & 63, y & 63);
  }
  SquareLocationCells* SquareCells(int32_t x, int32_t y) override { return x == 1 && y == 1 ? &cells : nullptr; }
  // The blocks' side: which changes reached it, in order, whether as a
  // restore, and the id of the location the cell made for it (-2: none).
  void ChangeBlock(const SpawnedLocation& change, bool restore, const SharedRef<LocationEntity>& added) override {
    // The marker is -2 because -1 is already an id in use, both for removals and for a batch. A
    // call without an added location leaves lastAdded at the previous one.
    blockChanges.push_back({change.action, change.id, restore, added ? added->GetLocationId() : -2});
    if (added) lastAdded = added;
  }
  struct BlockChange {
    int32_t action, id;
    bool restore;
    int32_t addedId;
    bool operator==(const BlockChange&) const = default;
  };
  std::vector<BlockChange> blockChanges;
  SharedRef<LocationEntity> lastAdded;
  SquareLocationCells cells;
};

// The defaults describe a one-tile location that leaves the ground alone; only a non-zero raise
// makes it change tile heights.
LocationDefinitionRef LocationTestDefinition(int32_t id, int32_t sizeX = 1, int32_t sizeY = 1, int32_t raise = 0) {
  auto d = MakeShared<LocationDefinitionFacts>();
  d->id = id;
  d->sizeX = sizeX;
  d->sizeY = sizeY;
  d->groundRaise = raise;
  return d;
}

// Builds a change field by field from the pool. Animation, transform and the rest keep the values
// Acquire hands out, so a test that needs an animation sets it afterwards.
SharedRef<SpawnedLocation> LocationTestChange(int32_t action, int32_t id, int32_t x, int32_t y, uint8_t shape,
                                             uint8_t rotation = 0, int32_t level = 0) {
  SharedRef<SpawnedLocation> c = SpawnedLocationPool::Acquire();
  c->action = action;
  c->id = id;
  c->x = x;
  c->y = y;
  c->level = level;
  c->placement.shape = shape;
  c->placement.rotation = rotation;
  return c;
}

// A scene-built location in the cell's placement list.
LocationEntity* LocationTestPlace(LocationCell& cell, SharedRef<SceneOwner> o, int32_t id, int32_t x, int32_t y,
                                  uint8_t shape, uint8_t rotation = 0, LocationDefinitionRef def = {}) {
  LocationShapePlacement p;
  p.shape = shape;
  p.rotation = rotation;
  auto e = MakeShared<LocationEntity>(TransformNode::Create(8), o, 0, id, p, 0, 0, x, y, 0, 0,
                                      SharedRef<RenderModel>());
  // Both definitions are filled in by hand, since nothing here resolves the id. Without a given
  // definition the location is one tile in size.
  e->currentDefinition = def ? def : LocationTestDefinition(id);
  e->baseDefinition = e->currentDefinition;
  // Writing to the placement list directly, past the queue, is what makes this the square's own
  // location and not a spawned one. The list shares ownership, so the returned raw pointer stays
  // good while the cell keeps the entry.
  cell.placementList.push_back(SharedRef<Location>(e));
  return e.get();
}

// Member order matters: the owner is made from the world and the cells from the owner, so they
// must be declared, and thus constructed, in this order.
struct LocationQueueFixture : ::testing::Test {
  SharedRef<LocationTestWorld> world = MakeShared<LocationTestWorld>();
  SharedRef<SceneOwner> owner{world};
  LocationTestCells cells{owner};
  LocationChangeQueue queue;
  LocationCell& Cell(int32_t x, int32_t y) { return *cells.FindCell(x, y); }
  void SetUp() override {
    // The area runs from the given corner to corner plus size, both inclusive: tiles 64 to 127,
    // exactly the one square that has cells.
    queue.PruneToArea(64, 64, 63);
    for (auto& row : cells.cells.Rows())
      for (LocationCell* c : row) c->stage = 0;
  }
};

// A location's layer follows from its shape alone. An odd rotation swaps the footprint's sides, so
// a 2 x 3 definition is 3 wide and 2 long at rotation 1 and has its own sides again at rotation 2.
TEST(LocationShapesTest, LayersExtendedShapesAndFootprints) {
  const std::pair<int32_t, int32_t> layers[] = {{0, 0}, {3, 0}, {23, 0}, {4, 1}, {8, 1}, {24, 1},
                                                {9, 2}, {21, 2}, {22, 3}, {25, 3}, {255, 3}};
  for (auto [shape, layer] : layers) EXPECT_EQ(static_cast<int32_t>(LocationLayerOf(shape)), layer) << shape;
  LocationDefinitionFacts d;
  d.sizeX = 2;
  d.sizeY = 3;
  EXPECT_EQ(FootprintWidth(d, 1), 3);
  EXPECT_EQ(FootprintLength(d, 1), 2);
  EXPECT_EQ(FootprintWidth(d, 2), 2);
  EXPECT_EQ(FootprintLength(d, 2), 3);
}

TEST(SpawnedLocationTest, MadeWithItsValuesAndFromTheHeapBeyondThePool) {
  LocationShapePlacement placement;
  placement.shape = 10;
  placement.rotation = 3;
  placement.transform.translation[1] = 2.5f;
  placement.transform.scale[0] = 0.5f;
  SharedRef<SpawnedLocation> made;
  MakeSpawnedLocation(made, SpawnedLocation::kSet, 77, -1, LocationPosition{2, 3200, 3300}, placement, 1);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->action, SpawnedLocation::kSet);
  EXPECT_EQ(made->id, 77);
  EXPECT_EQ(made->animation, -1);
  EXPECT_EQ(made->level, 2);
  EXPECT_EQ(made->x, 3200);
  EXPECT_EQ(made->y, 3300);
  EXPECT_EQ(made->placement.shape, 10);
  EXPECT_EQ(made->placement.rotation, 3);
  EXPECT_EQ(made->placement.transform.translation[1], 2.5f);
  EXPECT_EQ(made->placement.transform.scale[0], 0.5f);
  EXPECT_EQ(made->hasTransform, 1);
  EXPECT_FALSE(made->payload);
  EXPECT_EQ(made->animationA, 0);
  EXPECT_EQ(made->animationB, 0);
  EXPECT_EQ(made->animationC, 0);
  EXPECT_EQ(made->reapply, 1);
  // With every slot holding a live change the next comes from the heap and
  // holds the same values.
  const FixedPoolCore& core = SpawnedLocationPool::Get();
  // Holds tells a pool slot from a heap allocation by the object's address, so the test can see
  // where each change came from.
  auto pooled = [&](const SpawnedLocation* c) { return core.Holds(c); };
  EXPECT_TRUE(pooled(made.get()));
  std::vector<SharedRef<SpawnedLocation>> live;
  SharedRef<SpawnedLocation> beyond;
  // The loop may ask for one change more than there are slots, so it must meet a heap allocation
  // even if the pool were empty at the start.
  for (int32_t i = 0; i <= kSpawnedLocationSlots && !beyond; ++i) {
    SharedRef<SpawnedLocation> c;
    MakeSpawnedLocation(c, SpawnedLocation::kAnimate, -1, 12, LocationPosition{0, 1, 2}, placement, 0);
    ASSERT_TRUE(c);
    if (pooled(c.get())) {
      // Keeping a reference is what uses the pool up; a released change would give its slot back
      // and the loop would never get past the pool.
      live.push_back(c);
    } else {
      beyond = c;
    }
  }
  ASSERT_TRUE(beyond);
  // The extra one is the slot still held by the first change made above.
  EXPECT_LE(live.size() + 1, static_cast<size_t>(kSpawnedLocationSlots));
  EXPECT_EQ(beyond->action, SpawnedLocation::kAnimate);
  EXPECT_EQ(beyond->animation, 12);
  EXPECT_EQ(beyond->placement.shape, 10);
  EXPECT_EQ(beyond->reapply, 1);
}

// The last constructor argument selects small cells. Tile 63 lies in the 16-tile cell starting at
// 63 / 16 * 16 = 48, or in the 8-tile cell starting at 63 / 8 * 8 = 56. The lookup returns the
// address of a slot, so after ClearCells it still gives a valid address whose content is null.
TEST(LocationShapesTest, CellLookupBySizeAndEmptySlot) {
  SharedRef<SceneOwner> none;
  SquareLocationCells large(none, nullptr, false), small(none, nullptr, true);
  EXPECT_EQ((*large.GetLocationCell(63, 0))->firstTileX, 48);  // row 3
  EXPECT_EQ((*small.GetLocationCell(63, 0))->firstTileX, 56);  // row 7
  large.ClearCells();
  EXPECT_EQ(*large.GetLocationCell(0, 0), nullptr);
}

TEST_F(LocationQueueFixture, MatchingFollowsLayersAndExtendedClass) {
  LocationCell& cell = Cell(70, 70);
  LocationTestPlace(cell, owner, 10, 70, 70, 0);
  LocationTestPlace(cell, owner, 11, 70, 70, 30);
  // Shape 23 shares layer 0 with the placed shape 0 but is of the extended class, so the layer
  // alone is not enough for a match. Shape 2 is of the same layer and class and finds it.
  EXPECT_EQ(cell.FindLocation(*LocationTestChange(2, 1, 70, 70, 23), false), nullptr);
  EXPECT_EQ(cell.FindLocation(*LocationTestChange(2, 1, 70, 70, 2), false)->GetLocationId(), 10);
  EXPECT_EQ(cell.FindLocation(*LocationTestChange(2, 1, 70, 70, 22), false)->GetLocationId(), 11);
  // A staticlocation with an entry in the added list on top of it.
  cell.AddLocation(*LocationTestChange(2, 50, 70, 70, 22));
  // With true the lookup passes over the added list: location 50 lies on the same place, yet the
  // static 11 is returned.
  EXPECT_EQ(cell.FindLocation(*LocationTestChange(2, 1, 70, 70, 22), true)->GetLocationId(), 11);
}

TEST_F(LocationQueueFixture, ChangesApplyInArrivalOrderAndRememberWhatDiffers) {
  LocationCell& cell = Cell(70, 70);
  LocationTestPlace(cell, owner, 10, 70, 70, 10);
  queue.Append(LocationTestChange(2, 20, 70, 70, 10));
  queue.Append(LocationTestChange(2, 21, 70, 70, 10));
  // Both changes are applied in one pass. They share place and layer, hence one key, so 21
  // replaces 20 in the cell as well as in the applied entries.
  queue.Process(cells);
  EXPECT_TRUE(queue.pending.empty());
  ASSERT_EQ(cell.addedList.size(), 1u);
  EXPECT_EQ(cell.addedList[0]->id, 21);  // the later change wins
  EXPECT_EQ(queue.applied.size(), 1u);   // one entry per key
  // A removal purges the remembered change and detaches it.
  SharedRef<SpawnedLocation> remembered = queue.applied.begin()->second;
  queue.Append(LocationTestChange(3, -1, 70, 70, 10));
  queue.Process(cells);
  // Level and id of -1 mark the purged change as dead for whoever still holds it; the extra
  // reference taken above keeps it alive to be looked at.
  EXPECT_EQ(remembered->level, -1);
  EXPECT_EQ(remembered->id, -1);
  EXPECT_TRUE(cell.addedList.empty());
  // The static location is visible again: the removal is applied (hidden) and remembered.
  EXPECT_TRUE(cell.FindLocation(*LocationTestChange(2, 1, 70, 70, 10), true) == nullptr);
  // The count is the same as before, but the entry is now the removal itself.
  EXPECT_EQ(queue.applied.size(), 1u);
}

TEST_F(LocationQueueFixture, ReaddingTheStaticLocationRestoresItWithoutMemory) {
  LocationCell& cell = Cell(70, 70);
  // Rotation 1 matters: the change that puts the location back must agree in id, shape and
  // rotation to count as the static one.
  LocationEntity* stat = LocationTestPlace(cell, owner, 10, 70, 70, 10, 1);
  queue.Append(LocationTestChange(2, 20, 70, 70, 10));
  queue.Process(cells);
  EXPECT_EQ(cell.addedList.size(), 1u);
  EXPECT_EQ(queue.applied.size(), 1u);
  // Same id, rotation and shape as the static location: back to the static state.
  queue.Append(LocationTestChange(2, 10, 70, 70, 10, 1));
  queue.Process(cells);
  EXPECT_EQ(stat->hidden, 0);
  EXPECT_TRUE(cell.addedList.empty());
  // The cell is back to what the square itself provides, so there is nothing to apply again after
  // a rebuild and the entry for 20 is dropped.
  EXPECT_TRUE(queue.applied.empty());
}

TEST_F(LocationQueueFixture, AnimateIsNeverRememberedAndWaitsForAReadyCell) {
  LocationCell& cell = Cell(70, 70);
  LocationEntity* e = LocationTestPlace(cell, owner, 10, 70, 70, 10);
  SharedRef<SpawnedLocation> a = LocationTestChange(1, 10, 70, 70, 10);
  a->animation = 55;
  // Any stage but 0 means the cell is still being built. An animation needs the entity to exist,
  // so it stays pending until the stage is back at 0.
  cell.stage = 2;
  queue.Append(a);
  queue.Process(cells);
  EXPECT_EQ(queue.pending.size(), 1u);
  cell.stage = 0;
  queue.Process(cells);
  // Applying the change only hands the animation to the entity as its pending one.
  EXPECT_EQ(e->pendingAnimation, 55);
  EXPECT_TRUE(queue.applied.empty());
}

// A region built anew has lost the changes applied to it: the remembered
// changes inside it are marked and applied again, those outside are left
// alone, and a change whose cell is still being built keeps its mark until
// the cell is ready.
TEST_F(LocationQueueFixture, ARebuiltRegionGetsItsRememberedChangesAgain) {
  struct Case {
    int32_t id, x, y;
    uint8_t shape;
    bool inRegion, waitsForTheCell;
  };
  const Case cases[] = {
      {20, 70, 70, 10, true, false},  // an object: ready at once
      {22, 71, 70, 4, true, true},    // a wall decoration waits while its cell builds
      {21, 90, 90, 10, false, false},
  };
  // These are the same objects the queue remembers, so their reapply marks can be read from here.
  std::vector<SharedRef<SpawnedLocation>> changes;
  for (const Case& c : cases) {
    changes.push_back(LocationTestChange(2, c.id, c.x, c.y, c.shape));
    queue.Append(changes.back());
  }
  queue.Process(cells);
  ASSERT_EQ(queue.applied.size(), 3u);
  for (size_t i = 0; i < changes.size(); ++i) {
    EXPECT_EQ(changes[i]->reapply, 0) << "just applied: nothing to apply again";
    // Taking the locations out behind the queue's back imitates the rebuild: the cells have lost
    // them while the applied entries still stand.
    ASSERT_TRUE(Cell(cases[i].x, cases[i].y).RemoveAddedLocation(*changes[i], nullptr, false));
  }
  auto shown = [&](size_t i) { return Cell(cases[i].x, cases[i].y).FindLocation(*changes[i], false) != nullptr; };
  queue.ReplayMarked(cells);
  for (size_t i = 0; i < changes.size(); ++i) EXPECT_FALSE(shown(i)) << "nothing marked yet";

  // Tiles 70 and 71 fall in the same cell, so both changes meet this stage, but only the wall
  // decoration has to wait for it.
  Cell(70, 70).stage = 2;  // still being built
  // The box starts at tile 64 with an extent of 15: it takes in 70 and 71 and leaves out 90, whose
  // change stays unmarked and therefore unseen.
  queue.MarkForReplay(64, 64, 15, 15);
  queue.ReplayMarked(cells);
  for (size_t i = 0; i < changes.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(shown(i), c.inRegion && !c.waitsForTheCell) << c.id;
    // The mark is cleared by a successful replay only, so the waiting change still carries it and
    // the next call can pick it up without a new MarkForReplay.
    EXPECT_EQ(changes[i]->reapply, c.waitsForTheCell ? 1 : 0) << c.id;
  }
  Cell(70, 70).stage = 0;
  queue.ReplayMarked(cells);  // no new region: the waiting mark is taken up
  for (size_t i = 0; i < changes.size(); ++i) {
    EXPECT_EQ(shown(i), cases[i].inRegion) << cases[i].id;
    EXPECT_EQ(changes[i]->reapply, 0) << cases[i].id;
  }
  // Comparing the list's size shows that a replay without marks does not stack a second copy on
  // the first.
  const size_t added = Cell(70, 70).addedList.size();
  queue.ReplayMarked(cells);
  EXPECT_EQ(Cell(70, 70).addedList.size(), added) << "applied once";
}

TEST_F(LocationQueueFixture, EveryAppliedSetAndRemovalReachesTheBlockOnceAndTheReplayToo) {
  using B = LocationTestCells::BlockChange;
  LocationTestPlace(Cell(70, 70), owner, 30, 70, 70, 10);
  queue.Append(LocationTestChange(2, 31, 70, 70, 10));   // replaces the square's own location
  queue.Append(LocationTestChange(2, 30, 70, 70, 10));   // puts it back
  queue.Append(LocationTestChange(3, -1, 72, 72, 10));   // removes where the cell knows nothing
  queue.Append(LocationTestChange(1, 30, 70, 70, 10));   // an animation: the scene's entity only
  queue.Process(cells);
  EXPECT_TRUE(queue.pending.empty());
  // Setting 30 again matches the static location and arrives as a restore with no added entity,
  // hence -2. A removal arrives as a restore too, even where the cell holds nothing. The animation
  // leaves no entry.
  const std::vector<B> applied = {{2, 31, false, 31}, {2, 30, true, -2}, {3, -1, true, -2}};
  EXPECT_EQ(cells.blockChanges, applied);

  cells.blockChanges.clear();
  queue.Append(LocationTestChange(2, 32, 75, 75, 10));
  queue.Process(cells);
  ASSERT_EQ(Cell(75, 75).addedList.size(), 1u);
  EXPECT_EQ(cells.lastAdded.get(), Cell(75, 75).addedList[0].get()) << "the block is handed the cell's own location";
  queue.MarkForReplay(74, 74, 2, 2);
  queue.ReplayMarked(cells);
  // One entry comes from Process and an equal one from ReplayMarked, neither flagged as a restore.
  const std::vector<B> replayed = {{2, 32, false, 32}, {2, 32, false, 32}};
  EXPECT_EQ(cells.blockChanges, replayed);
  // The replay replaces the cell's entity and does not add to it, and the block must follow to
  // whichever entity the list holds now.
  ASSERT_EQ(Cell(75, 75).addedList.size(), 1u);
  EXPECT_EQ(cells.lastAdded.get(), Cell(75, 75).addedList[0].get());
}

TEST_F(LocationQueueFixture, PendingOutsideTheAreaIsDroppedUnlessKindKeepsIt) {
  // No square at tile 10: inside the area it waits, outside it goes.
  queue.PruneToArea(0, 0, 200);
  queue.Append(LocationTestChange(2, 5, 10, 10, 10));
  queue.Process(cells);
  EXPECT_EQ(queue.pending.size(), 1u);
  // The new area is tiles 64 to 127, so tile 10 falls outside. The waiting change has still found
  // no cell, and being outside is what lets Process drop it.
  queue.PruneToArea(64, 64, 63);
  queue.Process(cells);
  EXPECT_TRUE(queue.pending.empty());
  // With area kind 6 a change outside the area is kept, though the same tile was dropped just
  // before.
  queue.areaKind = 6;
  queue.Append(LocationTestChange(2, 5, 10, 10, 10));
  queue.Process(cells);
  EXPECT_EQ(queue.pending.size(), 1u);
}

TEST_F(LocationQueueFixture, ReadinessWaitsForAPendingRemovalOfTheSamePlace) {
  LocationCell& cell = Cell(70, 70);
  cell.stage = 3;
  // The removal is only appended and never processed, so it stays pending for the checks that
  // follow. Shapes 9 and 10 are both of layer 2, while shape 22 is of layer 3 and passes in spite
  // of the cell's stage.
  queue.Append(LocationTestChange(3, -1, 70, 70, 9));  // blocks: same layer and extended class
  EXPECT_FALSE(queue.IsReady(cell, *LocationTestChange(4, 7, 70, 70, 10)));
  EXPECT_TRUE(queue.IsReady(cell, *LocationTestChange(4, 7, 70, 70, 22)));   // other layer
  EXPECT_FALSE(queue.IsReady(cell, *LocationTestChange(2, 7, 71, 70, 5)));   // wall decoration waits
  EXPECT_FALSE(queue.IsReady(cell, *LocationTestChange(1, 7, 70, 70, 10)));  // animate never
}

TEST_F(LocationQueueFixture, PruneRemoveInBoxAndClear) {
  auto remember = [&](int32_t level, int32_t x, int32_t y) {
    auto c = LocationTestChange(2, 1, x, y, 10, 0, level);
    // Filling the applied entries directly keeps cells out of it; only the queue's own bookkeeping
    // is under test. Two entries at tile 205 get equal keys, and pruning must take out both.
    queue.applied.emplace(LocationKey::Of(*c), c);
  };
  queue.PruneToArea(0, 0, 0);
  queue.applied.clear();
  for (int32_t x : {99, 100, 204, 205}) remember(0, x, 210);
  remember(0, 205, 210);
  queue.PruneToArea(100, 200, 104);
  EXPECT_EQ(queue.applied.size(), 2u);  // 100 and 204 stay, both entries at 205 go
  // Kind 7 widens and keeps; kind 6 recomputes and keeps.
  queue.areaKind = 7;
  remember(0, 5, 5);
  queue.PruneToArea(0, 0, 10);
  // Kind 7 joins the old and the new area: min(100, 0) = 0 and max(204, 0 + 10) = 204. The entry
  // at tile 5 joins the two kept before.
  EXPECT_EQ(queue.minX, 0);
  EXPECT_EQ(queue.maxX, 204);
  EXPECT_EQ(queue.applied.size(), 3u);
  queue.areaKind = 6;
  // The area now starts at 500, far from all three entries, yet kind 6 lets them stay.
  queue.PruneToArea(500, 500, 10);
  EXPECT_EQ(queue.applied.size(), 3u);
  // Zone (0, 64..72, 80..88): upper bounds exclusive; level 1 stays.
  queue.applied.clear();
  remember(0, 64, 80);
  remember(0, 71, 87);
  remember(0, 72, 80);
  remember(1, 64, 80);
  LocationKey min, max;
  min.level = 0;
  min.x = 64;
  min.y = 80;
  max.level = 0;
  max.x = 72;
  max.y = 88;
  // Entries (64, 80) and (71, 87) go. The one at x 72 sits on the exclusive upper bound and the
  // other is on level 1, so two remain.
  queue.RemoveInBox(min, max);
  EXPECT_EQ(queue.applied.size(), 2u);
  queue.OnClientStateChanged(10, 30);
  EXPECT_TRUE(queue.applied.empty());
  // Or-ing the four bounds gives 0 only if each of them is 0.
  EXPECT_EQ(queue.minX | queue.maxX | queue.minY | queue.maxY, 0);
}

TEST_F(LocationQueueFixture, RemovalTakesAddedThenHidesTheStaticOne) {
  LocationCell& cell = Cell(70, 70);
  LocationEntity* stat = LocationTestPlace(cell, owner, 10, 70, 70, 10);
  cell.AddLocation(*LocationTestChange(2, 30, 70, 70, 10));
  ASSERT_EQ(cell.addedList.size(), 1u);
  // A set with id -1 acts as a removal. One call does both steps: it takes the added 30 out and
  // hides the static 10 beneath, which would otherwise show again.
  ApplyLocationChangeToCell(LocationTestChange(2, -1, 70, 70, 10), cell);
  EXPECT_TRUE(cell.addedList.empty());
  EXPECT_EQ(stat->hidden, 1);
  // HideLocation with id -1 takes the first visible match whatever its id.
  LocationTestPlace(cell, owner, 44, 71, 70, 10);
  EXPECT_TRUE(cell.HideLocation(*LocationTestChange(2, -1, 71, 70, 10)));
  // A different rotation restores nothing from the lists.
  EXPECT_EQ(cell.RestoreLocation(*LocationTestChange(2, 10, 70, 70, 10, 2)), nullptr);
  // A restore must agree in id, shape and rotation; only then is the hidden static location shown
  // and returned.
  EXPECT_EQ(cell.RestoreLocation(*LocationTestChange(2, 10, 70, 70, 10, 0)), stat);
}

TEST_F(LocationQueueFixture, HidingAndShowingGivesTheGroundBackOnce) {
  LocationCell& cell = Cell(70, 70);
  // Size 2 x 1 with a raise of 5 affects two tiles along x, 70 and 71, which is why both are
  // checked.
  LocationEntity* e = LocationTestPlace(cell, owner, 12, 70, 70, 22, 0, LocationTestDefinition(12, 2, 1, 5));
  e->appliesTileContribution = 1;
  ASSERT_TRUE(e->ApplyTileContribution(1));
  EXPECT_EQ(world->TileHeight(0, 70, 70), 5);
  EXPECT_EQ(world->TileHeight(0, 71, 70), 5);
  cell.HideLocation(*LocationTestChange(2, -1, 70, 70, 22));
  // Hiding subtracts the raise, 5 back to 0, and restoring adds it a single time, giving 5 and not
  // 10. Each step has to know whether the contribution is currently applied.
  EXPECT_EQ(world->TileHeight(0, 70, 70), 0);
  cell.RestoreLocation(*LocationTestChange(2, 12, 70, 70, 22));
  EXPECT_EQ(world->TileHeight(0, 70, 70), 5);
  // A ground decoration without a raise never touches the tiles.
  LocationEntity* flat = LocationTestPlace(cell, owner, 13, 72, 70, 22);
  EXPECT_TRUE(flat->ApplyTileContribution(1));
  EXPECT_EQ(world->TileHeight(0, 72, 70), 0);
}

TEST_F(LocationQueueFixture, BatchRecordsHideByFlagMaps) {
  BatchedLocation r;
  r.key = 4;
  // A record with a node of its own can be hidden singly; the second record keeps the defaults and
  // only fills the batch.
  r.hasNode = 1;
  r.x = 70;
  r.y = 70;
  r.shape = 10;
  r.rotation = 1;
  r.definition = LocationTestDefinition(9);
  r.boundsMin[0] = -100;
  r.boundsMax[0] = 100;
  r.boundsMin[2] = -50;
  r.boundsMax[2] = 50;
  BatchedLocation plain;
  plain.key = 2;
  auto batch = MakeShared<LocationBatch>(TransformNode::Create(8), owner, 0, 0, SharedRef<RenderModel>(),
                                         std::vector<BatchedLocation>{r, plain}, false, 0);
  LocationCell& cell = Cell(70, 70);
  cell.batchGroups[0].push_back(batch);
  // Rotation 1 swaps the x and z extents of the node's bounds.
  const Aabb& box = batch->records[0].node->transform->localBounds;
  // The record spans 100 to either side in x and 50 in z; the quarter turn makes that 50 in x and
  // 100 in z.
  EXPECT_FLOAT_EQ(box.max.x, 50.0f);
  EXPECT_FLOAT_EQ(box.max.z, 100.0f);
  // A batch stands for many locations, so it has no id or definition of its own; lookups go by its
  // records.
  EXPECT_EQ(batch->GetLocationId(), -1);
  EXPECT_FALSE(batch->GetDefinitionRef());
  // Hide by a lookup; a second mask-1 set changes nothing.
  EXPECT_TRUE(cell.HideLocation(*LocationTestChange(2, 9, 70, 70, 10)));
  EXPECT_EQ(batch->records[0].node->hidden, 1);
  // Clearing the mark by hand makes the next check meaningful: setting a bit that is already set
  // must not mark the map as changed again.
  batch->maps[0].dirty = 0;
  batch->SetRecordFlags(batch->maps[0], batch->records[0], 1);
  EXPECT_EQ(batch->maps[0].dirty, 0);
  // Clearing flags A needs every mask bit set.
  EXPECT_EQ(batch->maps[0].ClearFlagsA(batch->records[0].key, 3), 0);
  // Map 1 already holds bit 1 for key 4. Adding 2 makes 3, and clearing mask 1 succeeds and leaves
  // 2.
  batch->maps[1].SetFlagsA(4, 2);
  EXPECT_EQ(batch->maps[1].ClearFlagsA(batch->records[0].key, 1), 1);
  EXPECT_EQ(batch->maps[1].Find(4)->flagsA, 2);
  EXPECT_EQ(cell.RestoreLocation(*LocationTestChange(2, 9, 70, 70, 10, 1)), batch.get());
  EXPECT_EQ(batch->records[0].node->hidden, 0);
  // Bit 1 was all the entry held, so restoring the record removes the entry from the map and does
  // not leave one with zero flags.
  EXPECT_EQ(batch->maps[0].Find(4), nullptr);
}

// The entity has neither owner nor model here, so highlighting and queuing an animation must work
// without either. PlayAnimation stores the id as pending and does not start it.
TEST(LocationEntityTest, HighlightStampsAndPlayAnimation) {
  SharedRef<SceneOwner> none;
  LocationShapePlacement p;
  auto e = MakeShared<LocationEntity>(TransformNode::Create(8), none, 0, 3, p, 0, 0, 1, 1, 0, 0,
                                      SharedRef<RenderModel>());
  e->StartHighlight(7);
  EXPECT_EQ(e->frame, 7);
  EXPECT_FLOAT_EQ(e->frameMark, -1.0f);
  e->PlayAnimation(12, 1, 2, 3);
  EXPECT_EQ(e->pendingAnimation, 12);
  StaticLocation s(TransformNode::Create(8), none, 0);
  EXPECT_FALSE(s.CanAnimate());
}

}  // namespace
}  // namespace hlx
