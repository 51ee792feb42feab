// The running client's interface runtime binds the world map: its host
// holds the cache's area list and the services, a map view component made
// under it gets the shared state, the world-map script operations move the
// map it shows, and the runtime's end unbinds it.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "app/ClientApplication.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/renderer/MapViewWiring.h"
#include "core/threads/ThreadPool.h"
#include "interface/ComponentClasses.h"
#include "ops/WorldMapOperations.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"
#include "tests/interface/InterfaceTestSupport.h"
#include "tests/ops/OperationRunner.h"
#include "tests/script/ScriptTestSupport.h"

namespace hlx {
namespace {

TEST(MapViewWiringTest, TheRuntimeBindsTheWorldMapForItsLifetime) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  test::MemoryScriptSource scriptFiles;
  ScriptOpcodeTable table;
  ScriptContext context;
  ScriptCache cache{scriptFiles};
  context.scriptCache = &cache;
  ScriptRunner runner{context, table};
  ManualClock clock;
  ThreadPool pool;
  ASSERT_EQ(SDL_Init(0), 0);
  pool.Start(1);
  auto app = std::make_unique<ClientApplication>(clock);
  app->SetThreadPool(pool);
  InitParams params;
  params.arguments = {"hlxclient"};
  ASSERT_TRUE(app->Init(params));
  {
    InterfaceRuntime runtime(app->InterfaceParts(), std::make_unique<test::MemoryInterfaces>(),
                             std::make_unique<CacheHookScripts>(cache), runner);
    MapViewHost* host = CurrentMapViewHost();
    ASSERT_EQ(host, &runtime.MapView().Host());
    EXPECT_EQ(host->areaList, &runtime.MapView().Areas());
    EXPECT_EQ(host->cache, Inside(*app).cacheUpdate.cacheManager.get());
    EXPECT_FALSE(host->state);
    MapViewComponent view(nullptr, 1400);
    ASSERT_TRUE(host->state) << "a map view makes the shared state";
    EXPECT_EQ(host->state->services, &runtime.MapView());
    MapElementInfo info;
    EXPECT_EQ(runtime.MapView().LookupElement(3, info), MapLookup::Missing) << "no definitions yet";
    EXPECT_FALSE(runtime.MapView().SendPacket(54, nullptr, 0)) << "no game connection";
    int32_t level = -1, px = -1, py = -1, rights = -1;
    EXPECT_FALSE(runtime.MapView().LocalPlayer(level, px, py, rights)) << "no player in the world yet";
    // The map's background is the shown area's colour.
    EXPECT_EQ(runtime.MapView().BackgroundColour(), 0x000000FFu) << "no area";
    host->state->currentArea = std::make_shared<MapArea>(nullptr, 0);
    host->state->currentArea->colour = 0x112233FFu;
    EXPECT_EQ(runtime.MapView().BackgroundColour(), 0x112233FFu);
    host->state->currentArea.reset();

    // A script's jump reaches the shown map at the map view's next update.
    MapViewState& shown = *host->state;
    shown.loadState = MapViewState::kReadyState;
    shown.width = shown.height = 256;
    shown.originX = shown.originY = 0;
    test::OperationRunner ops;
    RegisterWorldMapOperations(const_cast<ScriptOpcodeTable&>(ops.Table()));
    ASSERT_EQ(ops.Run("JumpWorldMapView", {(40 << 14) | 60}), ScriptStatus::Continue);
    view.Update(0, 0, false, false, false, false);
    EXPECT_EQ(shown.viewX, 40);
    EXPECT_EQ(shown.viewY, 60);
    ASSERT_EQ(ops.Run("SetWorldMapZoom", {100}), ScriptStatus::Continue);
    view.Update(0, 0, false, false, false, false);
    EXPECT_FLOAT_EQ(shown.targetZoom, 8.0f);
  }
  EXPECT_EQ(CurrentMapViewHost(), nullptr);
  app->Shutdown();
  app->DestroyWindow();
  app.reset();
  pool.Stop();
}

}  // namespace
}  // namespace hlx
