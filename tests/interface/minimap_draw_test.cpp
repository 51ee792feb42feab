// The minimap on Mesa: cells rendered into the base target over frames (at
// most nine overlay passes a frame) -- each square's scene, a flat ground of
// one colour, drawn by the scene renderer's minimap pass -- and the
// component's draw composing the turned base with the local player's
// square, read back from the window.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <map>
#include <cmath>
#include <memory>
#include <thread>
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
#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "render/shaders/SharedProgramCache.h"
#include "renderer/core/SceneRenderer.h"
#include "tests/interface/MinimapWorldStub.h"
#include "tests/renderer/MinimapFlatScenes.h"
#include "tests/renderer/SceneRendererGlTest.h"
#include "tests/text/Renderer2DFixture.h"

namespace hlx {
namespace {

constexpr int32_t kFocusCell = 50;

// Cells 46 to 54 are in the grid and complete; each has a scene of one
// ground colour (the focus cell red, east green, north blue, the rest grey);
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
  MapSquareSceneNode* SquareScene(int32_t x, int32_t y) override {
    uint16_t hsl = test::kFlatGreyHsl;
    if (x == kFocusCell && y == kFocusCell) hsl = test::kFlatRedHsl;
    if (x == kFocusCell + 1 && y == kFocusCell) hsl = test::kFlatGreenHsl;
    if (x == kFocusCell && y == kFocusCell + 1) hsl = test::kFlatBlueHsl;
    if (auto it = repainted.find({x, y}); it != repainted.end()) hsl = it->second;
    return flat.SceneOf(x, y, hsl);
  }
  // The square's scene is made again in another colour, as a location
  // change on it would change what is drawn from above.
  void Repaint(int32_t x, int32_t y, uint16_t hsl) {
    if (auto it = flat.scenes.find({x, y}); it != flat.scenes.end()) {
      it->second->ReleaseRenderResources();
      flat.scenes.erase(it);
    }
    repainted[{x, y}] = hsl;
  }
  std::set<std::pair<int32_t, int32_t>> bare, unloaded;
  std::map<std::pair<int32_t, int32_t>, uint16_t> repainted;
  test::MinimapFlatScenes flat;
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
  SceneRenderer* SquareRenderer() override { return scene; }
  bool HasWorld() override { return true; }
  bool SceneReady() override { return true; }
  bool LocalPlayer(MinimapPlayerPlace& place) override {
    place.x = focusX;
    place.z = focusZ;
    return true;
  }
  bool CameraFocus(float& x, float& y, float& z) override {
    x = focusX + cameraShiftX;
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
  int32_t CapabilityLevel() override { return 4; }
  float GroundHeight(int32_t, int32_t, int32_t) override { return 0.0f; }
  // No input in the draw tests: no menu, pointer, wheel or selection.
  MiniMenu* Menu() override { return nullptr; }
  void PointerPosition(float& x, float& y) override { x = y = -1.0f; }
  int32_t WheelSteps() override { return 0; }
  MenuSelection Selection() override { return {}; }
  bool SelectedComponentObject(int32_t&) override { return false; }
  void CancelSelection() override {}
  // The markers: only the local player at the focus.
  void Objects(std::vector<MinimapObjectEntry>& out) override { out.clear(); }
  void Characters(std::vector<MinimapCharacterEntry>& out) override { out.clear(); }
  void Hints(std::vector<MinimapHintEntry>& out) override { out.clear(); }
  bool IsFriend(const std::string&) override { return false; }
  uint32_t Tick() override { return 0; }
  void FlagOffsets(int32_t& first, int32_t& second) override { first = second = 0; }
  void OnFlagReached() override {}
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
  SceneRenderer* scene = nullptr;
  std::shared_ptr<GlobalRTManager> targets;
  float focusX = kFocusCell * 32768.0f + 16384.0f, focusZ = kFocusCell * 32768.0f + 16384.0f;
  float yaw = 0.0f;
  float cameraShiftX = 0.0f;  // where the camera's focus lies from the player's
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
    SharedProgramCache::Create();
    cacheCreated = true;
    SceneRendererSetup setup;
    setup.renderContext = context;
    setup.host = &sceneHost;
    setup.hardwareThreads = 2;
    scene = std::make_unique<SceneRenderer>(setup);
    ASSERT_TRUE(scene->SetUp(nullptr));
    scene->effectDefines.Enable(kViewTransforms);
    scene->effectDefines.Enable(kSunlightDirectLighting);
    services.scene = scene.get();
    services.markers.zoom = 0.1f;  // 0.05 composite pixels per base pixel: a cell is 25.6 pixels
    set.services = &services;
    minimap.width = minimap.height = 48;
  }
  void TearDown() override {
    minimap.view.reset();
    services.world.flat.Clear();
    services.targets.reset();
    scene.reset();
    if (cacheCreated) SharedProgramCache::Destroy();
    test::Renderer2DTest::TearDown();
  }
  void DrawFrame() {
    ClearWindow(1, 1, 1);
    minimap.Draw(canvasStub, 8, 8);
    renderer->FlushIfPending();
    glFinish();
    services.now += 1000;
  }
  // The next frame of the context: the squares' ground programs build on
  // the scene renderer's workers meanwhile.
  void NextFrame() {
    context->EndFrame();
    context->BeginFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Frames of the component until every cell of its window was drawn.
  bool DrawUntilSquaresDrawn() {
    for (int frame = 0; frame < 3000; ++frame) {
      DrawFrame();
      if (minimap.view && AllDrawn(*minimap.view)) return true;
      NextFrame();
    }
    return false;
  }
  static bool AllDrawn(const MinimapView& view) {
    bool all = !view.pending.empty() || !view.finished.empty();
    for (const auto& cell : view.pending) all = all && cell->drawnLevel != MinimapCell::kNotDrawn;
    return all;
  }
  int LeadingAt(int32_t x, int32_t y) { return test::LeadingChannel(At(x, y)); }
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
    void DrawTurnedSprite(const SpriteBoxImage&, int32_t, int32_t, int32_t, int32_t, float) override {}

   protected:
    void OnClipChanged() override {}  // draws nothing, so nothing to clip
  } canvasStub;
  DrawServices services;
  test::SceneRendererTestHost sceneHost;
  std::unique_ptr<SceneRenderer> scene;
  bool cacheCreated = false;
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
  EXPECT_TRUE(services.world.flat.scenes.empty()) << "the first frame draws no square yet";
  ASSERT_TRUE(DrawUntilSquaresDrawn()) << "the squares' ground programs never became ready";
  EXPECT_EQ(services.world.flat.scenes.size(), 16u) << "the models pass draws every loaded cell's scene";
  DrawFrame();
  EXPECT_FLOAT_EQ(minimap.view->zoomScale, 0.05f);
  EXPECT_EQ(Pixel(32, 32), 0xFFFFFFu) << "the local player's square in the centre";
  EXPECT_EQ(LeadingAt(32 + 8, 32 + 8), 0) << "the focus cell";
  EXPECT_EQ(LeadingAt(32 + 18, 32), 1) << "east is right";
  EXPECT_EQ(LeadingAt(32, 32 - 18), 2) << "north is up";
  EXPECT_EQ(Pixel(4, 4), 0xFFFFFFu) << "nothing outside the component";

  // A quarter turn of the camera turns the base: east comes down.
  services.yaw = static_cast<float>(M_PI / 2);
  DrawFrame();
  EXPECT_EQ(LeadingAt(32, 32 + 18), 1);
  EXPECT_EQ(LeadingAt(32 + 18, 32), 2);
  EXPECT_EQ(LeadingAt(32 - 8, 32 + 8), 0);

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

// A camera focus far from the player, or not a number (a server's camera
// can be sent anywhere), gives way to the player's position: the map's
// window stays round the player.
TEST_F(MinimapDrawTest, ACameraFocusOffTheMapGivesWayToThePlayer) {
  for (float shift : {std::numeric_limits<float>::quiet_NaN(), 1.0e30f, -1.0e30f}) {
    services.cameraShiftX = shift;
    DrawFrame();
    ASSERT_TRUE(minimap.view);
    EXPECT_EQ(minimap.view->window[0], 49) << shift;
  }
}

// A drawn square stays as drawn until the server changes a location on
// it: the change (through the client's minimap markers) queues the window's
// squares again and the square is drawn anew; a change outside the window
// leaves every square as it is.
TEST_F(MinimapDrawTest, ALocationChangeOnTheMapRedrawsItsSquares) {
  ASSERT_TRUE(DrawUntilSquaresDrawn()) << "the squares' ground programs never became ready";
  DrawFrame();
  ASSERT_EQ(LeadingAt(32 + 8, 32 + 8), 0) << "the focus square is red";

  services.world.Repaint(kFocusCell, kFocusCell, test::kFlatGreenHsl);
  services.markers.LocationChanged(10, 10);  // square (0, 0): not on the map
  for (int frame = 0; frame < 5; ++frame) {
    NextFrame();
    DrawFrame();
  }
  EXPECT_TRUE(services.markers.changedTiles.empty()) << "the draw takes the changes";
  EXPECT_EQ(minimap.view->finished.size(), 16u) << "every square stays finished";
  EXPECT_EQ(LeadingAt(32 + 8, 32 + 8), 0) << "nothing asked for the square again";

  services.markers.LocationChanged(kFocusCell * 64 + 3, kFocusCell * 64 + 4);
  DrawFrame();
  EXPECT_TRUE(services.markers.changedTiles.empty());
  EXPECT_LT(minimap.view->finished.size(), 16u) << "the window's squares are queued anew";
  NextFrame();
  ASSERT_TRUE(DrawUntilSquaresDrawn());
  DrawFrame();
  EXPECT_EQ(LeadingAt(32 + 8, 32 + 8), 1) << "the square drawn again, as it now is";
  EXPECT_EQ(LeadingAt(32 + 18, 32), 1) << "east is still green";
  EXPECT_EQ(LeadingAt(32, 32 - 18), 2) << "north is still blue";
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
  for (int frame = 0; frame < 3000 && view.finished.size() < 15u; ++frame) {
    view.RenderCells(&services.world, *renderer, *context, 0, scene.get());
    EXPECT_LE(view.finished.size() - finishedBefore, 9u) << frame;
    finishedBefore = view.finished.size();
    NextFrame();
  }
  view.RenderCells(&services.world, *renderer, *context, 0, scene.get());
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
    MinimapCell* cell = view.pending.AddBlank();
    ASSERT_NE(cell, nullptr);
    cell->cellX = x;
    cell->cellY = y;
  };
  view.regionX = view.regionZ = 50 * 32768.0f;
  add(50, 50);
  add(51, 51);  // diagonal, not loaded yet
  add(80, 80);  // outside the grid
  services.world.unloaded = {{51, 51}};
  view.RenderCells(&services.world, *renderer, *context, 0, scene.get());
  ASSERT_EQ(view.finished.size(), 1u);
  EXPECT_EQ(view.finished.front()->cellX, 80);
  EXPECT_EQ(view.pending.size(), 2u);
  // Once the square (50, 50) is drawn, it still waits for its neighbour.
  for (int frame = 0; frame < 3000 && view.pending.front()->drawnLevel == MinimapCell::kNotDrawn; ++frame) {
    NextFrame();
    view.RenderCells(&services.world, *renderer, *context, 0, scene.get());
  }
  ASSERT_EQ(view.pending.front()->cellX, 50);
  ASSERT_NE(view.pending.front()->drawnLevel, MinimapCell::kNotDrawn);
  view.RenderCells(&services.world, *renderer, *context, 0, scene.get());
  EXPECT_EQ(view.finished.size(), 1u) << "still waiting";
  services.world.unloaded.clear();
  for (int frame = 0; frame < 3000 && view.finished.size() < 3u; ++frame) {
    NextFrame();
    view.RenderCells(&services.world, *renderer, *context, 0, scene.get());
  }
  EXPECT_EQ(view.finished.size(), 3u);
  EXPECT_TRUE(view.pending.empty());
}

}  // namespace
}  // namespace hlx
