// The interfaces' chosen cursor on a real SDL window under Xvfb: a cursor id
// becomes an SDL colour cursor made once and kept, -1 brings the system
// arrow back, a picture still loading is asked for again, and an id whose
// picture does not exist leaves the cursor on screen. A pointer past any
// edge of the interface area brings the arrow back once; back inside, the
// chosen cursor returns from the kept ones.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "app/boot/FrameRenderer.h"
#include "app/tick/WindowCursor.h"

namespace hlx {
namespace {

// Cursor pictures by id: 4 x 4 opaque squares with the hotspot at (1, 1) of
// the sprite area; ids listed as pending answer Pending until released.
class SquareCursors final : public CursorImageSource {
 public:
  CursorImageStatus Find(int32_t id, Image& image, int32_t& hotspotX, int32_t& hotspotY) override {
    ++asked[id];
    if (pending.count(id) != 0) return CursorImageStatus::Pending;
    if (id >= 100) return CursorImageStatus::Failed;
    if (!image.Resize(4, 4)) return CursorImageStatus::Failed;
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 4; ++x) {
        uint8_t* p = image.PixelAt(x, y);
        p[0] = static_cast<uint8_t>(id * 40);
        p[1] = 0x80;
        p[2] = 0x20;
        p[3] = 0xFF;
      }
    }
    image.marginLeft = 2;  // the hotspot lies left of the picture: clamped to 0
    hotspotX = 1;
    hotspotY = 9;  // below the picture: clamped to its last row
    return CursorImageStatus::Ready;
  }
  std::map<int32_t, int> asked;
  std::map<int32_t, bool> pending;
};

class WindowCursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = SDL_CreateWindow("cursor test", 0, 0, 64, 64, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    if (window != nullptr) SDL_DestroyWindow(window);
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  SDL_Window* window = nullptr;
};

TEST_F(WindowCursorTest, AChosenIdChangesTheCursorAndMinusOneRestoresTheArrow) {
  SquareCursors pictures;
  SDL_Cursor* system = SDL_GetCursor();
  ASSERT_NE(system, nullptr);
  {
    WindowCursor cursor(pictures);
    cursor.Apply(-1);
    EXPECT_EQ(SDL_GetCursor(), system) << "the arrow is already there: nothing to do";
    EXPECT_TRUE(pictures.asked.empty());

    cursor.Apply(1);
    SDL_Cursor* first = SDL_GetCursor();
    ASSERT_NE(first, system) << SDL_GetError();
    EXPECT_EQ(cursor.Current(), 1);
    cursor.Apply(1);
    EXPECT_EQ(SDL_GetCursor(), first);
    EXPECT_EQ(pictures.asked[1], 1) << "one picture per id";

    // A picture still loading: the old cursor stays until it is there.
    pictures.pending[2] = true;
    cursor.Apply(2);
    cursor.Apply(2);
    EXPECT_EQ(SDL_GetCursor(), first);
    EXPECT_EQ(cursor.Current(), 1);
    EXPECT_EQ(pictures.asked[2], 2);
    pictures.pending.erase(2);
    cursor.Apply(2);
    SDL_Cursor* second = SDL_GetCursor();
    EXPECT_NE(second, first);
    EXPECT_NE(second, system);
    EXPECT_EQ(cursor.Current(), 2);

    // The system arrow, then the first cursor again from the kept ones.
    cursor.Apply(-1);
    SDL_Cursor* arrow = SDL_GetCursor();
    EXPECT_NE(arrow, first);
    EXPECT_NE(arrow, second);
    EXPECT_EQ(cursor.Current(), -1);
    cursor.Apply(1);
    EXPECT_EQ(SDL_GetCursor(), first);
    EXPECT_EQ(pictures.asked[1], 1);

    // No picture for the id: the cursor on screen stays, asked for once.
    cursor.Apply(150);
    EXPECT_EQ(SDL_GetCursor(), first);
    EXPECT_EQ(cursor.Current(), 150);
    cursor.Apply(1);
    cursor.Apply(150);
    EXPECT_EQ(pictures.asked[150], 1);
  }
  // Gone: SDL's default cursor is back.
  EXPECT_EQ(SDL_GetCursor(), SDL_GetDefaultCursor());
}

TEST_F(WindowCursorTest, APointerOutsideTheInterfaceAreaGetsTheArrowOnce) {
  constexpr int32_t kWidth = 800;
  constexpr int32_t kHeight = 600;
  struct Case {
    float x, y;
    bool inside;
  };
  const Case cases[] = {
      {0.0f, 0.0f, true},      {799.5f, 599.5f, true}, {-0.5f, 10.0f, false}, {10.0f, -1.0f, false},
      {800.0f, 10.0f, false},  {10.0f, 600.0f, false}, {400.0f, 300.0f, true},
  };
  SquareCursors pictures;
  WindowCursor cursor(pictures);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pointer at " << c.x << ", " << c.y);
    cursor.Update(3, 400.0f, 300.0f, kWidth, kHeight);
    ASSERT_EQ(cursor.Current(), 3);
    SDL_Cursor* chosen = SDL_GetCursor();
    cursor.Update(3, c.x, c.y, kWidth, kHeight);
    if (c.inside) {
      EXPECT_EQ(cursor.Current(), 3);
      EXPECT_EQ(SDL_GetCursor(), chosen);
      continue;
    }
    EXPECT_EQ(cursor.Current(), -1);
    SDL_Cursor* arrow = SDL_GetCursor();
    EXPECT_NE(arrow, chosen);
    // Staying outside changes nothing more, whatever the interfaces choose.
    cursor.Update(4, c.x, c.y, kWidth, kHeight);
    EXPECT_EQ(SDL_GetCursor(), arrow);
    EXPECT_EQ(cursor.Current(), -1);
    EXPECT_EQ(pictures.asked.count(4), 0u) << "no picture is asked for outside the area";
  }
  EXPECT_EQ(pictures.asked[3], 1) << "the chosen cursor comes back from the kept ones";
}

// The frame renderer's system arrow is its own: SDL frees every cursor when
// its video subsystem ends, so a client that follows another in the same
// process, after SDL started again, makes and sets an arrow of its own.
TEST_F(WindowCursorTest, EachFrameRendererSetsAnArrowOfItsOwnAfterTheVideoStartsAgain) {
  const auto renderer = [] {
    return std::make_unique<FrameRenderer>(
        nullptr, []() -> World* { return nullptr; }, []() -> CameraController* { return nullptr; },
        []() -> SettingsMusic* { return nullptr; }, []() -> SceneRenderer* { return nullptr; });
  };
  for (int client = 0; client < 2; ++client) {
    SDL_Cursor* before = SDL_GetCursor();
    ASSERT_NE(before, nullptr);
    {
      std::unique_ptr<FrameRenderer> frame = renderer();
      frame->UseSystemCursor();
      EXPECT_NE(SDL_GetCursor(), before) << "client " << client << " set no arrow";
    }
    EXPECT_EQ(SDL_GetCursor(), before) << "the arrow goes with its renderer";
    // The client goes: SDL's video ends and starts again for the next one.
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = SDL_CreateWindow("cursor test", 0, 0, 64, 64, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
  }
}

}  // namespace
}  // namespace hlx
