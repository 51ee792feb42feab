// The world's scene instances: each made through the world's host after the
// scene areas let their render objects go, appended and made current (an
// empty entry when none could be made), given the level factor of the
// world's draw-distance level; no host, no instance; the list's bound.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "world/update/World.h"

namespace hlx {
namespace {

// Stands in for the host and writes both of its calls into one string, so the tests can check
// their order as well as their number. Each test declares it before the World, which is handed
// only its address, so the host outlives the world that uses it.
class RecordingInstances final : public SceneInstanceHost {
 public:
  void ReleaseSceneAreaObjects() override { calls += "release "; }
  std::shared_ptr<SceneInstance> CreateSceneInstance() override {
    calls += "create ";
    return fail ? nullptr : std::make_shared<SceneInstance>();
  }
  // Never cleared between calls: a second add must leave "release create release create ", which
  // shows that the areas let go before each creation, not just the first.
  std::string calls;
  // Makes creation answer null while the call is still recorded.
  bool fail = false;
};

TEST(WorldSceneInstances, EachIsMadeAfterTheAreasReleaseAndBecomesCurrent) {
  RecordingInstances host;
  WorldServices services;
  services.sceneInstances = &host;
  World world(services, 0, 0, 10, 10, 0, 3);
  EXPECT_EQ(world.CurrentSceneInstance(), nullptr);
  EXPECT_EQ(world.CurrentSceneInstanceIndex(), -1);
  const std::shared_ptr<SceneInstance> first = world.AddSceneInstance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(host.calls, "release create ");
  EXPECT_EQ(world.CurrentSceneInstanceIndex(), 0);
  EXPECT_EQ(world.CurrentSceneInstance(), first.get());
  const std::shared_ptr<SceneInstance> second = world.AddSceneInstance();
  EXPECT_EQ(host.calls, "release create release create ");
  EXPECT_EQ(world.CurrentSceneInstanceIndex(), 1);
  EXPECT_EQ(world.CurrentSceneInstance(), second.get());
  ASSERT_EQ(world.SceneInstances().size(), 2u);
  EXPECT_EQ(world.SceneInstances()[0], first);
  // A failed creation still takes its place, empty, and is current.
  host.fail = true;
  EXPECT_EQ(world.AddSceneInstance(), nullptr);
  // The index moves on to 2 although the entry is null, so a null current instance does not mean
  // an empty list; only index -1 does.
  EXPECT_EQ(world.CurrentSceneInstanceIndex(), 2);
  EXPECT_EQ(world.CurrentSceneInstance(), nullptr);
  ASSERT_EQ(world.SceneInstances().size(), 3u);
  EXPECT_EQ(world.SceneInstances()[2], nullptr);
  world.ReleaseSceneInstances();
  EXPECT_TRUE(world.SceneInstances().empty());
  EXPECT_EQ(world.CurrentSceneInstanceIndex(), -1);
}

TEST(WorldSceneInstances, TheLevelFactorFollowsTheDrawDistanceLevel) {
  const struct {
    uint8_t level;
    // The expected values follow (level - 2) * 0.25: level 0 gives -0.5, level 2 gives 0 and level
    // 4 gives 0.5.
    float factor;
  } cases[] = {{0, -0.5f}, {1, -0.25f}, {2, 0.0f}, {3, 0.25f}, {4, 0.5f}};
  for (const auto& c : cases) {
    RecordingInstances host;
    WorldServices services;
    services.sceneInstances = &host;
    // The level is a constructor argument, so each case needs a world of its own.
    World world(services, 0, 0, 10, 10, 0, c.level);
    const std::shared_ptr<SceneInstance> instance = world.AddSceneInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_FLOAT_EQ(instance->levelFactor, c.factor) << "level " << int(c.level);
  }
}

TEST(WorldSceneInstances, WithoutAHostNothingIsMade) {
  World world(WorldServices{}, 0, 0, 10, 10, 0, 3);
  // Null here as after a failed creation, but with no host no entry is appended and the index
  // stays -1.
  EXPECT_EQ(world.AddSceneInstance(), nullptr);
  EXPECT_TRUE(world.SceneInstances().empty());
  EXPECT_EQ(world.CurrentSceneInstanceIndex(), -1);
}

TEST(WorldSceneInstances, AFullListStartsAgain) {
  RecordingInstances host;
  WorldServices services;
  services.sceneInstances = &host;
  World world(services, 0, 0, 10, 10, 0, 3);
  for (size_t i = 0; i < World::kSceneInstanceLimit; ++i) world.AddSceneInstance();
  // Reaching the limit drops nothing yet; the list is emptied only by the add that would exceed
  // it, which then becomes entry 0.
  EXPECT_EQ(world.SceneInstances().size(), World::kSceneInstanceLimit);
  EXPECT_EQ(world.CurrentSceneInstanceIndex(), static_cast<int32_t>(World::kSceneInstanceLimit) - 1);
  const std::shared_ptr<SceneInstance> next = world.AddSceneInstance();
  EXPECT_EQ(world.SceneInstances().size(), 1u);
  EXPECT_EQ(world.CurrentSceneInstanceIndex(), 0);
  EXPECT_EQ(world.CurrentSceneInstance(), next.get());
}

}  // namespace
}  // namespace hlx
