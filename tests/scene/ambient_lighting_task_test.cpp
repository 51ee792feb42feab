/*
 * Runs the ambient lighting task on a real thread pool over cube faces of one uniform byte value
 * and checks what it returns and what it writes to the environment. The fixture holds the clock,
 * environment and texture record, so consecutive runs in a test build on the same transition. Each
 * run blocks until its task is done, which lets the tests read the environment straight
 * afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "core/threads/ThreadPool.h"
#include "scene/node/AmbientLightingTask.h"

namespace hlx {
namespace {

// A read-back strip of six 4 x 4 faces of format 7, every byte `value`.
std::shared_ptr<const CubeFaceImages> UniformCube(uint8_t value) {
  std::vector<uint8_t> strip(6 * 4 * 4 * 4, value);
  ReadbackImage image;
  image.data = strip.data();
  image.width = 6 * 4;
  image.height = 4;
  image.format = 7;
  image.byteSize = static_cast<int32_t>(strip.size());
  // Make copies the bytes, so strip may go out of scope on return.
  return CubeFaceImages::Make(image, CubeFaceImages::Columns::kCubeMap);
}

struct Fixture {
  ThreadPool pool;
  // Atomic because the task reads it through frameTime on a pool thread.
  std::atomic<uint64_t> now{0};
  std::shared_ptr<AmbientEnvironment> env = std::make_shared<AmbientEnvironment>();
  std::shared_ptr<AmbientTextureRecord> record = std::make_shared<AmbientTextureRecord>();
  Fixture() { pool.Start(2); }
  ~Fixture() { pool.Stop(); }
  AmbientLightingResult Run(uint8_t value) {
    AmbientLightingTask task;
    task.cubeMap = UniformCube(value);
    task.environment = env;
    task.textureRecord = record;
    task.frameTime = [this] { return now.load(); };
    // get() keeps the fixture alive for the task, whose frameTime captures this.
    return PostAmbientLightingTask(pool, std::move(task)).get();
  }
};

TEST(AmbientLightingTask, StartsA750MsBlendFromTheCurrentValue) {
  Fixture fx;
  fx.record->hash = 77;
  fx.now = 10000;
  AmbientLightingResult first = fx.Run(100);
  ASSERT_EQ(first.built, 1);
  AmbientTransition t = fx.env->ReadTransition();
  EXPECT_EQ(t.startTime, 10000u);
  EXPECT_EQ(t.endTime, 10750u);
  EXPECT_EQ(std::memcmp(&t.end, &first.ambient, sizeof(AmbientLighting)), 0);

  // 300 ms in, a second run continues from where the first blend has got to.
  fx.now = 10300;
  AmbientLighting midway;
  // Sampled from the first transition 300 ms into its 750 ms, before the second run replaces it.
  AmbientTransition::Sample(t, 10300, midway);
  AmbientLightingResult second = fx.Run(250);
  AmbientTransition u = fx.env->ReadTransition();
  EXPECT_EQ(u.startTime, 10300u);
  EXPECT_EQ(u.endTime, 11050u);
  EXPECT_EQ(std::memcmp(&u.start, &midway, sizeof(AmbientLighting)), 0);
  // Rules out a blend that jumps to the first target before starting again.
  EXPECT_NE(std::memcmp(&u.start, &first.ambient, sizeof(AmbientLighting)), 0);
  EXPECT_EQ(std::memcmp(&u.end, &second.ambient, sizeof(AmbientLighting)), 0);
}

TEST(AmbientLightingTask, HashMixesTheEnvironmentValues) {
  Fixture fx;
  fx.record->hash = 0x1234;
  fx.env->valueA = 5;
  fx.env->valueB = 9;
  AmbientLightingResult a = fx.Run(10);
  uint64_t h = 0x1234;
  // The order matters: valueA is mixed in first, then valueB, and each step shifts the hash left
  // by the step before.
  for (uint64_t v : {5ull, 9ull}) h ^= v + 0x9E3779B9ull + (h << 6) + (h >> 2);
  EXPECT_EQ(a.hash, h);
  EXPECT_EQ(a.valueA, 5u);
  EXPECT_EQ(a.valueB, 9u);
  EXPECT_EQ(a.textureRecord, fx.record);
  fx.env->valueB = 10;
  EXPECT_NE(fx.Run(10).hash, a.hash);
  fx.env->valueB = 9;
  fx.env->valueA = 6;
  EXPECT_NE(fx.Run(10).hash, a.hash);
}

TEST(AmbientLightingTask, GoneEnvironmentGivesTheDefaultBlock) {
  Fixture fx;
  fx.env.reset();
  AmbientLightingResult r = fx.Run(90);
  // The record was still handed over, yet the result carries neither it nor its hash.
  EXPECT_EQ(r.built, 0);
  EXPECT_EQ(r.valueA, 0u);
  EXPECT_EQ(r.hash, 0u);
  EXPECT_EQ(r.textureRecord, nullptr);
  AmbientLighting defaults;
  AmbientLighting::Init(defaults);
  EXPECT_EQ(std::memcmp(&r.ambient, &defaults, sizeof(AmbientLighting)), 0);
}

}  // namespace
}  // namespace hlx
