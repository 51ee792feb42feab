// The map view drawn on Mesa and read back: the fog's cut corners and
// strips, an element's highlight squares under its sprite, the loading bar,
// the square textures kept 200 ms off screen and dropped after, and the map
// and the overview cut at their component's edges.
#include <gtest/gtest.h>

#include <map>

#include "interface/ComponentClasses.h"
#include "interface/Renderer2DCanvas.h"
#include "interface/mapview/MapViewDraw.h"
#include "tests/interface/MapViewTestSupport.h"
#include "tests/text/Renderer2DFixture.h"

namespace hlx {
namespace {

// Draws the map view and the overview into a window and compares single pixels read back with
// colours worked out by hand. The fixture fills the state of one bound MapViewHost; a test changes
// that state, draws, and probes pixels, textures or element records. MapSprites is the canvas's
// image source and hands out the textures a test put in its map. The set-up gives 4 pixels per
// tile with tile (8, 8) at screen (32, 34), and map y grows upwards while screen y grows
// downwards. The host is bound before the component is made and unbound after it is gone.
class MapSprites final : public InterfaceImageSource {
 public:
  CanvasStatus FindSprite(int32_t id, SpriteBoxImage& image) override {
    auto it = sprites.find(id);
    if (it == sprites.end()) return CanvasStatus::Failed;
    image = it->second;
    return CanvasStatus::Ready;
  }
  CanvasStatus FindWebImage(int32_t, SpriteBoxImage&) override { return CanvasStatus::Failed; }
  std::map<int32_t, SpriteBoxImage> sprites;
};

class MapViewDrawTest : public test::Renderer2DTest {
 protected:
  void SetUp() override {
    test::Renderer2DTest::SetUp();
    // The base SetUp can fail or skip without leaving this function, so it has to be asked for
    // here; otherwise the rest would run without a renderer.
    if (HasFatalFailure() || IsSkipped()) return;
    host.services = &services;
    BindMapViewHost(&host);
    component = std::make_unique<MapViewComponent>(nullptr, 1400);
    component->width = component->height = 64;
    MapViewState& s = *host.state;
    s.currentArea = std::make_shared<MapArea>(nullptr, 1);
    s.loadState = MapViewState::kReadyState;
    s.width = s.height = 128;
    s.chunksAcross = s.chunksUp = 16;
    s.squaresAcross = s.squaresUp = 2;
    s.originX = s.originY = 0;
    s.zoom = s.targetZoom = 8.0f;  // 32 pixels per cell
    s.viewX = s.viewY = 8;         // cell (c, r) spans x 32c .. 32c + 32, y 34 - 32r .. 66 - 32r
    s.chunkPresence.chunksAcross = s.chunksUp = 16;
    s.chunkPresence.presence.assign(256, 1);
    // One entry per chunk, indexed row * 16 + column with row 0 at the bottom of the map. Zero is
    // an unrevealed cell, which matters only once hideUnrevealed is set.
    s.coverage.assign(256, 0);
    s.squarePresence.assign(4, 0);
    // One opaque green texel per tile, so any pixel where the map shows has one known colour
    // wherever the view stands.
    s.details.image.Resize(128, 128);
    for (int32_t y = 0; y < 128; ++y) {
      for (int32_t x = 0; x < 128; ++x) {
        uint8_t* p = s.details.image.PixelAt(x, y);
        p[0] = 0;
        p[1] = 200;
        p[2] = 0;
        p[3] = 255;
      }
    }
  }
  void TearDown() override {
    component.reset();
    host.Destroy();
    // The host is a member and would otherwise drop these textures only after TearDown, when the
    // base fixture has already been taken down.
    host.retiredTextures.clear();
    BindMapViewHost(nullptr);
    test::Renderer2DTest::TearDown();
  }
  void Draw() {
    ClearWindow(0, 0, 0);
    Renderer2DCanvas canvas(*renderer, nullptr, &sprites);
    canvas.Begin();
    component->Draw(canvas, 0, 0);
    canvas.End();
    glFinish();
  }
  // Packs red, green and blue as 0xRRGGBB and drops alpha, so expected values can be written as
  // plain hex colours.
  uint32_t Pixel(int32_t x, int32_t y) {
    const std::vector<uint8_t> rgba = At(x, y);
    return static_cast<uint32_t>(rgba[0]) << 16 | rgba[1] << 8 | rgba[2];
  }
  MapViewState& State() { return *host.state; }

  test::TestMapServices services;
  MapViewHost host;
  MapSprites sprites;
  std::unique_ptr<MapViewComponent> component;
};

constexpr uint32_t kMapGreen = 0x00C800u, kFogRed = 0xFF0000u, kFogBlue = 0x0000FFu;

TEST_F(MapViewDrawTest, FogCutsTheCornerBetweenTwoRevealedNeighbours) {
  MapViewState& s = State();
  // Cell (1, 1) spans x 32 to 64 and y 2 to 34, so most probes below are offsets from its top-left
  // corner (32, 2). For example (33, 3) is one pixel in both ways, (36, 6) four and (38, 8) six,
  // which walks across the diagonal cut from the map through the band into the fill.
  s.hideUnrevealed = true;
  s.coverage[1 * 16 + 0] = 1;  // cell (0, 1), left of (1, 1)
  s.coverage[2 * 16 + 1] = 1;  // cell (1, 2), above (1, 1)
  Draw();
  struct Case {
    int32_t x, y;
    uint32_t rgb;
    const char* what;
  };
  const Case cases[] = {
      {10, 20, kMapGreen, "a revealed cell shows the map"},
      {33, 3, kMapGreen, "the outer triangle of the cut corner stays uncovered"},
      {36, 6, kFogBlue, "the diagonal band in the border colour"},
      {38, 8, kFogRed, "the inner triangle in the fill colour"},
      {48, 3, kFogBlue, "the strip along the revealed upper side"},
      {33, 20, kFogBlue, "the strip along the revealed left side"},
      {37, 20, kFogRed, "the cross"},
      {60, 3, kFogBlue, "the top-right corner's strip along the upper side"},
      {60, 6, kFogRed, "under it the corner square"},
      {60, 30, kFogRed, "a corner with no revealed neighbour"},
      {33, 35, kFogBlue, "a cell with only a diagonal neighbour: the outer corner square"},
      {36, 38, kFogRed, "and the rest of that corner"},
      {20, 35, kFogBlue, "the cell below the revealed one: its upper strip"},
      {20, 50, kFogRed, "no revealed neighbour there: fill"},
  };
  for (const Case& c : cases) EXPECT_EQ(Pixel(c.x, c.y), c.rgb) << c.what << " at " << c.x << "," << c.y;
  // Row 2 spans y -30 to 2, so its last two pixel rows still count as visible. Row 0 comes first,
  // and its bottom stays 66 although the component ends at 64: cell bounds are stored uncut. The
  // size is asserted because the next line indexes the list.
  ASSERT_EQ(s.visibleCells.size(), 6u) << "rows 0 to 2 of columns 0 and 1";
  EXPECT_EQ(s.visibleCells[0].bottom, 66);
}

TEST_F(MapViewDrawTest, TheMapIsCutAtTheComponentsEdgesAndItsParentsClip) {
  // Square (0, 0) spans far beyond a 40 x 24 map at (8, 8): x -4 .. 252, y -202 .. 54.
  component->width = 40;
  // Drawn at (8, 8) the map covers x 8 to 48 and y 8 to 32. The square reaches past all four
  // edges, so a black pixel outside can only come from the clip and not from the end of the
  // picture.
  component->height = 24;
  struct Case {
    int32_t parentWidth;  // the clip the draw walk gives the map's list
    int32_t x, y;
    uint32_t rgb;
    const char* what;
  };
  const Case cases[] = {
      {64, 10, 10, kMapGreen, "inside, top left"},       {64, 47, 31, kMapGreen, "inside, bottom right"},
      {64, 6, 20, 0u, "left of the map"},                {64, 49, 20, 0u, "right of the map"},
      {64, 20, 6, 0u, "above the map"},                  {64, 20, 33, 0u, "below the map"},
      {30, 28, 20, kMapGreen, "inside the parent's clip"}, {30, 35, 20, 0u, "cut by the parent's clip"},
  };
  for (const Case& c : cases) {
    ClearWindow(0, 0, 0);
    // A new canvas per case starts from a fresh clip; intersecting on a shared one would carry a
    // narrow clip over into the next case.
    Renderer2DCanvas canvas(*renderer, nullptr, &sprites);
    canvas.Begin();
    canvas.IntersectClip(0, 0, c.parentWidth, 64, false);
    component->Draw(canvas, 8, 8);
    // Read before End, straight after the component returns, to see that Draw restored the clip it
    // was given and did not leave its own narrower one in force.
    const CanvasClip after = canvas.Clip();
    canvas.End();
    glFinish();
    EXPECT_EQ(Pixel(c.x, c.y), c.rgb) << c.what << " at " << c.x << "," << c.y;
    EXPECT_EQ(after.x2, c.parentWidth) << "the parent's clip is given back";
    EXPECT_EQ(after.y2, 64);
  }
}

TEST_F(MapViewDrawTest, AHighlightedElementGetsFiveYellowSquaresUnderItsSprite) {
  MapViewState& s = State();
  s.chunkPresence.presence.assign(256, 0);  // no map: black background only
  GlTexture2D* white = MakeTexture(4, 4, std::vector<uint8_t>(64, 255));
  SpriteBoxImage image;
  image.texture = white;
  sprites.sprites[7] = image;
  MapElementInfo info;
  info.spriteId = 7;
  info.category = 4;
  s.elementCache.assign(8, MapElementInfo{});
  s.elementCached.assign(8, 0);
  // The cache is indexed by element id, here 2 of 8 entries, and the flag in elementCached marks
  // the entry as filled.
  s.elementCache[2] = info;
  s.elementCached[2] = 1;
  s.elements.push_back({});
  s.elements[0].elementId = 2;
  s.elements[0].x = 8;  // anchor (32, 34)
  s.elements[0].y = 8;
  // The record is keyed by category 4, not by element id 2, so the highlight has to be found
  // through the definition's category. Frame 25 of a 50 frame phase is the brightest point, alpha
  // 127.
  s.categoryFlashes.push_back({4, 3, 25});
  s.framesPerPhase = 50;
  Draw();
  EXPECT_EQ(s.elements[0].skip, 0);
  // The 4 x 4 sprite is centred on its anchor (32, 34), which gives the top left corner (32 - 2,
  // 34 - 2).
  EXPECT_EQ(s.elements[0].screenX, 30);
  EXPECT_EQ(s.elements[0].screenY, 32);
  EXPECT_EQ(s.elements[0].screenWidth, 4);
  EXPECT_EQ(s.elements[0].screenHeight, 4);
  EXPECT_EQ(Pixel(31, 33), 0xFFFFFFu) << "the sprite on top";
  // A square of side 18 around (32, 34) starts at (23, 25), so (24, 26) lies just inside it and
  // (22, 26) just outside.
  const std::vector<uint8_t> outer = At(24, 26);  // only the largest square (side 18)
  const std::vector<uint8_t> inner = At(29, 31);  // four squares
  EXPECT_NEAR(outer[0], 127, 3) << "yellow at alpha 127 over black";
  EXPECT_NEAR(outer[1], 127, 3);
  EXPECT_EQ(outer[2], 0);
  // Two layers at alpha 127 already give about 191 against 127 for one, so a margin of 40 tells
  // stacked squares from a single one.
  EXPECT_GT(inner[0], outer[0] + 40) << "the inner squares stack";
  EXPECT_EQ(Pixel(22, 26), 0u) << "outside the largest square";

  s.categoryFlashes.clear();
  Draw();
  EXPECT_EQ(Pixel(24, 26), 0u) << "no highlight without a flash record";
  EXPECT_EQ(Pixel(31, 33), 0xFFFFFFu);
}

TEST_F(MapViewDrawTest, SquareTexturesLeaveAfterMoreThan200MsOffScreen) {
  MapViewState& s = State();
  s.chunkPresence.presence.assign(256, 0);
  // Eight by eight chunks make one square. The other squares have no chunk and get no texture, so
  // the list's size speaks for square (0, 0) alone.
  for (int32_t r = 0; r < 8; ++r) {
    for (int32_t c = 0; c < 8; ++c) s.chunkPresence.presence[r * 16 + c] = 1;  // square (0, 0) only
  }
  services.now = 1000;
  Draw();
  ASSERT_EQ(s.squareTextures.size(), 1u);
  EXPECT_EQ(s.squareTextures[0].size, 256) << "zoom 8";
  EXPECT_TRUE(s.squareTextures[0].texture);
  EXPECT_EQ(Pixel(10, 20), kMapGreen);
  // The square's right edge, tile 64, now lies at 32 + 4 * (64 - 120) = -192, well left of the
  // window.
  s.viewX = s.targetX = 120;  // square (0, 0) off screen
  services.now = 1200;
  Draw();
  ASSERT_EQ(s.squareTextures.size(), 1u) << "200 ms away: kept";
  EXPECT_TRUE(s.squareTextures[0].texture);
  // The age counts from the last draw that showed the square, at 1000. Had the draw at 1200
  // renewed the time, the square would be 1 ms old here and stay.
  services.now = 1201;
  Draw();
  EXPECT_TRUE(s.squareTextures.empty()) << "201 ms away: dropped";
  s.viewX = s.targetX = 8;
  Draw();
  ASSERT_EQ(s.squareTextures.size(), 1u) << "made again when seen";
  // Just above 8 the texture size doubles from 256 to 512, so the kept texture no longer fits
  // although the square never left the screen.
  s.zoom = 8.5f;
  services.now = 1202;
  Draw();
  EXPECT_EQ(s.squareTextures[0].size, 512) << "rebuilt for the new zoom";
}

TEST_F(MapViewDrawTest, TheLoadingBarGrowsWithTheStage) {
  MapViewState& s = State();
  struct Case {
    int32_t stage;
    int32_t x;
    bool bar;
  };
  // The bar starts at 32 - 150 = -118: 150 pixels end at 32, 180 at 62.
  for (const Case& c : {Case{4, 61, true}, Case{3, 40, false}, Case{3, 30, true}, Case{0, 30, false},
                        Case{9, 30, false}}) {
    // Overwrites the ready state from SetUp, which is what makes Draw show the bar in place of the
    // map. Stages 0 and 9 are probed at x 30, where stage 3 does show a bar.
    s.loadState = c.stage;
    Draw();
    EXPECT_EQ(Pixel(c.x, 20), c.bar ? 0x8C1111u : 0u) << "stage " << c.stage << " at " << c.x;
  }
  // Stage 4 had a bar at this very pixel in the first case, so black here comes from the missing
  // area alone.
  s.currentArea.reset();
  s.loadState = 4;
  Draw();
  EXPECT_EQ(Pixel(61, 20), 0u) << "no area: nothing drawn";
}

TEST(MapSquareTextureSizes, ByZoom) {
  // A square covers 32 * zoom pixels on screen: 256 at zoom 8, matched exactly, and 192 at zoom 6,
  // served by 128. The pairs 8.0 and 8.01, and 3.0 and 2.99, sit on both sides of a step.
  const std::pair<float, int32_t> cases[] = {{8.0f, 256}, {8.01f, 512}, {6.0f, 128}, {4.5f, 128},
                                             {3.0f, 64},  {2.99f, 32},  {0.8f, 32}};
  for (const auto& [zoom, size] : cases) EXPECT_EQ(MapSquareTextureSize(zoom), size) << zoom;
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// Takes over the host, state and clean-up of the map view fixture; the overview reads the same
// bound state.
class MapOverviewDrawTest : public MapViewDrawTest {};

TEST_F(MapOverviewDrawTest, TheWholeMapFittedWithTheViewRectangleAndFlashingDots) {
  MapViewState& s = State();
  s.width = 128;
  s.height = 64;  // twice as wide: drawn 64 x 32 from y 16
  s.overviewImage.Resize(2, 2);
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 2; ++x) {
      uint8_t* p = s.overviewImage.PixelAt(x, y);
      p[0] = 0;
      p[1] = 0;
      p[2] = 200;
      p[3] = 255;
    }
  }
  // The view rectangle is given in fractions of the drawn map, not of the component: 0.5 * 64 = 32
  // across, and a height of 0.5 * 32 = 16 starting at the picture's top, y 16.
  s.viewLeft = 0.5f;
  s.viewTop = 0.0f;
  s.viewWidth = 0.25f;
  s.viewHeight = 0.5f;
  s.elementCache.assign(4, MapElementInfo{});
  s.elementCached.assign(4, 0);
  s.elementCached[1] = 1;
  s.elements.push_back({});
  s.elements[0].elementId = 1;
  s.elements[0].x = 32;  // at (16, 16 + 32 * (1 - 16 / 64)) = (16, 40)
  s.elements[0].y = 16;
  s.elementFlashes.push_back({1, 25, 10});
  s.framesPerPhase = 50;
  MapOverviewComponent overview(nullptr, 1401);
  overview.width = overview.height = 64;
  // Cleared to white, unlike the other tests, so that black proves the overview painted there and
  // white proves it did not.
  ClearWindow(1, 1, 1);
  Renderer2DCanvas canvas(*renderer, nullptr, &sprites);
  canvas.Begin();
  overview.Draw(canvas, 0, 0);
  canvas.End();
  glFinish();
  EXPECT_EQ(Pixel(5, 5), 0u) << "black around the letterboxed image";
  EXPECT_EQ(Pixel(5, 20), 0x0000C8u) << "the overview picture";
  const std::vector<uint8_t> view = At(35, 20);  // inside the view rectangle (32, 16, 16, 16)
  // The picture alone has red 0 and blue 200, so these two bounds can hold only where the
  // rectangle was blended over it.
  EXPECT_GT(view[0], 60);
  EXPECT_LT(view[2], 150) << "the red view rectangle over the picture";
  const std::vector<uint8_t> dot = At(15, 39);
  EXPECT_GT(dot[0], 100) << "a flashing element dot (alpha 127)";
  EXPECT_GT(dot[1], 100);
  EXPECT_EQ(Pixel(5, 45), 0x0000C8u);
  EXPECT_EQ(Pixel(5, 50), 0u) << "black below the image";
  // One entry is enough to hold back the dots. The window is not cleared in between; the redrawn
  // opaque picture covers the old dot.
  s.pendingLocations.push_back({});
  canvas.Begin();
  overview.Draw(canvas, 0, 0);
  canvas.End();
  glFinish();
  EXPECT_EQ(Pixel(15, 39), 0x0000C8u) << "no dots while locations are pending";

  // A view rectangle reaching past the right edge is cut there.
  overview.width = overview.height = 32;  // the map drawn 32 x 16 from y 8
  s.viewLeft = 0.75f;
  s.viewWidth = 0.5f;  // x 24 .. 40
  ClearWindow(1, 1, 1);
  canvas.Begin();
  overview.Draw(canvas, 0, 0);
  canvas.End();
  glFinish();
  EXPECT_GT(At(28, 12)[0], 60) << "the view rectangle inside the overview";
  EXPECT_LT(At(28, 12)[2], 150);
  // x 36 lies within the rectangle's 24 to 40 but past the overview's edge at 32, so it keeps the
  // white of the clear.
  EXPECT_EQ(Pixel(36, 12), 0xFFFFFFu) << "nothing of it past the overview's edge";
}

}  // namespace
}  // namespace hlx
