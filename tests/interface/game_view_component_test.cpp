// The game view component in an interface tree: its update in the manager's
// tree pass (active view, world update, scene box, world options under the
// pointer) and its draw through the canvas over the 2-D renderer on Mesa
// (the scene run, the overlays, the black borders the camera's view leaves,
// the drawn flag), read back from the framebuffer. The client's services
// are a recording GameViewServices.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/ComponentClasses.h"
#include "interface/ComponentFactory.h"
#include "interface/GameViewServices.h"
#include "interface/InterfaceManager.h"
#include "interface/Renderer2DCanvas.h"
#include "tests/interface/ComponentServicesStub.h"
#include "tests/interface/InterfaceTestSupport.h"
#include "tests/text/Renderer2DFixture.h"

namespace hlx {
namespace {

constexpr int32_t kSize = 64;

class RecordingGameView final : public test::ComponentServicesStub, public GameViewServices {
 public:
  GameViewServices* GameView() override { return this; }

  void SetActiveGameView(const SharedRef<Component>& view) override { active = view; }
  bool WorldUpdateHeld() override { return held; }
  void UpdateWorldAroundPlayer() override { ++worldUpdates; }
  void SetSceneBox(int32_t x, int32_t y, int32_t width, int32_t height) override {
    box = {x, y, width, height};
  }
  bool CameraViewSize(int32_t& width, int32_t& height) override {
    width = cameraWidth;
    height = cameraHeight;
    return true;
  }
  bool MenuOpen() override { return menuOpen; }
  void ResetMouseOver() override { ++mouseOverResets; }
  bool PointerPosition(float& x, float& y) override {
    x = pointerX;
    y = pointerY;
    return true;
  }
  void AddWorldOptions(int32_t x, int32_t y, int32_t width, int32_t height) override {
    worldOptions.push_back({x, y, width, height});
  }
  void InsertPendingEntries() override { ++pendingInserts; }
  int32_t GameViewMode() override { return mode; }
  bool HasScene() override { return true; }
  void ClearSceneDrawn() override { ++drawnClears; }
  bool WorldLoaded() override { return true; }
  void DrawScene(int32_t x, int32_t y, int32_t width, int32_t height) override {
    scenes.push_back({x, y, width, height});
  }
  void FlushQuads() override {}
  void DrawEntityOverlays(int32_t, int32_t, int32_t, int32_t) override { ++overlayPasses; }
  void MarkDrawn() override { ++drawnMarks; }

  SharedRef<Component> active;
  bool held = false, menuOpen = false;
  int32_t worldUpdates = 0, mouseOverResets = 0, pendingInserts = 0, drawnClears = 0, overlayPasses = 0,
          drawnMarks = 0, mode = 1;
  int32_t cameraWidth = kSize, cameraHeight = kSize;
  float pointerX = 10.0f, pointerY = 20.0f;
  std::vector<int32_t> box;
  std::vector<std::vector<int32_t>> worldOptions, scenes;
};

class GameViewTest : public test::Renderer2DTest {
 protected:
  void SetUp() override {
    test::Renderer2DTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    host.width = kSize;
    host.height = kSize;
    manager.Set().services = &view;
    test::RecordSpec root;
    root.modes[0] = root.modes[1] = 1;
    root.extra = test::LayerExtra(0, 0);
    test::RecordSpec game = root;
    game.kind = 1337;
    game.parent = 0;
    source.Add(1, {root, game});
    manager.SetTopLevelInterface(1);
    manager.Tick(true);
    ASSERT_TRUE(manager.TopLevel());
  }
  GameViewComponent& Game() {
    return dynamic_cast<GameViewComponent&>(*manager.TopLevel()->components[1].component);
  }
  void Draw() {
    ClearWindow(1, 1, 1);
    Renderer2DCanvas canvas(*renderer, nullptr, nullptr);
    canvas.Begin();
    manager.Draw(canvas);
    canvas.End();
    glFinish();
  }
  bool Black(int32_t x, int32_t y) { return At(x, y)[0] == 0 && At(x, y)[1] == 0 && At(x, y)[2] == 0; }

  test::MemoryInterfaces source;
  test::TestHost host;
  InterfaceManager manager{host, &source, &CreateComponent, nullptr};
  RecordingGameView view;
};

TEST_F(GameViewTest, TheLastTickMakesItTheActiveViewAndUpdatesTheWorld) {
  EXPECT_EQ(view.active.get(), &Game());
  EXPECT_EQ(view.worldUpdates, 1);
  EXPECT_EQ(view.box, (std::vector<int32_t>{0, 0, kSize, kSize}));
  // A tick that is not the frame's last leaves both alone.
  manager.Tick(false);
  EXPECT_EQ(view.worldUpdates, 1);
  // The runtime's hold stops the world update, not the active view.
  view.held = true;
  view.active = {};
  manager.Tick(true);
  EXPECT_EQ(view.worldUpdates, 1);
  EXPECT_EQ(view.active.get(), &Game());
}

TEST_F(GameViewTest, TheWorldUnderAMovedPointerJoinsTheMenu) {
  // The set-up's last tick asked for the world under the pointer.
  ASSERT_EQ(view.worldOptions.size(), 1u);
  EXPECT_EQ(view.worldOptions[0], (std::vector<int32_t>{10, 20, kSize, kSize}));
  // The same pointer on a tick that is not the last: the pending entries instead.
  manager.Tick(false);
  EXPECT_EQ(view.worldOptions.size(), 1u);
  EXPECT_EQ(view.pendingInserts, 1);
  // A moved pointer is asked about on any tick.
  view.pointerX = 30.0f;
  manager.Tick(false);
  ASSERT_EQ(view.worldOptions.size(), 2u);
  EXPECT_EQ(view.worldOptions[1], (std::vector<int32_t>{30, 20, kSize, kSize}));
  // An open menu: the scene forgets its mouse-over, nothing more is asked.
  view.menuOpen = true;
  view.pointerX = 40.0f;
  manager.Tick(true);
  EXPECT_EQ(view.worldOptions.size(), 2u);
  EXPECT_EQ(view.mouseOverResets, 1);
}

TEST_F(GameViewTest, AViewWithoutMouseOptionsLeavesTheMenuAlone) {
  Game().mouseOptions = 0;
  view.worldOptions.clear();
  view.pointerX = 50.0f;
  view.menuOpen = true;
  manager.Tick(true);
  manager.Tick(false);
  EXPECT_TRUE(view.worldOptions.empty());
  EXPECT_EQ(view.mouseOverResets, 0);
  EXPECT_EQ(view.pendingInserts, 0);
}

TEST_F(GameViewTest, TheDrawRunsTheSceneOnTheBoxAndMarksTheFrame) {
  Draw();
  ASSERT_EQ(view.scenes.size(), 1u);
  EXPECT_EQ(view.scenes[0], (std::vector<int32_t>{0, 0, kSize, kSize}));
  EXPECT_EQ(view.overlayPasses, 1);
  EXPECT_EQ(view.drawnMarks, 1);
  // No borders when the camera's view fills the box.
  EXPECT_FALSE(Black(0, kSize / 2));
  EXPECT_FALSE(Black(kSize - 1, kSize / 2));
}

TEST_F(GameViewTest, WhatTheCameraLeavesOfTheBoxIsBlack) {
  // A view 5 pixels narrower and 4 lower: bars of 2 and 2 at the sides,
  // 2 and 2 at the top and bottom.
  view.cameraWidth = kSize - 5;
  view.cameraHeight = kSize - 4;
  manager.Tick(true);
  EXPECT_EQ(Game().excessWidth, 5);
  EXPECT_EQ(Game().excessHeight, 4);
  Draw();
  const int32_t mid = kSize / 2;
  EXPECT_TRUE(Black(0, mid));
  EXPECT_TRUE(Black(1, mid));
  EXPECT_FALSE(Black(2, mid));
  EXPECT_TRUE(Black(kSize - 1, mid));
  EXPECT_TRUE(Black(kSize - 2, mid));
  EXPECT_FALSE(Black(kSize - 3, mid));
  EXPECT_TRUE(Black(mid, 0));
  EXPECT_TRUE(Black(mid, 1));
  EXPECT_FALSE(Black(mid, 2));
  EXPECT_TRUE(Black(mid, kSize - 2));
  EXPECT_FALSE(Black(mid, kSize - 3));
}

TEST_F(GameViewTest, ModeZeroDrawsNothingAndClearsTheScenesDrawnFlag) {
  view.mode = 0;
  Draw();
  EXPECT_TRUE(view.scenes.empty());
  EXPECT_EQ(view.drawnClears, 1);
  EXPECT_EQ(view.drawnMarks, 0);
  EXPECT_EQ(view.overlayPasses, 0);
}

}  // namespace
}  // namespace hlx
