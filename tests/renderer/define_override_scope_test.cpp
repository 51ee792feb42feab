// Define overrides of the renderer: a scope changes several defines of the
// effect define set for one draw and puts back the requested bits it found.
#include <gtest/gtest.h>

#include <memory>

#include "renderer/core/EffectDefineSet.h"

namespace hlx {
namespace {

// A block that can refuse its support check; everything else is the default.
class SwitchBlock : public UniformBlock {
 public:
  bool IsSupported() const override { return supported; }
  bool supported = true;
};

struct Fixture {
  EffectDefineSet set;
  SwitchBlock* blocks[kEffectDefineCount] = {};
  Fixture() {
    for (int32_t id = 0; id < kEffectDefineCount; ++id) {
      auto block = std::make_unique<SwitchBlock>();
      blocks[id] = block.get();
      set.Place(id, std::move(block), true);
    }
  }
};

TEST(DefineOverrideScope, RestoresRequestedBits) {
  Fixture f;
  const int32_t reflection = EffectDefineSet::FindId("REFLECTION");
  const int32_t fog = EffectDefineSet::FindId("FOG_DISTANCE");
  const int32_t refused = EffectDefineSet::FindId("CAUSTICS");
  const int32_t hidden = EffectDefineSet::FindId("SSAO");
  f.blocks[refused]->supported = false;
  f.set.Enable(reflection);
  f.set.Enable(hidden);
  // The SSAO define stays requested while its block is not allowed.
  f.set.PlaceNull(hidden);

  DefineOverrides overrides;
  *overrides.GetOrInsert(reflection) = false;
  *overrides.GetOrInsert(fog) = true;
  *overrides.GetOrInsert(refused) = true;
  *overrides.GetOrInsert(hidden) = false;
  EXPECT_FALSE(*overrides.GetOrInsert(EffectDefineSet::FindId("TINT")));  // inserted as off
  EXPECT_EQ(overrides.GetOrInsert(99), nullptr);
  DefineOverrideScope scope;
  scope.Apply(f.set, overrides);
  EXPECT_FALSE(f.set.IsRequested(reflection));
  EXPECT_TRUE(f.set.IsEffective(fog));
  EXPECT_FALSE(f.set.IsRequested(refused));
  EXPECT_FALSE(f.set.IsRequested(hidden));
  scope.Restore();
  overrides.Release();
  EXPECT_TRUE(overrides.Empty());
  EXPECT_TRUE(f.set.IsEffective(reflection));
  EXPECT_FALSE(f.set.IsRequested(fog));
  EXPECT_FALSE(f.set.IsRequested(refused));
  // Requested but not allowed before: requested again, still not effective.
  EXPECT_TRUE(f.set.IsRequested(hidden));
  EXPECT_FALSE(f.set.IsEffective(hidden));
  // A second Restore has nothing left to do.
  scope.Restore();
  EXPECT_TRUE(f.set.IsEffective(reflection));
}

}  // namespace
}  // namespace hlx
