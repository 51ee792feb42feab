// The world map read through the real cache: the area list from the
// world-map archive, then one area loaded step by step -- its chunk-presence
// bits, the placements of its tiles as wall lines, icons and elements, its
// positions, its overview and details pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/interface/MapViewTestSupport.h"
#include "tests/support/CacheSession.h"

namespace hlx {
namespace {

// Builds a small cache with a Python generator, serves it from a local update server and reads the
// map through a real client session. The area list must finish first, because the view state picks
// its area from it. RunLoadingStep is then called again and again until the state reports ready,
// and the grids, elements and pictures it collected are compared with known numbers. The last part
// puts the state back to one loading step by hand and runs that step for the other area.
TEST(MapAreaCache, AreasAndAnAreaLoadFromTheCache) {
  test::ScratchFolder folder;
  const std::string cacheDir = folder / "cache";
  const std::string command = std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR +
                              "/tools/defgen/worldmapgen.py cache --out " + cacheDir + " > " + folder.Path() +
                              "/worldmapgen.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "worldmapgen failed";
  test::UpdateServer server;
  ASSERT_TRUE(server.Start(cacheDir));
  test::CacheSession session(server);
  // The archives are declared before session.Start(), and both the area list and the view state
  // read through this same manager.
  for (uint32_t id : {23u, 41u, 42u}) session.manager->DeclareArchive(id, kPriorityLevels[1], kArchiveKinds[0], false, 1);
  session.Start();

  MapAreaList list(session.manager.get());
  ASSERT_TRUE(session.RunUntil([&] { return IsDone(list.Prepare()); }));
  ASSERT_EQ(list.areas.size(), 2u);
  ASSERT_TRUE(list.areas[0] && list.areas[1]);
  const MapArea& main = *list.areas[0];
  EXPECT_EQ(main.name, "Main Land");
  EXPECT_EQ(main.colour, 0x112233FFu);
  EXPECT_EQ(main.value, 30);
  EXPECT_EQ(main.positionX, 3100);
  EXPECT_EQ(main.positionY, 3200);
  EXPECT_EQ(main.tileBounds.x, 64);
  EXPECT_EQ(main.tileBounds.y, 128);
  // The width is last minus first, not a tile count: tiles 64 to 191 give 127. The view state
  // below turns this into 128 tiles.
  EXPECT_EQ(main.tileBounds.width, 127);
  EXPECT_EQ(main.geometryBytes[0], 5);
  const MapArea& other = *list.areas[1];
  EXPECT_EQ(other.colour, MapArea::kDefaultColour);
  EXPECT_EQ(other.searchable, 0);
  EXPECT_EQ(other.centreX, 6400);
  EXPECT_EQ(list.FindAt(0, 3100, 3200), list.areas[0]);
  EXPECT_EQ(list.FindById(1), list.areas[1]);

  test::TestMapServices services;
  services.locations[16] = {-1, -1, 1};  // a door: wall line in the door colour
  services.locations[20] = {3, 5, 0};    // an icon with element 3
  services.locations[30] = {-1, -1, 0};  // a wall
  services.scenes[5] = {11, 1, true, 1};
  MapElementInfo shown;
  services.elementDefs[3] = shown;
  services.elementDefs[7] = shown;
  services.elementDefs[8] = shown;
  services.playerX = 3100;
  services.playerY = 3200;
  MapViewState state(&services, session.manager.get(), &list);
  state.SelectArea(0, -1, -1, false);
  ASSERT_EQ(state.currentArea, list.areas[0]);
  // The second callback drives the loading while the session is polled, so cache replies and
  // loading steps can alternate until the ready state is reached.
  ASSERT_TRUE(session.RunUntil([&] { return state.loadState == MapViewState::kReadyState; },
                               [&] { state.RunLoadingStep(0, services.playerX, services.playerY); }));

  EXPECT_EQ(state.originX, 64);
  EXPECT_EQ(state.originY, 128);
  EXPECT_EQ(state.width, 128);
  EXPECT_EQ(state.height, 128);
  // World square start 3072 lies at map tile 64, and the grid's origin is also 64, so the player
  // lands on column 28.
  EXPECT_EQ(state.playerX, 3100 - 3072 + 64 - 64);
  EXPECT_EQ(state.viewX, state.playerX) << "the player inside the area is the start position";
  // The area's value 30 times 0.08 gives 2.4, which is inside the zoom limits.
  EXPECT_NEAR(state.zoom, 2.4f, 1e-4);
  for (int k = 0; k < 8; ++k) {
    // The index is row times 16 plus column, so k is the column and j the row. Column 0 is full,
    // and each other column has just its diagonal chunk.
    for (int j = 0; j < 8; ++j) EXPECT_EQ(state.chunkPresence.presence[j * 16 + k], k == 0 || j == k ? 1 : 0);
  }
  EXPECT_EQ(state.chunkPresence.presence[10 * 16 + 9], 0) << "the chunk record marked absent";
  EXPECT_EQ(state.chunkPresence.presence[8 * 16 + 8], 1);
  // All 16 by 16 chunks count as covered, including those whose presence entry is 0.
  EXPECT_EQ(state.coveredChunks, 256);

  const size_t doorChunk = 0 * 16 + 0;  // tile (3, 5)
  ASSERT_EQ(state.lineGrid[doorChunk].size(), 1u);
  EXPECT_EQ(state.lineGrid[doorChunk][0].colour, 0xcc0000ffu);
  // Line ends are fractions of a chunk of 8 tiles: the left edge of tile column 3 is 3/8.
  EXPECT_FLOAT_EQ(state.lineGrid[doorChunk][0].x0, 3.0f / 8.0f);
  ASSERT_EQ(state.iconGrid[doorChunk].size(), 1u);
  EXPECT_EQ(state.iconGrid[doorChunk][0].mapSceneId, 5);
  EXPECT_EQ(state.iconGrid[doorChunk][0].rotation, 1);
  EXPECT_EQ(state.iconGrid[doorChunk][0].iconFlag, 1);
  // This is index 169, the same chunk whose presence was 0 above. Its wall line is kept all the
  // same.
  const size_t wallChunk = (80 / 8) * 16 + 72 / 8;  // tile (72, 80) of the absent chunk
  ASSERT_EQ(state.lineGrid[wallChunk].size(), 1u);
  // Tile 72 is column 0 of its chunk, so its left edge would be 0 and its right edge is 1/8.
  EXPECT_FLOAT_EQ(state.lineGrid[wallChunk][0].x0, 1.0f / 8.0f) << "rotation 2: the right side";
  EXPECT_EQ(state.lineGrid[wallChunk][0].colour, 0xccccccffu);

  ASSERT_EQ(state.elements.size(), 2u) << "the icon's element and the unrestricted position";
  EXPECT_EQ(state.elements[0].elementId, 3);
  EXPECT_EQ(state.elements[0].x, 3);
  EXPECT_EQ(state.elements[0].y, 5);
  EXPECT_EQ(state.elements[1].elementId, 7);
  // A position goes through the same shift as the player: 3080 becomes column 8, and 3150 becomes
  // row 14.
  EXPECT_EQ(state.elements[1].x, 3080 - 3072 + 64 - 64);
  EXPECT_EQ(state.elements[1].y, 3150 - 3136 + 128 - 128);
  EXPECT_EQ(main.positions.size(), 2u);
  // Loading one area reads that area's positions and leaves the other's alone.
  EXPECT_EQ(other.positionsLoaded, 0);

  EXPECT_EQ(state.squarePresence, (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(state.overviewImage.Width(), 2);
  ASSERT_EQ(state.details.image.Width(), 128);
  EXPECT_EQ(state.details.image.PixelAt(3, 3)[1], 200);
  ASSERT_EQ(state.details.cells.size(), 4u);
  ASSERT_EQ(state.details.cells[0].size(), 1u);
  EXPECT_EQ(state.details.cells[0][0].x, 5);
  EXPECT_EQ(state.details.cells[0][0].y, 6);
  EXPECT_EQ(state.details.cells[0][0].valueB, 0xFF0000FFu);

  // The second area has no background picture: its loading goes on without one.
  state.currentArea = list.areas[1];
  // Setting the step by hand reruns the picture step alone, without loading the second area from
  // the start.
  state.loadState = 6;
  // Polling stops as soon as the state leaves step 6, so the check for 7 sees the direct successor
  // and not some later step.
  ASSERT_TRUE(session.RunUntil([&] { return state.loadState != 6; },
                               [&] { state.RunLoadingStep(0, services.playerX, services.playerY); }));
  EXPECT_EQ(state.loadState, 7);
  // The first area's overview was 2 pixels wide, so an empty image also shows that the old picture
  // does not linger.
  EXPECT_TRUE(state.overviewImage.IsEmpty());
}

}  // namespace
}  // namespace hlx
