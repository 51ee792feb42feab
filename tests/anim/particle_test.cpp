// Particle emitters: construction, placement, the fixed update steps, the
// particle cap, ageing, speed limits, effectors, and the batch pass split
// between thread-pool workers and the calling thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "anim/ParticleSystem.h"
#include "core/threads/ThreadPool.h"

namespace hlx {
namespace {

// Shared setup with one particle type at index 0. Equal lifetime bounds leave no random spread,
// and 1000 seconds keeps particles alive through a test. Emitters from Make() hold pointers to
// system and batch, so the fixture must outlive them.
struct Fixture {
  Fixture() {
    ParticleType t;
    t.lifetimeMin = t.lifetimeMax = 1000;
    t.firstEffectors = {3, 7};
    t.secondEffectors = {2};
    system.particleTypes.push_back(t);
    system.effectorTypes.push_back(EffectorType{});
  }
  ParticleEmitter Make() {
    AnchorRef anchor = NewAnchor();
    anchor->id = 0;
    return ParticleEmitter(anchor, &system, &batch);
  }
  ParticleSystem system;
  ParticleBatch batch{&system};
};

TEST(Particles, Construction) {
  Fixture f;
  ParticleEmitter e = f.Make();
  ASSERT_NE(e.type, nullptr);
  // Both effector lists merge into one, told apart by sign: first-list ids are stored as id + 1 (3
  // becomes 4) and second-list ids as -(id + 1) (2 becomes -3). The added 1 lets id 0 carry a sign
  // as well.
  EXPECT_EQ(e.effectorIds, (std::vector<int32_t>{4, 8, -3}));
  EXPECT_GE(e.accumulator, 0.0f);
  EXPECT_LT(e.accumulator, 1.0f);
  EXPECT_EQ(e.level, -1);
  EXPECT_EQ(e.geometryDirty, 1);
  ParticleEmitter inert(AnchorRef{}, &f.system, &f.batch);
  EXPECT_EQ(inert.type, nullptr);
  Aabb box;
  // Without a type, Place and Update must still be callable and simply produce no particles.
  inert.Place(std::array<float, 3>{0, 0, 0}.data(), std::array<float, 3>{1, 0, 0}.data(),
              std::array<float, 3>{0, 0, 1}.data());
  inert.Update(box, 1.0f);
  EXPECT_TRUE(inert.particles.empty());
  AnchorRef unknown = NewAnchor();
  unknown->id = 99;  // past the type table
  EXPECT_EQ(ParticleEmitter(unknown, &f.system, &f.batch).type, nullptr);
}

TEST(Particles, PlacementDirtyAndDegenerate) {
  Fixture f;
  ParticleEmitter e = f.Make();
  const float a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {0, 0, 10};
  e.Place(a, b, c);
  EXPECT_EQ(e.placed, 1);
  // Cleared by hand because construction and the first placement leave it set; only then can the
  // repeat with equal points show that it stays 0.
  e.geometryDirty = 0;
  e.Place(a, b, c);
  EXPECT_EQ(e.geometryDirty, 0);
  const float moved[3] = {10, 0, 0.001f};
  e.Place(a, moved, c);
  EXPECT_EQ(e.geometryDirty, 1);
  EXPECT_EQ(e.degenerate, 0);
  e.Place(a, a, a);
  EXPECT_EQ(e.degenerate, 1);
}

TEST(Particles, StepsOfTwentyMilliseconds) {
  Fixture f;
  f.system.particleTypes[0].rateMin = f.system.particleTypes[0].rateMax = 50;  // one per full step
  ParticleEmitter e = f.Make();
  const float a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {0, 0, 10};
  e.Place(a, b, c);
  e.accumulator = 0;
  Aabb box;
  // 0.05 s splits into steps of 0.02, 0.02 and 0.01, which add 1, 1 and 0.5 to the accumulator.
  // Two particles appear and 0.5 is left. A particle also ages in the step that creates it, hence
  // 0.02 + 0.02 + 0.01 = 0.05 for the first and 0.03 for the second.
  e.Update(box, 0.05f);
  ASSERT_EQ(e.particles.size(), 2u);
  std::vector<float> ages = {e.particles[0].age, e.particles[1].age};
  std::sort(ages.begin(), ages.end());
  EXPECT_NEAR(ages[0], 0.03f, 1e-6f);
  EXPECT_NEAR(ages[1], 0.05f, 1e-6f);
  EXPECT_NEAR(e.accumulator, 0.5f, 1e-5f);
  EXPECT_FALSE(box.IsEmpty());
  // Nothing happens for no time; the box is not written.
  Aabb untouched;
  e.Update(untouched, 0.0f);
  EXPECT_TRUE(untouched.IsEmpty());
  EXPECT_EQ(e.particles.size(), 2u);
}

TEST(Particles, AccumulatorAndCap) {
  Fixture f;
  f.system.particleTypes[0].rateMin = f.system.particleTypes[0].rateMax = 25;
  ParticleEmitter e = f.Make();
  const float a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {0, 0, 10};
  e.Place(a, b, c);
  // 25 per second over 0.02 s adds 0.5, so 0.7 becomes 1.2: one particle is emitted and 0.2
  // carries over.
  e.accumulator = 0.7f;
  Aabb box;
  e.Update(box, 0.02f);
  EXPECT_EQ(e.particles.size(), 1u);
  EXPECT_NEAR(e.accumulator, 0.2f, 1e-5f);

  f.system.particleTypes[0].rateMin = f.system.particleTypes[0].rateMax = 1e6f;
  // About 20000 particles are due, yet only one is added at 2048 and none at 2049. The cap
  // therefore stops emission once the count is above 2048, not when it reaches it.
  e.particles.assign(2048, Particle{});
  for (Particle& p : e.particles) p.lifetime = 1000;
  e.Update(box, 0.02f);
  EXPECT_EQ(e.particles.size(), 2049u);
  e.Update(box, 0.02f);
  EXPECT_EQ(e.particles.size(), 2049u);
}

TEST(Particles, AgeingAndSpeedLimit) {
  Fixture f;
  ParticleEmitter e = f.Make();
  e.degenerate = 1;  // no emission
  Particle dying;
  // The age equals the lifetime after one step, and reaching it is enough for removal.
  dying.lifetime = 0.02f;
  Particle fast;
  fast.lifetime = 10;
  fast.velocity[0] = 40000;
  fast.speed = 1;
  fast.velocityChanged = 1;
  e.particles = {dying, fast};
  Aabb box;
  e.Update(box, 0.02f);
  ASSERT_EQ(e.particles.size(), 1u);
  // Velocity is halved and speed doubled until the component fits, so their product stays 40000.
  // The move is 20000 * 2 * 0.02 = 800.
  EXPECT_FLOAT_EQ(e.particles[0].velocity[0], 20000);
  EXPECT_FLOAT_EQ(e.particles[0].speed, 2);
  EXPECT_FLOAT_EQ(e.particles[0].position[0], 800);
  EXPECT_EQ(e.particles[0].velocityChanged, 0);
}

TEST(Particles, EffectorRange) {
  Fixture f;
  EffectorType t;
  t.id = 3;
  t.kind = 1;
  t.strength = 1;
  // Compared with the squared distance: 10 * 10 = 100 is still inside, while 10.01 squared is
  // about 100.2 and outside. A particle at distance 0 has no direction to be pushed in and stays
  // put.
  t.range = 100;
  t.target = 1;
  f.system.effectorTypes = {t};
  ParticleEmitter e = f.Make();
  e.degenerate = 1;
  ParticleEffector effector;
  // Points into the system's vector, so the table must be filled before this and not resized
  // afterwards.
  effector.type = &f.system.effectorTypes[0];
  f.batch.effectors.push_back(effector);
  struct Case {
    float x;
    bool moved;
  } cases[] = {{10.0f, true}, {10.01f, false}, {0.0f, false}};
  for (const Case& c : cases) {
    Particle p;
    p.lifetime = 10;
    p.position[0] = c.x;
    e.particles = {p};
    Aabb box;
    e.Update(box, 0.02f);
    EXPECT_EQ(e.particles[0].position[0] != c.x, c.moved) << c.x;
  }
}

TEST(Particles, BatchRangeSplit) {
  struct Case {
    uint32_t batches, workers;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
  } cases[] = {
      {10, 4, {{0, 2}, {2, 4}, {4, 6}, {6, 10}}},
      {3, 8, {{0, 1}, {1, 2}, {2, 3}}},
      {1, 4, {{0, 1}}},
      {5, 1, {{0, 5}}},
      {0, 4, {}},
  };
  // There are never more ranges than batches. Each gets batches / workers, at least 1, and the
  // last also takes the remainder: 10 over 4 gives 2, 2, 2 and 4.
  for (const Case& c : cases) {
    const std::vector<BatchRange> r = SplitBatchRanges(c.batches, c.workers);
    ASSERT_EQ(r.size(), c.ranges.size()) << c.batches << "/" << c.workers;
    for (size_t i = 0; i < r.size(); ++i) {
      EXPECT_EQ(r[i].first, c.ranges[i].first);
      EXPECT_EQ(r[i].end, c.ranges[i].second);
    }
  }
}

class OneBatchPerModel : public ParticleBatchSource {
 public:
  explicit OneBatchPerModel(ParticleBatch* batch) : batch_(batch) {}
  uint32_t AcquireBatchSet(std::vector<ParticleBatch*>& batches, const ModelAnchor&) override {
    // Adds the batch only to an empty list, so repeated placements with the same list reach the
    // same batch. The batch is borrowed, not owned.
    if (batches.empty()) batches.push_back(batch_);
    return 0;
  }

 private:
  ParticleBatch* batch_;
};

// Gives the model one emitter anchor, whose three points span a real triangle, and one effector
// anchor at the origin.
void AddAnchors(RenderModel& model) {
  AnchorRef triple = NewAnchor();
  triple->kind = 1;
  triple->id = 0;
  triple->points[1].x = 10;
  triple->points[2].z = 10;
  model.tripleAnchors.push_back(triple);
  AnchorRef point = NewAnchor();
  point->id = 0;
  model.pointAnchors.push_back(point);
}

TEST(Particles, PlacementAndStaleRemoval) {
  Fixture f;
  OneBatchPerModel source(&f.batch);
  RenderModel model;
  AddAnchors(model);
  std::vector<ParticleBatch*> batches;
  Matrix world;
  // Element 12 is the x translation, so the second point lands at 10 + 100 = 110.
  world.m[12] = 100;
  f.system.PlaceAnchors(model, source, batches, world, nullptr);
  ASSERT_EQ(f.batch.emitters.size(), 1u);
  ASSERT_EQ(f.batch.effectors.size(), 1u);
  EXPECT_EQ(f.batch.changed, 1);
  EXPECT_FLOAT_EQ(f.batch.emitters[0].points[1][0], 110);
  EXPECT_FLOAT_EQ(f.batch.effectors[0].position[0], 100);
  // Placing the same anchors again must find the existing entries instead of adding duplicates.
  f.system.PlaceAnchors(model, source, batches, world, nullptr);
  EXPECT_EQ(f.batch.emitters.size(), 1u);
  EXPECT_EQ(f.batch.effectors.size(), 1u);

  // With no further placement the emitter survives 50 passes and is dropped in the next one.
  for (int pass = 1; pass <= 50; ++pass) {
    f.system.UpdatePass(nullptr, 0.02f);
    ASSERT_EQ(f.batch.emitters.size(), 1u) << pass;
  }
  f.system.UpdatePass(nullptr, 0.02f);
  EXPECT_TRUE(f.batch.emitters.empty());
}

TEST(Particles, FullBatchTakesNoMoreEmitters) {
  Fixture f;
  OneBatchPerModel source(&f.batch);
  f.batch.emitters.resize(ParticleBatch::kMaxBatchEntries);
  RenderModel model;
  AddAnchors(model);
  std::vector<ParticleBatch*> batches;
  f.system.PlaceAnchors(model, source, batches, Matrix::kIdentity, nullptr);
  EXPECT_EQ(f.batch.emitters.size(), ParticleBatch::kMaxBatchEntries);
}

TEST(Particles, PassOverWorkersUpdatesEveryBatchOnce) {
  ParticleSystem system;
  ParticleType t;
  t.rateMin = t.rateMax = 100;
  t.lifetimeMin = t.lifetimeMax = 10;
  system.particleTypes.push_back(t);
  system.effectorTypes.push_back(EffectorType{});
  system.workerCount = 4;
  std::vector<std::unique_ptr<ParticleBatch>> batches;
  for (int i = 0; i < 10; ++i) {
    // Emitters keep a pointer to their batch, so each batch is allocated separately and its
    // address survives growth of the vector.
    batches.push_back(std::make_unique<ParticleBatch>(&system));
    AnchorRef anchor = NewAnchor();
    batches.back()->emitters.emplace_back(anchor, &system, batches.back().get());
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 0, 1};
    batches.back()->emitters.back().Place(a, b, c);
  }
  ThreadPool pool;
  pool.Start(3);
  system.UpdatePass(&pool, 0.1f);
  pool.Stop();
  for (const auto& batch : batches) {
    // Exactly one update per batch shows that the ranges neither overlap nor leave a gap.
    EXPECT_EQ(batch->emitters[0].updateCount, 1u);
    EXPECT_GT(batch->particleTotal, 0);
    EXPECT_FALSE(batch->bounds.IsEmpty());
  }
}

}  // namespace
}  // namespace hlx
