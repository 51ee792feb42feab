// The map view's elements drawn on Mesa and read back: a filled polygon with
// its outline, a label on its background in the label font the zoom picks
// (none below zoom 2), and a flash sprite in the highlight colour over the
// element's sprite in place of the highlight squares.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "interface/ComponentClasses.h"
#include "interface/Renderer2DCanvas.h"
#include "interface/mapview/MapViewDraw.h"
#include "tests/interface/MapViewTestSupport.h"
#include "tests/text/FontFixture.h"
#include "tests/text/Renderer2DFixture.h"

namespace hlx {
namespace {

// Draws single map elements, each a polygon, a label or a sprite with a flash sprite, and checks
// both the pixels and the screen box the draw stores in the element's record. MapElementSources
// serves the canvas as font source and image source at once, and its font takes glyphs from one
// white sheet held by MapLabelGlyphs. LabelMapServices answers the map view's questions with fixed
// values and notes which label fonts are asked for. A test calls Place to fill the definition
// cache and add the marker, then Draw, then reads State and Pixel. The map itself is left out, so
// everything else is black.
class MapLabelGlyphs final : public GlyphTextureSource {
 public:
  std::shared_ptr<TextureFrame> Find(int32_t) override { return frame; }
  std::shared_ptr<TextureFrame> frame = std::make_shared<TextureFrame>();
};

// Font 7 and the sprites the test places.
class MapElementSources final : public FontSource, public InterfaceImageSource {
 public:
  std::shared_ptr<text::Font> FindFont(int32_t id) override { return id == 7 ? font : nullptr; }
  CanvasStatus FindSprite(int32_t id, SpriteBoxImage& image) override {
    auto it = sprites.find(id);
    if (it == sprites.end()) return CanvasStatus::Failed;
    image = it->second;
    return CanvasStatus::Ready;
  }
  CanvasStatus FindWebImage(int32_t, SpriteBoxImage&) override { return CanvasStatus::Failed; }
  MapLabelGlyphs glyphs;
  // Takes the address of glyphs, which therefore has to be declared, and so constructed, before
  // it.
  std::shared_ptr<text::Font> font = std::make_shared<text::Font>(&glyphs, test::MakeMetrics());
  std::map<int32_t, SpriteBoxImage> sprites;
};

// Serves as its own source of element definitions. The private base keeps that interface out of
// callers' reach except through ElementConditions.
class LabelMapServices final : public MapViewServices, private MapElementDefinitions {
 public:
  MapElementDefinitions& ElementConditions() override { return *this; }
  bool StoreReady() override { return true; }
  bool HasCondition(int32_t) override { return false; }
  Test Evaluate(int32_t, const void*, bool& result) override {
    result = false;
    return Test::Failed;
  }
  bool DefinitionsReady() override { return true; }
  int32_t ElementDefinitionCount() override { return 8; }
  // Finds no definition for any id, so an element can be drawn only from what Place wrote into the
  // cache.
  MapLookup LookupElement(int32_t, MapElementInfo&) override { return MapLookup::Missing; }
  MapLookup LookupLocation(int32_t, MapLocationInfo&) override { return MapLookup::Missing; }
  MapLookup LookupMapScene(int32_t, MapSceneInfo&) override { return MapLookup::Missing; }
  bool MapSpriteReady(int32_t) override { return true; }
  // Puts the pointer outside the component, so no element counts as hovered.
  void PointerPosition(float& x, float& y) override { x = y = -1; }
  int32_t ModifierBits() override { return 0; }
  bool LocalPlayer(int32_t&, int32_t&, int32_t&, int32_t&) override { return false; }
  bool RestrictedElementsAllowed() override { return false; }
  void AddMenuEntry(const std::string&, const std::string&, int32_t, int32_t, int32_t) override {}
  bool MenuHasEntries() override { return false; }
  void ProcessPendingClick(int32_t, int32_t) override {}
  void RunTrigger(int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void Teleport(int32_t, int32_t, int32_t) override {}
  bool SendPacket(int32_t, const uint8_t*, size_t) override { return false; }
  // Time stands still, so nothing in these tests changes by age between two draws.
  int64_t NowMs() override { return 1000; }
  // Colours from the services, definitions and polygons carry alpha in the lowest byte: this is
  // opaque black, and 0x00FF00FF further down is opaque green.
  uint32_t MapColour(int32_t) override { return 0x000000FFu; }
  uint32_t BackgroundColour() override { return 0x000000FFu; }
  int32_t ReferenceAreaId() override { return -1; }
  bool RevealAll() override { return false; }
  void ApplyScriptChanges() override {}
  // Every size class at every zoom level: font 7.
  int32_t LabelFont(int32_t sizeClass, int32_t level) override {
    fontAsks.push_back({sizeClass, level});
    return 7;
  }
  // Each size class and level asked for, in order, so a test can check how the zoom was turned
  // into a font level.
  std::vector<std::pair<int32_t, int32_t>> fontAsks;
};

class MapElementDrawTest : public test::Renderer2DTest {
 protected:
  void SetUp() override {
    test::Renderer2DTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    auto record = std::make_shared<TextureRecord>();
    record->texture = test::WhiteGlyphSheet(sources.font->Metrics());
    // The one sub-image covers the whole 128 x 160 sheet. The sheet is made from the same metrics
    // as the font, so that the glyph boxes the font looks up fall on the white areas.
    record->subImages.push_back(SubImage{0.0f, 0.0f, 1.0f, 1.0f, 128, 160, 0});
    sources.glyphs.frame->record = record;
    sources.glyphs.frame->changed = true;
    host.services = &services;
    BindMapViewHost(&host);
    component = std::make_unique<MapViewComponent>(nullptr, 1400);
    component->width = component->height = 64;
    MapViewState& s = *host.state;
    s.currentArea = std::make_shared<MapArea>(nullptr, 1);
    s.loadState = MapViewState::kReadyState;
    s.width = s.height = 128;
    s.originX = s.originY = 0;
    s.zoom = s.targetZoom = 8.0f;  // 32 pixels per cell, 4 per tile
    s.viewX = s.viewY = 8;         // tile (tx, ty) at (4 tx, 66 - 4 ty)
    s.chunkPresence.chunksAcross = s.chunkPresence.chunksUp = 16;
    s.chunkPresence.presence.assign(256, 0);  // no map: the black background
    // Eight entries, as many as ElementDefinitionCount reports. Place indexes them without a
    // check, so test ids have to stay between 0 and 7.
    s.elementCache.assign(8, MapElementInfo{});
    s.elementCached.assign(8, 0);
  }
  void TearDown() override {
    component.reset();
    host.Destroy();
    // Emptied by hand because the host member outlives TearDown, and the textures should go before
    // the base fixture does.
    host.retiredTextures.clear();
    BindMapViewHost(nullptr);
    test::Renderer2DTest::TearDown();
  }
  // Places element `id` with its definition at tile (tx, ty).
  void Place(int32_t id, const MapElementInfo& info, int32_t tx, int32_t ty) {
    MapViewState& s = *host.state;
    s.elementCache[static_cast<size_t>(id)] = info;
    s.elementCached[static_cast<size_t>(id)] = 1;
    s.AddMarker(id, 0, tx, ty, false);
  }
  void Draw() {
    ClearWindow(0, 0, 0);
    // The same object is passed twice, once as the font source and once as the image source.
    Renderer2DCanvas canvas(*renderer, &sources, &sources);
    canvas.Begin();
    component->Draw(canvas, 0, 0);
    canvas.End();
    glFinish();
  }
  uint32_t Pixel(int32_t x, int32_t y) {
    const std::vector<uint8_t> rgba = At(x, y);
    return static_cast<uint32_t>(rgba[0]) << 16 | rgba[1] << 8 | rgba[2];
  }
  MapViewState& State() { return *host.state; }

  LabelMapServices services;
  MapElementSources sources;
  MapViewHost host;
  std::unique_ptr<MapViewComponent> component;
};

TEST_F(MapElementDrawTest, APolygonIsFilledAndOutlinedAroundItsAnchor) {
  // A square of 4 x 4 tiles (1/512 tile units) from the anchor up and right.
  auto polygon = std::make_shared<MapElementPolygon>();
  // 2048 / 512 = 4 tiles, or 16 pixels at 4 pixels per tile. Positive y points up the map, so the
  // square ends above the anchor on screen.
  polygon->points = {{0, 0}, {2048, 0}, {2048, 2048}, {0, 2048}};
  polygon->fillColour = 0xFF00FFFFu;
  polygon->colours = {0x00FFFFFFu};
  polygon->pointValues = {0, 0, 0, 0};
  TriangulatePolygon(*polygon);
  // Six indices are two triangles, what four corners need. The fill is drawn from them, so a wrong
  // count would make the pixel checks below meaningless.
  ASSERT_EQ(polygon->triangles.size(), 6u);
  MapElementInfo info;
  info.polygon = polygon;
  Place(1, info, 8, 8);  // anchor (32, 34): the square spans x 32..48, y 18..34
  Draw();
  const MapElementRecord& e = State().elements[0];
  EXPECT_EQ(e.skip, 0);
  // The box is the polygon's own bounds, as the element has neither sprite nor label: left 32, and
  // top 34 - 16 = 18.
  EXPECT_EQ(e.screenX, 32);
  EXPECT_EQ(e.screenY, 18);
  EXPECT_EQ(e.screenWidth, 16);
  EXPECT_EQ(e.screenHeight, 16);
  EXPECT_EQ(Pixel(40, 26), 0xFF00FFu) << "inside: the fill colour";
  EXPECT_EQ(Pixel(28, 26), 0u) << "left of it: the background";
  EXPECT_EQ(Pixel(52, 26), 0u) << "right of it: the background";
  int32_t outline = 0;
  // Which pixel row a line at y 18 lands on depends on rasterisation, so five rows around it are
  // searched and one hit is enough.
  for (int32_t y = 16; y <= 20; ++y) outline += Pixel(40, y) == 0x00FFFFu;
  EXPECT_GE(outline, 1) << "the top edge in its outline colour";
}

TEST_F(MapElementDrawTest, ALabelOnItsBackgroundInTheZoomsFontAndNoneBelowZoomTwo) {
  MapElementInfo info;
  info.label = "AB";
  info.labelSize = 2;
  info.labelColour = 0x00FF00FFu;
  info.labelBackground = 0x0000FFFFu;
  Place(2, info, 4, 4);  // anchor (16, 50)
  Draw();
  // Guards the call to back below, which needs at least one entry.
  ASSERT_FALSE(services.fontAsks.empty());
  EXPECT_EQ(services.fontAsks.back(), (std::pair<int32_t, int32_t>{2, 4})) << "size class 2 at zoom 8: level 4";
  const FontMetrics& m = sources.font->Metrics();
  const int32_t lw = text::Font::MeasureLines("AB", 2, 64, m);
  const int32_t lh = text::Font::GetTextHeight("AB", 2, 64, 0, m, false);
  // Fixes the width the later positions depend on: lx becomes 16 - 6 = 10, and the background
  // probe at x 7 lies between the background's edge at 5 and the text.
  ASSERT_EQ(lw, 12);
  const int32_t lx = 16 - lw / 2, ly = 50 - lh / 2;  // centred on the anchor: no sprite
  const MapElementRecord& e = State().elements[0];
  EXPECT_EQ(e.screenX, lx);
  EXPECT_EQ(e.screenY, ly);
  EXPECT_EQ(e.screenWidth, lw);
  EXPECT_EQ(e.screenHeight, lh);
  EXPECT_EQ(Pixel(lx - 3, ly + 4), 0x0000FFu) << "the background reaches 5 pixels left of the text";
  int32_t green = 0;
  for (int32_t y = ly; y < ly + lh; ++y) {
    // Counts only fully covered pixels, since a blended edge would differ from pure green. The
    // bound is kept low so that the exact glyph shapes do not matter.
    for (int32_t x = lx; x < lx + lw; ++x) green += Pixel(x, y) == 0x00FF00u;
  }
  EXPECT_GT(green, 20) << "the glyphs in the label colour";

  // Only the label zoom changes. The map zoom stays 8, so the anchor is where it was and the same
  // pixel shows whether the background is gone.
  State().labelZoom = 1.5f;
  Draw();
  EXPECT_EQ(Pixel(lx - 3, ly + 4), 0u) << "label zoom 1.5: no label";
  EXPECT_EQ(State().elements[0].screenWidth, 0) << "and nothing else to cover";
}

TEST_F(MapElementDrawTest, AFlashSpriteInTheHighlightColourReplacesTheSquares) {
  std::vector<uint8_t> white(64, 255);
  SpriteBoxImage sprite;
  sprite.texture = MakeTexture(4, 4, white);
  sources.sprites[5] = sprite;
  SpriteBoxImage flash;
  flash.texture = MakeTexture(4, 4, white);
  sources.sprites[6] = flash;
  MapElementInfo info;
  info.spriteId = 5;
  info.flashSpriteId = 6;
  Place(3, info, 12, 4);  // anchor (48, 50): the sprite spans 46..50 x 48..52
  // Keyed by element id 3, where categoryFlashes goes by category. Frame 25 of 50 gives the peak
  // alpha of 127.
  State().elementFlashes.push_back({3, 3, 25});
  State().framesPerPhase = 50;
  Draw();
  // The flash sprite at (48 - 2, 50 - (4 + 2) / 2) = (46, 47), 4 x 4, yellow at alpha 127.
  const std::vector<uint8_t> over = At(47, 49);
  EXPECT_EQ(over[0], 255);
  EXPECT_EQ(over[1], 255);
  // Tinted yellow, the flash adds no blue: 255 * (1 - 127 / 255) = 128 is left of the white below,
  // while red and green stay full.
  EXPECT_NEAR(over[2], 128, 3) << "yellow at half alpha over the white sprite";
  const std::vector<uint8_t> above = At(47, 47);
  // The flash sprite covers rows 47 to 50 and the element's sprite 48 to 51, so row 47 shows the
  // flash over black and row 51 the element's sprite alone.
  EXPECT_NEAR(above[0], 127, 3) << "the flash sprite's top row lies above the element's sprite";
  EXPECT_NEAR(above[2], 0, 3);
  EXPECT_EQ(Pixel(48, 51), 0xFFFFFFu) << "below the flash sprite: the element sprite alone";
  // Highlight squares of side 18 around (48, 50) would start at (39, 41) and cover this pixel, so
  // black means they were not drawn.
  EXPECT_EQ(Pixel(42, 45), 0u) << "no highlight squares with a flash sprite";

  State().elementFlashes.clear();
  Draw();
  EXPECT_EQ(Pixel(47, 49), 0xFFFFFFu) << "no flash: the sprite alone";
  EXPECT_EQ(Pixel(47, 47), 0u);
}

}  // namespace
}  // namespace hlx
