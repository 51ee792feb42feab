#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "camera/EntityHeading.h"
#include "ops/LocalPlayerOperations.h"
#include "tests/ops/OpsTestSupport.h"

namespace hlx::test {
namespace {

class TestAppearance final : public ScriptPlayerAppearance {
 public:
  int32_t SlotCount() const override { return 12; }
  int32_t Kit(int32_t s) const override { return kits.at(s); }
  int32_t WornItem(int32_t s) const override { return worn.at(s); }
  void SetSlot(int32_t s, int32_t kit, int32_t item) override {
    kits.at(s) = kit, worn.at(s) = item;
    ++slotDrops;
  }
  bool Flag() const override { return flag; }
  void SetFlag(bool f) override {
    flag = f;
    ++allDrops;
  }
  int32_t ByteCount(int32_t) const override { return 4; }
  uint8_t Byte(int32_t a, int32_t i) const override { return bytes[a].at(i); }
  void SetByte(int32_t a, int32_t i, uint8_t v) override {
    bytes[a].at(i) = v;
    ++rebuilds;
  }
  std::vector<int32_t> kits = std::vector<int32_t>(12, -1), worn = std::vector<int32_t>(12, -1);
  std::vector<uint8_t> bytes[2] = {std::vector<uint8_t>(4, 0), std::vector<uint8_t>(4, 0)};
  bool flag = false;
  int slotDrops = 0, allDrops = 0, rebuilds = 0;
};

class TestLocalPlayer final : public LocalPlayerHost {
 public:
  bool HasLocalPlayer() override { return player; }
  bool HasEntity() override { return entity; }
  std::string Name() override { return "Hero"; }
  std::string EntityDisplayName() override { return "Sir Hero"; }
  int32_t LoginAppearanceFlag() override { return loginFlag; }
  int32_t LevelValue() override { return 88; }
  float FacingYaw() override { return yaw; }
  ScriptPlayerAppearance* Appearance() override { return withAppearance ? &appearance : nullptr; }
  int64_t WorldServerAddress() override { return address; }
  bool LoginTimes(int64_t& t, int64_t& o, bool& f, int64_t& n) override {
    t = loginTime, o = offset, f = true, n = now;
    return true;
  }
  int32_t AppearanceFlag() const override { return loginFlag; }
  bool GetPosition(int32_t&, float&, float&, float&) const override { return false; }
  bool player = false, entity = false, withAppearance = true;
  int32_t loginFlag = -1;
  float yaw = 0.0f;
  int64_t address = -1;
  int64_t loginTime = 0, offset = 0, now = 0;
  TestAppearance appearance;
};

struct LocalPlayerOps {
  LocalPlayerOps() {
    RegisterLocalPlayerOperations(const_cast<ScriptOpcodeTable&>(ops.Table()));
    BindLocalPlayerOperations(&host);
  }
  ~LocalPlayerOps() { BindLocalPlayerOperations(nullptr); }
  std::string Text(const char* op) {
    EXPECT_EQ(ops.Run(op, {}), ScriptStatus::Continue) << op;
    const auto out = ops.Strings();
    return out.size() == 1 ? out[0] : "<none>";
  }
  OpsMachine ops;
  TestLocalPlayer host;
};

TEST(LocalPlayerOperationsTest, ReadsBeforeAndAfterLogin) {
  LocalPlayerOps f;
  EXPECT_EQ(f.Text("GetLocalPlayerName"), "");
  EXPECT_EQ(f.Text("GetWorldServerAddress"), "");
  EXPECT_EQ(f.ops.Int("GetLocalPlayerFacing", {}), 0);
  EXPECT_EQ(f.ops.Run("GetLocalPlayerAppearanceFlag", {}), ScriptStatus::Suspend);
  EXPECT_EQ(f.ops.Run("GetLocalPlayerLevelValue", {}), ScriptStatus::Suspend);
  ASSERT_EQ(f.ops.Run("GetLoginTimeValues", {}), ScriptStatus::Continue);
  EXPECT_EQ(f.ops.Ints(), (std::vector<int32_t>{0, 0, 0}));

  f.host.player = true;
  EXPECT_EQ(f.Text("GetLocalPlayerDisplayName"), "Hero");
  EXPECT_EQ(f.ops.Int("GetLocalPlayerAppearanceFlag", {}), -1);
  EXPECT_EQ(f.ops.Run("GetLocalPlayerLevelValue", {}), ScriptStatus::Suspend);
  f.host.entity = true;
  EXPECT_EQ(f.Text("GetLocalPlayerDisplayName"), "Sir Hero");
  EXPECT_EQ(f.ops.Int("GetLocalPlayerLevelValue", {}), 88);
  EXPECT_EQ(f.ops.Int("GetLocalPlayerAppearanceFlag", {}), 0);
  f.host.yaw = static_cast<float>(M_PI);
  EXPECT_EQ(f.ops.Int("GetLocalPlayerFacing", {}), 8192);
  EXPECT_EQ(f.ops.Int("GetLocalPlayerFacingCoarse", {}), 1024);
  f.host.yaw = static_cast<float>(-M_PI / 2);
  EXPECT_NEAR(f.ops.Int("GetLocalPlayerFacing", {}), 12288, 1);
  f.host.address = (192LL << 24) | (168 << 16) | (1 << 8) | 20;
  EXPECT_EQ(f.Text("GetWorldServerAddressCopy"), "192.168.1.20");
}

// Both facing reads take the entity's yaw through the heading conversion of
// the camera code: the fine one in 16384ths of a turn, the coarse one in
// 2048ths.
TEST(LocalPlayerOperationsTest, FacingReadsAreTheHeadingInTurnUnits) {
  LocalPlayerOps f;
  f.host.player = true;
  f.host.entity = true;
  const float kPi = static_cast<float>(M_PI);
  struct Case {
    float yaw;
    int32_t fine, coarse;
  } cases[] = {
      {-kPi, 8192, 1024},
      {-kPi / 2, 12288, 1536},
      {0.0f, 0, 0},
      {kPi / 2, 4096, 512},
      {kPi, 8192, 1024},
      {std::nanf(""), 0, 0},
      {INFINITY, 0, 0},
      {-1e-9f, 0, 0},  // the remainder rounds up to a whole turn: heading 0
  };
  for (const Case& c : cases) {
    f.host.yaw = c.yaw;
    EXPECT_EQ(f.ops.Int("GetLocalPlayerFacing", {}), c.fine) << c.yaw;
    EXPECT_EQ(f.ops.Int("GetLocalPlayerFacingCoarse", {}), c.coarse) << c.yaw;
    EXPECT_EQ(f.ops.Int("GetLocalPlayerFacingCoarse", {}), HeadingToTurnUnits(c.yaw)) << c.yaw;
  }
  // Without the entity both read 0 whatever the yaw.
  f.host.entity = false;
  f.host.yaw = kPi;
  EXPECT_EQ(f.ops.Int("GetLocalPlayerFacing", {}), 0);
  EXPECT_EQ(f.ops.Int("GetLocalPlayerFacingCoarse", {}), 0);
}

TEST(LocalPlayerOperationsTest, LoginTimesNeverWrap) {
  LocalPlayerOps f;
  f.host.player = true;
  f.host.loginTime = 600000;
  f.host.offset = 0;
  f.host.now = 480000;
  ASSERT_EQ(f.ops.Run("GetLoginTimeValues", {}), ScriptStatus::Continue);
  EXPECT_EQ(f.ops.Ints(), (std::vector<int32_t>{10, 2, 1}));
  // The countdown already over: none left (the unsigned form would wrap to a huge count).
  f.host.now = 900000;
  ASSERT_EQ(f.ops.Run("GetLoginTimeValues", {}), ScriptStatus::Continue);
  EXPECT_EQ(f.ops.Ints(), (std::vector<int32_t>{10, 0, 1}));
}

TEST(LocalPlayerOperationsTest, AppearanceEdits) {
  LocalPlayerOps f;
  EXPECT_EQ(f.ops.Run("SetLocalPlayerBodyKit", {0, 5}), ScriptStatus::Error) << "no local player";
  f.host.player = f.host.entity = true;
  TestAppearance& a = f.host.appearance;
  for (int32_t part : {16, -1}) {
    ASSERT_EQ(f.ops.Run("SetLocalPlayerBodyKit", {part, 5}), ScriptStatus::Continue) << part;
  }
  EXPECT_EQ(a.slotDrops, 0);
  ASSERT_EQ(f.ops.Run("SetLocalPlayerBodyKit", {7, 5}), ScriptStatus::Continue);
  EXPECT_EQ(a.kits[8], 5);
  ASSERT_EQ(f.ops.Run("SetLocalPlayerBodyKit", {0, 5}), ScriptStatus::Continue);
  EXPECT_EQ(a.slotDrops, 1) << "part 0 is the same slot, same kit: unchanged";
  EXPECT_EQ(BodyPartSlot(15), 0);
  EXPECT_EQ(BodyPartSlot(9), 4);

  ASSERT_EQ(f.ops.Run("SetLocalPlayerWornItem", {3, -1}), ScriptStatus::Continue);
  EXPECT_EQ(a.slotDrops, 1) << "-1 on an empty slot keeps the models";
  ASSERT_EQ(f.ops.Run("SetLocalPlayerWornItem", {3, 77}), ScriptStatus::Continue);
  EXPECT_EQ(a.worn[3], 77);
  ASSERT_EQ(f.ops.Run("SetLocalPlayerWornItem", {40, 77}), ScriptStatus::Continue) << "slot outside: untouched";
  EXPECT_EQ(a.slotDrops, 2);

  ASSERT_EQ(f.ops.Run("SetLocalPlayerAppearanceByteA", {1, 256}), ScriptStatus::Continue);
  EXPECT_EQ(a.rebuilds, 0) << "low byte 0 already stored";
  ASSERT_EQ(f.ops.Run("SetLocalPlayerAppearanceByteB", {1, 0x1ff}), ScriptStatus::Continue);
  EXPECT_EQ(a.bytes[1][1], 0xff);
  EXPECT_EQ(a.rebuilds, 1);
  ASSERT_EQ(f.ops.Run("SetLocalPlayerAppearanceByteA", {9, 3}), ScriptStatus::Continue);
  EXPECT_EQ(a.rebuilds, 1);
  ASSERT_EQ(f.ops.Run("SetLocalPlayerAppearanceFlag", {1}), ScriptStatus::Continue);
  EXPECT_TRUE(a.flag);
  f.host.withAppearance = false;
  EXPECT_EQ(f.ops.Run("SetLocalPlayerAppearanceFlag", {1}), ScriptStatus::Error);
  EXPECT_EQ(f.ops.Int("GetLocalPlayerAppearanceFlag", {}), -1);
}

}  // namespace
}  // namespace hlx::test
