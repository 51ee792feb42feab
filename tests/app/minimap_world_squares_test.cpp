// The minimap's squares over the client's world: the test world's square
// (50, 50), built by the world update with the services the client installs,
// answers the cell rendering as loaded and complete, and drawn from above it
// shows its ground in the terrain's own colours (read back on Mesa): the
// underlay colours of its tiles, not an empty (black) square.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/init/EntityWiring.h"
#include "app/init/MinimapWorldSquares.h"
#include "app/init/WorldLocationWiring.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/GroundDefinitions.h"
#include "tests/app/TestWorldCache.h"
#include "tests/definitions/DefinitionsFixture.h"
#include "tests/text/Renderer2DFixture.h"
#include "world/mapsquare/MapSquareFiles.h"
#include "world/mapsquare/SceneBuildJob.h"

namespace hlx {
namespace {

// The palette colour of a tile's 16-bit colour, as the ground build takes it.
uint32_t GroundRgbOf(uint16_t hsl) {
  const uint32_t index = (hsl & ~127u & 0xFFFFu) | ((hsl & 127u) * 74u / 127u);
  const int32_t* palette = BuildHslPalette();
  return palette != nullptr ? static_cast<uint32_t>(palette[index]) & 0xFFFFFFu : 0;
}

bool MinimapColourNear(const std::vector<uint8_t>& rgba, uint32_t rgb, int tolerance) {
  for (int c = 0; c < 3; ++c) {
    const int want = static_cast<int>(rgb >> (16 - 8 * c) & 0xFF);
    if (std::abs(static_cast<int>(rgba[static_cast<size_t>(c)]) - want) > tolerance) return false;
  }
  return true;
}

class MinimapWorldSquaresTest : public test::Renderer2DTest {};

TEST_F(MinimapWorldSquaresTest, TheTestWorldsSquareIsDrawnInItsGroundColours) {
  test::TestWorldSession testWorld;
  ASSERT_TRUE(testWorld.Start());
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
    {
      World world(services, 40, 40, 60, 60, 0, 0);
      wiring.SetWorld(&world);
      world.ApplyRegionRebuild(test::WorldLocationRegion());
      MinimapWorldSquares squares;
      squares.world = &world;
      const float focus[3] = {(50 * 64 + 20) * 512.0f, 0.0f, (50 * 64 + 32) * 512.0f};
      const auto step = [&] {
        definitions.Update();
        pool.Update();
        world.Update(1, focus, world.viewFlags);
      };
      const auto complete = [&] {
        const MinimapSquareInfo info = squares.Square(50, 50);
        return info.loaded && info.currentLevel == info.targetLevel && !info.busy;
      };
      ASSERT_TRUE(session->RunUntil(complete, step)) << "square (50, 50) never completed";

      const MinimapSquareInfo info = squares.Square(50, 50);
      EXPECT_TRUE(info.inGrid && info.hasData && !info.failed);
      // The ground has triangles on level 0: its tiles' definitions reached the build.
      const auto* built =
          static_cast<const SceneBuildResult*>(world.Cells().GetCell(50, 50).node->ground->result.get());
      ASSERT_NE(built, nullptr);
      ASSERT_TRUE(built->meshes[0]);
      EXPECT_GT(built->meshes[0]->vertices.size(), 64u * 64u * 3u);

      // Drawn from above into a 512-pixel square shown in the 64 x 64 window
      // (a window pixel is a tile): tile (5, 5) in the grass, whose colours
      // are those of 0x1234 to 0x1236, and everywhere something drawn.
      ClearWindow(0, 0, 0);
      {
        VirtualSizeScope size(*renderer);
        renderer->SetVirtualSize(512, 512);
        MinimapCellArea area;
        area.renderer = renderer.get();
        area.left = 0;
        area.top = 0;
        area.size = 512;
        squares.SubmitSquare(0, 50, 50, area);
        renderer->FlushIfPending();
      }
      int drawn = 0, grass = 0;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const std::vector<uint8_t> p = At(x, y);
          drawn += p[0] != 0 || p[1] != 0 || p[2] != 0 ? 1 : 0;
          grass += MinimapColourNear(p, GroundRgbOf(0x1235), 24) ? 1 : 0;
        }
      }
      EXPECT_GT(drawn, kWidth * kHeight * 3 / 4);
      EXPECT_GT(grass, kWidth * kHeight / 2);
      // North is up: tile (5, 5) is near the bottom-left corner.
      EXPECT_TRUE(MinimapColourNear(At(5, kHeight - 1 - 5), GroundRgbOf(0x1236), 24));
    }
    pool.Stop();
  }
  session.reset();
}

}  // namespace
}  // namespace hlx
