// Damaged map-square files: the test world's files cut short and with bytes
// changed, through every decoder and the ground build. Each either decodes
// or fails whole; nothing reads out of bounds (the sanitizers watch).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "world/mapsquare/LocationFile.h"
#include "world/mapsquare/MapVolume.h"
#include "world/mapsquare/SceneBuildJob.h"
#include "tests/support/GeneratedSquares.h"

namespace hlx {
namespace {

// Each of the 60 rounds damages a fresh copy of all three files and picks the decoder by comparing
// the source pointer. The outputs are new objects each time, so anything found in them after a
// failure was left by that very decode. The fixed seed makes the damage the same on every run, so
// a failing round can be repeated.
TEST(MapSquareMalformed, CutAndChangedFilesNeverReadOutOfBounds) {
  const test::GeneratedSquares& world = test::TestWorldSquares();
  ASSERT_TRUE(world.written);
  const std::vector<uint8_t> terrain = world.File("terrain_50_50.dat");
  const std::vector<uint8_t> locations = world.File("locations_50_50.dat");
  const std::vector<uint8_t> volumes = world.File("volumes_50_50.dat");
  std::mt19937 rng(59);
  const float reference[3] = {0.0f, 0.0f, 1.0f};
  int32_t builds = 0;
  for (int32_t round = 0; round < 60; ++round) {
    for (const auto* source : {&terrain, &locations, &volumes}) {
      std::vector<uint8_t> bytes = *source;
      if (round % 3 == 0) {
        // The new length runs from 0 to the full size inclusive, so an empty file and an undamaged
        // one are both possible.
        bytes.resize(rng() % (bytes.size() + 1));
      } else {
        // Changes one to five bytes, for example three in round 7. Two draws may hit the same
        // position, and the modulo needs a file that isn't empty.
        for (int32_t k = 0; k < 1 + round % 5; ++k) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
      }
      if (source == &terrain) {
        TerrainSquare square;
        if (!DecodeTerrainFile(bytes.data(), bytes.size(), square)) {
          for (const auto& grid : square.levels) EXPECT_TRUE(grid.empty());
          continue;
        }
        // Lets through rounds 1, 7, 13 and so on up to 55, ten at most. None of them is a multiple
        // of 3, so builds see changed bytes but not cut files.
        if (round % 6 != 1) continue;  // a few whole builds of what decodes
        auto in = MakeShared<SceneBuildInput>();
        in->terrainFiles.push_back(bytes);
        in->underlayDefinitions = {TerrainUnderlay{}, TerrainUnderlay{1}};
        SceneBuildJob job;
        job.input = SharedRef<AssetObject>(in);
        EXPECT_TRUE(IsDone(job.Run(nullptr)));
        ++builds;
      } else if (source == &locations) {
        LocationPlacementList list;
        WallTileTable walls;
        DecorationList decorations;
        if (DecodeLocationFile(bytes.data(), bytes.size(), 0, list, walls, decorations)) {
          for (const auto& p : list) {
            EXPECT_LE(p->level, 3);
            EXPECT_LE(p->x, 63);
            EXPECT_LE(p->y, 63);
          }
        } else {
          EXPECT_TRUE(list.empty());
        }
      } else {
        std::vector<MapVolume> records;
        std::vector<uint16_t> ids;
        if (DecodeMapVolumeFile(bytes.data(), bytes.size(), records, ids, reference)) {
          EXPECT_EQ(records.size(), ids.size());
        } else {
          EXPECT_TRUE(records.empty());
        }
      }
    }
  }
  // Guards the test itself: if every chosen terrain file failed to decode, the build path would go
  // untested while the checks above still passed.
  EXPECT_GT(builds, 0);
}

}  // namespace
}  // namespace hlx
