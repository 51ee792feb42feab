// The client init makes the loading overlay as its third object, registered
// with the client state right after the client object, and the frame's
// overlay steps run over the application.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/ClientApplication.h"
#include "app/client/ClientObject.h"
#include "app/init/ClientInit.h"
#include "app/init/renderer/LoadingOverlayWiring.h"
#include "app/init/StartupWorkWiring.h"
#include "app/tick/LoadingOverlay.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TickTestSubsystems.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

class OverlayApp final : public ClientApplication {
 public:
  explicit OverlayApp(SteadyClock& clock) : ClientApplication(clock) {}
  bool StagedBoot() override { return true; }
};

TEST(LoadingOverlayWiring, TheInitMakesTheOverlayAndTheClientStateDrivesIt) {
  ManualClock clock;
  OverlayApp app{clock};
  Inside(app).subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
  app.InitClient();
  ASSERT_TRUE(Inside(app).clientMembers);
  LoadingOverlay* overlay = ClientLoadingOverlay(app);
  ASSERT_NE(overlay, nullptr);
  const std::vector<ClientStateObserver*>& observers = Inside(app).clientMembers->observers;
  ASSERT_GE(observers.size(), 3u);
  EXPECT_EQ(observers[0], static_cast<ClientStateObserver*>(Inside(app).gameProtocol.inputReport.get()))
      << "step 1, the input report";
  EXPECT_EQ(observers[1], static_cast<ClientStateObserver*>(Inside(app).clientMembers->clientObject.get()));
  EXPECT_EQ(observers[2], static_cast<ClientStateObserver*>(overlay)) << "step 3, right after the client object";
  EXPECT_TRUE(std::none_of(kObjectsToCome, kObjectsToCome + kObjectsToComeCount,
                           [](const PendingClientObject& o) { return o.step == 3; }));

  // The start-up benchmark of step 9 runs first: it holds the frame flag and
  // the message slot until its first step ends it (it has no tests yet).
  const LoadingOverlayParts parts{Inside(app).clientMembers, Inside(app).rendering, Inside(app).subsystems,
                                  Inside(app).clientState, Inside(app).interfaceTree};
  GpuBenchmark* benchmark = ClientGpuBenchmark(Inside(app).clientMembers);
  ASSERT_NE(benchmark, nullptr);
  UpdateFrameFlag(app, Inside(app).clientMembers);
  EXPECT_TRUE(app.GetFrameFlag());
  UpdateLoadingOverlay(parts);
  EXPECT_EQ(overlay->MessageCode(), LoadingOverlay::kCodeBenchmark);
  EXPECT_EQ(overlay->Message(), "Running Auto-Configuration...100%");
  RunBenchmarkStep(app.StartupParts(), 0.016f);
  EXPECT_EQ(benchmark->State(), GpuBenchmark::kFinished);
  UpdateFrameFlag(app, Inside(app).clientMembers);
  EXPECT_FALSE(app.GetFrameFlag());
  UpdateLoadingOverlay(parts);
  EXPECT_EQ(overlay->MessageCode(), LoadingOverlay::kNoMessage);

  app.SetClientState(10);
  EXPECT_FALSE(overlay->loading);
  app.SetClientState(30);
  EXPECT_TRUE(overlay->loading);
  EXPECT_EQ(overlay->MessageCode(), LoadingOverlay::kCodeEnterGame);
  EXPECT_EQ(overlay->Message(), "Loading - please wait.");
  // No world is being prepared: no producer runs, and without the scene the
  // loading screen stays.
  UpdateLoadingOverlay(parts);
  EXPECT_TRUE(overlay->loading);
  EXPECT_EQ(overlay->MessageCode(), LoadingOverlay::kCodeEnterGame);
  // Once the scene is loaded and no top-level interface is open, it ends.
  overlay->sceneLoaded = true;
  UpdateLoadingOverlay(parts);
  EXPECT_FALSE(overlay->loading);
  EXPECT_EQ(overlay->MessageCode(), LoadingOverlay::kNoMessage);

  app.ReleaseClientMembers();
  EXPECT_EQ(ClientLoadingOverlay(app), nullptr);
  app.SetClientState(10);  // nobody points at the released overlay any more
}

}  // namespace
}  // namespace hlx
