// The bake task of a skeletal clip: one pooled sample and one state per
// frame of its range, samples from the heap once the pool is full, and
// rebaking a frame replacing its sample. The ranges run on a real thread
// pool, as the asset set posts them.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <vector>

#include "anim/jobs/AnimationBakeTask.h"
#include "core/threads/ThreadPool.h"
#include "tests/anim/SkeletalFixtures.h"

namespace hlx {
namespace {

// The task gets plain pointers to these two arrays, so the target must outlive its tasks and must
// not be resized while they run.
struct BakeTarget {
  AnimationFrameRecords samples;
  std::vector<uint32_t> states;
  explicit BakeTarget(size_t frames) : samples(frames), states(frames, 0) {}

  // The range is half open: end itself is not baked.
  AnimationBakeTask Task(const std::shared_ptr<const CurveClip>& clip, uint64_t first, uint64_t end,
                         uint32_t state = 1) {
    AnimationBakeTask task;
    task.first = first;
    task.end = end;
    task.animation = clip;
    task.frameSamples = &samples;
    task.frameStates = &states;
    task.state = state;
    return task;
  }
};

// Runs the frames [0, frames) as the asset set does: one task per worker's
// range, waited for before anything reads the arrays.
void BakeOnPool(ThreadPool& pool, BakeTarget& target, const std::shared_ptr<const CurveClip>& clip,
                uint64_t frames) {
  std::vector<std::future<void>> futures;
  for (const TaskRange& range : pool.Partition(frames, 0)) {
    futures.push_back(pool.Post(target.Task(clip, range.first, range.end), "AnimationBake"));
  }
  // Waits for each range in turn; the clip and target are borrowed from the caller and must stay
  // until the last one is done.
  for (std::future<void>& f : futures) f.get();
}

bool BakeSampleFromPool(const SharedRef<FrameSample>& sample) {
  return FrameSamplePool::Get().Holds(sample.block());
}

TEST(AnimationBakeTask, EmptyRangeWritesNothing) {
  const std::shared_ptr<const CurveClip> clip = test::RampClip(4);
  BakeTarget target(4);
  // Fills the entries with state 7 first, so a stray write of state 2 or a new sample below would
  // show.
  target.Task(clip, 0, 4, 7)();
  std::vector<const FrameSample*> before;
  for (const AnimationFrameRecord& r : target.samples) before.push_back(r.sample.get());
  const struct {
    // Besides empty ranges, one runs backwards and one starts beyond the four entries; neither may
    // write anything.
    uint64_t first, end;
  } ranges[] = {{0, 0}, {2, 2}, {4, 4}, {3, 1}, {9, 12}};
  for (const auto& range : ranges) {
    SCOPED_TRACE(testing::Message() << range.first << ".." << range.end);
    target.Task(clip, range.first, range.end, 2)();
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(target.samples[i].sample.get(), before[i]);
      EXPECT_EQ(target.states[i], 7u);
    }
  }
}

TEST(AnimationBakeTask, EveryFrameOfTheRangeGetsItsSampleAndState) {
  ThreadPool pool;
  pool.Start(3);
  const std::shared_ptr<const CurveClip> clip = test::RampClip(30);
  // Frames 0 to 30 make 31 entries.
  BakeTarget target(31);
  // A frame of a frame group in an entry is released for the sample.
  target.samples[5].frame = std::make_shared<AnimationFrame>();
  // A weak reference does not keep the frame alive, so it expires once the bake lets go of the
  // entry's own.
  std::weak_ptr<const AnimationFrame> frame = target.samples[5].frame;
  BakeOnPool(pool, target, clip, 31);
  pool.Stop();
  EXPECT_TRUE(frame.expired());
  for (uint32_t i = 0; i < 31; ++i) {
    SCOPED_TRACE(i);
    const SharedRef<FrameSample>& sample = target.samples[i].sample;
    ASSERT_TRUE(sample);
    EXPECT_FALSE(target.samples[i].frame);
    EXPECT_EQ(target.states[i], 1u);
    EXPECT_EQ(sample->base, clip->base);
    ASSERT_EQ(sample->pose.Count(), 2u);
    // The ramp moves bone 0 by one unit per frame, so the x translation gives away which frame was
    // sampled; a range that started at the wrong frame would be caught.
    EXPECT_NEAR(sample->pose[0].translation[0], static_cast<float>(i), 1e-4f);
    EXPECT_FLOAT_EQ(sample->pose[1].translation[0], 0.0f);
  }
}

TEST(AnimationBakeTask, AnimationWithoutTracksStillGetsASamplePerFrame) {
  auto noCurves = std::make_shared<CurveClip>();
  noCurves->base = test::ChainBase(2);
  auto noBase = std::make_shared<CurveClip>();
  const struct {
    const char* name;
    std::shared_ptr<const CurveClip> clip;
    // The base decides the number of bones: two at rest without curves, and an empty pose without
    // a base. The sample itself exists either way.
    uint32_t bones;
  } cases[] = {{"no curves", noCurves, 2}, {"no base", noBase, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BakeTarget target(3);
    target.Task(c.clip, 0, 3)();
    for (const AnimationFrameRecord& r : target.samples) {
      ASSERT_TRUE(r.sample);
      ASSERT_EQ(r.sample->pose.Count(), c.bones);
      for (uint32_t b = 0; b < c.bones; ++b) {
        EXPECT_FLOAT_EQ(r.sample->pose[b].translation[0], 0.0f);
        EXPECT_FLOAT_EQ(r.sample->pose[b].scale[0], 1.0f);
        EXPECT_FLOAT_EQ(r.sample->pose[b].rotation.w, 1.0f);
      }
    }
    EXPECT_EQ(target.states, std::vector<uint32_t>(3, 1u));
  }
}

TEST(AnimationBakeTask, PastAFullPoolSamplesComeFromTheHeapAndAllAreFreed) {
  // 64 more samples than the pool has slots, held at the same time, so at least 64 must come from
  // the heap.
  constexpr uint64_t kFrames = kFrameSamplePoolSlots + 64;
  const std::shared_ptr<const CurveClip> clip = test::RampClip(10);
  // Each sample holds one reference to the clip's base. The use count therefore rises by the
  // number of frames and must return to this value once the samples are gone.
  const long baseUses = clip->base.use_count();
  const int32_t inUse = FrameSamplePool::Get().inUse();
  BakeTarget target(kFrames);
  ThreadPool pool;
  pool.Start(3);
  BakeOnPool(pool, target, clip, kFrames);
  pool.Stop();  // the workers' spare slots go back to the pool

  uint64_t pooled = 0;
  uint64_t heap = 0;
  for (const AnimationFrameRecord& r : target.samples) {
    ASSERT_TRUE(r.sample);
    (BakeSampleFromPool(r.sample) ? pooled : heap) += 1;
  }
  // An upper bound, because slots in use elsewhere leave fewer for this test.
  EXPECT_LE(pooled, static_cast<uint64_t>(kFrameSamplePoolSlots));
  EXPECT_GE(heap, 64u);
  EXPECT_EQ(clip->base.use_count(), baseUses + static_cast<long>(kFrames));

  // Every sample ends with its last reference, from a slot or the heap.
  target.samples.clear();
  EXPECT_EQ(clip->base.use_count(), baseUses);
  // Compared with the count at the start and not with 0, as others may hold slots.
  EXPECT_EQ(FrameSamplePool::Get().inUse(), inUse);
  BakeTarget again(1);
  again.Task(clip, 0, 1)();
  EXPECT_TRUE(BakeSampleFromPool(again.samples[0].sample));
}

TEST(AnimationBakeTask, BakingAFrameAgainReplacesAndReleasesItsSample) {
  const std::shared_ptr<const CurveClip> clip = test::RampClip(4);
  BakeTarget target(3);
  target.Task(clip, 0, 3)();
  // Weak references tell whether a sample was freed without keeping it alive. An address alone
  // could mislead, since a freed slot can be handed out again.
  std::vector<WeakRef<FrameSample>> first;
  for (const AnimationFrameRecord& r : target.samples) first.emplace_back(r.sample);
  const FrameSample* kept = target.samples[0].sample.get();

  // Range [1, 2) is frame 1 alone, so the states become 1, 5, 1 and its neighbours keep their
  // samples.
  target.Task(clip, 1, 2, 5)();
  EXPECT_FALSE(first[0].Expired());
  EXPECT_TRUE(first[1].Expired());
  EXPECT_FALSE(first[2].Expired());
  EXPECT_EQ(target.samples[0].sample.get(), kept);
  ASSERT_TRUE(target.samples[1].sample);
  EXPECT_NEAR(target.samples[1].sample->pose[0].translation[0], 1.0f, 1e-4f);
  EXPECT_EQ(target.states, (std::vector<uint32_t>{1, 5, 1}));
}

}  // namespace
}  // namespace hlx
