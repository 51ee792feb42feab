// The client init makes the camera system, the client state rebuilds its
// controllers on entering a world, and the frame update copes without a window.
#include <gtest/gtest.h>

#include <memory>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/camera/CameraWiring.h"
#include "app/tick/InputReport.h"
#include "ops/CameraOperations.h"
#include "protocol/PacketDecoderSet.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "tests/app/ClientHarness.h"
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
  Inside(app).subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
  app.InitClient();
  ASSERT_TRUE(Inside(app).clientMembers);
  ASSERT_TRUE(Inside(app).clientMembers->cameraSystem);
  CameraSystem& cameras = *Inside(app).clientMembers->cameraSystem;
  cameras.mainCamera.SetFocusType(0, true);
  cameras.mainCamera.SetMode(2);
  Inside(app).clientState.Set(30);
  EXPECT_FALSE(cameras.mainCamera.focus) << "entering a world rebuilds the controllers";
  EXPECT_EQ(cameras.mainCamera.GetMode(), 0);
  // No window: a zero-sized viewport, nothing divides by it.
  UpdateClientCameras(Inside(app).clientMembers, app.MainContext(), 0.02f);
  EXPECT_EQ(cameras.mainCamera.GetAspectRatio(), 1.0f);
  EXPECT_FALSE(cameras.Active().IsReady());
  app.ReleaseClientMembers();
}

TEST(CameraWiring, PacketsAndScriptOperationsReachTheCameraSystem) {
  ManualClock clock;
  CameraWiringApp app{clock};
  Inside(app).subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
  app.InitClient();
  ASSERT_TRUE(Inside(app).clientMembers && Inside(app).clientMembers->cameraSystem);
  ASSERT_TRUE(Inside(app).gameProtocol.packetDecoders);
  for (int32_t opcode : {95, 66, 5, 117, 61, 111, 49})
    EXPECT_FALSE(Inside(app).gameProtocol.packetDecoders->IsSkipped(opcode)) << opcode;
  EXPECT_EQ(BoundCameraSystem(), Inside(app).clientMembers->cameraSystem.get());
  EXPECT_NE(Inside(app).clientMembers->opcodeTable.Get(static_cast<uint16_t>(ScriptOp::PlayCameraPath)), nullptr);
  // The input report hears of commanded views through the camera observer.
  ASSERT_TRUE(Inside(app).gameProtocol.inputReport);
  CameraReportSource* report = Inside(app).gameProtocol.inputReport->Camera();
  ASSERT_EQ(report, Inside(app).clientMembers->cameraObserver.get());
  Inside(app).clientMembers->cameraSystem->SetAngles(200, 100);
  EXPECT_TRUE(report->Changed());
  report->ClearChanged();
  EXPECT_FALSE(Inside(app).clientMembers->cameraSystem->cameraMoved);
  // A move before the camera follows anyone waits for it.
  ByteBuffer payload;
  payload.Resize(6);
  const PacketStatus& status = Inside(app).gameProtocol.packetDecoders->Handler(66)(payload, 6, nullptr);
  EXPECT_EQ(status.code, PacketStatus::Retry.code);
  app.ReleaseClientMembers();
  EXPECT_EQ(BoundCameraSystem(), nullptr);
  // Once the members are gone the packets change nothing.
  ByteBuffer again;
  again.Resize(1);
  EXPECT_EQ(Inside(app).gameProtocol.packetDecoders->Handler(111)(again, 1, nullptr).code, PacketStatus::Handled.code);
}

}  // namespace
}  // namespace hlx
