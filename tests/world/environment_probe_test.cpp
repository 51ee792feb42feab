// The environment probe queue: six faces per square, never twice; cached
// results blend in instead of a new capture; the cache replaces and bounds.
#include <gtest/gtest.h>

#include "world/update/World.h"

namespace hlx {
namespace {

TEST(EnvironmentProbes, QueueOnceAndTakeCachedResults) {
  World world(WorldServices{}, 0, 0, 10, 10, 0, 0);
  EnvironmentProbeManager& probes = world.probes;
  probes.QueueSquare(3, 4, 1000);
  EXPECT_TRUE(probes.queue.empty());  // no source set: no probes
  probes.source = MakeShared<ProbeSourceSet>();
  probes.source->contentHash = 77;
  probes.countdown = 5;
  probes.QueueSquare(3, 4, 1000);
  EXPECT_TRUE(probes.queue.empty());  // a cycle is due
  probes.countdown = 0;
  probes.QueueSquare(3, 4, 1000);
  ASSERT_EQ(probes.queue.size(), 6u);
  EXPECT_EQ(probes.queue[0].face, 0x8515);
  EXPECT_EQ(probes.queue[5].face, 0x851A);
  probes.queue.erase(probes.queue.begin(), probes.queue.begin() + 4);
  probes.QueueSquare(3, 4, 1000);
  EXPECT_EQ(probes.queue.size(), 2u);  // some faces remain: not queued again

  // A cached result: the square's lighting blends to it over 750 ms.
  const float focus[3] = {3 * 32768.0f + 100, 0.0f, 4 * 32768.0f + 100};
  const uint64_t flags = 0;
  world.Update(1, focus, flags);
  ProbeResult result;
  result.square = (uint64_t{4} << 32) | 3;
  result.source = probes.source;
  result.hash = EnvironmentProbeManager::SquareHash(77, 3, 4);
  result.values.vectors[0][0] = 1.0f;
  probes.StoreResult(result);
  result.values.vectors[0][0] = 2.0f;
  probes.StoreResult(result);  // replaces the earlier result
  ASSERT_EQ(probes.cache.size(), 1u);
  probes.queue.clear();
  probes.QueueSquare(3, 4, 2000);
  EXPECT_TRUE(probes.queue.empty());
  const AmbientTransition& ambient = world.Cells().GetCell(3, 4).node->ambient;
  EXPECT_EQ(ambient.endTime, 2750u);
  AmbientLighting sky;
  AmbientLighting::Init(sky);  // a new square shows the default sky light
  EXPECT_FLOAT_EQ(ambient.ValueAt(2000).vectors[0][0], sky.vectors[0][0]);
  EXPECT_FLOAT_EQ(ambient.ValueAt(2375).vectors[0][0], (sky.vectors[0][0] + 2.0f) / 2.0f);
  EXPECT_FLOAT_EQ(ambient.ValueAt(3000).vectors[0][0], 2.0f);
  // A new source set object no longer matches: the square is captured again.
  probes.source = MakeShared<ProbeSourceSet>();
  probes.source->contentHash = 77;
  probes.QueueSquare(3, 4, 3000);
  EXPECT_EQ(probes.queue.size(), 6u);
  // The cache is bounded: the oldest result gives way.
  for (size_t i = 0; i <= EnvironmentProbeManager::kCacheCapacity; ++i) {
    ProbeResult r;
    r.square = i;
    probes.StoreResult(r);
  }
  EXPECT_EQ(probes.cache.size(), EnvironmentProbeManager::kCacheCapacity);
  EXPECT_EQ(probes.cache.front().square, 1u);
}

TEST(EnvironmentProbes, ACycleQueuesEveryLoadedSquareAndTheSourceHashFollowsTheSettings) {
  World world(WorldServices{}, 0, 0, 10, 10, 0, 0);
  const float focus[3] = {3 * 32768.0f + 100, 0.0f, 4 * 32768.0f + 100};
  world.Update(1, focus, 0);
  EnvironmentProbeManager& probes = world.probes;
  probes.source = ProbeSourceSet::Make(EnvironmentRecord::Default());
  probes.queue.push_back(ProbeQueueEntry{9, 9, 0x8515});  // a stale entry goes
  probes.StartCycle(1000);
  size_t squares = 0;
  for (const auto& row : world.Cells().rows) {
    for (const MapCell& cell : row) squares += cell.node ? 1 : 0;
  }
  ASSERT_GT(squares, 0u);
  ASSERT_EQ(probes.queue.size(), 6 * squares);
  for (const ProbeQueueEntry& entry : probes.queue) {
    EXPECT_TRUE(world.Cells().GetCell(entry.x, entry.y).node) << "only loaded squares";
  }
  // Equal settings hash equally; any changed setting changes the hash.
  EnvironmentRecord a, b;
  EXPECT_EQ(ProbeSourceSet::ContentHash(a), ProbeSourceSet::ContentHash(b));
  EXPECT_EQ(probes.source->contentHash, ProbeSourceSet::ContentHash(a));
  b.fogColour ^= 1;
  EXPECT_NE(ProbeSourceSet::ContentHash(a), ProbeSourceSet::ContentHash(b));
  b = a;
  b.pairList[2].value = 0.5f;
  EXPECT_NE(ProbeSourceSet::ContentHash(a), ProbeSourceSet::ContentHash(b));
}

}  // namespace
}  // namespace hlx
