// Location blocks of a map square: which placements a block takes, the
// detail-level slot of each (classes, overrides, shapes and the roof test
// with its clipped border), standalone placements, the world-flag answer,
// and the block grid of a square.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "model/node/TransformNode.h"
#include "world/mapsquare/SceneBuildRequest.h"
#include "world/update/LocationBlock.h"
#include "world/update/MapCellGrid.h"
#include "world/update/World.h"

namespace hlx {
namespace {

class SlotDefinitions final : public LocationDefinitionSource {
 public:
  bool Ready() const override { return true; }
  DefinitionRef<Definition> Lookup(int32_t) override { return {}; }
  void Footprint(const Definition& d, int32_t& sx, int32_t& sy, int16_t& offset) const override {
    const LocationSlotInfo& i = infos.at(d.Id());
    sx = i.sizeX;
    sy = i.sizeY;
    offset = 0;
  }
  void SlotInfo(const Definition& d, LocationSlotInfo& info) const override { info = infos.at(d.Id()); }
  std::map<int32_t, LocationSlotInfo> infos;
};

// Roofed everywhere except the listed tiles (world tile coordinates); the
// tiles looked at are recorded.
class RoofTiles final : public MapAreaTileFlags {
 public:
  bool IsBridgeTile(int32_t, int32_t) const override { return false; }
  bool IsRoofTile(int32_t, int32_t, int32_t) const override { return false; }
  int32_t GetTileFlags(int32_t, int32_t x, int32_t y) const override {
    looked.insert({x, y});
    return open.count({x, y}) != 0 ? 0 : 4;
  }
  std::set<std::pair<int32_t, int32_t>> open;
  mutable std::set<std::pair<int32_t, int32_t>> looked;
};

class PlainDefinition final : public Definition {
 public:
  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer&, uint8_t) override { return kAssetDone; }
};

SharedRef<LocationPlacement> Place(int32_t definitionId, uint8_t x, uint8_t y, uint8_t type, uint8_t rotation = 0) {
  auto p = MakeShared<LocationPlacement>();
  p->id = definitionId;
  p->x = x;
  p->y = y;
  p->type = type;
  p->rotation = rotation;
  p->level = 1;
  if (definitionId >= 0) p->definition = MakeShared<PlainDefinition>(nullptr, definitionId);
  return p;
}

TEST(LocationBlock, SlotChoice) {
  SlotDefinitions defs;
  RoofTiles tiles;
  struct Case {
    const char* what;
    LocationSlotInfo info;
    uint8_t type;
    uint8_t rotation;
    std::set<std::pair<int32_t, int32_t>> open;  // local tiles without roof
    int32_t slot;
  };
  const Case cases[] = {
      {"class 3", {false, 3, 0, 1, 1}, 10, 0, {}, 2},
      {"class 1", {false, 1, 0, 1, 1}, 10, 0, {}, 0},
      {"class 4", {false, 4, 0, 1, 1}, 0, 0, {}, 4},
      {"override 1", {false, 5, 1, 2, 2}, 0, 0, {}, 0},
      {"wall shape", {false, 5, 0, 1, 1}, 9, 0, {}, 2},
      {"decoration shape", {false, 5, 0, 1, 1}, 6, 0, {}, 0},
      {"roof shape", {false, 5, 0, 1, 1}, 15, 0, {}, 2},
      {"override 2 single", {false, 5, 2, 1, 1}, 10, 0, {}, 0},
      {"override 2 larger", {false, 5, 2, 1, 2}, 10, 0, {}, 2},
      {"1 x 1 fully roofed", {false, 5, 0, 1, 1}, 10, 0, {}, 0},
      {"1 x 1 partly open", {false, 5, 0, 1, 1}, 10, 0, {{11, 10}}, 0},
      {"2 x 2 partly open", {false, 5, 0, 2, 2}, 10, 0, {{11, 11}}, 2},
      {"2 x 2 open only outside the border", {false, 5, 0, 2, 2}, 10, 0, {{13, 13}}, 0},
      // 3 x 1 turned: footprint 1 x 3, border y 9..13; an open tile at (10, 13) counts only when turned.
      {"3 x 1 unturned", {false, 5, 0, 3, 1}, 10, 0, {{10, 13}}, 0},
      {"3 x 1 turned", {false, 5, 0, 3, 1}, 10, 1, {{10, 13}}, 2},
  };
  for (const Case& c : cases) {
    tiles.open.clear();
    for (auto [x, y] : c.open) tiles.open.insert({2 * 64 + x, 3 * 64 + y});
    auto p = Place(1, 10, 10, c.type, c.rotation);
    EXPECT_EQ(LocationBlock::ChooseSlot(*p, c.info, tiles, 2, 3), c.slot) << c.what;
  }
}

TEST(LocationBlock, TakesItsRectangleAndSortsThePlacements) {
  SlotDefinitions defs;
  defs.infos[1] = {false, 5, 0, 2, 2};
  defs.infos[2] = {true, 5, 0, 1, 1};
  defs.infos[3] = {false, 3, 0, 1, 1};
  RoofTiles tiles;
  tiles.open.insert({63, 63});  // never looked at: the roof test ends before 63
  LocationPlacementList list = {Place(1, 63, 63, 10), Place(2, 50, 50, 10), Place(3, 48, 60, 0),
                                Place(3, 47, 60, 0), Place(-1, 50, 50, 10)};
  LocationBlock block;
  block.Construct(defs, tiles, 0, 0, 48, 48, 63, 63, list);
  EXPECT_EQ(block.boundsMax[0], 16 * 512.0f);
  EXPECT_EQ(block.boundsMax[1], 32768.0f);
  ASSERT_EQ(block.standalone.size(), 1u);
  EXPECT_EQ(block.standalone[0]->id, 2);
  ASSERT_EQ(block.slots[0].instances.size(), 1u);  // the corner placement: all looked-at tiles roofed
  EXPECT_EQ(block.slots[0].instances[0].placement->id, 1);
  EXPECT_EQ(block.slots[0].instances[0].order, 0x8000000000000000ull);
  EXPECT_EQ(block.slots[0].instances[0].roofLevel, 255);
  EXPECT_EQ(list[0]->levelSlot, 0);
  ASSERT_EQ(block.slots[2].instances.size(), 1u);  // class 3, inside; the one at column 47 is not
  EXPECT_EQ(list[2]->levelSlot, 2);
  EXPECT_EQ(tiles.looked.count({63, 63}), 0u);
  EXPECT_EQ(tiles.looked.count({62, 62}), 1u);
}

TEST(LocationBlock, WorldFlagValueAndTheSquaresBlockGrid) {
  MapCellGrid cells;
  cells.Reset(0, 0, 3, 3);
  LocationBlock block;
  block.squareX = 1;
  block.squareY = 2;
  EXPECT_EQ(block.GetWorldFlagValue(4, cells), 10.0f);
  EXPECT_EQ(block.GetWorldFlagValue(0, cells), 0.0f);
  EXPECT_EQ(block.GetWorldFlagValue(32 | 4, cells), 0.0f);  // no square
  auto node = MakeShared<MapSquareNode>(1, 2, SharedRef<MapRegionLayout>());
  cells.FindCell(1, 2)->node = node;
  node->busy = true;
  EXPECT_EQ(block.GetWorldFlagValue(32 | 4, cells), 10.0f);
  block.levelWanted = 1;
  EXPECT_EQ(block.GetWorldFlagValue(32 | 4, cells), 0.0f);

  // A square without blocks, or a tile outside it, has no block.
  EXPECT_EQ(node->BlockAt(5, 5), nullptr);
  SlotDefinitions defs;
  defs.infos[1] = {false, 5, 0, 1, 1};
  RoofTiles tiles;
  node->placements = {Place(1, 20, 40, 10)};
  node->BuildLocationBlocks(defs, tiles);
  ASSERT_EQ(node->blocks.size(), 16u);
  LocationBlock* holder = node->BlockAt(20, 40);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->x0, 16);
  EXPECT_EQ(holder->y0, 32);
  EXPECT_EQ(holder->slots[0].instances.size(), 1u);
  EXPECT_EQ(node->BlockAt(64, 0), nullptr);
  EXPECT_EQ(node->BlockAt(-1, 0), nullptr);
  auto region = MakeShared<MapSquareNode>(1, 1, MakeShared<MapRegionLayout>());
  region->BuildLocationBlocks(defs, tiles);
  ASSERT_EQ(region->blocks.size(), 64u);
  EXPECT_EQ(region->BlockAt(63, 63)->x0, 56);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

SpawnedLocation Change(int32_t definitionId, uint8_t type, uint8_t rotation = 0) {
  SpawnedLocation c;
  c.level = 0;
  c.x = 64 + 5;
  c.y = 128 + 6;
  c.placement.shape = type;
  c.placement.rotation = rotation;
  c.id = definitionId;
  c.action = SpawnedLocation::kSet;
  return c;
}

// What a change with data for its model carries: it never stands for a hidden location.
class ModelData final : public LocationPayload {};

LocationBlock BlockWithStanding(int32_t definitionId, uint8_t type, bool hidden) {
  LocationBlock block;
  block.squareX = 1;
  block.squareY = 2;
  block.x0 = 0;
  block.y0 = 0;
  block.x1 = 15;
  block.y1 = 15;
  auto p = MakeShared<LocationPlacement>();
  p->id = definitionId;
  p->x = 5;
  p->y = 6;
  p->type = type;
  p->decorationOffset = 17;
  p->translation[0] = 99.0f;
  block.standalone.push_back(p);
  block.MakeStandaloneEntities();
  block.standaloneEntities[0]->hidden = hidden ? 1 : 0;
  return block;
}

TEST(LocationChange, AddLocationTakesOverOrMakesNew) {
  // Type 5 on an occupied spot takes the decoration value; type 10 does not.
  LocationBlock a = BlockWithStanding(7, 5, false);
  auto decorated = a.AddLocation(Change(8, 5));
  ASSERT_TRUE(decorated);
  EXPECT_EQ(decorated->placementTag, 17);
  EXPECT_EQ(decorated->placement.transform.translation[0], 99.0f);  // the existing entity's attributes
  EXPECT_TRUE(decorated->fadedIn);
  ASSERT_TRUE(decorated->changeRecord);
  EXPECT_EQ(decorated->changeRecord->id, -1);
  EXPECT_EQ(decorated->cellX, 5);
  EXPECT_EQ(a.changeNotifications, 1);
  LocationBlock b = BlockWithStanding(7, 10, false);
  auto scenery = b.AddLocation(Change(8, 10));
  EXPECT_EQ(scenery->placementTag, -1);

  // Nothing on the spot: default attributes even with the own-attributes flag.
  LocationBlock empty;
  SpawnedLocation own = Change(8, 10);
  own.hasTransform = 1;
  own.placement.transform.translation[1] = 5.0f;
  auto fresh = empty.AddLocation(own);
  EXPECT_EQ(fresh->placement.transform.translation[1], 0.0f);
  EXPECT_EQ(fresh->placement.transform.rotation[3], 1.0f);
  EXPECT_EQ(fresh->placement.transform.scale[0], 1.0f);

  // A hidden standalone entity of the same definition comes back; with the new-entity flag it does not.
  LocationBlock c = BlockWithStanding(7, 10, true);
  auto shown = c.AddLocation(Change(7, 10));
  EXPECT_EQ(shown.get(), c.standaloneEntities[0].get());
  EXPECT_EQ(shown->hidden, 0);
  EXPECT_EQ(shown->animationRestarts, 1);
  EXPECT_TRUE(c.extraEntities.empty());
  LocationBlock d = BlockWithStanding(7, 10, true);
  SpawnedLocation always = Change(7, 10);
  always.payload = MakeShared<ModelData>();
  auto made = d.AddLocation(always);
  EXPECT_NE(made.get(), d.standaloneEntities[0].get());
  EXPECT_EQ(d.extraEntities.size(), 1u);

  // A second change on the spot replaces the first (strict removal of a changed entity).
  auto again = d.AddLocation(always);
  ASSERT_EQ(d.extraEntities.size(), 1u);
  EXPECT_EQ(d.extraEntities[0].get(), again.get());
  // A removal takes a finished extra entity away in the normal pass and
  // leaves the standalone one; when the normal pass finds nothing, the
  // standalone location is hidden.
  LocationBlock e = BlockWithStanding(7, 10, false);
  e.ApplyChange(Change(9, 10));
  ASSERT_EQ(e.extraEntities.size(), 1u);
  e.extraEntities[0]->modelInPlace = true;
  e.extraEntities[0]->changeRecord.Reset();
  EXPECT_FALSE(e.ApplyChange(Change(-1, 10)));
  EXPECT_TRUE(e.extraEntities.empty());
  EXPECT_EQ(e.standaloneEntities[0]->hidden, 0);
  e.ApplyChange(Change(-1, 10));
  EXPECT_NE(e.standaloneEntities[0]->hidden, 0);
}

TEST(LocationChange, TheWorldHandsChangesToTheBlockOfTheirTile) {
  World world(WorldServices{}, 0, 0, 4, 4, 0, 0);
  // No square there: nothing to act on.
  EXPECT_FALSE(world.ApplyLocationChange(Change(8, 10)));
  auto node = MakeShared<MapSquareNode>(1, 2, SharedRef<MapRegionLayout>());
  world.Cells().FindCell(1, 2)->node = node;
  // A square whose blocks are not built: still nothing, and no crash.
  EXPECT_FALSE(world.ApplyLocationChange(Change(8, 10)));
  SlotDefinitions defs;
  RoofTiles tiles;
  node->BuildLocationBlocks(defs, tiles);
  auto entity = world.ApplyLocationChange(Change(8, 10));
  ASSERT_TRUE(entity);
  EXPECT_EQ(node->BlockAt(5, 6)->extraEntities.size(), 1u);
}

TEST(LocationChange, RestoringTheSpotShowsTheOwnLocationAndDropsEveryAddedOne) {
  LocationBlock block = BlockWithStanding(7, 10, true);
  SpawnedLocation always = Change(9, 10);
  always.payload = MakeShared<ModelData>();
  block.AddLocation(always);
  block.extraEntities[0]->modelInPlace = true;  // finished and handed over: a second change leaves it
  block.extraEntities[0]->changeRecord.Reset();
  block.AddLocation(always);
  ASSERT_EQ(block.extraEntities.size(), 2u);
  auto shown = block.RestoreSpot(Change(7, 10));
  EXPECT_EQ(shown.get(), block.standaloneEntities[0].get());
  EXPECT_EQ(block.standaloneEntities[0]->hidden, 0);
  EXPECT_TRUE(block.extraEntities.empty());
  // Another definition shows nothing but still clears the spot.
  LocationBlock other = BlockWithStanding(7, 10, true);
  other.AddLocation(always);
  EXPECT_FALSE(other.RestoreSpot(Change(8, 10)));
  EXPECT_NE(other.standaloneEntities[0]->hidden, 0);
  EXPECT_TRUE(other.extraEntities.empty());
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

class FakeJob final : public LocationLevelJob {
 public:
  bool Complete() const override { return complete; }
  bool ErrorSet() const override { return error; }
  int32_t ResultCode() const override { return code; }
  void Cancel() override { ++cancelled; }
  bool complete = false;
  bool error = false;
  int32_t code = 0;
  int32_t cancelled = 0;
};

class FakeRequests final : public LocationLevelRequests {
 public:
  SharedRef<LocationLevelJob> StartLevel(LocationBlock&, int32_t level, LocationLevelSlot&, int32_t priority) override {
    started.push_back({level, priority});
    if (!admit) return {};
    auto job = MakeShared<FakeJob>();
    jobs[level] = job;
    return job;
  }
  bool admit = true;
  std::vector<std::pair<int32_t, int32_t>> started;
  std::map<int32_t, SharedRef<FakeJob>> jobs;
};

LocationBlock BlockWithLevels(std::initializer_list<int32_t> levels) {
  LocationBlock block;
  for (int32_t level : levels) {
    LocationSlotInstance instance;
    instance.placement = MakeShared<LocationPlacement>();
    block.slots[static_cast<size_t>(level)].instances.push_back(instance);
  }
  return block;
}

TEST(LocationLevelBuild, MergesRunCoarseToFineAndCompleteTheBlock) {
  LocationBlock block = BlockWithLevels({0, 2, 4});
  FakeRequests requests;
  block.levelWanted = 0;
  EXPECT_FALSE(block.BuildLevels(&requests, nullptr, false));
  EXPECT_EQ(block.registered, 1);
  // Every needed level asks for its merge, 4 first, with its priority.
  EXPECT_EQ(requests.started, (std::vector<std::pair<int32_t, int32_t>>{{4, 4096}, {2, 16384}, {0, 32768}}));
  EXPECT_EQ(block.slots[4].jobInFlight, 1);
  // Level 4 completes with batches and a separate entity; level 2 fails for good; level 0 errs and is asked again.
  auto batch = MakeShared<MergedLocationObject>(TransformNode::Create(2), nullptr, 0, 0, std::shared_ptr<RenderModel>(),
                                                std::vector<MergedLocationPart>{});
  requests.jobs[4]->complete = true;
  requests.jobs[4]->batches = {SharedRef<LocationBatch>(batch)};
  requests.jobs[4]->entities = {LocationEntity::Create({}, 0, 1, LocationShapePlacement{}, 0, 0, 0, 0)};
  requests.jobs[2]->complete = true;
  requests.jobs[2]->code = 5;
  requests.jobs[0]->error = true;
  requests.started.clear();
  EXPECT_FALSE(block.BuildLevels(&requests, nullptr, false));
  EXPECT_EQ(block.slots[4].built, 1);
  EXPECT_EQ(block.slots[4].models.size(), 1u);
  ASSERT_EQ(block.batchEntities.size(), 1u);
  EXPECT_EQ(block.batchEntities[0]->batchLevel, 4);
  EXPECT_EQ(block.slots[2].built, 0);
  EXPECT_EQ(block.slots[2].jobInFlight, 0);
  EXPECT_EQ(block.slots[0].jobInFlight, 0);
  EXPECT_TRUE(requests.started.empty());  // the erred level is asked again on the next call
  EXPECT_FALSE(block.BuildLevels(&requests, nullptr, false));
  // Level 2 is asked again while the block is not complete.
  EXPECT_EQ(requests.started, (std::vector<std::pair<int32_t, int32_t>>{{2, 16384}, {0, 32768}}));
  requests.jobs[2]->complete = true;
  requests.jobs[2]->code = 5;
  requests.jobs[0]->complete = true;
  EXPECT_TRUE(block.BuildLevels(&requests, nullptr, false));
  EXPECT_EQ(block.levelBuilt, 0);
  EXPECT_EQ(block.levelMark, 0);
  EXPECT_EQ(block.batchEntities[0]->levelBuilt, 0);

  // Wanting level 3 drops levels 0 to 2 (their entities with them) and keeps level 4.
  block.levelWanted = 3;
  EXPECT_TRUE(block.BuildLevels(&requests, nullptr, false));
  EXPECT_EQ(block.slots[0].built, 0);
  EXPECT_EQ(block.slots[4].built, 1);
  EXPECT_EQ(block.batchEntities.size(), 1u);
  EXPECT_EQ(block.levelBuilt, 3);
  // Kept levels survive a coarser wish.
  LocationBlock kept = BlockWithLevels({0});
  kept.BuildLevels(nullptr, nullptr, false);
  kept.slots[0].built = 1;
  kept.levelWanted = 2;
  EXPECT_TRUE(kept.BuildLevels(nullptr, nullptr, true));
  EXPECT_EQ(kept.slots[0].built, 1);
}

TEST(LocationLevelBuild, RunningMergesAreCancelledWhenTheirLevelIsDropped) {
  LocationBlock block = BlockWithLevels({1});
  FakeRequests requests;
  block.BuildLevels(&requests, nullptr, false);
  auto job = requests.jobs[1];
  block.levelWanted = 2;
  EXPECT_TRUE(block.BuildLevels(&requests, nullptr, false));
  EXPECT_EQ(job->cancelled, 1);
  EXPECT_FALSE(block.slots[1].job);
  EXPECT_EQ(block.levelMark, 2);
  // A pool without room leaves the level waiting.
  LocationBlock waiting = BlockWithLevels({0});
  requests.admit = false;
  EXPECT_FALSE(waiting.BuildLevels(&requests, nullptr, false));
  EXPECT_EQ(waiting.slots[0].jobInFlight, 0);
}

TEST(LocationLevelBuild, CoarseBlocksWaitForEveryNearSquare) {
  auto node = MakeShared<MapSquareNode>(0, 0, SharedRef<MapRegionLayout>());
  SlotDefinitions defs;
  RoofTiles tiles;
  node->BuildLocationBlocks(defs, tiles);
  node->busy = true;
  for (auto& block : node->blocks) block->levelWanted = 1;
  node->blocks[0]->levelWanted = 0;
  bool finished = true;
  EXPECT_TRUE(node->BuildLocationBlockLevels(nullptr, nullptr, false, false, finished));
  EXPECT_FALSE(finished);
  EXPECT_EQ(node->finished, 1);  // its level-0 block is built
  EXPECT_EQ(node->blocks[1]->levelBuilt, 6);
  finished = true;
  node->BuildLocationBlockLevels(nullptr, nullptr, true, false, finished);
  EXPECT_FALSE(finished);  // the coarse blocks joined the newly loaded regions this call
  finished = true;
  node->BuildLocationBlockLevels(nullptr, nullptr, true, false, finished);
  EXPECT_TRUE(finished);
  EXPECT_EQ(node->blocks[1]->levelBuilt, 1);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// A block of square (1, 2) whose level 0 holds one merged batch of two
// locations: definition 7 (type 10) on the changes' spot and definition 8
// on the next tile.
LocationBlock BlockWithMergedSpot() {
  LocationBlock block;
  block.squareX = 1;
  block.squareY = 2;
  std::vector<MergedLocationPart> parts(2);
  parts[0].pickId = 11;
  parts[0].locationId = 7;
  parts[0].shape = 10;
  parts[0].worldTileX = 64 + 5;
  parts[0].worldTileZ = 128 + 6;
  parts[1].pickId = 12;
  parts[1].locationId = 8;
  parts[1].shape = 10;
  parts[1].worldTileX = 64 + 6;
  parts[1].worldTileZ = 128 + 6;
  TransformNode* node = TransformNode::Create(2);
  auto batch = MakeShared<MergedLocationObject>(node, nullptr, 0, 0, std::shared_ptr<RenderModel>(), parts);
  block.slots[0].models.push_back(SharedRef<LocationBatch>(batch));
  return block;
}

bool MergedHidden(LocationBlock& block, int32_t key) {
  auto* batch = dynamic_cast<MergedLocationObject*>(block.slots[0].models[0].get());
  for (const LocationFlagMap& map : batch->maps) {
    const KeyedFlagEntry* entry = map.Find(key);
    if (entry == nullptr || (entry->flagsA & LocationFlagMap::kHidden) == 0) return false;
  }
  return true;
}

TEST(LocationChange, ARemovalHidesTheMergedLocationOnTheSpotAndARestoreShowsItAgain) {
  LocationBlock block = BlockWithMergedSpot();
  // No entity stands there: the removal hides the merged record of the spot only.
  EXPECT_FALSE(block.ApplyChange(Change(-1, 10)));
  EXPECT_TRUE(MergedHidden(block, 11));
  EXPECT_FALSE(MergedHidden(block, 12));
  // Another layer on the spot (a wall) leaves the object hidden and touches nothing else.
  EXPECT_FALSE(block.ApplyChange(Change(-1, 0)));
  EXPECT_FALSE(MergedHidden(block, 12));
  // Another definition does not bring it back; its own does.
  block.RestoreSpot(Change(8, 10));
  EXPECT_TRUE(MergedHidden(block, 11));
  block.RestoreSpot(Change(7, 10, 1));
  EXPECT_TRUE(MergedHidden(block, 11)) << "another rotation";
  block.RestoreSpot(Change(7, 10));
  EXPECT_FALSE(MergedHidden(block, 11));
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// The location cells of square (1, 2), in 16- or 8-tile cells.
class SquareOneTwoCells final : public LocationCellSource {
 public:
  explicit SquareOneTwoCells(bool smallCells) : cells(SharedRef<SceneOwner>(), nullptr, smallCells) {}
  bool HasCurrentMap() override { return true; }
  LocationCell* FindCell(int32_t tileX, int32_t tileY) override {
    if ((tileX >> 6) != 1 || (tileY >> 6) != 2) return nullptr;
    return *cells.GetLocationCell(tileX & 63, tileY & 63);
  }
  SquareLocationCells* SquareCells(int32_t x, int32_t y) override { return x == 1 && y == 2 ? &cells : nullptr; }
  void ChangeBlock(const SpawnedLocation&, bool, const SharedRef<LocationEntity>&) override {}
  SquareLocationCells cells;
};

// A level-0 merge of the two locations of BlockWithMergedSpot, as the scene
// build hands it in: the batch node at the square's corner, the records'
// positions square-local at their tiles' centres.
SharedRef<LocationBatch> MergedSpotBatch() {
  std::vector<MergedLocationPart> parts(2);
  for (size_t i = 0; i < parts.size(); ++i) {
    parts[i].pickId = static_cast<int32_t>(11 + i);
    parts[i].locationId = static_cast<int32_t>(7 + i);
    parts[i].shape = 10;
    parts[i].worldTileX = 64 + 5 + static_cast<int32_t>(i);
    parts[i].worldTileZ = 128 + 6;
    parts[i].position[0] = static_cast<float>((5 + i) * 512 + 256);
    parts[i].position[2] = 6 * 512 + 256;
  }
  TransformNode* node = TransformNode::Create(2);
  node->position[0] = 64 * 512.0f;
  node->position[2] = 128 * 512.0f;
  return SharedRef<LocationBatch>(
      MakeShared<MergedLocationObject>(node, nullptr, 0, 0, std::shared_ptr<RenderModel>(), parts));
}

bool CellHolds(LocationCell* cell, size_t group, const LocationBatch* batch) {
  for (const auto& held : cell->batchGroups[group]) {
    if (held.get() == batch) return true;
  }
  return false;
}

TEST(LocationBlock, ItsMergedBatchesStandInTheBatchGroupsOfItsCellsWhileItsLevelIsBuilt) {
  SquareOneTwoCells source(false);
  SharedRef<LocationBatch> batch = MergedSpotBatch();
  LocationCell* cell = source.FindCell(64 + 5, 128 + 6);
  ASSERT_NE(cell, nullptr);
  {
    LocationBlock block = BlockWithLevels({0});
    block.squareX = 1;
    block.squareY = 2;
    block.x0 = block.y0 = 0;
    block.x1 = block.y1 = 15;
    block.cells = &source;
    FakeRequests requests;
    block.BuildLevels(&requests, nullptr, false);
    EXPECT_TRUE(cell->batchGroups[0].empty()) << "nothing while the merge runs";
    requests.jobs[0]->complete = true;
    requests.jobs[0]->batches = {batch};
    EXPECT_TRUE(block.BuildLevels(&requests, nullptr, false));
    // The level's batch stands in group 0 of the one cell the block covers.
    ASSERT_EQ(cell->batchGroups[0].size(), 1u);
    EXPECT_EQ(cell->batchGroups[0][0].get(), batch.get());
    for (size_t g = 1; g < LocationCell::kBatchGroups; ++g) EXPECT_TRUE(cell->batchGroups[g].empty());
    EXPECT_TRUE(source.FindCell(64 + 16, 128)->batchGroups[0].empty()) << "a cell outside the block";

    // The block hides the merged location; the cell's area clear over the
    // world box of its tile shows it again, and leaves the other record alone.
    EXPECT_FALSE(block.ApplyChange(Change(-1, 10)));
    ASSERT_TRUE(MergedHidden(block, 11));
    SpawnedLocation other = Change(-1, 10);
    other.x += 1;
    block.ApplyChange(other);
    ASSERT_TRUE(MergedHidden(block, 12));
    LocationBox min, max;
    min.level = max.level = 0;
    min.x = (64 + 5) * 512.0f;
    min.z = (128 + 6) * 512.0f;
    max.x = min.x + 511.0f;
    max.z = min.z + 511.0f;
    cell->ClearBox(max, min);
    EXPECT_FALSE(MergedHidden(block, 11));
    EXPECT_TRUE(MergedHidden(block, 12)) << "its tile lies outside the box";

    // A cell made after the block gets the batch once, however often it registers.
    block.RegisterInCells();
    block.RegisterInCells();
    EXPECT_EQ(cell->batchGroups[0].size(), 1u);

    // Dropping the level takes the batch out of the cell.
    block.DropLevel(0);
    EXPECT_TRUE(cell->batchGroups[0].empty());
    block.slots[0].models = {batch};
    block.RegisterInCells();
    ASSERT_EQ(cell->batchGroups[0].size(), 1u);
  }
  // So does the block's end.
  EXPECT_TRUE(cell->batchGroups[0].empty());

  // A 16-tile block over 8-tile cells stands in each of the four it covers.
  SquareOneTwoCells small(true);
  {
    LocationBlock block;
    block.squareX = 1;
    block.squareY = 2;
    block.x0 = block.y0 = 16;
    block.x1 = block.y1 = 31;
    block.cells = &small;
    block.slots[3].models = {batch};
    block.RegisterInCells();
    for (int32_t tx : {16, 24}) {
      for (int32_t ty : {16, 24}) EXPECT_TRUE(CellHolds(small.FindCell(64 + tx, 128 + ty), 3, batch.get())) << tx << " " << ty;
    }
    EXPECT_FALSE(CellHolds(small.FindCell(64 + 32, 128 + 16), 3, batch.get()));
    EXPECT_FALSE(CellHolds(small.FindCell(64 + 8, 128 + 16), 3, batch.get()));
  }
  for (int32_t tx : {16, 24}) EXPECT_FALSE(CellHolds(small.FindCell(64 + tx, 128 + 16), 3, batch.get()));
}

}  // namespace
}  // namespace hlx
