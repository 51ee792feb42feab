// Component drawing on Mesa: a tree drawn by the interface manager through
// the GL canvas, read back from the framebuffer.
#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "interface/ComponentClasses.h"
#include "interface/ComponentFactory.h"
#include "interface/GlCanvas.h"
#include "interface/InterfaceManager.h"
#include "tests/interface/InterfaceTestSupport.h"

namespace hlx {
namespace {

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;

class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    // Video stays up for the program: quitting it unloads the GL driver,
    // whose remaining tables the leak checker could no longer name.
    static const bool videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    ASSERT_TRUE(videoUp) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    window = SDL_CreateWindow("draw test", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    context = SDL_GL_CreateContext(window);
    ASSERT_NE(context, nullptr) << SDL_GetError();
    glewExperimental = GL_TRUE;
    ASSERT_EQ(glewInit(), GLEW_OK);
    host.width = kWidth;
    host.height = kHeight;
  }
  void TearDown() override {
    if (context != nullptr) SDL_GL_DeleteContext(context);
    if (window != nullptr) SDL_DestroyWindow(window);
  }
  void Draw(const std::vector<test::RecordSpec>& records, int32_t scrollY = 0) {
    source.Add(1, records);
    manager.SetTopLevelInterface(1);
    manager.Tick(true);
    ASSERT_TRUE(manager.TopLevel());
    if (scrollY != 0) {
      static_cast<LayerComponent&>(*manager.TopLevel()->components[1].component).scrollY = scrollY;
    }
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    canvas.Begin(kWidth, kHeight);
    manager.Draw(canvas);
    canvas.End();
    glFinish();
  }
  uint32_t Pixel(int32_t x, int32_t y) {
    uint8_t rgba[4] = {};
    glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return static_cast<uint32_t>(rgba[0]) << 16 | rgba[1] << 8 | rgba[2];
  }

  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  test::MemoryInterfaces source;
  test::TestHost host;
  InterfaceManager manager{host, &source, &CreateComponent, nullptr};
  GlCanvas canvas;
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

TEST_F(DrawTest, RectanglesOutlinesAndBlending) {
  Draw({Root(), Rect(10, 10, 20, 20, 0xFF0000, true, 0), Rect(40, 10, 20, 20, 0x00FF00, false, 0),
        Rect(70, 10, 20, 20, 0xFFFFFF, true, 127)});
  EXPECT_EQ(Pixel(15, 15), 0xFF0000u);
  EXPECT_EQ(Pixel(9, 15), 0x000000u) << "left of the rectangle";
  EXPECT_EQ(Pixel(29, 29), 0xFF0000u) << "its last pixel";
  EXPECT_EQ(Pixel(30, 30), 0x000000u);
  EXPECT_EQ(Pixel(40, 15), 0x00FF00u) << "outline";
  EXPECT_EQ(Pixel(50, 20), 0x000000u) << "outline's inside";
  const uint32_t blended = Pixel(75, 15);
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
  Draw({Root(), flat});
  EXPECT_EQ(Pixel(10, 50), 0xFFFF00u);
  EXPECT_EQ(Pixel(40, 50), 0xFFFF00u);
  EXPECT_EQ(Pixel(25, 51), 0x000000u);
}

TEST_F(DrawTest, ScrolledLayerClipsItsChildren) {
  test::RecordSpec box = Root();
  box.modes[0] = box.modes[1] = 0;
  box.parent = 0;
  box.x = 20;
  box.y = 20;
  box.width = 40;
  box.height = 40;
  box.extra = test::LayerExtra(0, 200);
  // A child at 30 inside the box, scrolled up by 20: drawn from box y 10;
  // a child of zero width is prepared, not drawn.
  Draw({Root(), box, Rect(0, 30, 80, 50, 0x0000FF, true, 0, 1), Rect(0, 0, 0, 10, 0xFF00FF, true, 0, 1)}, 20);
  EXPECT_EQ(Pixel(25, 31), 0x0000FFu) << "20 + 30 - 20 = 30";
  EXPECT_EQ(Pixel(25, 29), 0x000000u);
  EXPECT_EQ(Pixel(59, 59), 0x0000FFu) << "inside the box's clip";
  EXPECT_EQ(Pixel(61, 40), 0x000000u) << "clipped at the box's right edge";
  EXPECT_EQ(Pixel(30, 61), 0x000000u) << "clipped at the box's bottom edge";
}

}  // namespace
}  // namespace hlx
