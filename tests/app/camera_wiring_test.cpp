// The client init makes the camera system, the client state rebuilds its
// controllers on entering a world, and the frame update copes without a window.
#include <gtest/gtest.h>

#include <memory>

#include "app/ClientApplication.h"
#include "app/init/CameraWiring.h"
#include "app/init/ClientInit.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TickTestSubsystems.h"

namespace hlx {
namespace {

class CameraWiringApp final : public ClientApplication {
 public:
  explicit CameraWiringApp(SteadyClock& clock) : ClientApplication(clock) {}
  bool StagedBoot() override { return true; }
};

TEST(CameraWiring, InitMakesTheCameraSystemAndStateRebuildsIt) {
  ManualClock clock;
  CameraWiringApp app{clock};
  app.subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
  InitClient(app);
  ASSERT_TRUE(app.clientMembers);
  ASSERT_TRUE(app.clientMembers->cameraSystem);
  CameraSystem& cameras = *app.clientMembers->cameraSystem;
  cameras.mainCamera.SetFocusType(0, true);
  cameras.mainCamera.SetMode(2);
  app.clientState.Set(30);
  EXPECT_FALSE(cameras.mainCamera.focus) << "entering a world rebuilds the controllers";
  EXPECT_EQ(cameras.mainCamera.GetMode(), 0);
  // No window: a zero-sized viewport, nothing divides by it.
  UpdateClientCameras(app, 0.02f);
  EXPECT_EQ(cameras.mainCamera.GetAspectRatio(), 1.0f);
  EXPECT_FALSE(cameras.Active().IsReady());
  app.clientMembers->Release(app);
}

}  // namespace
}  // namespace hlx
