// The projectile packets reach the scene's projectile list when one is
// connected: one scene node per launch, under the map's root.
#include <gtest/gtest.h>

#include "scene/effects/ProjectileList.h"
#include "tests/protocol/PayloadBuilder.h"
#include "tests/protocol/WorldPacketTestSupport.h"

namespace hlx {
namespace {

using test::WorldFixture;
// The result code Call gives for a packet that was handled.
constexpr int32_t kSceneProjectileHandled = 0;

// Builds the region packet: a 30-bit position with x above the low 14 bits, 2046 zero fields of 20
// bits, then plain bytes. cx and cy travel low byte first with 128 added to it, so 10 is sent as
// 138, 0.
std::vector<uint8_t> SceneRegionRebuild(uint32_t x, uint32_t z, uint32_t cx, uint32_t cy, uint32_t width) {
  test::BitWriter w;
  w.Bits((x << 14) | z, 30);
  for (int i = 0; i < 2046; ++i) w.Bits(0, 20);
  w.U8(5).U8(width).U8(cx + 128).U8(cx >> 8).U8(cy + 128).U8(cy >> 8).U8(0).U8(1);
  w.U16(0).U16(0).U8(0).U8(0);
  return w.bytes;
}

TEST(SceneProjectiles, ZoneBatchLaunchesASceneProjectile) {
  WorldFixture f;
  f.d.decoders.enteredGame = true;
  // The region has to be in place before the batch, whose positions are resolved against it.
  ASSERT_EQ(f.Call(48, SceneRegionRebuild(50, 60, 10, 11, 5)), kSceneProjectileHandled);
  ProjectileList list;
  f.World().projectileList = &list;
  test::PayloadBuilder batch;
  batch.Raw({128, 2, 253});
  batch.U8(8).Raw({0xDA, 1, 0xFF, 0x01, 0x00, 0x05}).U16(77).Raw({2, 3}).U16(10).U16(40).U8(255).U16(5).Raw({9, 9, 9});
  ASSERT_EQ(f.Call(106, batch.bytes), kSceneProjectileHandled);
  ASSERT_EQ(list.Count(), 1u);
  const ProjectileNode& p = *list.entries.front();
  // 256 is half of 512, which puts the projectile in the middle of its cell: 51 * 512 + 256 =
  // 26368.
  EXPECT_EQ(p.sourceX, 51 * 512 + 256);
  EXPECT_EQ(p.sourceZ, 66 * 512 + 256);
  EXPECT_EQ(p.targetZ, 65 * 512 + 256);
  EXPECT_EQ(p.flag, 1);
  EXPECT_EQ(p.startHeight, 32);
  EXPECT_EQ(p.arcValue, 20);
  EXPECT_EQ(p.angle, -1.0f);
  EXPECT_EQ(p.kind, ProjectileNode::kKind);
  EXPECT_NE(p.transform->Parent(), nullptr);
  list.Clear();
  // The list is declared after the fixture and destroyed before it, so the pointer is cleared
  // while the list still exists.
  f.World().projectileList = nullptr;
}

}  // namespace
}  // namespace hlx
