// Point lights of the map squares: the light file decoder (bounded, spans
// clamped, duplicates and oversized lights dropped), placement through a
// region chunk, lifting onto known ground only, the footprint classification
// into own and outgoing lists, gathering across neighbours, the per-tick
// factor publication, and the world's ground heights.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/math/Quaternion.h"
#include "world/update/MapSquareLightLoader.h"
#include "world/update/TransformUtilities.h"
#include "world/update/World.h"

namespace hlx {
namespace {

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// One light record of the file format.
void AppendLight(std::vector<uint8_t>& out, uint8_t flags, uint16_t x, uint16_t z, uint16_t y, uint8_t j,
                 const std::vector<std::pair<uint8_t, uint8_t>>& spans, uint16_t colour, uint8_t animation,
                 int16_t signedValue, int32_t definitionId = -1) {
  out.push_back(flags);
  PutU16(out, x);
  PutU16(out, z);
  PutU16(out, y);
  out.push_back(j);
  for (int32_t r = 0; r < 2 * j + 1; ++r) {
    const auto s = r < static_cast<int32_t>(spans.size()) ? spans[static_cast<size_t>(r)] : std::make_pair<uint8_t, uint8_t>(0, static_cast<uint8_t>(2 * j + 1));
    out.push_back(s.first);
    out.push_back(s.second);
  }
  PutU16(out, colour);
  out.push_back(animation);
  PutU16(out, static_cast<uint16_t>(signedValue));
  if (definitionId >= 0) PutU16(out, static_cast<uint16_t>(definitionId));
}

TEST(PointLightFile, DecodesAsWritten) {
  std::vector<uint8_t> file = {5};
  // J = 11: dropped, but its 23 spans are read past.
  AppendLight(file, 0x01, 100, 200, 50, 11, {}, 0, 2, 7);
  // Level 2, toTop and fromGround, J = 2 with clamped spans, type 31 with a definition id.
  AppendLight(file, 0x1A, 5000, 9000, 300, 2, {{250, 4}, {250, 0}, {1, 9}}, 0, 0xFF, -3, 77);
  // An ordinary light, then its exact duplicate.
  AppendLight(file, 0x00, 10, 20, 30, 0, {{0, 1}}, 0, 0x46, 12);
  AppendLight(file, 0x00, 10, 20, 30, 0, {{0, 1}}, 0, 0x46, 12);
  // A different one after it decodes right after signedValue (no definition id).
  AppendLight(file, 0x03, 1, 2, 3, 1, {}, 0, 6, -1);
  PointLightList lights;
  ASSERT_TRUE(MapSquareLightLoader::DecodeFile(lights, file.data(), file.size()));
  ASSERT_EQ(lights.size(), 3u);

  const PointLight& a = *lights[0];
  EXPECT_EQ(a.level, 2);
  EXPECT_EQ(a.toTop, 1);
  EXPECT_EQ(a.fromGround, 1);
  EXPECT_FLOAT_EQ(a.x, 5000.0f);
  EXPECT_FLOAT_EQ(a.z, 9000.0f);
  EXPECT_FLOAT_EQ(a.y, 300.0f);
  EXPECT_EQ(a.footprintSize, 5);
  EXPECT_EQ(a.radius, 1280);
  EXPECT_EQ(a.reach, static_cast<int32_t>(std::sqrt(1280.0f * 1280.0f * 20.0f)));
  ASSERT_EQ(a.spans.size(), 5u);
  EXPECT_EQ(a.spans[0], (4u << 8) | 1u);
  EXPECT_EQ(a.spans[1], (4u << 8) | 0u);
  EXPECT_EQ(a.spans[2], (1u << 8) | 4u);
  EXPECT_EQ(a.type, 31);
  EXPECT_EQ(a.phaseOffset, 0x700);
  EXPECT_EQ(a.signedValue, -3);
  EXPECT_EQ(a.definitionId, 77);
  EXPECT_EQ(a.waveform, -1);  // a light definition supplies it later
  EXPECT_EQ(a.speed, 0);

  const PointLight& b = *lights[1];
  EXPECT_EQ(b.type, 6);
  EXPECT_EQ(b.phaseOffset, 0x200);
  EXPECT_EQ(b.waveform, 3);
  EXPECT_EQ(b.amplitude, 768);
  EXPECT_EQ(b.base, 1280);
  EXPECT_EQ(b.definitionId, -1);
  EXPECT_EQ(lights[2]->level, 3);
  EXPECT_EQ(lights[2]->signedValue, -1);
}

TEST(PointLightFile, MalformedFilesFailWhole) {
  std::vector<uint8_t> file = {2};
  AppendLight(file, 0, 1, 2, 3, 1, {}, 0, 0, 0);
  AppendLight(file, 0, 4, 5, 6, 0, {}, 0, 31, 0, 9);
  PointLightList lights;
  ASSERT_TRUE(MapSquareLightLoader::DecodeFile(lights, file.data(), file.size()));
  EXPECT_EQ(lights.size(), 2u);
  for (size_t n = 0; n < file.size(); ++n) {
    PointLightList cut;
    EXPECT_FALSE(MapSquareLightLoader::DecodeFile(cut, file.data(), n)) << n;
    EXPECT_TRUE(cut.empty()) << n;
  }
  // A count far above what the bytes hold.
  const std::vector<uint8_t> big = {255, 0};
  EXPECT_FALSE(MapSquareLightLoader::DecodeFile(lights, big.data(), big.size()));
}

TEST(PointLightFile, EveryRadiusByteDecodes) {
  // Radius bytes past the limit are read past and dropped; the widest ones
  // square past 32 bits on the way.
  for (const uint8_t j : {0, 10, 11, 90, 91, 200, 255}) {
    std::vector<uint8_t> file = {1};
    AppendLight(file, 0, 1, 2, 3, j, {}, 0, 0, 0);
    PointLightList lights;
    ASSERT_TRUE(MapSquareLightLoader::DecodeFile(lights, file.data(), file.size())) << int{j};
    if (j > PointLight::kMaxRadiusTiles) {
      EXPECT_TRUE(lights.empty()) << int{j};
      continue;
    }
    ASSERT_EQ(lights.size(), 1u) << int{j};
    const float radius = 512.0f * j + 256.0f;
    EXPECT_EQ(lights[0]->reach, static_cast<int32_t>(std::sqrt(radius * radius * 20.0f))) << int{j};
  }
}

TEST(PointLight, AnimationPresetsCopiesAndNoise) {
  const int32_t expect[][5] = {{0, 0, 2048, 2048, 0},  {5, 4, 8192, 2048, 0},  {8, 3, 2048, 1024, 1024},
                               {16, 1, 8192, 256, 1792}, {17, 0, 2048, 2048, 0}, {30, 0, 2048, 2048, 0}};
  for (const auto& e : expect) {
    PointLight light;
    light.type = e[0];
    PointLight::DeriveAnimation(light);
    EXPECT_EQ(light.waveform, e[1]) << e[0];
    EXPECT_EQ(light.speed, e[2]) << e[0];
    EXPECT_EQ(light.amplitude, e[3]) << e[0];
    EXPECT_EQ(light.base, e[4]) << e[0];
    EXPECT_EQ(light.amplitude + light.base, 2048);
  }
  PointLight source;
  source.level = 1;
  source.type = 31;
  source.definitionId = 4;
  source.spans = {1, 2, 3};
  const float at[3] = {1.0f, 2.0f, 3.0f};
  PointLight placed;
  PointLight::CopyPlaced(placed, source, at, -1);
  EXPECT_EQ(placed.level, 1);
  EXPECT_EQ(placed.waveform, -1);
  EXPECT_EQ(placed.speed, 0);
  EXPECT_EQ(placed.spans, source.spans);
  PointLight::CopyPlaced(placed, source, at, 2);
  EXPECT_EQ(placed.level, 2);
  EXPECT_DOUBLE_EQ(LightNoiseTable()[0], 0.45872);
}

class FixedGround final : public GroundHeightQuery {
 public:
  bool GroundHeightAt(int32_t level, int32_t x, int32_t z, int32_t& height) const override {
    asked.push_back({level, x, z});
    height = known ? -40 : 123456;
    return known;
  }
  bool known = true;
  mutable std::vector<std::array<int32_t, 3>> asked;
};

TEST(MapSquareLightLoader, RegionChunksPlaceAndRotateLights) {
  auto layout = MakeShared<MapRegionLayout>();
  layout->sourceSquares = {{3, 4}};
  RegionChunkCell& cell = layout->chunks[0][3][2];
  cell.sourceLevel = 1;
  cell.sourceChunkX = 3 * 8 + 1;  // starts at local x 4096 of the source square
  cell.sourceChunkY = 4 * 8 + 2;  // starts at local z 8192
  cell.rotation = 1;
  cell.sourceIndex = 0;
  MapSquareLightLoader loader(7, 9, layout);
  loader.sourceLists.resize(1);
  auto light = MakePointLight();
  light->level = 1;
  light->x = 5000.0f;
  light->y = 300.0f;
  light->z = 9000.0f;
  light->spans = {0x0001};
  auto other = MakePointLight();  // another level: not taken
  *other = *light;
  other->level = 0;
  loader.sourceLists[0] = {light, other};
  loader.Assemble();
  ASSERT_EQ(loader.result.size(), 1u);
  EXPECT_FLOAT_EQ(loader.result[0]->x, 9000.0f);
  EXPECT_FLOAT_EQ(loader.result[0]->z, 7287.0f);
  EXPECT_EQ(loader.result[0]->level, 0);

  // Lifted by a known height (signed), at the corner of its tile; an unknown height lifts nothing.
  FixedGround ground;
  loader.LiftOntoGround(ground);
  EXPECT_FLOAT_EQ(loader.result[0]->y, 260.0f);
  ASSERT_EQ(ground.asked.size(), 1u);
  EXPECT_EQ(ground.asked[0][1], ((9000 >> 9) + 7 * 64) << 9);
  EXPECT_EQ(ground.asked[0][2], ((7287 >> 9) + 9 * 64) << 9);
  ground.known = false;
  loader.LiftOntoGround(ground);
  EXPECT_FLOAT_EQ(loader.result[0]->y, 260.0f);
}

SharedRef<PointLightNode> LightAt(float x, float z, int32_t j, int32_t level = 0, uint32_t spanMask = 0xFFFFFFFF) {
  auto light = MakePointLight();
  light->level = level;
  light->x = x;
  light->z = z;
  light->radius = 512 * j + 256;
  const int32_t n = 2 * j + 1;
  for (int32_t r = 0; r < n; ++r) light->spans.push_back((spanMask & (1u << r)) != 0 ? static_cast<uint32_t>(n) : 0u);
  return MakeShared<PointLightNode>(light);
}

TEST(PointLightLists, FootprintsClassifyIntoOwnAndOutgoing) {
  MapSquareNode node(10, 10, {});
  auto corner = LightAt(256.0f, 256.0f, 2);            // tile (0, 0), 5 x 5
  auto outside = LightAt(64 * 512 + 1280.0f, 256.0f, 2);  // columns 64 to 68
  auto unset = LightAt(256.0f, 256.0f, 2, 0, 0x3);     // only rows -2 and -1 set
  auto empty = LightAt(10000.0f, 10000.0f, 0, 5);
  empty->light->toTop = 1;                             // levels 5..3: empty
  auto single = LightAt(10000.0f, 10000.0f, 0, 5);     // levels 5..5
  node.lights.all = {corner, outside, unset, empty, single};
  node.ClassifyPointLights();
  EXPECT_EQ(node.lights.all.size(), 4u);
  EXPECT_FALSE(outside->attached);
  ASSERT_EQ(node.lights.own.size(), 2u);
  EXPECT_EQ(node.lights.own[0].get(), corner.get());
  EXPECT_EQ(node.lights.own[1].get(), single.get());
  for (int32_t d = 0; d < 8; ++d) {
    const bool expected = d == 4 || d == 5 || d == 6;
    EXPECT_EQ(node.lights.outgoing[static_cast<size_t>(d)].size(), expected ? 1u : 0u) << d;
  }
  EXPECT_EQ(node.crossingLightCount, 1);
}

TEST(PointLightLists, GatheringTakesNeighbourLightsOnceAndPublishesFactors) {
  World world(WorldServices{}, 0, 0, 20, 20, 0, 0);
  MapCellGrid& cells = world.Cells();
  auto make = [&](int32_t x, int32_t y) {
    MapCell& cell = *cells.FindCell(x, y);
    cell.node = MakeShared<MapSquareNode>(x, y, SharedRef<MapRegionLayout>());
    cell.node->grid = &cells;
    cell.status = &kAssetDone;
    return cell.node;
  };
  auto centre = make(5, 5);
  auto south = make(5, 4);
  // A light of the south square reaching north (direction 0) into the centre.
  auto crossing = LightAt(1000.0f, 63 * 512 + 256.0f, 2);
  crossing->outputFactor = 0.5f;
  south->lights.all = {crossing};
  south->ClassifyPointLights();
  ASSERT_EQ(south->lights.outgoing[0].size(), 1u);
  south->GatherPointLights(nullptr, true, 1);
  EXPECT_EQ(centre->lightsDirty, 1);  // marked by the neighbour's propagation

  // Gathering a square with nothing around it and no lights changes nothing.
  auto lonely = make(15, 15);
  lonely->lights.outputFactors = {9.0f};
  lonely->GatherPointLights(nullptr, false, 2);
  EXPECT_EQ(lonely->lights.outputFactors, std::vector<float>{9.0f});
  EXPECT_FALSE(lonely->lightGrid);

  centre->GatherPointLights(nullptr, false, 3);
  centre->GatherPointLights(nullptr, false, 4);
  ASSERT_EQ(centre->lights.incoming.size(), 1u);
  EXPECT_EQ(crossing->squareKeys, std::vector<int32_t>{PointLightSquareKey(5, 5)});
  EXPECT_EQ(centre->lastGatherTick, 4);
  ASSERT_TRUE(centre->lightGrid);

  // The per-tick refresh around the focus publishes 0.0 then the factors.
  for (int32_t i = 0; i < 300; ++i) {
    auto own = LightAt(20000.0f, 20000.0f, 0);
    own->outputFactor = static_cast<float>(i);
    centre->lights.own.push_back(own);
  }
  centre->levelWanted = centre->levelBuilt = 0;
  world.focusSquare = centre;
  world.focusSquareX = 5;
  world.focusSquareY = 5;
  world.RefreshPointLights(7);
  EXPECT_EQ(centre->tickStamp, 7);
  const PointLightGrid& grid = *centre->lightGrid;
  ASSERT_EQ(grid.factors.size(), 256u);
  EXPECT_EQ(grid.factors[0], 0.0f);
  EXPECT_EQ(grid.factors[1], 0.0f);
  EXPECT_EQ(grid.factors[255], 254.0f);

  // Tearing the centre down takes its key out of the crossing light.
  centre->Teardown();
  EXPECT_TRUE(crossing->squareKeys.empty());
  EXPECT_FALSE(centre->lightsReady);
}

TEST(WorldPointLights, ASquareBuiltAgainTakesItsLightNodesBackFromTheRegistry) {
  World world(WorldServices{}, 0, 0, 20, 20, 0, 0);
  MapCellGrid& cells = world.Cells();
  auto make = [&](int32_t x, int32_t y) {
    MapCell& cell = *cells.FindCell(x, y);
    cell.node = MakeShared<MapSquareNode>(x, y, SharedRef<MapRegionLayout>());
    cell.node->grid = &cells;
    cell.status = &kAssetDone;
    return cell.node;
  };
  // Two lamps well inside square (5, 6), one at its north edge that reaches square (5, 7).
  PointLightList lamps;
  for (const auto& [x, z] : {std::pair{4000.0f, 4000.0f}, std::pair{9000.0f, 63 * 512 + 256.0f}}) {
    lamps.push_back(LightAt(x, z, 2)->light);
  }
  auto square = make(5, 6);
  world.PlaceSquareLights(*square, lamps);
  EXPECT_TRUE(square->lightsReady);
  ASSERT_EQ(square->lights.all.size(), 2u);
  EXPECT_EQ(world.RegisteredLightCount(), 2u);
  const uint32_t key1 = (5u << 16) | (6u << 8) | 1u;
  EXPECT_EQ(PointLightRegistryKey(5, 6, 1), key1);
  ASSERT_EQ(world.RegisteredLight(key1), square->lights.all[1].get());
  EXPECT_EQ(square->lights.all[1]->key, key1);
  const PointLightNode* edge = square->lights.all[1].get();

  // The northern neighbour lists the edge lamp; then the square goes.
  auto north = make(5, 7);
  north->GatherPointLights(nullptr, false, 1);
  ASSERT_EQ(north->lights.incoming.size(), 1u);
  square->Teardown();
  EXPECT_FALSE(edge->attached);
  // Detached and unlisted, the first lamp goes at the tick; the edge lamp
  // stays while the neighbour lists it.
  world.TickScene(2, 0, nullptr);
  EXPECT_EQ(world.RegisteredLightCount(), 1u);
  EXPECT_EQ(world.DeferredReleaseCount(), 1u);
  EXPECT_EQ(world.RegisteredLight(PointLightRegistryKey(5, 6, 0)), nullptr);
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  world.Update(3, origin, 0);
  EXPECT_EQ(world.DeferredReleaseCount(), 0u);

  // Built again, the square takes the edge lamp back (attached, not made
  // twice) and makes the first anew.
  world.PlaceSquareLights(*square, lamps);
  ASSERT_EQ(square->lights.all.size(), 2u);
  EXPECT_EQ(square->lights.all[1].get(), edge);
  EXPECT_TRUE(edge->attached);
  EXPECT_NE(square->lights.all[0].get(), nullptr);
  EXPECT_EQ(world.RegisteredLightCount(), 2u);

  // A detached node that a square's list still holds stays registered.
  square->lights.all[0]->attached = false;
  world.TickScene(4, 0, nullptr);
  EXPECT_EQ(world.RegisteredLightCount(), 2u);
}

TEST(WorldGround, HeightsOfABuiltGroundInterpolateTheTileCorners) {
  World world(WorldServices{}, 0, 0, 20, 20, 0, 0);
  int32_t h0 = 0;
  auto node = MakeShared<MapSquareNode>(2, 3, SharedRef<MapRegionLayout>());
  node->ground = std::make_unique<MapSquareGround>();
  node->ground->levelBuilt = 0;
  auto result = MakeShared<SceneBuildResult>();
  auto mesh = MakeShared<TerrainMesh>();
  mesh->cornerHeights = MakeShared<TerrainIntGrid>(66, std::vector<int32_t>(66, 0));
  (*mesh->cornerHeights)[5][7] = -100;  // corner of tile (4, 6)
  (*mesh->cornerHeights)[6][7] = -300;
  result->meshes[0] = mesh;
  node->ground->result = result;
  node->ground->hasTerrain = true;
  world.Cells().FindCell(2, 3)->node = node;
  EXPECT_FALSE(world.GroundHeightAt(0, 2 * 32768 + 4 * 512, 3 * 32768 + 6 * 512, h0)) << "not yet published";
  world.PublishGroundHeights(*node);

  const int32_t x = 2 * 32768 + 4 * 512;
  const int32_t z = 3 * 32768 + 6 * 512;
  int32_t h = 1;
  ASSERT_TRUE(world.GroundHeightAt(0, x, z, h));
  EXPECT_EQ(h, -100);
  ASSERT_TRUE(world.GroundHeightAt(0, x + 256, z, h));
  EXPECT_EQ(h, -200);
  ASSERT_TRUE(world.GroundHeightAt(0, x + 256, z + 256, h));
  EXPECT_EQ(h, -100);
  EXPECT_FALSE(world.GroundHeightAt(1, x, z, h));          // no level-1 mesh
  EXPECT_FALSE(world.GroundHeightAt(0, 32768, 32768, h));  // no square there
  int32_t heights[4];
  EXPECT_FALSE(world.GetGroundHeights(x, z, heights));
  EXPECT_EQ(heights[0], -100);
  // A released square answers nothing.
  world.ReleaseSquare(*world.Cells().FindCell(2, 3));
  EXPECT_FALSE(world.GroundHeightAt(0, x, z, h));
}

TEST(TransformUtilities, IdentitiesAndProducts) {
  Matrix t;
  for (int i = 0; i < 16; ++i) t.m[i] = static_cast<float>(i + 1);
  const Matrix before = t;
  Matrix4::MultiplyMatrix3(t, Matrix3{});
  for (int i = 0; i < 16; ++i) EXPECT_EQ(t.m[i], before.m[i]) << i;
  // A quarter turn about y: row (1, 0, 0) becomes (0, 0, -1); the fourth floats stay.
  const Matrix3 turn = Matrix3::RotationY(1.5707964f);
  Matrix r;
  Matrix4::MultiplyMatrix3(r, turn);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(r.At(0, c), turn.At(0, c), 1e-6f);
  EXPECT_EQ(r.At(3, 3), 1.0f);

  const Quaternion b(0.1f, 0.2f, 0.3f, 0.9f);
  Quaternion d(5, 5, 5, 5);
  Quaternion::MultiplyInto(d, Quaternion{}, b);
  EXPECT_FLOAT_EQ(d.x, b.x);
  EXPECT_FLOAT_EQ(d.w, b.w);
  Quaternion a(0.3f, -0.2f, 0.5f, 0.7f);
  Quaternion expected = a;
  expected.Multiply(b);
  Quaternion::MultiplyInto(d, a, b);
  EXPECT_FLOAT_EQ(d.x, expected.x);
  EXPECT_FLOAT_EQ(d.y, expected.y);
  EXPECT_FLOAT_EQ(d.z, expected.z);
  EXPECT_FLOAT_EQ(d.w, expected.w);

  auto array = SharedVectorArray<int32_t>::Create(3);
  EXPECT_EQ(array->vectors.size(), 3u);
  const int32_t zero = 0;
  EXPECT_TRUE(SharedVectorArray<int32_t>::Create(&zero)->vectors.empty());
}

}  // namespace
}  // namespace hlx
