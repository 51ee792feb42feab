/*
 * Pins down how Setting clamps, guards, applies, announces, cycles, loads and saves one integer.
 * The first tests need no store and pass null for it; the last one goes through a settings file
 * and reads the saved row back. CountingSetting counts the steps of an assignment, which lets a
 * test tell a skipped assignment from a refused or a forced one.
 */
#include <gtest/gtest.h>

#include "settings/Setting.h"
#include "settings/SettingsStore.h"
#include "tests/support/StoreTestSupport.h"

namespace hlx {
namespace {

// Counts the guard and apply steps of an assignment.
class CountingSetting : public Setting {
 public:
  // The lower bound is also passed as the default, so a new object starts at low. The callback
  // captures this, so the object must stay where it was built.
  CountingSetting(SettingsStore* store, int low, int high) : Setting(store, "Counted", low, high, low) {
    onChange = [this](int now, int old) { changes.push_back({now, old}); };
  }
  bool CanChange(int) override {
    ++guards;
    return allow;
  }
  void Apply(GraphicsHost*, RenderFeatureSet*, int) override { ++applies; }
  int guards = 0;
  int applies = 0;
  bool allow = true;
  std::vector<std::pair<int, int>> changes;
};

TEST(SettingTest, AssignmentClampsAndNotifiesOncePerChange) {
  CountingSetting s(nullptr, 0, 3);
  // 7 is clamped to 3 before anything is announced, so the callback sees the pair (3, 0), new
  // value first.
  s.SetValue(7, nullptr, nullptr);
  EXPECT_EQ(s.GetValue(), 3);
  ASSERT_EQ(s.changes.size(), 1u);
  EXPECT_EQ(s.changes[0], std::make_pair(3, 0));
  s.SetValue(3, nullptr, nullptr);  // unchanged, no force: nothing at all
  // Still 1: the comparison with the current value comes before the guard, so an unchanged value
  // does not even ask.
  EXPECT_EQ(s.guards, 1);
  EXPECT_EQ(s.applies, 1);
  EXPECT_EQ(s.changes.size(), 1u);
  s.SetValue(3, nullptr, nullptr, true);  // forced: guard, apply and callback
  EXPECT_EQ(s.guards, 2);
  EXPECT_EQ(s.applies, 2);
  EXPECT_EQ(s.changes.back(), std::make_pair(3, 3));
  s.allow = false;
  s.SetValue(1, nullptr, nullptr);
  EXPECT_EQ(s.GetValue(), 3);
  EXPECT_EQ(s.applies, 2);
  // -4 would clamp to 0, which differs from 3, so it is again the guard that keeps the old value.
  s.SetValue(-4, nullptr, nullptr);
  EXPECT_EQ(s.GetValue(), 3);
}

TEST(SettingTest, CycleAndCycleBack) {
  struct Case {
    int start;
    bool back;
    int want;
  } cases[] = {{2, true, 0}, {0, true, 3}, {3, false, 0}, {1, false, 2}};
  for (const Case& c : cases) {
    Setting s(nullptr, "Cycled", 0, 3, 0);
    s.SetRawValue(c.start);
    int got = c.back ? s.CycleBack(nullptr, nullptr) : s.Cycle(nullptr, nullptr);
    EXPECT_EQ(got, c.want) << c.start << (c.back ? " back" : " forward");
  }
  // A plain setting wraps, from 3 forward to 0 and from 0 back to 3. A volume stops at its ends,
  // 255 and 0, and moves by one in between.
  VolumeSetting volume(nullptr, "VolumeSpeech");
  volume.SetRawValue(255);
  EXPECT_EQ(volume.Cycle(nullptr, nullptr), 255);
  volume.SetRawValue(0);
  EXPECT_EQ(volume.CycleBack(nullptr, nullptr), 0);
  volume.SetRawValue(10);
  EXPECT_EQ(volume.CycleBack(nullptr, nullptr), 9);
}

TEST(SettingTest, DeviceLoweredMaximumFixesTheSetting) {
  Setting s(nullptr, "Fixed", 0, 3, 0);
  EXPECT_TRUE(s.IsAdjustable(nullptr));
  // The range becomes 0 to 0. With one value left there is nothing to adjust, and assigning 2 ends
  // at 0.
  s.SetMaximum(0);
  EXPECT_FALSE(s.IsAdjustable(nullptr));
  s.SetValue(2, nullptr, nullptr);
  EXPECT_EQ(s.GetValue(), 0);
  EXPECT_FALSE(s.IsValid(2));
  EXPECT_TRUE(s.IsValid(0));
}

TEST(SettingTest, StoredValueOutOfRangeLoadsClampedAndSavesClamped) {
  test::TempHome home;
  {
    SettingsStore seed;
    seed.Init("Tamberlot", SettingsStore::kUserKind, "Config");
    seed.SetInt("MaxForegroundFps", 500);
  }
  {
    SettingsStore store;
    store.Init("Tamberlot", SettingsStore::kUserKind, "Config");
    // No row named Counted is seeded, so both loads below end at the default 5.
    CountingSetting s(&store, 5, 300);
    Setting fps(&store, "MaxForegroundFps", 5, 300, 70);
    fps.Load(nullptr, nullptr, false);
    EXPECT_EQ(fps.GetValue(), 300);
    // Loading turned 500 into 300 in memory; the save is what brings the clamped number into the
    // file, where the last check finds it.
    fps.Save();
    Setting missing(&store, "Missing", 0, 10, 4);
    missing.Load(nullptr, nullptr, false);
    EXPECT_EQ(missing.GetValue(), 4);
    // A load applies and notifies even when the value does not change.
    s.Load(nullptr, nullptr, true);
    s.Load(nullptr, nullptr, true);
    EXPECT_EQ(s.applies, 2);
    EXPECT_EQ(s.changes.size(), 2u);
  }
  std::string path = home.Base() + "/Tamberlot/Settings.vcache";
  EXPECT_EQ(test::RawQueryText(path, "SELECT DATA FROM Config WHERE KEY='MaxForegroundFps'"), "300");
}

}  // namespace
}  // namespace hlx
