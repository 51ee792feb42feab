// The spot effects of the spot-effect packet become timed objects of the
// world: made under the scene's root at the tile centre, kept as a record
// when the packet asks for it, removed by the remove form of the packet and
// by a zone clear, and made again from their records after a rebuild.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "protocol/TimedObjectPackets.h"
#include "scene/effects/SpotEffectObject.h"
#include "tests/protocol/WorldPacketTestSupport.h"

namespace hlx::test {
namespace {

constexpr int32_t kSpotEffectOpcode = 51;

// An effect host whose definitions and models are always there.
class ReadyEffectHost final : public AnimatedEffectHost {
 public:
  bool DefinitionsReady() override { return true; }
  bool FindDefinition(int32_t id, EffectDefinition& out) override {
    out.id = id;
    out.sequenceId = -1;
    return true;
  }
  SceneStatus RequestModel(AnimatedEffect&) override { return SceneStatus::Done; }
  bool PrepareModelSet(AnimatedEffect&, int32_t) override { return true; }
};

// Packet 51 aimed at a tile: rotation byte, id, delay, height (LE16), slot,
// then the position with bit 30 set in its mixed byte order.
std::vector<uint8_t> TileSpotEffect(uint8_t rotationByte, int32_t id, int32_t delay, int32_t height, int32_t level,
                                    int32_t x, int32_t z) {
  const uint32_t t = (1u << 30) | (static_cast<uint32_t>(level) << 28) | (static_cast<uint32_t>(x) << 14) |
                     static_cast<uint32_t>(z);
  auto lo = [](int32_t v) { return static_cast<uint8_t>(v & 0xFF); };
  auto hi = [](int32_t v) { return static_cast<uint8_t>((v >> 8) & 0xFF); };
  return {rotationByte, lo(id),
          hi(id),       lo(delay),
          hi(delay),    lo(height),
          hi(height),   128,
          static_cast<uint8_t>((t >> 16) & 0xFF), static_cast<uint8_t>(t >> 24),
          static_cast<uint8_t>(t & 0xFF),         static_cast<uint8_t>((t >> 8) & 0xFF)};
}

struct TimedFixture : WorldFixture {
  TimedFixture() {
    EntityWorld& w = World();
    w.mapLoaded = true;
    w.nowSeconds = 1000;
    factory.map = SharedRef<SceneOwner>(scene);
    factory.host = &host;
    w.timedObjects = &list;
    w.timedObjectFactory = &factory;
  }
  ~TimedFixture() {
    World().timedObjects = nullptr;
    World().timedObjectFactory = nullptr;
  }
  SpotEffectObject* Object(size_t i) {
    auto it = list.objects.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(i));
    return dynamic_cast<SpotEffectObject*>(it->get());
  }
  ReadyEffectHost host;
  SpotEffectFactory factory;
  TimedObjectList list;
};

TEST(TimedObjectPackets, TheSpotEffectPacketMakesATimedObjectAtTheTileCentre) {
  TimedFixture f;
  // Rotation byte 1: 7 pi / 4 and kept (the history bit); height 40 above the flat ground.
  ASSERT_EQ(f.Call(kSpotEffectOpcode, TileSpotEffect(1, 321, 5, 40, 0, 3210, 3211)), 0);
  ASSERT_EQ(f.list.objects.size(), 1u);
  SpotEffectObject* spot = f.Object(0);
  ASSERT_NE(spot, nullptr);
  const SharedRef<AnimatedEffect>& e = spot->Effect();
  EXPECT_EQ(e->definitionId, 321);
  EXPECT_EQ(e->startDelay, 5);
  EXPECT_EQ(e->GetPosition().x, 3210.0f * 512 + 256);
  EXPECT_EQ(e->GetPosition().y, 40.0f);
  EXPECT_EQ(e->GetPosition().z, 3211.0f * 512 + 256);
  EXPECT_FLOAT_EQ(e->yaw, 7.0f * static_cast<float>(M_PI) / 4.0f);
  EXPECT_EQ(e->transform->Parent(), f.scene->root);
  ASSERT_EQ(f.list.records.size(), 1u);
  EXPECT_EQ(f.list.records.front().object, spot);
  EXPECT_EQ(f.list.records.front().createdSeconds, 1000);
  EXPECT_TRUE(spot->IsAt(3210 * 512 + 256, 3211 * 512 + 256));

  // Rotation byte 255: pi / 4, not kept.
  ASSERT_EQ(f.Call(kSpotEffectOpcode, TileSpotEffect(255, 322, 0, 0, 0, 3212, 3211)), 0);
  EXPECT_EQ(f.list.objects.size(), 2u);
  EXPECT_EQ(f.list.records.size(), 1u);

  // The static effects load on the tick and stay.
  f.list.Tick(1, 1001, f.scene->root, &f.factory);
  EXPECT_TRUE(f.Object(0)->Effect()->hasModel);
  EXPECT_EQ(f.list.objects.size(), 2u);

  // The remove form takes away only the object at that centre; its record
  // stays without it.
  ASSERT_EQ(f.Call(kSpotEffectOpcode, TileSpotEffect(0, 0xFFFF, 0, 0, 0, 3210, 3211)), 0);
  ASSERT_EQ(f.list.objects.size(), 1u);
  EXPECT_EQ(f.Object(0)->Effect()->definitionId, 322);
  ASSERT_EQ(f.list.records.size(), 1u);
  EXPECT_EQ(f.list.records.front().object, nullptr);

  // A rebuild makes the kept effect again from its record.
  f.list.stateWord = TimedObjectList::kStateRebuild;
  f.list.Tick(2, 1002, f.scene->root, &f.factory);
  ASSERT_EQ(f.list.objects.size(), 2u);
  EXPECT_EQ(f.Object(1)->Effect()->definitionId, 321);
  EXPECT_EQ(f.Object(1)->Effect()->GetPosition().y, 40.0f);
}

TEST(TimedObjectPackets, AZoneClearTakesTheZonesEffectsAndNothingIsMadeWithoutAList) {
  TimedFixture f;
  RemoveTimedSpotEffectsInZone(f.World(), 0, 0, 0, 10, 10);  // nothing there: harmless
  SpawnTimedSpotEffect(f.World(), SpotEffectPlacement{1000, 0, 1000, 0.0f, 0}, 5, 0, false);
  SpawnTimedSpotEffect(f.World(), SpotEffectPlacement{1000, 0, 1000, 0.0f, 1}, 5, 0, false);
  SpawnTimedSpotEffect(f.World(), SpotEffectPlacement{9000, 0, 1000, 0.0f, 0}, 5, 0, false);
  ASSERT_EQ(f.list.objects.size(), 3u);
  RemoveTimedSpotEffectsInZone(f.World(), 0, 0, 0, 4096, 4096);
  ASSERT_EQ(f.list.objects.size(), 2u);
  EXPECT_EQ(f.Object(0)->Effect()->effectLevel, 1);

  f.World().timedObjects = nullptr;
  SpawnTimedSpotEffect(f.World(), SpotEffectPlacement{1000, 0, 1000, 0.0f, 0}, 5, 0, true);
  EXPECT_EQ(f.list.objects.size(), 2u);
  EXPECT_TRUE(f.list.records.empty());
}

TEST(TimedObjectPackets, TheListRefusesObjectsPastItsBound) {
  TimedFixture f;
  for (size_t i = 0; i < TimedObjectList::kMaxObjects + 3; ++i) {
    SpawnTimedSpotEffect(f.World(), SpotEffectPlacement{512, 0, 512, 0.0f, 0}, 5, 0, true);
  }
  EXPECT_EQ(f.list.objects.size(), TimedObjectList::kMaxObjects);
  EXPECT_EQ(f.list.records.size(), TimedObjectList::kMaxRecords);
}

}  // namespace
}  // namespace hlx::test
