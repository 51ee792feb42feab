// The minimap on Mesa: cells rendered into the base target over frames (at
// most nine overlay passes a frame), and the component's draw composing the
// turned base with the local player's square, read back from the window.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <utility>

#include "interface/ComponentClasses.h"
#include "interface/ComponentClientServices.h"
#include "interface/ComponentFactory.h"
#include "interface/InterfaceSet.h"
#include "interface/minimap/MinimapServices.h"
#include "interface/minimap/MinimapMarkers.h"
#include "renderer/minimap/MinimapView.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "tests/interface/ComponentServicesStub.h"
#include "tests/interface/MinimapWorldStub.h"
#include "tests/text/Renderer2DFixture.h"

namespace hlx {
namespace {

constexpr int32_t kFocusCell = 50;

// Cells 46 to 54 are in the grid and complete; each draws itself in one
// colour (the focus cell red, east green, north blue, the rest dark grey);
// the test names cells without placements and cells not loaded yet.
class CellWorld final : public test::MinimapWorldStub {
 public:
  MinimapSquareInfo Square(int32_t x, int32_t y) override {
    MinimapSquareInfo info;
    info.inGrid = x >= 46 && x <= 54 && y >= 46 && y <= 54;
    info.hasData = true;
    info.loaded = unloaded.count({x, y}) == 0;
    info.currentLevel = info.targetLevel = 0;
    return info;
  }
  void Placements(int32_t x, int32_t y, std::vector<MinimapPlacement>& out) override {
    out.clear();
    if (bare.count({x, y}) != 0) return;
    MinimapPlacement p;
    p.localX = 3;
    p.localY = 4;
    p.shapeType = 3;
    out.push_back(p);
  }
  void SubmitSquare(int32_t, int32_t x, int32_t y, const MinimapCellArea& area) override {
    ++submitted;
    uint32_t colour = 0x202020FFu;
    if (x == kFocusCell && y == kFocusCell) colour = 0xFF0000FFu;
    if (x == kFocusCell + 1 && y == kFocusCell) colour = 0x00FF00FFu;
    if (x == kFocusCell && y == kFocusCell + 1) colour = 0x0000FFFFu;
    area.renderer->FillRectSimple(area.left, area.top, area.size, area.size, colour);
  }
  std::set<std::pair<int32_t, int32_t>> bare, unloaded;
  int32_t submitted = 0;
};

class DrawServices final : public test::ComponentServicesStub, public MinimapServices, public MinimapMarkerSource {
 public:
  MinimapServices* Minimap() override { return this; }
  MinimapMarkers* Markers() override { return &markers; }
  MinimapMarkerSource* MarkerSource() override { return this; }
  MinimapWorld* World() override { return &world; }
  Renderer2D* Renderer() override { return renderer; }
  RenderContext* Context() override { return context; }
  std::shared_ptr<GlobalRTManager> Targets() override { return targets; }
  bool HasWorld() override { return true; }
  bool SceneReady() override { return true; }
  bool LocalPlayer(MinimapPlayerPlace& place) override {
    place.x = focusX;
    place.z = focusZ;
    return true;
  }
  bool CameraFocus(float& x, float& y, float& z) override {
    x = focusX;
    y = 0;
    z = focusZ;
    return true;
  }
  bool CameraYaw(float& value) override {
    value = yaw;
    return true;
  }
  uint64_t FrameTimeMs() override { return now; }
  uint32_t TickCount() override { return 0; }
  void Players(std::vector<MinimapPlayerEntry>& out) override {
    MinimapPlayerEntry local;
    local.isLocal = true;
    local.x = focusX;
    local.z = focusZ;
    out = {local};
  }

  MinimapMarkers markers;
  CellWorld world;
  Renderer2D* renderer = nullptr;
  RenderContext* context = nullptr;
  std::shared_ptr<GlobalRTManager> targets;
  float focusX = kFocusCell * 32768.0f + 16384.0f, focusZ = kFocusCell * 32768.0f + 16384.0f;
  float yaw = 0.0f;
  uint64_t now = 1000;
};

class MinimapDrawTest : public test::Renderer2DTest {
 protected:
  void SetUp() override {
    test::Renderer2DTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    services.renderer = renderer.get();
    services.context = context;
    services.targets = std::make_shared<GlobalRTManager>();
    services.markers.zoom = 0.1f;  // 0.05 composite pixels per base pixel: a cell is 25.6 pixels
    set.services = &services;
    minimap.width = minimap.height = 48;
  }
  void TearDown() override {
    minimap.view.reset();
    services.targets.reset();
    test::Renderer2DTest::TearDown();
  }
  void DrawFrame() {
    ClearWindow(1, 1, 1);
    minimap.Draw(canvasStub, 8, 8);
    renderer->FlushIfPending();
    glFinish();
    services.now += 1000;
  }
  uint32_t Pixel(int32_t x, int32_t y) {
    const std::vector<uint8_t> rgba = At(x, y);
    return static_cast<uint32_t>(rgba[0]) << 16 | rgba[1] << 8 | rgba[2];
  }

  class NoCanvas final : public InterfaceCanvas {
   public:
    void FillRect(int32_t, int32_t, int32_t, int32_t, uint32_t, bool) override {}
    void DrawLine(int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t) override {}
    void DrawTextBox(const TextBox&, std::string_view) override {}
    CanvasStatus DrawSprite(const SpriteDraw&) override { return CanvasStatus::Failed; }
    CanvasStatus DrawTurnedSprite(int32_t, int32_t, int32_t, int32_t, int32_t, float) override {
      return CanvasStatus::Failed;
    }
  } canvasStub;
  DrawServices services;
  InterfaceSet set{nullptr, &CreateComponent};
  MinimapComponent minimap{&set, 1338};
};

TEST_F(MinimapDrawTest, TheComponentShowsTheTurnedBaseWithThePlayerSquare) {
  DrawFrame();
  ASSERT_TRUE(minimap.view);
  EXPECT_EQ(minimap.view->baseSize, 2048);
  EXPECT_EQ(minimap.view->compositeSize, 64);
  EXPECT_EQ(minimap.view->pending.size(), 16u) << "the first frame queues the 4 x 4 window";
  EXPECT_EQ(minimap.view->window[0], 49) << "the window starts at the cell boundary nearest the focus - 2 cells";
  EXPECT_EQ(services.world.submitted, 0);
  DrawFrame();
  EXPECT_EQ(services.world.submitted, 16) << "the models pass draws every loaded cell";
  DrawFrame();
  EXPECT_FLOAT_EQ(minimap.view->zoomScale, 0.05f);
  EXPECT_EQ(Pixel(32, 32), 0xFFFFFFu) << "the local player's square in the centre";
  EXPECT_EQ(Pixel(32 + 8, 32 + 8), 0xFF0000u) << "the focus cell";
  EXPECT_EQ(Pixel(32 + 18, 32), 0x00FF00u) << "east is right";
  EXPECT_EQ(Pixel(32, 32 - 18), 0x0000FFu) << "north is up";
  EXPECT_EQ(Pixel(4, 4), 0xFFFFFFu) << "nothing outside the component";

  // A quarter turn of the camera turns the base: east comes down.
  services.yaw = static_cast<float>(M_PI / 2);
  DrawFrame();
  EXPECT_EQ(Pixel(32, 32 + 18), 0x00FF00u);
  EXPECT_EQ(Pixel(32 + 18, 32), 0x0000FFu);
  EXPECT_EQ(Pixel(32 - 8, 32 + 8), 0xFF0000u);

  // Blacked out: the component is filled black, even with its view.
  services.markers.mode = 2;
  DrawFrame();
  EXPECT_EQ(Pixel(32, 32), 0x000000u);
  EXPECT_EQ(Pixel(8, 8), 0x000000u);
  EXPECT_EQ(Pixel(4, 4), 0xFFFFFFu);

  // A resize makes "mc" again at the new size; "mb" keeps its size.
  services.markers.mode = 0;
  minimap.width = 64;
  minimap.height = 40;
  DrawFrame();
  EXPECT_EQ(minimap.view->compositeSize, 64);
  minimap.width = minimap.height = 100;
  DrawFrame();
  EXPECT_EQ(minimap.view->compositeSize, 128);
  EXPECT_EQ(minimap.view->baseSize, 2048);
  EXPECT_EQ(minimap.view->Composite()->width, 128);
  EXPECT_EQ(minimap.view->Base()->width, 2048);
}

TEST_F(MinimapDrawTest, TheCompositeIsNeverLargerThanTheLargestTexture) {
  device->capabilities.maxTextureSize = 64;
  minimap.width = minimap.height = 100;
  DrawFrame();
  ASSERT_TRUE(minimap.view);
  EXPECT_EQ(minimap.view->compositeSize, 64);
  ASSERT_NE(minimap.view->Composite(), nullptr);
  EXPECT_EQ(minimap.view->Composite()->width, 64);
  minimap.width = 300;  // a resize is held to it too
  DrawFrame();
  EXPECT_EQ(minimap.view->compositeSize, 64);
  ASSERT_NE(minimap.view->Composite(), nullptr);
  EXPECT_EQ(minimap.view->Composite()->width, 64);
}

TEST_F(MinimapDrawTest, AtMostNineCellsGetTheirOverlayPassInOneFrame) {
  MinimapView view(services.targets, 48, 48, 4);
  ASSERT_TRUE(view.CreateBaseTarget());
  view.level = 0;
  view.ResetBase(*context, owner, services.focusX, 0, services.focusZ);
  services.world.bare = {{49, 49}};
  size_t finishedBefore = 0;
  for (int frame = 0; frame < 6; ++frame) {
    view.RenderCells(&services.world, *renderer, *context, 0);
    EXPECT_LE(view.finished.size() - finishedBefore, 9u) << frame;
    finishedBefore = view.finished.size();
  }
  EXPECT_EQ(view.finished.size(), 15u);
  ASSERT_EQ(view.pending.size(), 1u) << "a cell without placements never completes";
  EXPECT_EQ(view.pending.front()->cellX, 49);
  EXPECT_EQ(view.pending.front()->cellY, 49);
  EXPECT_EQ(renderer->StateDepth(), 1u);
  EXPECT_FALSE(owner.clip.IsSet()) << "the clip is put back";
}

TEST_F(MinimapDrawTest, ACellWaitsForAnUndrawnDiagonalNeighbourAndOutsideCellsAreComplete) {
  MinimapView view(services.targets, 48, 48, 4);
  ASSERT_TRUE(view.CreateBaseTarget());
  auto add = [&view](int32_t x, int32_t y) {
    auto cell = std::make_unique<MinimapCell>();
    cell->cellX = x;
    cell->cellY = y;
    view.pending.push_back(std::move(cell));
  };
  view.regionX = view.regionZ = 50 * 32768.0f;
  add(50, 50);
  add(51, 51);  // diagonal, not loaded yet
  add(80, 80);  // outside the grid
  services.world.unloaded = {{51, 51}};
  view.RenderCells(&services.world, *renderer, *context, 0);
  ASSERT_EQ(view.finished.size(), 1u);
  EXPECT_EQ(view.finished.front()->cellX, 80);
  EXPECT_EQ(view.pending.size(), 2u);
  view.RenderCells(&services.world, *renderer, *context, 0);
  EXPECT_EQ(view.finished.size(), 1u) << "still waiting";
  services.world.unloaded.clear();
  view.RenderCells(&services.world, *renderer, *context, 0);
  view.RenderCells(&services.world, *renderer, *context, 0);
  EXPECT_EQ(view.finished.size(), 3u);
  EXPECT_TRUE(view.pending.empty());
}

}  // namespace
}  // namespace hlx
