/*
 * Runs the client settings operations against a real GraphicsSettings object and a recording host
 * in place of the window. The fixture waits for the settings to load, registers the operations in
 * the machine's table and binds the host; from then on a script run changes the settings, the
 * host's counters or both. The tests compare stored values with operands, since a setter may clamp
 * or shift what the script gave, and use the counters to tell which reports an operation made. The
 * host is bound through a free function, so it has to be unbound before the fixture goes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "camera/CameraSystem.h"
#include "ops/ClientSettingsOperations.h"
#include "settings/GraphicsSettings.h"
#include "tests/ops/OpsTestSupport.h"
#include "tests/support/StoreTestSupport.h"
#include "tests/support/TestGraphicsHost.h"

namespace hlx::test {
namespace {

using SettingsId = GraphicsSettingId;

// The options host over a real settings object in a temporary home; the
// window is a record of what the operations asked of it.
class SettingsOpsHost final : public ClientSettingsHost {
 public:
  GraphicsSettings* Settings() override { return settings; }
  void ReportWindowState() override { ++windowReports; }
  void ReportSettings() override { ++settingsReports; }
  void ResetCacheUpdateProgress() override { ++progressResets; }
  // Both counts are written even when the answer is false, so a caller has to look at the result
  // before using them.
  bool CacheUpdateProgress(uint32_t& d, uint32_t& t) override {
    d = done, t = total;
    return updating;
  }
  int32_t InstanceNumber() override { return instance; }
  bool IsFullScreen() override { return fullScreen; }
  void LeaveFullScreen() override {
    fullScreen = false;
    ++leaves;
  }
  // The requested size is recorded even when the switch is refused. A host already in full screen
  // answers true despite refuseFullScreen, so a test of refusal must clear fullScreen first.
  bool EnterFullScreen(int32_t w, int32_t h) override {
    width = w, height = h;
    fullScreen = fullScreen || !refuseFullScreen;
    return fullScreen;
  }
  std::vector<ReportedDisplayMode> DisplayModes() override { return modes; }
  bool MainWindowFocused() override { return focused; }
  void RenderSize(int32_t& w, int32_t& h) override { w = renderWidth, h = renderHeight; }
  CameraSystem* Cameras() override { return &cameras; }
  bool StartGpuBenchmark() override { return benchmarkStarts; }
  void SuspendVSyncForBenchmark() override { ++vsyncOffs; }

  // Not owned: the fixture's unique_ptr holds the object and SetUp fills this in.
  GraphicsSettings* settings = nullptr;
  int windowReports = 0, settingsReports = 0, progressResets = 0, leaves = 0, vsyncOffs = 0;
  uint32_t done = 0, total = 0;
  bool updating = false;
  int32_t instance = 0;
  bool fullScreen = false, focused = false, benchmarkStarts = false, refuseFullScreen = false;
  int32_t width = 0, height = 0;
  // The order matters: scripts address modes by index, and the first one is the fallback for a
  // size that no mode has.
  std::vector<ReportedDisplayMode> modes = {{1920, 1080}, {960, 540}};
  int32_t renderWidth = 800, renderHeight = 600;
  // The callbacks yield no camera entity and the value zero, which is enough for the field of view
  // test; it reads two fields of the camera system directly.
  CameraSystem cameras{[](int32_t, int32_t) { return std::shared_ptr<CameraEntity>(); }, [] { return uint64_t{0}; }};
};

class ClientSettingsOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The capabilities are set before the settings object is built over this host, so it cannot
    // see the swap control flags in another state.
    graphicsHost.caps.hasSwapControl = true;
    graphicsHost.caps.hasSwapControlTear = true;
    settings = std::make_unique<GraphicsSettings>("Tamberlot", graphicsHost, features, false);
    // Loading finishes while the pump runs. Without this wait a test could read or set values
    // before the stored ones have arrived.
    ASSERT_TRUE(PumpUntil([&] { return settings->Loaded(); }));
    host.settings = settings.get();
    RegisterClientSettingsOperations(const_cast<ScriptOpcodeTable&>(ops.Table()));
    BindClientSettingsOperations(&host);
  }
  // The bound pointer refers to a member of the fixture, so it is cleared before that member is
  // destroyed.
  void TearDown() override { BindClientSettingsOperations(nullptr); }
  int Value(SettingsId id) { return settings->Value(id); }

  // Declared first and therefore destroyed last: the settings object goes away while its home
  // directory, graphics host and feature set still exist.
  TempHome home;
  TestGraphicsHost graphicsHost;
  TestFeatureSet features;
  std::unique_ptr<GraphicsSettings> settings;
  SettingsOpsHost host;
  OpsMachine ops;
};

// Limits and offsets show in the table: 50 rises to the minimum of 100 and 1000 falls to 300,
// while VSync is one higher to scripts, so 1 is stored as 0 and 0 as -1. SetShadowsSettingCopy
// writes the same Shadows value that its name without the suffix would suggest.
TEST_F(ClientSettingsOperationsTest, SettersClampAndReportEvenUnchangedValues) {
  struct Case {
    const char* op;
    int32_t value;
    SettingsId id;
    int expected;
  } cases[] = {
      {"SetInterfaceScaleSetting", 50, SettingsId::InterfaceScale, 100},
      {"SetMaxForegroundFpsSetting", 1000, SettingsId::MaxForegroundFps, 300},
      {"SetVSyncSetting", 1, SettingsId::VSync, 0},
      {"SetVSyncSetting", 0, SettingsId::VSync, -1},
      {"SetVolumeMainMusicSetting", 40, SettingsId::VolumeMainMusic, 40},
      {"SetShadowsSettingCopy", 0, SettingsId::Shadows, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ops.Run(c.op, {c.value}), ScriptStatus::Continue) << c.op;
    EXPECT_EQ(Value(c.id), c.expected) << c.op << " " << c.value;
  }
  const int reports = host.windowReports;
  // Index 22 is given the value it already has, yet both reports must still go out. Comparing
  // settingsReports with the window count also shows that the setters above raised the two
  // counters equally.
  ASSERT_EQ(ops.Run("SetGraphicsSetting", {22, Value(SettingsId::VolumeMainEffects)}), ScriptStatus::Continue);
  EXPECT_EQ(host.windowReports, reports + 1);
  EXPECT_EQ(host.settingsReports, reports + 1);
  // An index outside 0..33: a script error after both pops, no report.
  EXPECT_EQ(ops.Run("SetGraphicsSetting", {34, 1}), ScriptStatus::Error);
  EXPECT_EQ(ops.Run("SetGraphicsSetting", {-1, 1}), ScriptStatus::Error);
  // An empty stack shows that the value and the index were both consumed before the index was
  // rejected.
  EXPECT_TRUE(ops.Ints().empty());
  EXPECT_EQ(host.windowReports, reports + 1);
}

TEST_F(ClientSettingsOperationsTest, DrawDistanceRoofAndAvailability) {
  ASSERT_EQ(ops.Run("SetDrawDistanceSetting", {3}), ScriptStatus::Continue);
  settings->Set(SettingsId::DOF, 1);
  // Read back rather than assumed to be 1, so the check asks whether distance 2 leaves the value
  // alone and not what Set made of it. Distance 1 then forces it to 0 and makes the setting
  // unavailable.
  const int dof = Value(SettingsId::DOF);
  ASSERT_EQ(ops.Run("SetDrawDistanceSetting", {2}), ScriptStatus::Continue);
  EXPECT_EQ(Value(SettingsId::DOF), dof);
  ASSERT_EQ(ops.Run("SetDrawDistanceSetting", {1}), ScriptStatus::Continue);
  EXPECT_EQ(Value(SettingsId::DOF), 0);
  EXPECT_EQ(ops.Int("IsDepthOfFieldSettingAvailable", {}), 0);

  ASSERT_EQ(ops.Run("SetRemoveRoofSetting", {7}), ScriptStatus::Continue);
  EXPECT_EQ(Value(SettingsId::RemoveRoof), 3);
  EXPECT_EQ(Value(SettingsId::RemoveRoofMirror), 3) << "kept inside the roof modes";
  ASSERT_EQ(ops.Run("SetRemoveRoofSetting", {1}), ScriptStatus::Continue);
  EXPECT_EQ(Value(SettingsId::RemoveRoofMirror), 1);
  // The override changes the mirror alone. The chosen value stays 1, which is why the later -1
  // brings the mirror back from 2 to 1.
  ASSERT_EQ(ops.Run("SetRemoveRoofOverrideSetting", {2}), ScriptStatus::Continue);
  EXPECT_EQ(Value(SettingsId::RemoveRoofMirror), 2);
  ASSERT_EQ(ops.Run("SetRemoveRoofOverrideSetting", {-1}), ScriptStatus::Continue);
  EXPECT_EQ(Value(SettingsId::RemoveRoofMirror), 1) << "-1 copies the chosen value";

  // The query answers 0 for an index outside the range, where SetGraphicsSetting raises a script
  // error for the same indices.
  for (int32_t index : {-1, 34}) EXPECT_EQ(ops.Int("IsGraphicsSettingAvailable", {index}), 0) << index;
  for (int32_t index : {30, 31}) EXPECT_EQ(ops.Int("IsGraphicsSettingAvailable", {index}), 1) << index;
  settings->Set(SettingsId::AntialiasingMode, 0);
  EXPECT_EQ(ops.Int("IsAntialiasingQualitySettingAvailable", {}), 0);
}

TEST_F(ClientSettingsOperationsTest, DiskCacheAndUpdatePercent) {
  // The value is clamped to -3. Unlike the setters counted above, this one reports the settings
  // without a window report, and it resets the update progress once.
  ASSERT_EQ(ops.Run("SetDiskCacheSizeSetting", {-9}), ScriptStatus::Continue);
  EXPECT_EQ(Value(SettingsId::DiskCacheSize), -3);
  EXPECT_EQ(host.progressResets, 1);
  EXPECT_EQ(host.settingsReports, 1);
  EXPECT_EQ(host.windowReports, 0);
  EXPECT_EQ(ops.Int("GetCacheUpdatePercent", {}), 0);
  host.updating = true;
  host.done = 1, host.total = 3;
  // One of three is 33.3 percent, cut to 33.
  EXPECT_EQ(ops.Int("GetCacheUpdatePercent", {}), 33);
  host.total = 0;
  EXPECT_EQ(ops.Int("GetCacheUpdatePercent", {}), 0) << "no total yet: nothing done";
  host.instance = 2;
  // A client instance other than the first answers 100 whatever the host reports; here an update
  // is still running with a total of 0.
  EXPECT_EQ(ops.Int("GetCacheUpdatePercent", {}), 100);
}

TEST_F(ClientSettingsOperationsTest, WindowModesAndDisplayModes) {
  host.fullScreen = true;
  ASSERT_EQ(ops.Run("SetWindowMode", {3}), ScriptStatus::Continue);
  EXPECT_TRUE(host.fullScreen) << "mode 3 changes nothing";
  // Script modes and stored values differ: mode 0 leaves full screen and stores 1, mode 4 stores 3
  // without entering full screen, and the default operation stores 2.
  ASSERT_EQ(ops.Run("SetWindowMode", {0}), ScriptStatus::Continue);
  EXPECT_FALSE(host.fullScreen);
  EXPECT_EQ(Value(SettingsId::WindowMode), 1);
  ASSERT_EQ(ops.Run("SetWindowMode", {4}), ScriptStatus::Continue);
  EXPECT_EQ(Value(SettingsId::WindowMode), 3);
  EXPECT_FALSE(host.fullScreen);
  ASSERT_EQ(ops.Run("SetDefaultWindowMode", {}), ScriptStatus::Continue);
  EXPECT_EQ(Value(SettingsId::WindowMode), 2);

  EXPECT_EQ(ops.Int("GetDisplayModeCount", {}), 2);
  ASSERT_EQ(ops.Run("GetDisplayModeSize", {1}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Ints(), (std::vector<int32_t>{960, 540}));
  // A bad index pushes 0 and 0 instead of failing, so a script can pop two values in either case.
  for (int32_t bad : {-1, 2}) {
    ASSERT_EQ(ops.Run("GetDisplayModeSize", {bad}), ScriptStatus::Continue);
    EXPECT_EQ(ops.Ints(), (std::vector<int32_t>{0, 0})) << bad;
  }
  // A size no mode has: the first mode's size, in full screen.
  EXPECT_EQ(ops.Int("SetFullScreenSize", {1234, 567}), 1);
  EXPECT_TRUE(host.fullScreen);
  EXPECT_EQ(host.width, 1920);
  EXPECT_EQ(settings->FullScreenWidth(), 1920);
  // The index is found by looking up the stored full screen size in the host's list. It follows
  // the size to 1 for 960 x 540 and becomes -1 once the list is empty.
  EXPECT_EQ(ops.Int("GetFullScreenDisplayModeIndex", {}), 0);
  EXPECT_EQ(ops.Int("SetFullScreenSize", {960, 540}), 1);
  EXPECT_EQ(ops.Int("GetFullScreenDisplayModeIndex", {}), 1);
  host.modes.clear();
  EXPECT_EQ(ops.Int("GetFullScreenDisplayModeIndex", {}), -1);
  EXPECT_EQ(ops.Int("SetFullScreenSize", {960, 540}), 1);
  EXPECT_EQ(settings->FullScreenWidth(), 0) << "no display mode: 0 x 0";
  // A refused switch answers 0; the setting keeps 3.
  host.fullScreen = false;
  host.refuseFullScreen = true;
  EXPECT_EQ(ops.Int("SetFullScreenSize", {960, 540}), 0);
  EXPECT_FALSE(host.fullScreen);
  EXPECT_EQ(Value(SettingsId::WindowMode), 3);
  EXPECT_EQ(ops.Int("IsMainWindowFocused", {}), 0);
  host.focused = true;
  EXPECT_EQ(ops.Int("IsMainWindowFocused", {}), 1);
}

TEST_F(ClientSettingsOperationsTest, FieldOfViewAndBenchmarkStart) {
  // A quarter turn is 4096, so a full turn is 16384 and 12288 is the same direction as -4096. All
  // three operands must fold to pi / 2. The scaled value multiplies by width over height: pi / 2 x
  // 800 / 600 is about 2.094.
  for (int32_t angle : {4096, 12288, -4096}) {
    ASSERT_EQ(ops.Run("SetCameraFieldOfView", {0, angle}), ScriptStatus::Continue);
    EXPECT_NEAR(host.cameras.fieldOfViewAngle, M_PI / 2, 1e-5) << angle;
    EXPECT_NEAR(host.cameras.fieldOfViewScaled, M_PI / 2 * 800 / 600, 1e-5) << angle;
  }
  // A height of 0 would be the divisor of that ratio; the operation fails instead, after taking
  // both operands.
  host.renderHeight = 0;
  EXPECT_EQ(ops.Run("SetCameraFieldOfView", {0, 100}), ScriptStatus::Error);
  EXPECT_TRUE(ops.Ints().empty());

  // A start that queued nothing leaves vsync alone.
  ASSERT_EQ(ops.Run("StartGpuBenchmark", {}), ScriptStatus::Continue);
  EXPECT_EQ(host.vsyncOffs, 0);
  host.benchmarkStarts = true;
  ASSERT_EQ(ops.Run("StartGpuBenchmark", {}), ScriptStatus::Continue);
  EXPECT_EQ(host.vsyncOffs, 1);
}

}  // namespace
}  // namespace hlx::test
