// Component drawing on Mesa: a tree drawn by the interface manager through
// the canvas over the client's 2-D renderer -- shapes, text and sprites in
// the same batches -- read back from the framebuffer.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "interface/ColourPalette.h"
#include "interface/ComponentClasses.h"
#include "interface/ComponentFactory.h"
#include "interface/ComponentClientServices.h"
#include "interface/InterfaceManager.h"
#include "interface/ItemIconServices.h"
#include "interface/Renderer2DCanvas.h"
#include "tests/interface/ComponentServicesStub.h"
#include "tests/interface/InterfaceTestSupport.h"
#include "tests/text/FontFixture.h"
#include "tests/text/Renderer2DFixture.h"

namespace hlx {
namespace {

constexpr int32_t kSize = 64;  // the test window's width and height

class OneSheet final : public GlyphTextureSource {
 public:
  std::shared_ptr<TextureFrame> Find(int32_t) override { return frame; }
  std::shared_ptr<TextureFrame> frame = std::make_shared<TextureFrame>();
};

// Font 7 and the sprites the tests place; everything else is unknown.
class Sources final : public FontSource, public InterfaceImageSource {
 public:
  std::shared_ptr<text::Font> FindFont(int32_t id) override { return id == 7 ? font : nullptr; }
  CanvasStatus FindSprite(int32_t id, SpriteBoxImage& image) override {
    auto it = sprites.find(id);
    if (it == sprites.end()) return CanvasStatus::Failed;
    if (it->second.texture == nullptr) return CanvasStatus::Pending;
    image = it->second;
    return CanvasStatus::Ready;
  }
  CanvasStatus FindWebImage(int32_t, SpriteBoxImage&) override { return CanvasStatus::Failed; }

  OneSheet glyphs;
  std::shared_ptr<text::Font> font = std::make_shared<text::Font>(&glyphs, test::MakeMetrics());
  std::map<int32_t, SpriteBoxImage> sprites;
};

class DrawTest : public test::Renderer2DTest {
 protected:
  void SetUp() override {
    test::Renderer2DTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    host.width = kSize;
    host.height = kSize;
    auto record = std::make_shared<TextureRecord>();
    record->texture = test::WhiteGlyphSheet(sources.font->Metrics());
    record->subImages.push_back(SubImage{0.0f, 0.0f, 1.0f, 1.0f, 128, 160, 0});
    sources.glyphs.frame->record = record;
    sources.glyphs.frame->changed = true;
  }
  void Load(const std::vector<test::RecordSpec>& records) {
    source.Add(1, records);
    manager.SetTopLevelInterface(1);
    manager.Tick(true);
    ASSERT_TRUE(manager.TopLevel());
  }
  Component& At(size_t index) { return *manager.TopLevel()->components[index].component; }
  // A 4 x 4 opaque texture of colour `rgb`, its top-left texel `cornerRgb`.
  GlTexture2D* FourByFour(uint32_t rgb, uint32_t cornerRgb) {
    std::vector<uint8_t> texels(4 * 4 * 4, 0);
    for (size_t i = 0; i < 16; ++i) {
      const uint32_t c = i == 0 ? cornerRgb : rgb;
      texels[i * 4 + 0] = static_cast<uint8_t>(c >> 16);
      texels[i * 4 + 1] = static_cast<uint8_t>(c >> 8);
      texels[i * 4 + 2] = static_cast<uint8_t>(c);
      texels[i * 4 + 3] = 255;
    }
    return MakeTexture(4, 4, texels);
  }
  void Draw() {
    ClearWindow(0, 0, 0);
    Renderer2DCanvas canvas(*renderer, &sources, &sources);
    canvas.Begin();
    manager.Draw(canvas);
    canvas.End();
    EXPECT_EQ(renderer->PendingCount(), 0u) << "the canvas flushes what it drew";
    EXPECT_FALSE(owner.clip.IsSet()) << "the renderer's clip is put back";
    glFinish();
  }
  uint32_t Pixel(int32_t x, int32_t y) {
    const std::vector<uint8_t> rgba = At(x, y);
    return static_cast<uint32_t>(rgba[0]) << 16 | rgba[1] << 8 | rgba[2];
  }
  using test::Renderer2DTest::At;

  test::MemoryInterfaces source;
  test::TestHost host;
  InterfaceManager manager{host, &source, &CreateComponent, nullptr};
  Sources sources;
};

test::RecordSpec Root() {
  test::RecordSpec r;
  r.modes[0] = r.modes[1] = 1;
  r.extra = test::LayerExtra(0, 0);
  return r;
}

test::RecordSpec Rect(int16_t x, int16_t y, uint16_t w, uint16_t h, uint32_t rgb, bool filled, uint8_t transparency,
                      uint16_t parent = 0) {
  test::RecordSpec r;
  r.type = 3;
  r.parent = parent;
  r.x = x;
  r.y = y;
  r.width = w;
  r.height = h;
  r.extra = test::RectangleExtra(rgb, filled, transparency);
  return r;
}

test::RecordSpec Sprite(int16_t x, int16_t y, uint16_t w, uint16_t h, uint32_t spriteId, bool tiled = false,
                        bool flipH = false) {
  test::RecordSpec r;
  r.type = 5;
  r.parent = 0;
  r.x = x;
  r.y = y;
  r.width = w;
  r.height = h;
  // Id, rotation, flags, transparency, outline, shadow colour, flips, colour.
  r.extra = test::Bytes().u32(spriteId).u16(0).u8(tiled ? 1 : 0).u8(0).u8(0).u32(0).u8(0).u8(flipH ? 1 : 0).u32(0).b;
  return r;
}

TEST_F(DrawTest, RectanglesOutlinesAndBlending) {
  Load({Root(), Rect(4, 4, 10, 10, 0xFF0000, true, 0), Rect(20, 4, 10, 10, 0x00FF00, false, 0),
        Rect(36, 4, 10, 10, 0xFFFFFF, true, 127)});
  Draw();
  EXPECT_EQ(Pixel(8, 8), 0xFF0000u);
  EXPECT_EQ(Pixel(3, 8), 0x000000u) << "left of the rectangle";
  EXPECT_EQ(Pixel(13, 13), 0xFF0000u) << "its last pixel";
  EXPECT_EQ(Pixel(14, 14), 0x000000u);
  EXPECT_EQ(Pixel(20, 8), 0x00FF00u) << "outline";
  EXPECT_EQ(Pixel(25, 9), 0x000000u) << "outline's inside";
  const uint32_t blended = Pixel(40, 8);
  EXPECT_GT(blended >> 16, 0x70u) << std::hex << blended;
  EXPECT_LT(blended >> 16, 0x90u) << std::hex << blended;
}

TEST_F(DrawTest, LinesIncludeTheirEndPixels) {
  test::RecordSpec flat;
  flat.type = 9;
  flat.parent = 0;
  flat.x = 10;
  flat.y = 50;
  flat.width = 30;
  flat.extra = test::LineExtra(1, 0xFFFF00, false);
  Load({Root(), flat});
  Draw();
  EXPECT_EQ(Pixel(10, 50), 0xFFFF00u);
  EXPECT_EQ(Pixel(40, 50), 0xFFFF00u);
  EXPECT_EQ(Pixel(25, 51), 0x000000u);
}

TEST_F(DrawTest, ScrolledLayerClipsItsChildren) {
  test::RecordSpec box = Root();
  box.modes[0] = box.modes[1] = 0;
  box.parent = 0;
  box.x = 10;
  box.y = 10;
  box.width = 30;
  box.height = 30;
  box.extra = test::LayerExtra(0, 200);
  // A child at 30 inside the box, scrolled up by 20: drawn from box y 10;
  // a child of zero width is prepared, not drawn.
  Load({Root(), box, Rect(0, 30, 80, 50, 0x0000FF, true, 0, 1), Rect(0, 0, 0, 10, 0xFF00FF, true, 0, 1)});
  static_cast<LayerComponent&>(At(1)).scrollY = 20;
  Draw();
  EXPECT_EQ(Pixel(15, 21), 0x0000FFu) << "10 + 30 - 20 = 20";
  EXPECT_EQ(Pixel(15, 19), 0x000000u);
  EXPECT_EQ(Pixel(39, 39), 0x0000FFu) << "inside the box's clip";
  EXPECT_EQ(Pixel(41, 30), 0x000000u) << "clipped at the box's right edge";
  EXPECT_EQ(Pixel(20, 41), 0x000000u) << "clipped at the box's bottom edge";
}

TEST_F(DrawTest, TextIsDrawnWithItsFontAndShadowInTheSameBatchAsShapes) {
  // Glyphs 6 x 8; the text left and top aligned with a shadow.
  test::RecordSpec label;
  label.type = 4;
  label.parent = 0;
  label.x = 4;
  label.y = 4;
  label.width = 50;
  label.height = 20;
  label.extra = test::TextExtra(1, 7, "AB", 0xFF0000, 0);
  test::RecordSpec unknownFont = label;
  unknownFont.y = 30;
  unknownFont.extra = test::TextExtra(1, 99, "AB", 0xFF0000, 0);
  Load({Root(), Rect(0, 0, 64, 64, 0x0000FF, true, 0), label, unknownFont});
  auto& text = static_cast<TextComponent&>(At(2));
  text.horizontalAlign = 0;
  text.verticalAlign = 0;
  text.lineHeight = 0;
  text.shadow = true;
  Draw();
  // The box's top line: glyph rows 4 to 11 (ascent 8 from the top).
  EXPECT_EQ(Pixel(4, 4), 0xFF0000u) << "A's first pixel";
  EXPECT_EQ(Pixel(9, 11), 0xFF0000u) << "A's last pixel";
  EXPECT_EQ(Pixel(10, 12), 0x000000u) << "the shadow one pixel right and down";
  EXPECT_EQ(Pixel(16, 5), 0x000000u) << "B's shadow at its right";
  EXPECT_EQ(Pixel(15, 8), 0xFF0000u) << "B from x 10";
  EXPECT_EQ(Pixel(4, 3), 0x0000FFu) << "above the glyphs: the rectangle under the text";
  EXPECT_EQ(Pixel(4, 12), 0x0000FFu) << "left of the shadow";
  for (int32_t x = 4; x < 20; ++x) EXPECT_EQ(Pixel(x, 34), 0x0000FFu) << "a font that is not there draws nothing";
}

// Item 8 is "AB", which does not stack; nothing else is known.
class ItemNames final : public ItemDefinitionLookup {
 public:
  bool Item(int32_t id, int32_t, ItemFacts& out) override {
    if (id != 8) return false;
    out = ItemFacts{};
    out.id = id;
    out.name = "AB";
    return true;
  }
};
class ItemTextServices final : public test::ComponentServicesStub {
 public:
  ItemTextServices() { icons.items = &names; }
  ItemIconServices* ItemIcons() override { return &icons; }
  ItemNames names;
  ItemIconServices icons;
};

TEST_F(DrawTest, ATextShowingAnItemDrawsTheItemsNameAndCount) {
  test::RecordSpec label;
  label.type = 4;
  label.parent = 0;
  label.x = 4;
  label.y = 4;
  label.width = 60;
  label.height = 20;
  label.extra = test::TextExtra(1, 7, "ZZ", 0xFF0000, 0);
  ItemTextServices services;
  manager.Set().services = &services;
  Load({Root(), label});
  auto& text = static_cast<TextComponent&>(At(1));
  text.horizontalAlign = 0;
  text.verticalAlign = 0;
  text.lineHeight = 0;
  struct Case {
    int32_t item, count;
    bool withServices;
    uint32_t first;  // the first glyph's first pixel; 0: nothing drawn
  } cases[] = {
      {8, 1, true, 0xFF0000u},  // one that does not stack: the name in the text's colour
      {8, 3, true, 0xFF9040u},  // a count shown: the name in the item colour, then the count
      {8, -1, true, 0xFF0000u},
      {77, 1, true, 0u},        // no definition: nothing
      {8, 1, false, 0u},        // no item definitions reached: nothing
  };
  for (const Case& c : cases) {
    manager.Set().services = c.withServices ? static_cast<ComponentClientServices*>(&services) : nullptr;
    text.SetObject(c.item);
    text.SetObjectCount(c.count);
    Draw();
    EXPECT_EQ(Pixel(4, 4), c.first) << c.item << " x " << c.count;
  }
  manager.Set().services = nullptr;
}

// A text whose continue waits for the server shows the loading text of the
// display language instead of its own (empty here); languages 4 and 5 have
// none, and once the wait is over its own text is back.
TEST_F(DrawTest, ATextAwaitingTheServersReplyShowsTheLoadingText) {
  test::RecordSpec label;
  label.type = 4;
  label.parent = 0;
  label.x = 4;
  label.y = 4;
  label.width = 200;
  label.height = 20;
  label.extra = test::TextExtra(1, 7, "", 0xFF0000, 0);
  test::ComponentServicesStub services;
  manager.Set().services = &services;
  Load({Root(), label});
  auto& text = static_cast<TextComponent&>(At(1));
  text.horizontalAlign = 0;
  text.verticalAlign = 0;
  text.lineHeight = 0;
  EXPECT_STREQ(ComponentLoadingText(0), "Loading...");
  EXPECT_STREQ(ComponentLoadingText(2), "Chargement en cours...");
  EXPECT_STREQ(ComponentLoadingText(6), "Cargando...");
  EXPECT_STREQ(ComponentLoadingText(7), "");
  struct Case {
    bool awaiting;
    int32_t language;
    uint32_t first;  // the first glyph's first pixel; 0: nothing drawn
  } cases[] = {{false, 0, 0u}, {true, 0, 0xFF0000u}, {true, 1, 0xFF0000u}, {true, 4, 0u}, {true, 6, 0xFF0000u}};
  for (const Case& c : cases) {
    services.awaiting = c.awaiting ? &text : nullptr;
    services.language = c.language;
    Draw();
    EXPECT_EQ(Pixel(4, 4), c.first) << c.awaiting << " " << c.language;
  }
  manager.Set().services = nullptr;
}

TEST_F(DrawTest, SpritesPlaceTheirTrimsTileAndWaitForTheirTexture) {
  // A 4 x 4 image: red with a green top-left texel.
  GlTexture2D* texture = FourByFour(0xff0000, 0x00ff00);
  SpriteBoxImage plain;
  plain.texture = texture;
  SpriteBoxImage trimmed = plain;
  trimmed.trims[0] = 2;  // the image sits 2 pixels in from the left of an 8 x 4 sprite
  trimmed.trims[2] = 2;
  sources.sprites[1] = plain;
  sources.sprites[2] = trimmed;
  sources.sprites[3] = SpriteBoxImage{};  // still loading
  Load({Root(), Sprite(0, 0, 4, 4, 1), Sprite(10, 0, 8, 4, 2), Sprite(20, 0, 16, 8, 2), Sprite(0, 20, 10, 6, 1, true),
        Sprite(40, 0, 4, 4, 3), Sprite(50, 0, 4, 4, 1, false, true), Sprite(0, 40, 4, 4, 77)});
  Draw();
  // Plain: fills its own-size box.
  EXPECT_EQ(Pixel(0, 0), 0x00FF00u);
  EXPECT_EQ(Pixel(3, 3), 0xFF0000u);
  // Trimmed, full size: from x 12 to 15.
  EXPECT_EQ(Pixel(11, 1), 0x000000u);
  EXPECT_EQ(Pixel(12, 0), 0x00FF00u);
  EXPECT_EQ(Pixel(15, 1), 0xFF0000u);
  EXPECT_EQ(Pixel(16, 1), 0x000000u);
  // Trimmed in a box twice its size: w' = 16 x 4 / 8 = 8 from x 20 + 2 x 8 / 4 = 24.
  EXPECT_EQ(Pixel(23, 2), 0x000000u);
  EXPECT_EQ(Pixel(24, 0), 0x00FF00u);
  EXPECT_EQ(Pixel(31, 7), 0xFF0000u);
  EXPECT_EQ(Pixel(32, 2), 0x000000u);
  // Tiled over 10 x 6: copies at x 0, 4, 8 (cut at 10) and y 20, 24 (cut at 26).
  EXPECT_EQ(Pixel(4, 20), 0x00FF00u);
  EXPECT_EQ(Pixel(8, 24), 0x00FF00u);
  EXPECT_EQ(Pixel(9, 25), 0xFF0000u);
  EXPECT_EQ(Pixel(10, 25), 0x000000u) << "cut at the box";
  EXPECT_EQ(Pixel(5, 26), 0x000000u);
  // Flipped horizontally: the green texel at the right.
  EXPECT_EQ(Pixel(53, 0), 0x00FF00u);
  EXPECT_EQ(Pixel(50, 0), 0xFF0000u);
  // Still loading, and unknown: nothing, with the answers kept.
  EXPECT_EQ(Pixel(41, 1), 0x000000u);
  EXPECT_EQ(static_cast<SpriteComponent&>(At(5)).lastStatus, CanvasStatus::Pending);
  EXPECT_EQ(static_cast<SpriteComponent&>(At(1)).lastStatus, CanvasStatus::Ready);
  EXPECT_EQ(static_cast<SpriteComponent&>(At(7)).lastStatus, CanvasStatus::Failed);
}

// The compass's services: the camera's yaw and, for default media slot 3,
// sprite 1, whose texture is on its way for the first `pendingLoads` asks.
class Compass final : public test::ComponentServicesStub {
 public:
  bool GetCameraYaw(float& angle) override {
    angle = yaw;
    return true;
  }
  int32_t DefaultMediaId(int32_t index) override { return index == 3 ? 1 : -1; }
  CanvasStatus LoadSpriteTexture(int32_t id, std::shared_ptr<TextureRecord>& out) override {
    ++loads;
    if (id != 1 || !record) return CanvasStatus::Failed;
    if (pendingLoads > 0) {
      --pendingLoads;
      return CanvasStatus::Pending;
    }
    out = record;
    return CanvasStatus::Ready;
  }
  float yaw = 3.14159265f;
  int32_t pendingLoads = 0;
  int32_t loads = 0;
  std::shared_ptr<TextureRecord> record;
};

TEST_F(DrawTest, TheCompassLoadsItsSpriteInItsUpdateAndTurnsItByTheCameraYaw) {
  GlTexture2D* made = FourByFour(0xff0000, 0x00ff00);
  Compass services;
  // The fixture owns the texture; the record only points at it.
  services.record = std::make_shared<TextureRecord>();
  services.record->texture = std::shared_ptr<GlTexture>(std::shared_ptr<void>(), made);
  services.record->subImages.push_back(SubImage{0.0f, 0.0f, 1.0f, 1.0f, 4, 4, 0});
  services.pendingLoads = 1;
  // The canvas's own sprite 1 is something else: the compass draws only
  // the texture its update loaded.
  SpriteBoxImage other;
  other.texture = FourByFour(0x0000ff, 0x0000ff);
  sources.sprites[1] = other;
  test::RecordSpec compass = Sprite(10, 10, 8, 8, 99);
  compass.kind = 1339;
  manager.Set().services = &services;
  Load({Root(), compass});
  auto& rotated = dynamic_cast<RotatedSpriteComponent&>(At(1));
  // Load's tick asked once and was told to wait: nothing is drawn yet.
  EXPECT_EQ(services.loads, 1);
  EXPECT_FALSE(rotated.TextureLoaded());
  Draw();
  EXPECT_EQ(Pixel(12, 12), 0x000000u) << "a compass whose texture is not loaded draws nothing";
  EXPECT_EQ(Pixel(15, 15), 0x000000u);
  EXPECT_EQ(rotated.lastStatus, CanvasStatus::Pending);
  manager.Tick(true);
  EXPECT_EQ(services.loads, 2);
  ASSERT_TRUE(rotated.TextureLoaded()) << "the update keeps the texture once it is there";
  Draw();
  // The 4 x 4 sprite centred on the 8 x 8 box (from 12, 12), half a turn:
  // the green corner at the bottom right.
  EXPECT_EQ(Pixel(15, 15), 0x00FF00u);
  EXPECT_EQ(Pixel(12, 12), 0xFF0000u);
  EXPECT_EQ(Pixel(11, 12), 0x000000u);
  EXPECT_EQ(rotated.lastStatus, CanvasStatus::Ready);
  // Holding a live texture, the updates ask no more.
  manager.Tick(true);
  EXPECT_EQ(services.loads, 2);
  // The device's objects going takes the texture; the next update loads it again.
  rotated.ReleaseGpuObjects();
  EXPECT_FALSE(rotated.TextureLoaded());
  manager.Tick(true);
  EXPECT_EQ(services.loads, 3);
  EXPECT_TRUE(rotated.TextureLoaded());
  manager.Set().services = nullptr;
}

TEST_F(DrawTest, ACompassWithoutItsImageDrawsNothing) {
  SpriteBoxImage image;
  image.texture = FourByFour(0xff0000, 0xff0000);
  sources.sprites[99] = image;
  // Its own sprite (99) is there, but the compass image fails to load.
  test::RecordSpec compass = Sprite(10, 10, 8, 8, 99);
  compass.kind = 1339;
  Compass failing;  // no record: every load fails
  manager.Set().services = &failing;
  Load({Root(), compass});
  manager.Tick(true);
  Draw();
  EXPECT_GE(failing.loads, 2) << "asked again on every update";
  EXPECT_EQ(Pixel(12, 12), 0x000000u) << "not its own sprite either";
  EXPECT_EQ(Pixel(14, 14), 0x000000u);
  EXPECT_FALSE(dynamic_cast<RotatedSpriteComponent&>(At(1)).TextureLoaded());
  manager.Set().services = nullptr;
}

TEST_F(DrawTest, ADraggedSpriteIsDrawnAtTheDragPositionWithHalfItsAlpha) {
  SpriteBoxImage image;
  image.texture = FourByFour(0xff0000, 0xff0000);
  sources.sprites[1] = image;
  test::RecordSpec sprite = Sprite(10, 10, 4, 4, 1);
  sprite.extra[7] = 55;              // alpha 200
  sprite.eventMask = 1 << 18;        // draggable within the root
  Load({Root(), sprite});
  InterfaceInput& in = manager.Input();
  in.PushPress({0, 11, 11});
  in.pointerX = in.pointerY = 11;
  in.buttonHeld[0] = 1;
  in.buttonMask = 1;
  manager.Tick(true);
  in.pointerX = 31;
  manager.Tick(true);
  ASSERT_TRUE(manager.DragStarted());
  Draw();
  EXPECT_EQ(Pixel(11, 11), 0x000000u) << "not at its own place";
  EXPECT_NEAR(static_cast<int>(Pixel(31, 11) >> 16), 100, 2) << "alpha 200 halved over black";
  At(1).dragMode = 2;  // shown as it is while dragged
  Draw();
  EXPECT_NEAR(static_cast<int>(Pixel(31, 11) >> 16), 200, 2);
}

TEST_F(DrawTest, ColourPickersDrawTheirPaletteBands) {
  test::RecordSpec bar = Root();
  bar.kind = 1408;
  bar.parent = 0;
  bar.modes[0] = bar.modes[1] = 0;
  bar.width = 10;
  bar.height = 64;
  test::RecordSpec square = bar;
  square.kind = 1409;
  square.x = 20;
  square.width = 128;  // one column per value: only values 0 to 43 are in the window
  square.height = 64;
  Load({Root(), bar, square});
  At(2).colour = 0x123456;  // hue 0x16
  Draw();
  const ColourPaletteTable& palette = ColourPalette();
  EXPECT_EQ(Pixel(5, 0), palette[63 << 10 | 7 << 7 | 127]) << "hue 63 at the top";
  EXPECT_EQ(Pixel(5, 63), palette[0 << 10 | 7 << 7 | 127]) << "hue 0 at the bottom";
  EXPECT_EQ(Pixel(5, 32), palette[31 << 10 | 7 << 7 | 127]) << "bands of 2 rows, 1 row apart";
  EXPECT_EQ(Pixel(20, 0), palette[0x16 << 10 | 7 << 7 | 0]) << "saturation 7, value 0";
  EXPECT_EQ(Pixel(30, 63), palette[0x16 << 10 | 0 << 7 | 9]) << "saturation 0: value 9 covers value 10's first column";
  EXPECT_NE(palette[63 << 10 | 7 << 7 | 127], palette[0 << 10 | 7 << 7 | 127]);
}

}  // namespace
}  // namespace hlx
