// The map-square scene request: its constructed state, the texture
// descriptors, the staged poll over hand-made terrain files (plane bytes,
// areas, shared definitions) and the test world's squares built through it
// on the real asset worker pool with 1 and 6 workers.
#include <gtest/gtest.h>
#include <json/json.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "assets/pool/AssetWorkerPool.h"
#include "world/mapsquare/MapSquareSceneRequest.h"
#include "tests/support/TestWorldSceneSources.h"

namespace hlx {
namespace {

using test::SceneMaterials;
using test::SceneTestWorld;
using test::SceneTileDefinitions;
using test::TerrainOf;

// A terrain file of 66 x 66 empty tiles per plane; one tile per plane
// names (underlay, overlay).
std::vector<uint8_t> HandMadeTerrain(const std::vector<std::tuple<uint8_t, int32_t, int32_t>>& planes) {
  std::vector<uint8_t> out;
  for (const auto& [plane, underlay, overlay] : planes) {
    out.push_back(plane);
    for (int32_t i = 0; i < 66 * 66; ++i) {
      // Tile 100, counted in file order, is the only one with content. The others take two zero
      // bytes each, so a plane with underlay 1 and no overlay is 1 + 4355 * 2 + 6 = 8717 bytes
      // long.
      if (i != 100) {
        out.push_back(0);
        out.push_back(0);
        continue;
      }
      out.push_back(1);
      out.push_back(3);
      // Ids are stored plus one, so -1 becomes 0 and means none. The extra bytes follow only when
      // an id is present: underlay 1 without an overlay gives 1, 3, 2, 0, 0, 0 for the whole tile.
      // Writing the extra bytes after a 0 would shift every later tile.
      out.push_back(static_cast<uint8_t>(underlay + 1));
      if (underlay != -1) {
        out.push_back(0);
        out.push_back(0);
      }
      out.push_back(static_cast<uint8_t>(overlay + 1));
      if (overlay != -1) out.push_back(0);
    }
  }
  return out;
}

SharedRef<MapSquareSceneRequest> SceneRequest(std::vector<std::vector<uint8_t>> files, SceneTileDefinitions& tiles,
                                              MapSquareMaterialContext* materials,
                                              SharedRef<MapSquareArea> area = {}) {
  MapSquareSceneConstruction c;
  c.x = 50;
  c.y = 50;
  c.detail = 3;
  c.area = std::move(area);
  auto r = MakeMapSquareSceneRequest(materials, 70000, c);
  // Placing the files in the payload before the first poll lets the request decode them without a
  // cache, which is why the stage test can poll with null arguments. The request is given the
  // address of the tile definitions, so they must outlive it.
  r->Payload()->files = std::move(files);
  r->tileDefinitions = &tiles;
  return r;
}

// Runs the pool's update on the calling thread before each check and yields so that the workers
// can progress. The loop is bounded, so a request that does not finish turns into a false return
// and a failed assertion instead of a hang.
template <typename Done>
bool SceneUpdateUntil(AssetWorkerPool& pool, Done done) {
  for (int64_t i = 0; i < 20000000; ++i) {
    pool.Update();
    if (done()) return true;
    std::this_thread::yield();
  }
  return false;
}

TEST(MapSquareSceneRequest, ConstructedEmptyFromItsParameters) {
  std::vector<SharedRef<MapSquareSceneRequest>> made;
  auto second = MakeShared<AssetObject>();
  for (int i = 0; i < 40; ++i) {  // the last eight payloads come from the heap
    MapSquareSceneConstruction c;
    c.x = i;
    c.y = 2 * i;
    c.detail = 4;
    c.second = SharedRef<AssetObject>(second);
    c.flag = 0;
    made.push_back(MakeMapSquareSceneRequest(nullptr, 9, c));
  }
  for (int i = 0; i < 40; ++i) {
    const MapSquareSceneRequest& r = *made[static_cast<size_t>(i)];
    EXPECT_EQ(r.id, -1);
    EXPECT_EQ(r.kind, kAssetJobSceneBuild);
    EXPECT_EQ(r.priority, 9);
    EXPECT_EQ(r.State(), kAssetStateNew);
    EXPECT_EQ(r.Error(), kAssetErrorUnset);
    EXPECT_FALSE(r.input || r.jobResult || r.result);
    // Adding the stage marks checks all five at once: the sum is 0 when no stage has run yet.
    EXPECT_EQ(r.decoded + r.secondResolved + r.firstResolved + r.texturesRequested + r.indexMapsBuilt, 0);
    ASSERT_NE(r.Payload(), nullptr);
    EXPECT_EQ(r.Payload()->x, i);
    EXPECT_EQ(r.Payload()->y, 2 * i);
    EXPECT_EQ(r.Payload()->detail, 4);
    EXPECT_EQ(r.Payload()->flag, 0);
    // Comparing addresses shows that all 40 payloads refer to the one object passed in, not to
    // copies of it.
    EXPECT_EQ(r.Payload()->second.get(), second.get());
    EXPECT_TRUE(r.Payload()->files.empty());
  }
  // Without a cache the first poll's fetch cannot be made.
  EXPECT_TRUE(IsFailed(made[0]->Poll(nullptr, nullptr)));
}

// As the rows show, flag C puts the detail texture in slot 0 and the base in slot 3. In mode 1,
// flag D or F puts the secondary in slot 1 and the base in slot 4; row two has flag D in mode 0
// and gets neither. A default-set record in mode 0 yields nothing, even when compound; otherwise a
// compound record passes its six references through unchanged.
TEST(MapSquareSceneRequest, TextureDescriptors) {
  struct Case {
    bool compound, defaultSet, c, d, f;
    int32_t mode;
    std::array<int32_t, 6> want;
  };
  // base 11, detail 12, secondary 13; a compound record's references 1-6.
  const Case cases[] = {
      {false, true, true, true, false, 0, {-1, -1, -1, 0, 0, 0}},
      {false, false, false, true, false, 0, {-1, -1, -1, 0, 0, 0}},
      {false, false, true, false, false, 0, {12, -1, -1, 11, 0, 0}},
      {false, true, true, true, false, 1, {12, 13, -1, 11, 11, 0}},
      {false, true, true, false, false, 1, {12, -1, -1, 11, 0, 0}},
      {false, true, false, false, true, 1, {-1, 13, -1, 0, 11, 0}},
      {false, true, false, false, false, 1, {-1, -1, -1, 0, 0, 0}},
      {true, true, false, false, false, 0, {-1, -1, -1, 0, 0, 0}},
      {true, false, false, false, false, 0, {1, 2, 3, 4, 5, 6}},
      {true, true, false, false, false, 2, {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    MapSquareTextureRecord r;
    r.compound = c.compound;
    r.defaultSet = c.defaultSet;
    r.flagC = c.c;
    r.flagD = c.d;
    r.flagF = c.f;
    r.base = 11;
    r.detail = 12;
    r.secondary = 13;
    r.references = {1, 2, 3, 4, 5, 6};
    const MapSquareTextureDescriptor d = MakeMapSquareTextureDescriptor(3, 40, r, c.mode);
    EXPECT_EQ(d.textureId, 40);
    // The message prints the row's flags and mode in one run of digits, so a failure can be
    // matched to its case.
    EXPECT_EQ(d.references, c.want) << c.compound << c.defaultSet << c.c << c.d << c.f << c.mode;
  }
  // A first argument of -1 gives a descriptor without a texture, although a texture id of 40 is
  // passed.
  const MapSquareTextureDescriptor none = MakeMapSquareTextureDescriptor(-1, 40, MapSquareTextureRecord{}, 1);
  EXPECT_EQ(none.textureId, -1);
}

TEST(MapSquareSceneRequest, StagesOverHandMadeFiles) {
  SceneTileDefinitions tiles;
  SceneMaterials materials;
  // Makes the definition of underlay 1 report that it is loading the first time it is asked for,
  // so the first poll has to stop partway through.
  tiles.pendingOnce = {1};
  // Planes 0 and 2 name the same underlay; an overlay with a material on plane 2.
  auto r = SceneRequest({HandMadeTerrain({{0, 1, -1}, {2, 1, 2}})}, tiles, &materials);
  EXPECT_TRUE(IsPending(r->Poll(nullptr, nullptr)));  // underlay 1 still loading
  EXPECT_EQ(r->decoded, 1);
  EXPECT_EQ(r->secondResolved, 1);
  EXPECT_EQ(r->firstResolved, 0);
  // The second poll carries on from the stage marks checked above: decoding is done, and only the
  // underlay had to be asked for again.
  ASSERT_TRUE(IsDone(r->Poll(nullptr, nullptr)));
  const MapSquareSceneInput& in = *r->Payload();
  ASSERT_EQ(in.firstDefinitions.size(), 1u);  // stored once for both planes
  EXPECT_EQ(in.firstDefinitions[0].textureId, 5);
  EXPECT_EQ(r->materialIds[0], (std::set<int32_t>{5}));
  // Material 5 comes from the shared underlay and 9 from the overlay, which only plane 2 names.
  // Plane 1 is not in the file, so its set is empty, yet it still gets an empty index map below.
  EXPECT_EQ(r->materialIds[2], (std::set<int32_t>{5, 9}));
  EXPECT_TRUE(r->materialIds[1].empty());
  EXPECT_EQ(materials.requests, 2);  // planes 0 and 2
  ASSERT_TRUE(in.indexMaps[2]);
  EXPECT_EQ(in.indexMaps[2]->at(9).materialValue, 91);
  EXPECT_EQ(in.indexMaps[2]->at(9).flagByte, 10);
  EXPECT_TRUE(in.indexMaps[1] && in.indexMaps[1]->empty());
  ASSERT_TRUE(r->input);
  // The job input is the very object kept in the payload, and its material maps are the request's
  // index maps, shared and not copied.
  EXPECT_EQ(r->input.get(), in.build.get());
  EXPECT_EQ(in.build->materialMaps[2].get(), in.indexMaps[2].get());

  // With an area every material goes to all four planes.
  auto area = MakeShared<MapSquareArea>();
  area->squares = {{50, 50}};
  auto a = SceneRequest({HandMadeTerrain({{0, 1, -1}})}, tiles, &materials, area);
  ASSERT_TRUE(IsDone(a->Poll(nullptr, nullptr)));
  for (const auto& set : a->materialIds) EXPECT_EQ(set, (std::set<int32_t>{5}));

}

TEST(MapSquareSceneRequest, MalformedFilesAndEmptyAreasLeaveNoResult) {
  SceneTileDefinitions tiles;
  AssetWorkerPool pool(nullptr, nullptr, 2);
  std::vector<uint8_t> cut = HandMadeTerrain({{0, 1, -1}});
  // Keeps 4358 of 8717 bytes, so the plane byte and tile 100 are intact and the data runs out in
  // the middle of a later tile.
  cut.resize(cut.size() / 2);
  std::vector<SharedRef<MapSquareSceneRequest>> bad = {
      SceneRequest({HandMadeTerrain({{4, 1, -1}})}, tiles, nullptr),  // plane 4
      SceneRequest({HandMadeTerrain({{9, 1, -1}})}, tiles, nullptr),  // plane 9
      SceneRequest({cut}, tiles, nullptr),                             // ends inside a block
      SceneRequest({}, tiles, nullptr, MakeShared<MapSquareArea>()),   // an area without squares
  };
  auto outside = MakeShared<MapSquareArea>();
  outside->squares = {{128, 3}};
  bad.push_back(SceneRequest({}, tiles, nullptr, outside));
  for (auto& r : bad) pool.Submit(SharedRef<AssetRequest>(r));
  ASSERT_TRUE(SceneUpdateUntil(pool, [&] {
    for (auto& r : bad) {
      // A bad request may end either finished or cancelled, so both count as done. Waiting for the
      // finished state alone could use up the whole loop.
      if (r->State() != kAssetStateFinished && !r->IsCancelled()) return false;
    }
    return true;
  }));
  for (auto& r : bad) {
    EXPECT_NE(r->Error(), kAssetErrorNone);
    EXPECT_FALSE(r->result);
  }
  pool.Stop();
}

class MapSquareSceneOnWorkers : public testing::TestWithParam<int32_t> {};

TEST_P(MapSquareSceneOnWorkers, TestWorldSquaresBuildIntoSceneResults) {
  SceneTileDefinitions tiles;
  SceneMaterials materials;
  AssetWorkerPool pool(nullptr, nullptr, GetParam());
  std::vector<SharedRef<MapSquareSceneRequest>> requests;
  // Three copies of each square are submitted before the first update, so several builds can be
  // under way together. The copies are appended square by square, which is why i % squares.size()
  // below finds the square that a request was made from.
  for (int copy = 0; copy < 3; ++copy) {
    for (const auto& square : SceneTestWorld()["squares"]) {
      requests.push_back(SceneRequest({TerrainOf(square)}, tiles, &materials));
    }
  }
  for (auto& r : requests) pool.Submit(SharedRef<AssetRequest>(r));
  ASSERT_TRUE(SceneUpdateUntil(pool, [&] {
    for (auto& r : requests) {
      // Only the finished state counts here, unlike in the malformed test: a cancelled request
      // would make the wait run out and fail.
      if (r->State() != kAssetStateFinished) return false;
    }
    return true;
  }));
  const Json::Value& squares = SceneTestWorld()["squares"];
  for (size_t i = 0; i < requests.size(); ++i) {
    auto& r = requests[i];
    ASSERT_EQ(r->Error(), kAssetErrorNone);
    auto* scene = dynamic_cast<MapSquareSceneResult*>(r->result.get());
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->code, MapSquareSceneResult::kBuilt);
    ASSERT_EQ(scene->levels.size(), 4u);
    ASSERT_TRUE(scene->levels[0]);
    ASSERT_TRUE(scene->levels[1]);
    // The levels above 1 where the square's terrain holds them (the
    // building standing on level 1).
    for (int32_t level = 2; level < 4; ++level) {
      bool named = false;
      for (const auto& l : squares[static_cast<Json::ArrayIndex>(i % squares.size())]["levels"]) {
        // Collects whether the square's JSON lists this level; the result must then hold the level
        // exactly when it is listed, so a surplus level fails as well as a missing one.
        named |= l.asInt() == level;
      }
      EXPECT_EQ(static_cast<bool>(scene->levels[level]), named) << "level " << level;
    }
    const MapSquareLevelData& ground = *scene->levels[0];
    // Three floats make a vertex and each tile has two triangles, or six vertices. 64 x 64 tiles
    // give 24576 vertices, and the bound allows a 7 x 7 patch of ground to be absent, which leaves
    // 24282.
    EXPECT_GE(ground.vertices.size() / 3, 64u * 64u * 6u - 7u * 7u * 6u);
    EXPECT_EQ(ground.indices.size(), ground.vertices.size() / 3);
    EXPECT_FALSE(ground.bounds.IsEmpty());
    ASSERT_TRUE(ground.heightGrid);
    // The height grid has 66 rows, as many as a terrain plane has tiles along a side, not the 64
    // that are drawn.
    EXPECT_EQ(ground.heightGrid->rows.size(), 66u);
    // The roofed house floor: its region is a group of level 1.
    bool roofGroup = false;
    for (const auto& g : scene->levels[1]->groups) roofGroup |= g.id == 2;
    EXPECT_TRUE(roofGroup);
  }
  pool.Stop();
}

INSTANTIATE_TEST_SUITE_P(Workers, MapSquareSceneOnWorkers, testing::Values(1, 6));

}  // namespace
}  // namespace hlx
