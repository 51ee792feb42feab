// The client's shared 2-D drawing context on a real GL context: the console's
// surface draws through the one renderer onto the frame, pixels read back.
#include <gtest/gtest.h>

#include "app/tick/Interface2D.h"
#include "render/gl/RenderContext.h"
#include "tests/render/GlTestSupport.h"

namespace hlx {
namespace {

class Interface2DTest : public test::GlTest {};

TEST_F(Interface2DTest, TheConsoleSurfaceDrawsThroughTheSharedRendererOverTheFrame) {
  RenderContext& context = ReadyMainContext();
  {
    Interface2D drawing;
    EXPECT_FALSE(drawing.Prepare(context, nullptr, nullptr)) << "no font without definitions";
    ASSERT_NE(drawing.Renderer(), nullptr);
    TextDrawSurface* surface = drawing.Surface();
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(surface->HasFont()) << "the console skips drawing until the font is there";

    context.Clear();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawing.BeginPass(context);
    surface->BeginPass();
    const int32_t w = surface->ScreenWidth();
    const int32_t h = surface->ScreenHeight();
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    // The console's opaque band over the top half of the frame.
    surface->FillRect(0, 0, w, h / 2, 0x3050A0FFu);
    drawing.EndPass();
    glFinish();
    // GL rows run bottom-up: the top half is the upper rows.
    const std::vector<uint8_t> top = ReadPixel(kWidth / 2, kHeight - 4);
    const std::vector<uint8_t> bottom = ReadPixel(kWidth / 2, 4);
    EXPECT_NEAR(top[0], 0x30, 2);
    EXPECT_NEAR(top[1], 0x50, 2);
    EXPECT_NEAR(top[2], 0xA0, 2);
    EXPECT_EQ(bottom[0], 0);
    EXPECT_EQ(bottom[2], 0);
  }
}

}  // namespace
}  // namespace hlx
