// The minimap view on Mesa: the map squares around the focus are drawn from
// above into the area texture "mb" by the scene renderer's minimap pass --
// each square's scene (a flat ground of one colour, built by the scene-build
// job) submits its level geometry into the view's draw lists, lit by the
// view's own light and seen through its own camera -- one 512 x 512 cell per
// square, north up and east to the right, read back pixel by pixel from the
// texture itself.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "lighting/blocks/EffectDefineSet.h"
#include "postfx/PostEffects.h"
#include "postfx/PostProcessChain.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "render/shaders/ProgramCache.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "definitions/types/MapElementDefinition.h"
#include "renderer/minimap/MinimapView.h"
#include "renderer/objects/SceneGeometryObject.h"
#include "scene/mapsquare/MapSquareSceneNode.h"
#include "tests/renderer/MinimapFlatScenes.h"
#include "tests/renderer/SceneRendererGlTest.h"
#include "text/Renderer2D.h"

namespace hlx::test {
namespace {

constexpr int32_t kFocus = 50;

// Squares 46 to 54 are loaded and complete; each has a scene of one flat
// ground colour: the focus square red, the one east of it green, the one
// north of it blue, the others grey. Scenes are made on first asking.
class MinimapSceneSquares final : public MinimapWorld {
 public:
  MinimapSquareInfo Square(int32_t x, int32_t y) override {
    MinimapSquareInfo info;
    info.inGrid = x >= 46 && x <= 54 && y >= 46 && y <= 54;
    info.hasData = info.loaded = info.insideLoadedArea = true;
    info.currentLevel = info.targetLevel = level;
    return info;
  }
  MapSquareSceneNode* SquareScene(int32_t x, int32_t y) override {
    ++asked;
    uint16_t hsl = kFlatGreyHsl;
    if (x == kFocus && y == kFocus) hsl = kFlatRedHsl;
    if (x == kFocus + 1 && y == kFocus) hsl = kFlatGreenHsl;
    if (x == kFocus && y == kFocus + 1) hsl = kFlatBlueHsl;
    return flat.SceneOf(x, y, hsl);
  }
  void Placements(int32_t x, int32_t y, std::vector<MinimapPlacement>& out) override {
    out.clear();
    if (x == kFocus && y == kFocus) out = placements;
  }
  int32_t TileFlags(int32_t, int32_t, int32_t) override { return -1; }
  void SquareLocations(int32_t, int32_t, std::vector<SceneNode*>& out) override { out.clear(); }
  bool ChunkPlacements(int32_t, int32_t, std::vector<MinimapChunkPlacement>& out) override {
    out.clear();
    return false;
  }
  MinimapLoad FindRegionAt(int32_t, int32_t, MinimapRegion&) override { return MinimapLoad::Failed; }
  bool MapElementsLoaded() override { return elementsLoaded; }
  // Element 7 has no polygon; element 11's lies 300 tiles north-east of its tile.
  bool ElementBounds(int32_t id, MinimapElementBounds& out) override {
    out = {};
    if (id == 11) out = {true, 300, 300, 301, 301};
    return id == 7 || id == 11;
  }
  bool MarkerSprite(int32_t, int32_t, MinimapSprite&) override { return false; }
  bool ElementSprite(int32_t, MinimapSprite&) override { return false; }
  bool MapElement(int32_t id, MinimapElement& out) override {
    if (id != kPolygonElement || !polygon) return false;
    out = MinimapElement{};
    out.polygon = polygon;
    return true;
  }
  bool SceneSprite(int32_t, MinimapSprite&) override { return false; }

  static constexpr int32_t kPolygonElement = 5;
  MinimapFlatScenes flat;
  std::shared_ptr<const MapElementPolygon> polygon;  // element 5's
  std::vector<MinimapPlacement> placements;  // of the focus square
  int32_t asked = 0;
  bool elementsLoaded = false;
  int32_t level = 0;  // every square's detail level, built and wanted
};

// The scene renderer of SceneRendererGlTest with a 2-D renderer beside it,
// which the view's overlays and compositions draw with.
class MinimapViewTest : public SceneRendererGlTest {
 protected:
  void SetUp() override {
    SceneRendererGlTest::SetUp();
    if (HasFatalFailure()) return;
    host.now = 1000;
    StartRenderer(2, 0);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(context->BeginFrame());
    owner.context = context;
    owner.programCache = &programs2D;
    canvas2D = std::make_unique<Renderer2D>(owner);
    ASSERT_TRUE(canvas2D->Setup());
    PipelineState state;
    const Viewport full{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    state.GetOutput().SetViewports(&full, 1);
    canvas2D->PushState(state);
    state.Release();
    targets = std::make_shared<GlobalRTManager>();
    EffectDefineSet& defines = renderer->effectDefines;
    defines.Enable(kViewTransforms);
    defines.Enable(kSunlightDirectLighting);
  }
  void TearDown() override {
    if (canvas2D) {
      while (canvas2D->StateDepth() > 0) canvas2D->PopState();
      canvas2D.reset();
    }
    programs2D.Clear();
    world.reset();
    targets.reset();
    SceneRendererGlTest::TearDown();
  }

  // Frames of the view's cell rendering until every cell's square was drawn
  // (the ground's programs build on the renderer's workers meanwhile).
  bool DrawAllSquares(MinimapView& view) {
    return DrawUntil(view, [](const MinimapCell&) { return true; });
  }
  // Frames until every cell `counts` was drawn.
  bool DrawUntil(MinimapView& view, const std::function<bool(const MinimapCell&)>& counts) {
    for (int frame = 0; frame < 3000; ++frame) {
      view.RenderCells(world.get(), *canvas2D, *context, 0, renderer.get());
      context->EndFrame();
      context->BeginFrame();
      bool all = !view.pending.empty() || !view.finished.empty();
      for (const auto& cell : view.pending) {
        all = all && (!counts(*cell) || cell->drawnLevel != MinimapCell::kNotDrawn);
      }
      if (all) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  Renderer2DOwner owner;
  ProgramCache programs2D;
  std::unique_ptr<Renderer2D> canvas2D;
  std::shared_ptr<GlobalRTManager> targets;
  std::unique_ptr<MinimapSceneSquares> world = std::make_unique<MinimapSceneSquares>();
};

// RGB of a pixel of "mb", with y counted from the top of the picture.
std::vector<uint8_t> MinimapAreaPixel(const RenderTarget& area, int32_t x, int32_t yFromTop) {
  glFinish();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, area.framebuffer.load());
  std::vector<uint8_t> p(4, 0);
  glReadPixels(x, area.height - 1 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return p;
}

std::string MinimapRgb(const std::vector<uint8_t>& p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

TEST_F(MinimapViewTest, TheSquaresAroundTheFocusAreDrawnFromAboveThroughTheMinimapPass) {
  MinimapView view(targets, 48, 48, 4);
  ASSERT_TRUE(view.CreateBaseTarget());
  ASSERT_TRUE(view.CreateCompositeTarget());
  ASSERT_NE(view.Base(), nullptr);
  EXPECT_EQ(view.Base()->width, 2048) << "4 x 4 squares of 512 pixels";
  EXPECT_EQ(view.pass.passId, kMinimapPassId);
  const float x = kFocus * 32768.0f + 16384.0f, z = kFocus * 32768.0f + 16384.0f;
  view.CheckRegion(0, x, 0.0f, z);
  view.ResetBase(*context, canvas2D->Owner(), x, 0.0f, z);
  auto order = [](const MinimapCellList& list) {
    std::vector<std::pair<int32_t, int32_t>> squares;
    for (const MinimapCell* cell : list) squares.emplace_back(cell->cellX, cell->cellY);
    return squares;
  };
  const auto queued = order(view.pending);
  ASSERT_EQ(queued.size(), 16u);
  EXPECT_EQ(queued.front(), std::make_pair(view.window[0] + 2, view.window[2] + 2)) << "the window's centre first";
  EXPECT_EQ(view.pendingPool.RoomUsed(), 16) << "the cells come from the view's room";
  EXPECT_EQ(view.pendingPool.HeapCells(), 0);
  ASSERT_TRUE(DrawAllSquares(view)) << "the squares' ground programs never became ready";
  EXPECT_GT(view.squareRecords, 0u) << "the last square filed its ground into the minimap pass";
  EXPECT_GT(view.pass.lastDrawn, 0u) << "and the pass drew it";
  EXPECT_EQ(world->flat.scenes.size(), 16u) << "every square of the window was asked for its scene";
  for (const auto& [key, node] : world->flat.scenes) {
    const auto* object = static_cast<const SceneGeometryObject*>(node->levelMeshes[0]->renderObject.get());
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->material.slots[kMinimapPassId].Ready()) << key.first << "," << key.second;
  }

  const RenderTarget& area = *view.Base();
  // The window starts two squares below the focus square: square 50 is the
  // third column, and north (higher z) is up.
  const int32_t column = (kFocus - view.window[0]) * 512 + 256;
  const int32_t rowFromTop = (view.window[3] - 1 - kFocus) * 512 + 256;
  const std::vector<uint8_t> focus = MinimapAreaPixel(area, column, rowFromTop);
  const std::vector<uint8_t> east = MinimapAreaPixel(area, column + 512, rowFromTop);
  const std::vector<uint8_t> north = MinimapAreaPixel(area, column, rowFromTop - 512);
  const std::vector<uint8_t> other = MinimapAreaPixel(area, column - 512, rowFromTop + 512);
  EXPECT_EQ(LeadingChannel(focus), 0) << "the focus square is red: " << MinimapRgb(focus);
  EXPECT_EQ(LeadingChannel(east), 1) << "east is right: " << MinimapRgb(east);
  EXPECT_EQ(LeadingChannel(north), 2) << "north is up: " << MinimapRgb(north);
  EXPECT_EQ(LeadingChannel(other), -1) << "the other squares are grey: " << MinimapRgb(other);
  EXPECT_GT(other[0] + other[1] + other[2], 30) << "and drawn, not left black: " << MinimapRgb(other);
  // A square's cell ends at its edge: one pixel inside the focus square's
  // east edge is red, one pixel beyond it green.
  const int32_t edge = (kFocus - view.window[0] + 1) * 512;
  EXPECT_EQ(LeadingChannel(MinimapAreaPixel(area, edge - 2, rowFromTop)), 0);
  EXPECT_EQ(LeadingChannel(MinimapAreaPixel(area, edge + 1, rowFromTop)), 1);

  // A location changed on the focus square: every cell of the window is
  // queued anew, from the cells the room gave the first time (it grows no
  // further, nothing comes from the heap), in the same order, and the
  // squares are drawn again as they were.
  auto squares = [&] {
    std::vector<std::vector<uint8_t>> pixels;
    for (int32_t column = 0; column < 4; ++column) {
      for (int32_t row = 0; row < 4; ++row) pixels.push_back(MinimapAreaPixel(area, column * 512 + 256, row * 512 + 256));
    }
    return pixels;
  };
  const auto before = squares();
  const int32_t finishedRoom = view.finishedPool.RoomUsed();
  view.ObjectChanged(kFocus * 64 + 10, kFocus * 64 + 10);
  EXPECT_EQ(order(view.pending), queued);
  EXPECT_TRUE(view.finished.empty());
  EXPECT_EQ(view.pendingPool.RoomUsed(), 16);
  for (const MinimapCell* cell : view.pending) {
    EXPECT_TRUE(view.pendingPool.Owns(cell));
    EXPECT_EQ(cell->drawnLevel, MinimapCell::kNotDrawn);
  }
  ASSERT_TRUE(DrawAllSquares(view));
  EXPECT_EQ(view.pendingPool.RoomUsed(), 16);
  EXPECT_EQ(view.finishedPool.RoomUsed(), std::max(finishedRoom, static_cast<int32_t>(view.finished.size())));
  EXPECT_EQ(view.pendingPool.HeapCells() + view.finishedPool.HeapCells(), 0);
  for (const MinimapCell* cell : view.finished) EXPECT_TRUE(view.finishedPool.Owns(cell));
  EXPECT_EQ(squares(), before) << "the squares are drawn as they were";
}

// A map element with a polygon is drawn over the turned map as its filled
// polygon: its points are world-unit offsets from the element's tile
// corner, placed in "mc" as the map is (north up at no turn), its fill in
// the polygon's colour and its edges in the colour each point names.
TEST_F(MinimapViewTest, AMapElementsPolygonIsFilledAndOutlinedAtItsPlace) {
  auto polygon = std::make_shared<MapElementPolygon>();
  // Four tiles square, from the element's corner east and north.
  polygon->points = {{0, 0}, {2048, 0}, {2048, 2048}, {0, 2048}};
  polygon->fillColour = 0xFF0000FFu;
  polygon->colours = {0x00FF00FFu};
  polygon->pointValues = {0, 0, 0, 0};
  TriangulatePolygon(*polygon);
  ASSERT_FALSE(polygon->triangles.empty());
  world->polygon = polygon;

  MinimapView view(targets, 200, 200, 4);
  ASSERT_TRUE(view.CreateBaseTarget());
  ASSERT_TRUE(view.CreateCompositeTarget());
  ASSERT_EQ(view.compositeSize, 256);
  const float x = kFocus * 32768.0f + 16384.0f, z = kFocus * 32768.0f + 16384.0f;
  view.CheckRegion(0, x, 0.0f, z);
  view.ResetBase(*context, canvas2D->Owner(), x, 0.0f, z);
  MinimapIconRecord icon;
  icon.x = static_cast<int32_t>(x);
  icon.z = static_cast<int32_t>(z);
  icon.elementId = MinimapSceneSquares::kPolygonElement;
  view.staticIcons.records = {icon};
  view.Compose(*canvas2D, *context, 0.0f, world.get(), {});
  const RenderTarget& composite = *view.Composite();
  // 2048 units are 32 pixels at zoom 1: the polygon runs from the centre
  // 32 pixels right and 32 up.
  const int32_t c = view.compositeSize / 2;
  const std::vector<uint8_t> inside = MinimapAreaPixel(composite, c + 16, c - 16);
  const std::vector<uint8_t> south = MinimapAreaPixel(composite, c + 16, c + 16);
  const std::vector<uint8_t> west = MinimapAreaPixel(composite, c - 16, c - 16);
  // The outline's one pixel lies on the polygon's east side.
  int32_t green = 0;
  std::string across;
  for (int32_t dx = 30; dx <= 34; ++dx) {
    const std::vector<uint8_t> p = MinimapAreaPixel(composite, c + dx, c - 16);
    across += " " + MinimapRgb(p);
    green += LeadingChannel(p) == 1 ? 1 : 0;
  }
  EXPECT_EQ(MinimapRgb(inside), "255,0,0") << "the fill";
  EXPECT_EQ(LeadingChannel(south), -1) << "nothing south of the corner: " << MinimapRgb(south);
  EXPECT_EQ(LeadingChannel(west), -1) << "nothing west of it: " << MinimapRgb(west);
  EXPECT_GE(green, 1) << "the east edge's outline:" << across;
  EXPECT_LE(green, 2) << "one pixel wide:" << across;
}

// A square's placed map icons become icons through the element bounds
// test: an element whose polygon lies wholly outside the window is left
// out, as is one without a definition.
TEST_F(MinimapViewTest, ASquaresMapIconsPassTheElementBoundsTest) {
  MinimapView view(targets, 48, 48, 4);
  ASSERT_TRUE(view.CreateBaseTarget());
  const float x = kFocus * 32768.0f + 16384.0f, z = kFocus * 32768.0f + 16384.0f;
  view.CheckRegion(0, x, 0.0f, z);
  view.ResetBase(*context, canvas2D->Owner(), x, 0.0f, z);
  world->elementsLoaded = true;
  const auto placed = [](int32_t local, int32_t element) {
    MinimapPlacement p;
    p.localX = p.localY = local;
    p.shapeType = 10;
    p.mapIconId = element;
    return p;
  };
  world->placements = {placed(10, 7), placed(12, 11), placed(14, 99)};
  MinimapCell cell;
  cell.cellX = cell.cellY = kFocus;
  cell.drawnLevel = 0;  // its scene is drawn, with every block as built now
  std::memset(cell.blockLevels, 0, sizeof cell.blockLevels);
  view.RenderCell(world.get(), *canvas2D, 0, cell, false, true, renderer.get());
  ASSERT_EQ(cell.icons.size(), 1u);
  EXPECT_EQ(cell.icons[0].elementId, 7);
  EXPECT_EQ(cell.icons[0].x, (kFocus * 64 + 10) * 512);
  EXPECT_EQ(cell.icons[0].z, (kFocus * 64 + 10) * 512);
}

// The ground is lit in linear light, as in the main view; before it joins
// the map the post chain's output curve takes it back to display colours,
// once: every channel is the square root of the linear light that the pass
// alone leaves (the chain without its output effect).
TEST_F(MinimapViewTest, TheGroundReachesTheMapInDisplayColours) {
  ASSERT_TRUE(renderer->effectDefines.IsRequested(kGammaCorrectInputs)) << "the ground is lit in linear light";
  std::vector<std::shared_ptr<PostEffect>>& effects = renderer->postChain.effects;
  ASSERT_NE(renderer->postChain.Find<ToneMapBloomEffect>(kEffectKindToneMapBloom), nullptr);
  const float x = kFocus * 32768.0f + 16384.0f, z = kFocus * 32768.0f + 16384.0f;
  struct Pixels {
    std::vector<uint8_t> red, grey;
  };
  auto draw = [&]() {
    MinimapView view(targets, 48, 48, 4);
    EXPECT_TRUE(view.CreateBaseTarget());
    view.CheckRegion(0, x, 0.0f, z);
    view.ResetBase(*context, canvas2D->Owner(), x, 0.0f, z);
    EXPECT_TRUE(DrawAllSquares(view));
    const int32_t column = (kFocus - view.window[0]) * 512 + 256;
    const int32_t rowFromTop = (view.window[3] - 1 - kFocus) * 512 + 256;
    return Pixels{MinimapAreaPixel(*view.Base(), column, rowFromTop),
                  MinimapAreaPixel(*view.Base(), column - 512, rowFromTop + 512)};
  };
  const std::vector<std::shared_ptr<PostEffect>> all = effects;
  effects.erase(std::remove_if(effects.begin(), effects.end(),
                               [](const std::shared_ptr<PostEffect>& e) {
                                 return e->kind == kEffectKindToneMapBloom;
                               }),
                effects.end());
  const Pixels linear = draw();
  effects = all;
  world = std::make_unique<MinimapSceneSquares>();
  const Pixels shown = draw();
  if (HasFailure()) return;
  struct Row {
    const char* name;
    const std::vector<uint8_t>& linear;
    const std::vector<uint8_t>& shown;
  };
  for (const Row& row : {Row{"red", linear.red, shown.red}, Row{"grey", linear.grey, shown.grey}}) {
    for (int c = 0; c < 3; ++c) {
      const float expected = 255.0f * std::sqrt(static_cast<float>(row.linear[c]) / 255.0f);
      EXPECT_NEAR(row.shown[c], expected, 5.0f)
          << row.name << " channel " << c << ": linear " << MinimapRgb(row.linear) << ", shown "
          << MinimapRgb(row.shown);
    }
  }
  EXPECT_EQ(LeadingChannel(shown.red), 0) << MinimapRgb(shown.red);
  EXPECT_GT(shown.grey[0], linear.grey[0] + 20) << "the grey ground is no longer shown dark";
}

// The view draws its squares in its own light and through its own camera:
// under a world whose sun and ambient are black the squares still show
// their colours, and the world frame's sun and view transforms are what the
// blocks hold again afterwards.
TEST_F(MinimapViewTest, TheWorldsSunAndCameraAreBackAfterASquareIsDrawn) {
  EffectDefineSet& defines = renderer->effectDefines;
  auto* sun = defines.BlockAs<SunlightBlock>(kSunlightDirectLighting);
  auto* transforms = defines.BlockAs<ViewTransformsBlock>(kViewTransforms);
  ASSERT_NE(sun, nullptr);
  ASSERT_NE(transforms, nullptr);
  LightingParams worldLight;
  LightingParams::SetDefaults(worldLight);
  worldLight.sunColour.Settle({0.0f, 0.0f, 0.0f});
  worldLight.ambientColour.Settle({0.0f, 0.0f, 0.0f});
  sun->state.Set(worldLight, host.now);
  const SunlightImage worldSun = sun->state.image;
  const float eye[3] = {1.0f, 2.0f, 3.0f};
  const Matrix identity;
  transforms->Write(eye, identity, identity, identity);
  const ViewTransformsImage worldView = transforms->image;

  MinimapView view(targets, 48, 48, 4);
  ASSERT_TRUE(view.CreateBaseTarget());
  const float x = kFocus * 32768.0f + 16384.0f, z = kFocus * 32768.0f + 16384.0f;
  view.CheckRegion(0, x, 0.0f, z);
  view.ResetBase(*context, canvas2D->Owner(), x, 0.0f, z);
  ASSERT_TRUE(DrawAllSquares(view));
  const int32_t column = (kFocus - view.window[0]) * 512 + 256;
  const int32_t rowFromTop = (view.window[3] - 1 - kFocus) * 512 + 256;
  const std::vector<uint8_t> focus = MinimapAreaPixel(*view.Base(), column, rowFromTop);
  EXPECT_EQ(LeadingChannel(focus), 0) << "lit by the view's own light: " << MinimapRgb(focus);
  EXPECT_EQ(std::memcmp(&sun->state.image, &worldSun, sizeof worldSun), 0) << "the world's sun";
  EXPECT_EQ(sun->state.params.sunColour.endValue, worldLight.sunColour.endValue);
  EXPECT_EQ(std::memcmp(&transforms->image, &worldView, sizeof worldView), 0) << "the world's camera";
}

// The map is seen from far above: the world's distance fog, however thick,
// does not cover it, and the fog is the world's again after the draw.
TEST_F(MinimapViewTest, TheWorldsFogDoesNotCoverTheMap) {
  EffectDefineSet& defines = renderer->effectDefines;
  defines.Enable(kFogDistance);
  if (!defines.IsRequested(kFogDistance)) GTEST_SKIP() << "no distance fog on this device";
  auto* fog = defines.BlockAs<DistanceFogBlock>(kFogDistance);
  ASSERT_NE(fog, nullptr);
  fog->colour.Settle({0.0f, 0.0f, 0.0f, 1.0f});
  fog->distances.Settle({0.0f, 100.0f});
  fog->density.Settle(1.0f);
  fog->Update(host.now);

  MinimapView view(targets, 48, 48, 4);
  ASSERT_TRUE(view.CreateBaseTarget());
  const float x = kFocus * 32768.0f + 16384.0f, z = kFocus * 32768.0f + 16384.0f;
  view.CheckRegion(0, x, 0.0f, z);
  view.ResetBase(*context, canvas2D->Owner(), x, 0.0f, z);
  ASSERT_TRUE(DrawAllSquares(view));
  const int32_t column = (kFocus - view.window[0]) * 512 + 256;
  const int32_t rowFromTop = (view.window[3] - 1 - kFocus) * 512 + 256;
  const std::vector<uint8_t> focus = MinimapAreaPixel(*view.Base(), column, rowFromTop);
  EXPECT_EQ(LeadingChannel(focus), 0) << "the focus square shows through: " << MinimapRgb(focus);
  EXPECT_TRUE(defines.IsRequested(kFogDistance)) << "the world's fog is on again";
}

// The view's light: the renderer's defaults with the minimap's sun
// direction, a warm sun colour (221, 206, 187) / 255, and the further and
// ambient colours as 0.796875 and 0.69921875 of it, every value settled.
TEST_F(MinimapViewTest, TheViewsLightIsTheMinimapsOwnSunAndAmbient) {
  MinimapView view(targets, 48, 48, 4);
  const LightingParams& l = view.lighting;
  const std::array<float, 3> direction{0.5391639f, -0.6469966f, 0.5391639f};
  const std::array<float, 3> sunColour{0.8666667f, 0.8078431f, 0.7333333f};
  struct Row {
    const Vec3Transition* entry;
    std::array<float, 3> value;
  };
  const Row rows[] = {
      {&l.sunDirection, direction},
      {&l.sunColour, sunColour},
      {&l.furtherColour, {0.690625f, 0.64375f, 0.584375f}},
      {&l.ambientColour, {0.6059896f, 0.5648591f, 0.5127604f}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.entry->startTime, 0u);
    EXPECT_EQ(row.entry->endTime, 0u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(row.entry->endValue[i], row.value[i], 1e-6f);
    }
  }
  // Written into a sunlight block, the shaders see the light coming from
  // the sun's opposite direction, the sun colour and the ambient colour.
  LightingState state;
  state.Set(l, 5000);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(state.image.invSunDirection[i], -direction[i], 1e-5f);
    EXPECT_NEAR(state.image.sunColour[i], sunColour[i], 1e-6f);
  }
  EXPECT_NEAR(state.image.ambientColour[0], 0.6059896f, 1e-6f);
}

// A square whose scene is not there yet, or is still loading, stays undrawn
// and is asked again in the next frame.
TEST_F(MinimapViewTest, ASquareWithoutItsSceneInPlaceWaits) {
  MinimapView view(targets, 48, 48, 4);
  ASSERT_TRUE(view.CreateBaseTarget());
  const float x = kFocus * 32768.0f + 16384.0f, z = kFocus * 32768.0f + 16384.0f;
  view.CheckRegion(0, x, 0.0f, z);
  view.ResetBase(*context, canvas2D->Owner(), x, 0.0f, z);
  MapSquareSceneNode* focus = world->SquareScene(kFocus, kFocus);
  ASSERT_NE(focus, nullptr);
  focus->stageTarget = 1;  // a rebuild to another detail level is on its way
  view.RenderCells(world.get(), *canvas2D, *context, 0, nullptr);
  for (const auto& cell : view.pending) EXPECT_EQ(cell->drawnLevel, MinimapCell::kNotDrawn) << "no scene renderer";
  const auto isFocus = [](const MinimapCell& cell) { return cell.cellX == kFocus && cell.cellY == kFocus; };
  ASSERT_TRUE(DrawUntil(view, [&](const MinimapCell& cell) { return !isFocus(cell); }));
  const int32_t askedBefore = world->asked;
  view.RenderCells(world.get(), *canvas2D, *context, 0, renderer.get());
  EXPECT_GT(world->asked, askedBefore) << "the waiting square is asked again";
  for (const auto& cell : view.pending) {
    if (isFocus(*cell)) { EXPECT_EQ(cell->drawnLevel, MinimapCell::kNotDrawn) << "its scene is still loading"; }
  }
  focus->stage = 1;
  ASSERT_TRUE(DrawAllSquares(view));
}

// Squares built at the coarsest detail level (beyond the draw distance's
// finer levels) are drawn like any other, once: their cells finish and stay
// finished. A device reset has the view queue its window anew, and the
// squares, which nothing builds again, are all drawn once more.
TEST_F(MinimapViewTest, SquaresOfTheCoarsestLevelAreDrawnOnceAndAgainAfterADeviceReset) {
  world->level = 5;
  MinimapView view(targets, 48, 48, 4);
  ASSERT_TRUE(view.CreateBaseTarget());
  ASSERT_TRUE(view.CreateCompositeTarget());
  const float x = kFocus * 32768.0f + 16384.0f, z = kFocus * 32768.0f + 16384.0f;
  view.CheckRegion(0, x, 0.0f, z);
  view.ResetBase(*context, canvas2D->Owner(), x, 0.0f, z);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first drawing" : "after the device reset");
    ASSERT_TRUE(DrawAllSquares(view)) << "every square is drawn";
    for (int frame = 0; frame < 4 && !view.pending.empty(); ++frame) {
      view.RenderCells(world.get(), *canvas2D, *context, 0, renderer.get());
    }
    EXPECT_TRUE(view.pending.empty()) << "every cell is finished";
    ASSERT_EQ(view.finished.size(), 16u);
    for (const MinimapCell* cell : view.finished) EXPECT_EQ(cell->drawnLevel, 5) << cell->cellX << "," << cell->cellY;
    const int32_t asked = world->asked;
    view.RenderCells(world.get(), *canvas2D, *context, 0, renderer.get());
    EXPECT_EQ(world->asked, asked) << "a finished cell is not drawn again";
    if (round == 1) break;
    view.OnDeviceReset(1);
    ASSERT_TRUE(view.baseReset);
    view.ResetBase(*context, canvas2D->Owner(), x, 0.0f, z);
    for (const MinimapCell* cell : view.pending) EXPECT_EQ(cell->drawnLevel, MinimapCell::kNotDrawn);
  }
}

// The markers drawn while "mc" is composed ask the view whether map icons
// can be drawn: the view answers with its world's map-element store, and
// outside a composition it has no world to ask.
TEST_F(MinimapViewTest, TheViewAnswersWhetherTheMapElementsAreLoadedFromItsWorld) {
  MinimapView view(targets, 48, 48, 4);
  ASSERT_TRUE(view.CreateBaseTarget());
  ASSERT_TRUE(view.CreateCompositeTarget());
  EXPECT_FALSE(view.MapElementsLoaded()) << "no composition";
  for (bool loaded : {false, true}) {
    world->elementsLoaded = loaded;
    int32_t asked = 0;
    bool answer = !loaded;
    view.Compose(*canvas2D, *context, 0.0f, world.get(), [&](MinimapView& target) {
      ++asked;
      answer = static_cast<MinimapMarkerCanvas&>(target).MapElementsLoaded();
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(answer, loaded);
  }
  EXPECT_FALSE(view.MapElementsLoaded()) << "the composition is over";
}

}  // namespace
}  // namespace hlx::test
