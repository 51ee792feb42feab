// The minimap view on Mesa: the map squares around the focus are drawn from
// above into the area texture "mb", one 512 x 512 cell per square, north up
// and east to the right, read back pixel by pixel from the texture itself.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "renderer/minimap/MinimapView.h"
#include "tests/text/Renderer2DFixture.h"

namespace hlx::test {
namespace {

constexpr int32_t kFocus = 50;

// Squares 46 to 54 are loaded and complete; each draws itself in one colour
// from above: the focus square red, the one east of it green, the one north
// of it blue, the others grey.
class ColouredSquares final : public MinimapWorld {
 public:
  MinimapSquareInfo Square(int32_t x, int32_t y) override {
    MinimapSquareInfo info;
    info.inGrid = x >= 46 && x <= 54 && y >= 46 && y <= 54;
    info.hasData = info.loaded = info.insideLoadedArea = true;
    info.currentLevel = info.targetLevel = 0;
    return info;
  }
  void Placements(int32_t, int32_t, std::vector<MinimapPlacement>& out) override { out.clear(); }
  int32_t TileFlags(int32_t, int32_t, int32_t) override { return -1; }
  void SubmitSquare(int32_t, int32_t x, int32_t y, const MinimapCellArea& area) override {
    ++submitted;
    uint32_t colour = 0x404040FFu;
    if (x == kFocus && y == kFocus) colour = 0xFF0000FFu;
    if (x == kFocus + 1 && y == kFocus) colour = 0x00FF00FFu;
    if (x == kFocus && y == kFocus + 1) colour = 0x0000FFFFu;
    area.renderer->FillRectSimple(area.left, area.top, area.size, area.size, colour);
  }
  int32_t SubmitLocation(int32_t, int32_t, int32_t, const MinimapPlacement&, const MinimapCellArea&) override {
    return 0;
  }
  bool ChunkPlacements(int32_t, int32_t, std::vector<MinimapChunkPlacement>& out) override {
    out.clear();
    return false;
  }
  MinimapLoad FindRegionAt(int32_t, int32_t, MinimapRegion&) override { return MinimapLoad::Failed; }
  bool MapElementsLoaded() override { return elementsLoaded; }
  bool ElementBounds(int32_t, MinimapElementBounds&) override { return false; }
  bool MarkerSprite(int32_t, int32_t, MinimapSprite&) override { return false; }
  bool ElementSprite(int32_t, MinimapSprite&) override { return false; }
  bool SceneSprite(int32_t, MinimapSprite&) override { return false; }
  int32_t submitted = 0;
  bool elementsLoaded = false;
};

class MinimapViewTest : public Renderer2DTest {};

// RGB of a pixel of "mb", with y counted from the top of the picture.
uint32_t AreaPixel(const RenderTarget& area, int32_t x, int32_t yFromTop) {
  glFinish();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, area.framebuffer.load());
  uint8_t p[4] = {0, 0, 0, 0};
  glReadPixels(x, area.height - 1 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
}

TEST_F(MinimapViewTest, TheSquaresAroundTheFocusAreDrawnFromAboveIntoTheAreaTexture) {
  auto targets = std::make_shared<GlobalRTManager>();
  ColouredSquares world;
  {
    MinimapView view(targets, 48, 48, 4);
    ASSERT_TRUE(view.CreateBaseTarget());
    ASSERT_TRUE(view.CreateCompositeTarget());
    ASSERT_NE(view.Base(), nullptr);
    EXPECT_EQ(view.Base()->width, 2048) << "4 x 4 squares of 512 pixels";
    const float x = kFocus * 32768.0f + 16384.0f, z = kFocus * 32768.0f + 16384.0f;
    view.CheckRegion(0, x, 0.0f, z);
    view.ResetBase(*context, renderer->Owner(), x, 0.0f, z);
    EXPECT_EQ(view.pending.size(), 16u);
    // Every square is drawn once its turn comes; the models pass draws all
    // loaded squares in one frame.
    for (int frame = 0; frame < 4 && view.cellsPending; ++frame) view.RenderCells(&world, *renderer, *context, 0);
    EXPECT_EQ(world.submitted, 16);
    const RenderTarget& area = *view.Base();
    // The window starts two squares below the focus square: square 50 is
    // the third column, and north (higher z) is up.
    const int32_t column = (kFocus - view.window[0]) * 512 + 256;
    const int32_t rowFromTop = (view.window[3] - 1 - kFocus) * 512 + 256;
    EXPECT_EQ(AreaPixel(area, column, rowFromTop), 0xFF0000u) << "the focus square";
    EXPECT_EQ(AreaPixel(area, column + 512, rowFromTop), 0x00FF00u) << "east is right";
    EXPECT_EQ(AreaPixel(area, column, rowFromTop - 512), 0x0000FFu) << "north is up";
    const uint32_t grey = AreaPixel(area, column - 512, rowFromTop + 512);
    for (int shift : {16, 8, 0}) EXPECT_NEAR(static_cast<int>((grey >> shift) & 0xFF), 0x40, 3) << "the other squares";
  }
  targets.reset();
}

// The markers drawn while "mc" is composed ask the view whether map icons
// can be drawn: the view answers with its world's map-element store, and
// outside a composition it has no world to ask.
TEST_F(MinimapViewTest, TheViewAnswersWhetherTheMapElementsAreLoadedFromItsWorld) {
  auto targets = std::make_shared<GlobalRTManager>();
  ColouredSquares world;
  {
    MinimapView view(targets, 48, 48, 4);
    ASSERT_TRUE(view.CreateBaseTarget());
    ASSERT_TRUE(view.CreateCompositeTarget());
    EXPECT_FALSE(view.MapElementsLoaded()) << "no composition";
    for (bool loaded : {false, true}) {
      world.elementsLoaded = loaded;
      int32_t asked = 0;
      bool answer = !loaded;
      view.Compose(*renderer, *context, 0.0f, &world, [&](MinimapView& target) {
        ++asked;
        answer = static_cast<MinimapMarkerCanvas&>(target).MapElementsLoaded();
      });
      EXPECT_EQ(asked, 1);
      EXPECT_EQ(answer, loaded);
    }
    EXPECT_FALSE(view.MapElementsLoaded()) << "the composition is over";
  }
  targets.reset();
}

}  // namespace
}  // namespace hlx::test
