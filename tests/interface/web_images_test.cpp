// Web images of sprite components: fetched with the client's HTTP layer from
// the local web host on 127.0.0.1 (tools/webhost), Pending until the PNG
// has arrived and been uploaded, then drawn through the 2-D renderer and read
// back; another content type or an error answer fails the image for good.
#include <gtest/gtest.h>

#include <memory>

#include "interface/Renderer2DCanvas.h"
#include "interface/WebImages.h"
#include "tests/net/TestPeer.h"
#include "tests/text/Renderer2DFixture.h"

namespace hlx {
namespace {

class WebImagesOnly final : public InterfaceImageSource {
 public:
  explicit WebImagesOnly(WebImages& images) : images_(images) {}
  CanvasStatus FindSprite(int32_t, SpriteBoxImage&) override { return CanvasStatus::Failed; }
  CanvasStatus FindWebImage(int32_t id, SpriteBoxImage& image) override { return images_.Find(id, image); }

 private:
  WebImages& images_;
};

class WebImagesTest : public test::Renderer2DTest {
 protected:
  void SetUp() override {
    test::Renderer2DTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(web.Start("webhost/webhost.py", {}));
    images = std::make_unique<WebImages>("http://127.0.0.1:" + std::to_string(web.Port("http_port")));
  }
  void TearDown() override {
    images.reset();
    test::Renderer2DTest::TearDown();
  }
  // Draws image `id` over a 4 x 4 box at (x, y); the canvas's answer.
  CanvasStatus Draw(int32_t id, int32_t x, int32_t y) {
    WebImagesOnly source(*images);
    Renderer2DCanvas canvas(*renderer, nullptr, &source);
    canvas.Begin();
    SpriteDraw draw;
    draw.webImageId = id;
    draw.x = x;
    draw.y = y;
    draw.width = 4;
    draw.height = 4;
    const CanvasStatus status = canvas.DrawSprite(draw);
    canvas.End();
    return status;
  }
  // Services the images until `id` stops being Pending (the web host answers
  // on its own time; the loop ends with the answer, not after a set time).
  CanvasStatus Settle(int32_t id) {
    CanvasStatus status = CanvasStatus::Pending;
    for (int i = 0; i < 2000 && status == CanvasStatus::Pending; ++i) {
      images->Service();
      SpriteBoxImage image;
      status = images->Find(id, image);
      if (status == CanvasStatus::Pending) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
  }

  test::TestPeer web;
  std::unique_ptr<WebImages> images;
};

TEST_F(WebImagesTest, APngIsPendingUntilItArrivesThenDrawnOtherAnswersFail) {
  ClearWindow(0, 0, 0);
  EXPECT_EQ(Draw(7, 0, 0), CanvasStatus::Pending) << "the first draw asks for it";
  EXPECT_EQ(Draw(8, 10, 0), CanvasStatus::Pending);
  EXPECT_EQ(Draw(1001, 20, 0), CanvasStatus::Pending);
  glFinish();
  EXPECT_EQ(At(1, 1), test::Rgba(0, 0, 0)) << "nothing drawn while pending";

  EXPECT_EQ(Settle(7), CanvasStatus::Ready);
  EXPECT_EQ(Settle(8), CanvasStatus::Failed) << "an HTML answer is not an image";
  EXPECT_EQ(Settle(1001), CanvasStatus::Failed) << "an error answer";

  EXPECT_EQ(Draw(7, 0, 0), CanvasStatus::Ready);
  EXPECT_EQ(Draw(8, 10, 0), CanvasStatus::Failed);
  // The 2 x 2 picture over the 4 x 4 box: red, green / blue, white quarters.
  EXPECT_EQ(At(0, 0), test::Rgba(255, 0, 0));
  EXPECT_EQ(At(3, 0), test::Rgba(0, 255, 0));
  EXPECT_EQ(At(0, 3), test::Rgba(0, 0, 255));
  EXPECT_EQ(At(3, 3), test::Rgba(255, 255, 255));
  EXPECT_EQ(At(11, 1), test::Rgba(0, 0, 0));

  // Each image was asked for once, at the configured host's image path.
  int asked = 0;
  for (const Json::Value& record : web.Records()) {
    if (record["route"].asString() != "image") continue;
    ++asked;
    EXPECT_EQ(record["method"].asString(), "GET");
    EXPECT_EQ(record["path"].asString(), "/img/image_" + record["image"].asString() + ".png");
  }
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(images->Address(7), "http://127.0.0.1:" + std::to_string(web.Port("http_port")) + "/img/image_7.png");
}

}  // namespace
}  // namespace hlx
