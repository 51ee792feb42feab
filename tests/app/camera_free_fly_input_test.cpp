// The free-fly camera reads the first joystick through SDL: a virtual
// joystick's axes beyond the dead zone move it, those inside do not.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <stdlib.h>

#include <string>

#include "app/init/camera/CameraWiring.h"

namespace hlx {
namespace {

// The video driver choice is the process's: it is set for this test only,
// so the tests after it (and the clients they start) still get a display.
class VideoDriverForThisTest {
 public:
  VideoDriverForThisTest() {
    const char* before = getenv("SDL_VIDEODRIVER");
    hadValue_ = before != nullptr;
    if (hadValue_) previous_ = before;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
  }
  ~VideoDriverForThisTest() {
    if (hadValue_) {
      setenv("SDL_VIDEODRIVER", previous_.c_str(), 1);
    } else {
      unsetenv("SDL_VIDEODRIVER");
    }
  }

 private:
  bool hadValue_ = false;
  std::string previous_;
};

TEST(CameraFreeFlyInput, VirtualJoystickAxesAndButtons) {
  VideoDriverForThisTest driver;
  ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_EVENTS), 0) << SDL_GetError();
  const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 16, 0);
  ASSERT_GE(device, 0) << SDL_GetError();
  SDL_Joystick* stick = SDL_JoystickOpen(device);
  ASSERT_NE(stick, nullptr);
  SDL_JoystickSetVirtualAxis(stick, 0, 6553);   // inside the dead zone
  SDL_JoystickSetVirtualAxis(stick, 1, 20000);  // forward
  SDL_JoystickSetVirtualButton(stick, 8, 1);    // up
  SDL_JoystickUpdate();
  const FreeFlyInputState state = ReadFreeFlyInput();
  EXPECT_EQ(state.axes[1], 20000);
  EXPECT_TRUE(state.buttons[8]);
  FreeFlyCameraInput input;
  input.Update(state);
  EXPECT_EQ(input.moveX, 0.0f);
  EXPECT_FLOAT_EQ(input.moveZ, 20000 * 0.025f * 2048.0f * 0.008f);
  EXPECT_FLOAT_EQ(input.moveY, 800.0f * 2048.0f * 0.008f);
  SDL_JoystickClose(stick);
  SDL_JoystickDetachVirtual(device);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_EVENTS);
}

}  // namespace
}  // namespace hlx
