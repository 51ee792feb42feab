// The world services the client installs, over the test world's squares:
// every map volume takes its definition's values, a square without volumes
// gets the default volume (the manager's second default id names it), and
// the draw-distance setting, reaching the world through the frame renderer
// the way the client binds it, decides which squares get locations.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "app/boot/FrameRenderer.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/world/WorldLocationWiring.h"
#include "camera/CameraSystem.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/EnvironmentDefinition.h"
#include "settings/GraphicsSettings.h"
#include "settings/SettingCallbacks.h"
#include "tests/app/TestWorldCache.h"
#include "tests/definitions/DefinitionsFixture.h"
#include "tests/support/FileStoreTestSupport.h"
#include "tests/support/StoreTestSupport.h"
#include "world/mapsquare/MapSquareFiles.h"
#include "world/mapsquare/MapVolumeDefinitions.h"

namespace hlx {
namespace {

// Square (50, 50) with a volume of definition 1 and one of definition 3
// (no such file); square (51, 50) without volumes; the second default id
// (style id 1) names the map-volume (environment) definition 5.
constexpr const char* kNoVolumesOnTheSecondSquare = R"PY(
def vol(tx, definition):
    return {"tx": tx, "tz": 23, "ex": 8, "ez": 8, "height": 320, "axis": (0.0, 1.0, 0.0), "angle": 0.0,
            "parameter": 7, "dx": 50, "dz": 0, "definition": definition}
volumes = {50 | (50 << 7): mapgen.volume_file([vol(23, 1), vol(30, 3)]), 51 | (50 << 7): b"\x00"}
content[5] = [(key, [(f, volumes[key] if f == 8 and key in volumes else d) for f, d in files])
              for key, files in content[5]]
style = bytes([22]) + smart32(-1) + smart32(5) + b"".join(smart32(-1) for _ in range(4)) + bytes([0, 0]) + \
        smart32(1) + smart32(-1) + smart32(1) + b"".join(smart32(-1) for _ in range(4)) + bytes([0])
content[28] = [(g, [(0, style)] if g == 3 else files) for g, files in content[28]]
)PY";

struct Part {
  uint32_t values[33];
};

Part PartOf(const EnvironmentDefinition& definition) {
  Part p{};
  MapVolumeDefinitions::FillDefinitionPart(definition, p.values);
  return p;
}

void ExpectPart(const MapVolume& volume, const Part& want, const char* what) {
  for (int i = 0; i < 33; ++i) EXPECT_EQ(volume.definitionPart[i], want.values[i]) << what << " value " << i + 1;
}

class WorldServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(testWorld.Start(kNoVolumesOnTheSecondSquare)); }

  test::TempHome home;
  test::TestWorldSession testWorld;
};

TEST_F(WorldServicesTest, VolumesTakeTheirDefinitionsAndABareSquareGetsTheDefaultVolume) {
  std::unique_ptr<test::DefinitionSession>& session = testWorld.session;
  {
    DefinitionManager definitions(*session->manager);
    ArchiveSet cache(*session->manager);
    AssetWorkerPool pool(&cache, nullptr, 2);
    const ArchiveInfo* mapArchive = session->manager->Archive(kMapArchiveId);
    ASSERT_NE(mapArchive, nullptr);
    WorldLocationWiring wiring(&definitions, &cache, &pool, mapArchive,
                               session->manager->Archive(kWorldModelArchiveId), nullptr);
    WorldServices services;
    services.cache = &cache;
    services.mapArchive = mapArchive;
    services.workers = &pool;
    wiring.Install(services, SharedRef<SceneOwner>(MakeShared<ClientSceneOwner>()));
    ASSERT_EQ(services.defaultVolume, &wiring.volumeDefinitions);
    {
      World world(services, 40, 40, 60, 60, 0, 4);
      wiring.SetWorld(&world);
      world.ApplyRegionRebuild(test::WorldLocationRegion());
      const float focus[3] = {(50 * 64 + 20) * 512.0f, 0.0f, (50 * 64 + 32) * 512.0f};
      int32_t percent = 0;
      const auto built = [&](int32_t x) {
        MapSquareNode* node = world.Cells().GetCell(x, 50).node.get();
        return node != nullptr && node->volumesLoaded != 0 && node->ground && node->ground->levelBuilt == 0;
      };
      ASSERT_TRUE(session->RunUntil([&] { return percent == 100 && built(50) && built(51); },
                                    [&] {
                                      definitions.Update();
                                      pool.Update();
                                      percent = world.Update(1, focus, world.viewFlags);
                                    }))
          << "the two squares never stood with their volumes";

      // Square (50, 50): its first volume holds the values of definition 1;
      // the second names a definition that does not exist and keeps the
      // record's own values (the square is not held back by it).
      const MapSquareNode& first = *world.Cells().GetCell(50, 50).node;
      ASSERT_EQ(first.volumes.size(), 2u);
      ASSERT_EQ(first.volumeIds, (std::vector<uint16_t>{1, 3}));
      EXPECT_EQ(first.volumes[0].decodedMark, 150);
      EXPECT_FLOAT_EQ(first.volumes[0].positionX, 23 * 512 + 256);
      const DefinitionRef<EnvironmentDefinition> one = definitions.LookupKind76(1);
      ASSERT_TRUE(one);
      ExpectPart(first.volumes[0], PartOf(*one), "volume of definition 1");
      // Record value 1 is definition value 25, the 32-bit word; 17 is value 1.
      EXPECT_EQ(first.volumes[0].definitionPart[0], one->word12);
      EXPECT_EQ(static_cast<int32_t>(first.volumes[0].definitionPart[16]), one->value1);
      EXPECT_FALSE(definitions.LookupKind76(3));
      const MapVolume fresh;
      Part unset{};
      std::copy(std::begin(fresh.definitionPart), std::end(fresh.definitionPart), unset.values);
      ExpectPart(first.volumes[1], unset, "volume of a missing definition");

      // Square (51, 50) has no volumes: the default volume of definition 5.
      const MapSquareNode& second = *world.Cells().GetCell(51, 50).node;
      ASSERT_EQ(second.volumes.size(), 1u);
      EXPECT_TRUE(second.volumeIds.empty());
      EXPECT_EQ(second.volumes[0].decodedMark, 0);
      EXPECT_EQ(second.volumes[0].extentX, 0);
      const DefinitionRef<EnvironmentDefinition> five = definitions.LookupKind76(5);
      ASSERT_TRUE(five);
      ExpectPart(second.volumes[0], PartOf(*five), "default volume");
    }
    pool.Stop();
  }
  session.reset();
}

// A volume of a source square lands on the tile its chunk takes in the
// region: rotation 1 maps source tile (1, 2) of a chunk to tile (2, 6) of
// the destination chunk (3, 5); every other rotation likewise.
TEST(WorldRegionVolumes, RelocationFollowsTheChunkAndItsRotation) {
  struct Case {
    uint8_t rotation;
    float x, z;
  };
  const Case cases[] = {{0, ((1 + 16) << 9) + 256, ((2 + 32) << 9) + 256},
                        {1, 9472, 19712},
                        {2, ((6 + 16) << 9) + 256, ((5 + 32) << 9) + 256},
                        {3, ((5 + 16) << 9) + 256, ((1 + 32) << 9) + 256}};
  for (const Case& c : cases) {
    MapRegionLayout layout;
    // Layout cell (3, 5) of level 0 takes source chunk (2, 1) of source square 0.
    RegionChunkCell& cell = layout.chunks[0][3][5];
    cell.sourceLevel = 0;
    cell.sourceChunkX = 2;
    cell.sourceChunkY = 1;
    cell.rotation = c.rotation;
    cell.sourceIndex = 0;
    std::vector<MapVolume> records(3);
    std::vector<uint16_t> ids = {5, 6, 7};
    records[0].positionX = 40 * 512;  // not new: kept as it is
    // Source tile (1, 2) of chunk (2, 1): square tile (17, 10).
    records[1].positionX = 17 * 512 + 256;
    records[1].positionZ = 10 * 512 + 256;
    // Tile (40, 40): in no chunk the region takes, so not the region's.
    records[2].positionX = records[2].positionZ = 40 * 512 + 256;
    World::RelocateRegionVolumes(layout, 0, records, ids, 1);
    ASSERT_EQ(records.size(), 2u) << int(c.rotation);
    EXPECT_EQ(ids, (std::vector<uint16_t>{5, 6}));
    EXPECT_FLOAT_EQ(records[1].positionX, c.x) << int(c.rotation);
    EXPECT_FLOAT_EQ(records[1].positionZ, c.z) << int(c.rotation);
    EXPECT_FLOAT_EQ(records[0].positionX, 40 * 512);
    // Another source square's cells take none of them.
    std::vector<MapVolume> again{records[1]};
    std::vector<uint16_t> againIds = {6};
    World::RelocateRegionVolumes(layout, 1, again, againIds, 0);
    EXPECT_TRUE(again.empty());
  }
}

TEST_F(WorldServicesTest, TheDrawDistanceSettingDecidesWhichSquaresGetLocations) {
  std::unique_ptr<test::DefinitionSession>& session = testWorld.session;
  {
    DefinitionManager definitions(*session->manager);
    ArchiveSet cache(*session->manager);
    AssetWorkerPool pool(&cache, nullptr, 2);
    const ArchiveInfo* mapArchive = session->manager->Archive(kMapArchiveId);
    WorldLocationWiring wiring(&definitions, &cache, &pool, mapArchive,
                               session->manager->Archive(kWorldModelArchiveId), nullptr);
    WorldServices services;
    services.cache = &cache;
    services.mapArchive = mapArchive;
    services.workers = &pool;
    wiring.Install(services, SharedRef<SceneOwner>(MakeShared<ClientSceneOwner>()));
    {
      World world(services, 40, 40, 60, 60, 0, 4);
      wiring.SetWorld(&world);
      world.ApplyRegionRebuild(test::WorldLocationRegion());
      // The settings reach the world and the camera as the client binds them.
      CameraSystem cameras([](int32_t, int32_t) { return std::shared_ptr<CameraEntity>(); }, [] { return uint64_t{0}; });
      FrameRenderer frame(nullptr, [&]() -> World* { return &world; },
                          [&]() -> CameraController* { return &cameras.Active(); },
                          []() -> SettingsMusic* { return nullptr; }, []() -> SceneRenderer* { return nullptr; });
      GraphicsSettings settings("Tamberlot", frame, frame, false);
      BindSettingCallbacks(settings, frame);
      ASSERT_TRUE(test::PumpUntil([&] { return settings.Loaded(); }));
      ASSERT_NE(frame.ActiveCamera(), nullptr);
      EXPECT_FALSE(frame.ActiveCamera()->FollowsViewDistance()) << "no camera is ready: no rebuild is asked for";

      // Square (51, 50) is level 1 from tile (20, 32) of square (50, 50).
      settings.Set(GraphicsSettingId::DrawDistance, 0);
      ASSERT_EQ(world.drawDistanceIndex, 0);
      float focus[3] = {(50 * 64 + 20) * 512.0f, 0.0f, (50 * 64 + 32) * 512.0f};
      int32_t percent = 0;
      const auto step = [&] {
        definitions.Update();
        pool.Update();
        percent = world.Update(1, focus, world.viewFlags);
      };
      const auto node = [&](int32_t x) { return world.Cells().GetCell(x, 50).node.get(); };
      const auto settled = [&] {
        return percent == 100 && node(50) != nullptr && node(51) != nullptr &&
               node(50)->levelBuilt == node(50)->levelWanted && node(51)->levelBuilt == node(51)->levelWanted;
      };
      ASSERT_TRUE(session->RunUntil(settled, step)) << "the squares never settled at draw distance 0";
      EXPECT_EQ(node(51)->levelWanted, 1);
      EXPECT_FALSE(node(50)->blocks.empty()) << "the focus square has its locations";
      EXPECT_TRUE(node(51)->blocks.empty()) << "level 1 is beyond draw distance 0";

      // Draw distance 1 (index 1): once the focus moves on, square (51, 50) loads its locations.
      settings.Set(GraphicsSettingId::DrawDistance, 1);
      EXPECT_EQ(world.drawDistanceIndex, 1);
      focus[0] += 4096.0f;  // the next chunk, the same squares
      ASSERT_TRUE(session->RunUntil([&] { return settled() && !node(51)->blocks.empty(); }, step))
          << "square (51, 50) never got its locations at draw distance 1";

      // Back to 0: it gives them up again.
      settings.Set(GraphicsSettingId::DrawDistance, 0);
      focus[0] -= 4096.0f;
      ASSERT_TRUE(session->RunUntil([&] { return settled() && node(51)->blocks.empty(); }, step));
      EXPECT_FALSE(node(50)->blocks.empty());
    }
    pool.Stop();
  }
  session.reset();
}

}  // namespace
}  // namespace hlx
