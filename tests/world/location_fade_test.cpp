#include <gtest/gtest.h>

#include "model/RenderModel.h"
#include "scene/markers/Tween.h"
#include "world/update/LocationEntityUpdate.h"
#include "world/update/World.h"

namespace hlx {
namespace {

// Services whose entities all stand on flat ground and show one real model.
class FadeTestServices : public LocationEntityServices {
 public:
  const AssetStatus& Definition(LocationEntity&, LocationEntityDefinition& out) override {
    out = LocationEntityDefinition{};
    return kAssetDone;
  }
  bool GroundHeight(const LocationEntity&, int32_t& height) override {
    height = 0;
    return true;
  }
  const AssetStatus& RequestModel(LocationEntity&) override { return *modelStatus; }
  bool ApplyHeightOffsets(LocationEntity&, int32_t) override { return offsetsApply; }
  RenderModel* EntityModel(const LocationEntity&) override { return &model; }

  RenderModel model;
  const AssetStatus* modelStatus = &kAssetDone;
  bool offsetsApply = true;
};

constexpr uint64_t kFadeTestNow = 5000;

SpawnedLocation FadeTestChange(int32_t definitionId) {
  SpawnedLocation c;
  c.level = 0;
  c.x = 64 + 5;
  c.y = 128 + 6;
  c.placement.shape = 10;
  c.id = definitionId;
  c.action = SpawnedLocation::kSet;
  return c;
}

// A block of square (1, 2) with one standing location of type 10 on tile (5, 6).
LocationBlock FadeTestBlock() {
  LocationBlock block;
  block.squareX = 1;
  block.squareY = 2;
  block.x1 = 15;
  block.y1 = 15;
  auto p = MakeShared<LocationPlacement>();
  p->id = 7;
  p->x = 5;
  p->y = 6;
  p->type = 10;
  block.standalone.push_back(p);
  block.MakeStandaloneEntities();
  return block;
}

TEST(ModelFade, SetImmediatelyAndTheLinearRule) {
  // A fade from 1.0 at 1000 to 0.0 at 1300 is half way at 1150 and at zero from 1300 on.
  RenderModel model;
  model.StartFade(1000, 300, 1.0f, 0.0f);
  EXPECT_EQ(model.animated.current, 1.0f);
  EXPECT_FLOAT_EQ(model.animated.ValueAt(1150), 0.5f);
  EXPECT_FALSE(model.animated.IsAtZero(1150));
  EXPECT_TRUE(model.animated.IsAtZero(1300));
  EXPECT_TRUE(model.animated.IsAtZero(99999));
  // Model fades and marker tweens read their values by the same rule.
  const Tween tween{1000, 1.0f, 1300, 0.0f};
  for (uint64_t t : {0ull, 999ull, 1000ull, 1001ull, 1100ull, 1150ull, 1299ull, 1300ull, 2000ull}) {
    EXPECT_EQ(model.animated.ValueAt(t), tween.Linear(t)) << t;
  }
  // Set at once to 0 (a fade still running included): at zero at once, and
  // the draw reads the same value.
  model.SetFadeImmediately(0.0f);
  EXPECT_EQ(model.animated.current, 0.0f);
  EXPECT_EQ(model.drawFields.fade, 0.0f);
  EXPECT_EQ(model.animated.endTime, 0u);
  for (uint64_t t : {0ull, 1000ull, 1150ull}) EXPECT_TRUE(model.animated.IsAtZero(t)) << t;
  model.SetFadeImmediately(-0.25f);
  EXPECT_EQ(model.animated.ValueAt(1150), -0.25f);
  EXPECT_EQ(model.drawFields.fade, -0.25f);
}

TEST(LocationFade, ArrivingModelFadesInWithTheSwitchOn) {
  World world(WorldServices{}, 0, 0, 4, 4, 0, 0);
  world.view.locationFade = 1;
  world.nowMs = kFadeTestNow;
  FadeTestServices services;
  services.modelStatus = &kAssetPending;
  LocationEntityUpdate updater(services);
  updater.SetWorld(&world);
  LocationBlock block = FadeTestBlock();
  const SharedRef<LocationEntity> entity = block.standaloneEntities[0];
  services.model.SetFadeImmediately(0.0f);

  // While the model builds its fade is left alone.
  EXPECT_FALSE(block.UpdateEntities(block.standaloneEntities, &updater));
  EXPECT_EQ(services.model.animated.current, 0.0f);
  services.modelStatus = &kAssetDone;
  EXPECT_TRUE(block.UpdateEntities(block.standaloneEntities, &updater));
  EXPECT_FALSE(entity->fadedIn);
  // -1 now (drawn translucent), half way after 150 ms, shown whole after 300 ms.
  EXPECT_EQ(services.model.animated.current, -1.0f);
  EXPECT_EQ(services.model.drawFields.fade, -1.0f);
  struct Step {
    uint64_t at;
    float value;
  };
  for (const Step& s : {Step{kFadeTestNow, -1.0f}, Step{kFadeTestNow + 150, -0.5f}, Step{kFadeTestNow + 300, 0.0f},
                        Step{kFadeTestNow + 1000, 0.0f}}) {
    services.model.UpdateAnimation(1, s.at);
    EXPECT_FLOAT_EQ(services.model.animated.current, s.value) << s.at;
    EXPECT_FLOAT_EQ(services.model.drawFields.fade, s.value) << s.at;
    EXPECT_EQ(services.model.animated.IsAtZero(s.at), s.value == 0.0f) << s.at;
  }
}

TEST(LocationFade, SwitchOffOrFadedInShowsTheModelWholeAtOnce) {
  struct Case {
    uint8_t fadeSwitch;
    bool fadedIn;
  };
  for (const Case& c : {Case{0, false}, Case{0, true}, Case{1, true}}) {
    World world(WorldServices{}, 0, 0, 4, 4, 0, 0);
    world.view.locationFade = c.fadeSwitch;
    world.nowMs = kFadeTestNow;
    FadeTestServices services;
    services.model.StartFade(0, 10000, -1.0f, 0.0f);  // a model still fading from elsewhere
    LocationEntityUpdate updater(services);
    updater.SetWorld(&world);
    LocationBlock block = FadeTestBlock();
    block.standaloneEntities[0]->fadedIn = c.fadedIn;
    EXPECT_TRUE(block.UpdateEntities(block.standaloneEntities, &updater));
    EXPECT_TRUE(block.standaloneEntities[0]->fadedIn);
    EXPECT_EQ(services.model.animated.current, 0.0f) << int(c.fadeSwitch) << c.fadedIn;
    EXPECT_EQ(services.model.drawFields.fade, 0.0f);
    EXPECT_TRUE(services.model.animated.IsAtZero(kFadeTestNow));
  }
  // Without a world the switch is off as well.
  FadeTestServices services;
  services.model.StartFade(0, 10000, -1.0f, 0.0f);
  LocationEntityUpdate updater(services);
  LocationBlock block = FadeTestBlock();
  EXPECT_TRUE(block.UpdateEntities(block.standaloneEntities, &updater));
  EXPECT_EQ(services.model.animated.current, 0.0f);
}

TEST(LocationFade, ChangedLocationResetsItsFadeAtTheHandOver) {
  World world(WorldServices{}, 0, 0, 4, 4, 0, 0);
  world.view.locationFade = 1;
  world.nowMs = kFadeTestNow;
  FadeTestServices services;
  LocationEntityUpdate updater(services);
  updater.SetWorld(&world);
  LocationBlock block = FadeTestBlock();
  const SharedRef<LocationEntity> standing = block.standaloneEntities[0];
  const SharedRef<LocationEntity> changed = block.AddLocation(FadeTestChange(9));
  ASSERT_TRUE(changed);
  ASSERT_TRUE(changed->fadedIn);
  ASSERT_TRUE(changed->changeRecord);
  // Its model arrived in an earlier pass, and the hand-over waited for the
  // tile height offsets; meanwhile something started a fade on the model.
  services.offsetsApply = false;
  std::vector<SharedRef<LocationEntity>> list = {changed};
  EXPECT_FALSE(block.UpdateEntities(list, &updater));
  EXPECT_TRUE(changed->modelInPlace);
  EXPECT_TRUE(changed->changeRecord);
  EXPECT_EQ(standing->hidden, 0);
  services.model.StartFade(kFadeTestNow, 300, -1.0f, 0.0f);

  services.offsetsApply = true;
  EXPECT_TRUE(block.UpdateEntities(list, &updater));
  EXPECT_EQ(services.model.animated.current, 0.0f);
  EXPECT_TRUE(services.model.animated.IsAtZero(kFadeTestNow));
  // The change took over its spot: the standing location is hidden, the
  // change record released and the spot kept.
  EXPECT_NE(standing->hidden, 0);
  EXPECT_FALSE(changed->changeRecord);
  ASSERT_TRUE(changed->spotRecord);
  EXPECT_EQ(changed->spotRecord->action, SpawnedLocation::kSet);
  EXPECT_EQ(changed->spotRecord->id, -1);
  EXPECT_EQ(changed->spotRecord->x, 64 + 5);
  ASSERT_EQ(block.extraEntities.size(), 1u);
  EXPECT_EQ(block.extraEntities[0].get(), changed.get());
}

TEST(LocationFade, ChangeWithoutAModelStillTakesOverItsSpot) {
  FadeTestServices services;
  services.modelStatus = &kAssetFailed;
  LocationEntityUpdate updater(services);
  LocationBlock block = FadeTestBlock();
  const SharedRef<LocationEntity> changed = block.AddLocation(FadeTestChange(9));
  services.model.StartFade(kFadeTestNow, 300, -1.0f, 0.0f);
  std::vector<SharedRef<LocationEntity>> list = {changed};
  EXPECT_TRUE(block.UpdateEntities(list, &updater));
  EXPECT_FALSE(changed->modelInPlace);
  EXPECT_FALSE(changed->changeRecord);
  EXPECT_NE(block.standaloneEntities[0]->hidden, 0);
  // No model was taken, so no fade was touched.
  EXPECT_EQ(services.model.animated.current, -1.0f);
}

}  // namespace
}  // namespace hlx
