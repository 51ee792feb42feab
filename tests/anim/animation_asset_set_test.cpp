/*
 * Runs animation sequences from cache files to finished data, and checks the requests and handles
 * that carry them. A table of byte vectors plays the file source; a provider decodes from it, an
 * asset set collects the frames or bakes the clip's poses, and a request takes the result through
 * the worker pool. The handle keeps that request until Resolve swaps it for the built data.
 * Updating the pool and the set again and again is what moves a load along, so the tests loop
 * until both agree. Sets are destroyed before the pools they use are stopped.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "anim/jobs/AssetSet.h"
#include "assets/pool/AssetWorkerPool.h"
#include "core/threads/ThreadPool.h"
#include "tests/anim/AnimFileWriter.h"
#include "tests/assets/ReleaseRecorder.h"
#include "tests/core/ThreadAllocationWatch.h"

namespace hlx {
namespace {

using test::AnimBytes;
using AssetSetFileState = AnimationFileSource::State;

// A frame base of one rotation slot with one bone (base archive).
std::vector<uint8_t> AssetSetFrameBaseBytes() {
  AnimBytes b;
  // One slot of kind 2, three filler bytes, one label numbered 0. The bone's parent 0xFFFF reads
  // as -1, which makes it the root.
  b.U16(1).U8(2).U8(0xEE).U8(0xEE).U8(0xEE).Smart(1).Smart(0);
  b.U16(1).U8(1).U16(0xFFFF);
  b.Matrix(test::kIdentity16).F32(1).F32(2).F32(3);
  b.U16(1).U16(0);
  return b.bytes;
}

// A frame of the given base rotating slot 0 by `x`.
std::vector<uint8_t> AssetSetFrameBytes(uint16_t baseId, int32_t x) {
  AnimBytes b;
  // Mask 0x01 rotates about x alone, and the second number is the cosine, 16383 for 1.
  b.U8(0).U16(baseId).U16(1).U8(0x01).SignedSmart(x).SignedSmart(16383);
  return b.bytes;
}

// A skeletal base of two rotation slots with one bone.
std::vector<uint8_t> AssetSetSkeletalBaseBytes() {
  AnimBytes b;
  b.U16(2).U8(2).U8(2);
  for (int i = 0; i < 6; ++i) b.U8(0xEE);
  b.Smart(1).Smart(1).Smart(0).Smart(1);
  b.U16(1).U8(1).U16(0xFFFF);
  b.Matrix(test::kIdentity16).F32(1).F32(2).F32(3);
  b.U16(1).U16(0);
  return b.bytes;
}

// A skeletal file over base 9, frames 0 to 20, one curve of one key.
std::vector<uint8_t> AssetSetSkeletalBytes() {
  AnimBytes b;
  // Both ends of the range count, so frames 0 to 20 make 21 poses.
  b.U8(0).U16(9).U16(0).U16(20).U8(0).U16(1);
  b.U8(1).SignedSmart(1).U8(2);
  b.U16(1).U8(0).U8(0).U8(0).U8(0);
  b.U16(0).F32(0.5f).F32(1).F32(1).F32(1).F32(1);
  return b.bytes;
}

// The cache's files as a table; files in `arriving` stay pending.
class AssetSetFiles : public AnimationFileSource {
 public:
  // Keyed by archive, group and file. A file absent here answers Failed, not Pending.
  std::map<std::tuple<int32_t, int32_t, uint32_t>, std::vector<uint8_t>> files;
  std::map<int32_t, std::vector<uint32_t>> groupIds;
  std::set<std::tuple<int32_t, int32_t, uint32_t>> arriving;
  // HasFile notes a group before it decides on the answer, so groups that are pending or missing
  // show up here too.
  std::set<std::pair<int32_t, int32_t>> asked;
  AssetSetFileState ArchiveReady(int32_t) override { return AssetSetFileState::Done; }
  void GroupFileIds(int32_t archive, int32_t group, std::vector<uint32_t>& ids) override {
    // Outside the frame archive a group has the single file 0. A frame group without an entry gets
    // an empty list.
    ids = archive == kFrameArchive ? groupIds[group] : std::vector<uint32_t>{0};
  }
  AssetSetFileState HasFile(int32_t archive, int32_t group, uint32_t file) override {
    asked.insert({archive, group});
    // Checked before the table, so a file that is present but still arriving answers Pending.
    if (arriving.count({archive, group, file})) return AssetSetFileState::Pending;
    return files.count({archive, group, file}) ? AssetSetFileState::Done : AssetSetFileState::Failed;
  }
  AssetSetFileState GroupExists(int32_t archive, int32_t group) override { return HasFile(archive, group, 0); }
  bool FetchFile(int32_t archive, int32_t group, uint32_t file, std::vector<uint8_t>& out) override {
    auto found = files.find({archive, group, file});
    // A fetch has to agree with HasFile: a file still arriving cannot be read, and out is left
    // untouched.
    if (found == files.end() || arriving.count({archive, group, file})) return false;
    out = found->second;
    return true;
  }
};

// Frames in groups 4 and 5 over frame base 9; skeletal clip 3 over base 9.
void FillAssetSetFiles(AssetSetFiles& files) {
  files.files[{1, 9, 0}] = AssetSetFrameBaseBytes();
  files.groupIds[4] = {0, 1};
  files.groupIds[5] = {0};
  files.files[{48, 4, 0}] = AssetSetFrameBytes(9, 100);
  files.files[{48, 4, 1}] = AssetSetFrameBytes(9, 200);
  files.files[{48, 5, 0}] = AssetSetFrameBytes(9, 300);
}

struct AssetSetClock {
  uint64_t ms = 0;
  SequenceProvider Provider(AssetSetFiles& files) {
    // Each reading moves the time on by 10 ms, so time passes without waiting. The provider keeps
    // pointers to the clock and the files, so both must outlive it.
    return SequenceProvider(&files, [this] { return ms += 10; });
  }
};

// Updates until the set answers Done and the handle resolves, or gives up
// after a minute: a count of yields runs out in moments on a busy machine.
bool UpdateUntilLoaded(AssetWorkerPool& pool, AssetSet& set, AnimationDataHandle& handle, int32_t key) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    pool.Update();
    // The answers are shared objects told apart by address. Resolve runs just when the set says
    // Done, and a handle whose request is unfinished keeps the loop going.
    if (&set.Update(pool, handle, key, nullptr) == &kAssetDone && handle.Resolve()) return true;
    std::this_thread::yield();
  }
  return false;
}

TEST(AnimationAssetSet, FrameSequenceBuildsOnTheWorkersForEachKey) {
  for (int32_t workers : {1, 6}) {
    SCOPED_TRACE(workers);
    AssetSetFiles files;
    FillAssetSetFiles(files);
    // With group 5 held back the set must stay pending without making a request, yet still ask for
    // both groups instead of waiting for them one by one.
    files.arriving.insert({48, 5, 0});
    AssetSetClock clock;
    SequenceProvider provider = clock.Provider(files);
    AssetWorkerPool pool(nullptr, nullptr, workers);
    // A frame id is the group in the high 16 bits and the file in the low ones: (4 << 16) | 1 =
    // 262145 is file 1 of group 4. The lengths 3, 4, 5 belong to these frames in order, and -1
    // means there is no skeletal clip.
    AssetSet set(&provider, {(4u << 16) | 1u, (5u << 16) | 0u, (4u << 16) | 0u}, {3, 4, 5}, -1);

    AnimationDataHandle handle;
    EXPECT_EQ(&set.Update(pool, handle, 7, nullptr), &kAssetPending);
    EXPECT_TRUE(files.asked.count({48, 4}) && files.asked.count({48, 5}));  // both groups asked at once
    EXPECT_EQ(set.PendingCount(), 0u);
    files.arriving.clear();

    ASSERT_TRUE(UpdateUntilLoaded(pool, set, handle, 7));
    ASSERT_TRUE(handle.data);
    EXPECT_EQ(handle.data->FrameCount(), 3u);
    EXPECT_EQ(handle.data->frameLengths, (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(handle.data->frames[1]->transforms.size(), 1u);

    // The same key from another caller gets the same data from the cache.
    AnimationDataHandle other;
    ASSERT_TRUE(UpdateUntilLoaded(pool, set, other, 7));
    // The pointers are compared, not the contents: a second build would also look right but would
    // not be shared.
    EXPECT_EQ(other.data, handle.data);
    EXPECT_EQ(set.CachedCount(), 1u);

    // A negative key is its own build.
    AnimationDataHandle third;
    ASSERT_TRUE(UpdateUntilLoaded(pool, set, third, -1));
    EXPECT_NE(third.data, handle.data);
    // The handle may resolve before the set has moved the request to its cache, so a few more
    // updates come before the count.
    for (int i = 0; i < 8 && set.PendingCount() != 0; ++i) set.Update(pool, third, -1, nullptr);
    EXPECT_EQ(set.CachedCount(), 2u);
  }
}

TEST(AnimationAssetSet, NothingToLoadAnswersDoneWithTheSharedEmptyData) {
  AssetSetFiles files;
  AssetSetClock clock;
  SequenceProvider provider = clock.Provider(files);
  AssetWorkerPool pool(nullptr, nullptr, 1);
  AssetSet set(&provider, {}, {}, -1);
  AnimationDataHandle handle;
  // Done comes from the first call, without an update of the pool, as there is neither a frame nor
  // a clip to wait for.
  EXPECT_EQ(&set.Update(pool, handle, 0, nullptr), &kAssetDone);
  EXPECT_EQ(handle.data, SharedEmptyAnimationData());
  EXPECT_FALSE(handle.request);
  EXPECT_EQ(set.PendingCount(), 0u);
}

TEST(AnimationAssetSet, SkeletalSequenceSamplesOnePosePerFrameOnTheThreadPool) {
  // A thread pool without workers bakes on the calling thread.
  const struct {
    int32_t workers;
    uint32_t threadCount;
  } cases[] = {{1, 3}, {6, 3}, {1, 0}};
  for (const auto& c : cases) {
    const int32_t workers = c.workers;
    SCOPED_TRACE(testing::Message() << workers << " workers, " << c.threadCount << " threads");
    AssetSetFiles files;
    files.files[{1, 9, 0}] = AssetSetSkeletalBaseBytes();
    files.files[{56, 3, 0}] = AssetSetSkeletalBytes();
    AssetSetClock clock;
    SequenceProvider provider = clock.Provider(files);
    ThreadPool threads;
    threads.Start(c.threadCount);
    AssetWorkerPool pool(nullptr, nullptr, workers);
    {
      // The set lives in its own block, so it is gone before the two pools it was given are
      // stopped.
      AssetSet set(&provider, {}, {}, 3, &threads);
      AnimationDataHandle handle;
      ASSERT_TRUE(UpdateUntilLoaded(pool, set, handle, 1));
      EXPECT_EQ(handle.data->poses.size(), 21u);
      EXPECT_NE(handle.data->clip, nullptr);
      // No lengths were passed in; a skeletal set gives each of its 21 frames a length of 1.
      EXPECT_EQ(set.Durations(), std::vector<uint32_t>(21, 1u));
      EXPECT_FALSE(set.PosePhaseRunning());
    }
    pool.Stop();
    threads.Stop();
  }
}

TEST(AnimationAssetSet, BakedSamplesAreBuiltWithTheirClipAfterTheCacheLetItGo) {
  AssetSetFiles files;
  files.files[{1, 9, 0}] = AssetSetSkeletalBaseBytes();
  files.files[{56, 3, 0}] = AssetSetSkeletalBytes();
  AssetSetClock clock;
  SequenceProvider provider = clock.Provider(files);
  ThreadPool threads;
  threads.Start(3);
  AssetWorkerPool pool(nullptr, nullptr, 1);
  {
    AssetSet set(&provider, {}, {}, 3, &threads);
    AnimationDataHandle handle;
    // The first update already reads the clip and starts the baking. The clip's file is held back
    // after that, or the set could not have started.
    EXPECT_EQ(&set.Update(pool, handle, 1, nullptr), &kAssetPending);
    EXPECT_TRUE(set.PosePhaseRunning());
    // Other clips push it out of the cache, and it cannot be read again yet.
    files.arriving.insert({56, 3, 0});
    // More ids than the cache has room for, so clip 3 is pushed out whatever it held before.
    for (int32_t id = 100; id < 100 + static_cast<int32_t>(SkeletalAnimationCache::kCapacity) + 8; ++id) {
      provider.GetSkeletalAnimation(id);
    }
    // Proves that the provider can no longer supply the clip. The build below therefore succeeds
    // by the reference the set itself kept.
    EXPECT_FALSE(provider.GetSkeletalAnimation(3));
    ASSERT_TRUE(UpdateUntilLoaded(pool, set, handle, 1));
    EXPECT_EQ(handle.data->poses.size(), 21u);
    EXPECT_NE(handle.data->clip, nullptr);
  }
  pool.Stop();
  threads.Stop();
}

// While the request runs, the handle keeps what it has and answers false. A cancelled request, or
// one finished with an unloaded result, takes the data away with it; one finished with a loaded
// result replaces the data and is let go.
TEST(AnimationDataHandle, ResolveFollowsTheRequest) {
  const struct {
    const char* name;
    bool holdsData;
    bool cancelled;
    int32_t state;
    uint8_t resultLoaded;
    bool answer;
    bool keepsData;
    bool keepsRequest;
  } cases[] = {
      {"running, with data", true, false, kAssetStateRunning, 1, false, true, true},
      {"cancelled, with data", true, true, kAssetStateRunning, 1, false, false, false},
      {"finished not loaded", true, false, kAssetStateFinished, 0, false, false, false},
      {"finished loaded", true, false, kAssetStateFinished, 1, true, true, false},
      {"no data, finished loaded", false, false, kAssetStateFinished, 1, true, true, false},
      {"no data, running", false, false, kAssetStateRunning, 1, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto given = std::make_shared<AnimationSequence>();
    SharedRef<AnimationDataRequest> request = MakeAnimationDataRequest(512, given, {}, {}, nullptr, nullptr);
    auto built = std::make_shared<AnimationSequence>();
    built->loaded.store(c.resultLoaded);
    // Set by hand in place of a job, so the table can combine states freely.
    request->data = built;
    if (c.cancelled) request->cancelled.store(1);
    request->state.store(c.state);
    AnimationDataHandle handle;
    if (c.holdsData) handle.data = given;
    handle.request = request;
    EXPECT_EQ(handle.Resolve(), c.answer);
    EXPECT_EQ(handle.data != nullptr, c.keepsData);
    EXPECT_EQ(static_cast<bool>(handle.request), c.keepsRequest);
    // The answer must bring the newly built sequence, not the one the handle held before.
    if (c.answer) { EXPECT_EQ(handle.data, built); }
  }
}

TEST(AnimationDataRequest, DestroyReleasesItsOwnReferencesLaterFirstThenTheBase) {
  // Its own two (the later declared first), then the base's three in
  // reverse declaration order; empty references release nothing.
  const std::vector<std::string> order = {"dataInput", "data", "result", "jobResult", "input"};
  // Bit 0 stands for dataInput and bit 1 for data; the higher bits go to HoldBaseReferences. 0x15
  // sets bits 0, 2 and 4, and 0x0A bits 1 and 3, so neighbours are also tested with a gap between
  // them.
  for (uint32_t present : {0x1Fu, 0x00u, 0x15u, 0x0Au, 0x01u}) {
    SCOPED_TRACE(present);
    // The recorder and the held objects are declared outside the block, because the request's
    // destructor still writes to them.
    test::ReleaseRecorder recorder;
    AssetObject held[1];
    AssetObject base[3];
    {
      AnimationDataRequest request(512, nullptr, {}, {}, nullptr, nullptr);
      // Emptied first, so that a mask without bit 0 really means an empty reference.
      request.dataInput.Reset();  // the input the constructor took
      if ((present & 1u) != 0) request.dataInput = recorder.Ref(&held[0], "dataInput");
      if ((present & 2u) != 0) {
        request.data = std::shared_ptr<AnimationSequence>(new AnimationSequence, [&recorder](AnimationSequence* s) {
          recorder.log.push_back("data");
          delete s;
        });
      }
      test::HoldBaseReferences(recorder, request, present, base);
      // Filling the request must not release anything, or the log would hold more than the
      // destructor's work.
      ASSERT_TRUE(recorder.log.empty());
    }
    EXPECT_EQ(recorder.log, test::PresentInOrder(order, present));
  }
}

TEST(AnimationDataRequest, CancelBeforeTheBuildLeavesTheJobNothingToFill) {
  auto data = std::make_shared<AnimationSequence>();
  SharedRef<AnimationDataRequest> request =
      MakeAnimationDataRequest(512, data, {AnimationFrameRecord{}}, {1}, nullptr, nullptr);
  ASSERT_EQ(&request->Poll(nullptr, nullptr), &kAssetDone);
  // A second reference to the input keeps it alive through the cancel, as a job that has already
  // started would.
  SharedRef<AssetObject> input = request->input;  // what the job would hold
  request->Cancel();
  EXPECT_TRUE(request->IsCancelled());
  EXPECT_FALSE(request->dataInput);
  // The cancel reaches into the shared input and clears its data. Dropping the request's own
  // reference would not stop a job that holds another.
  EXPECT_FALSE(static_cast<AnimationDataInput*>(input.get())->data);
  EXPECT_EQ(&request->Poll(nullptr, nullptr), &kAssetFailed);

  AnimationDataJob job;
  job.input = input;
  // The job still answers Done but has no result, and the sequence stays unloaded.
  EXPECT_EQ(&job.Run(nullptr), &kAssetDone);
  EXPECT_FALSE(job.result);
  EXPECT_EQ(data->loaded.load(), 0);
}

TEST(AnimationDataRequest, CancelledRequestRunThroughThePoolFinishesWithoutData) {
  AssetWorkerPool pool(nullptr, nullptr, 1);
  SharedRef<AnimationDataRequest> request =
      MakeAnimationDataRequest(512, std::make_shared<AnimationSequence>(), {}, {}, nullptr, nullptr);
  pool.Submit(request);
  // Cancelled before the first update of the pool, so the request is still waiting in the queue.
  request->Cancel();
  // A cancelled request leaves the queue without being finished.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline && request->State() != kAssetStateFinished &&
         pool.Count() != 0) {
    pool.Update();
    std::this_thread::yield();
  }
  EXPECT_EQ(pool.Count(), 0u);
  EXPECT_NE(request->State(), kAssetStateFinished);
  EXPECT_FALSE(request->data);
  AnimationDataHandle handle{nullptr, request};
  // With neither data nor a finished request the handle has nothing to offer, and it drops the
  // cancelled request too.
  EXPECT_FALSE(handle.Resolve());
  EXPECT_FALSE(handle.request);
}

// Each new model of a crowd starts its sequences under a binding key of its
// own, so requests are made all the time: one made after another whose job
// ended and whose input was let go of copies its records, durations and
// target entries into the lists that input left, taking nothing from the heap.
TEST(AnimationDataRequest, ARequestAfterOneThatEndedTakesNothingFromTheHeapForItsLists) {
  const AnimationFrameRecords records(3);
  const std::vector<uint32_t> durations = {2, 3, 4};
  const AnimationTargetEntries target(2);
  // Where allocations cannot be counted the number stays 0 and the test still checks the build
  // itself.
  const bool counted = test::ThreadAllocationWatch::Supported();
  test::ThreadAllocationWatch watch;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    auto data = std::make_shared<AnimationSequence>();
    // Round 0 may take its lists from the heap and is not counted. The sequence is made before the
    // watch starts, so its own allocation stays out of the number.
    if (counted && round > 0) watch.Start();
    SharedRef<AnimationDataRequest> request = MakeAnimationDataRequest(512, data, records, durations, &target, nullptr);
    const uint64_t allocations = counted && round > 0 ? watch.Stop() : 0;
    EXPECT_EQ(allocations, 0u) << "heap allocations of a request's copies";
    ASSERT_TRUE(request && request->Input() != nullptr);
    ASSERT_EQ(&request->Poll(nullptr, nullptr), &kAssetDone);
    {
      // The job ends with this block and the request with the round, so nothing holds the input
      // when the next round asks for lists.
      AnimationDataJob job;
      job.input = request->input;
      EXPECT_EQ(&job.Run(nullptr), &kAssetDone);
      EXPECT_TRUE(job.result);
    }
    // The build read the input in place and left it as the request made it.
    EXPECT_EQ(request->Input()->loaded.size(), records.size());
    EXPECT_EQ(request->Input()->durations, durations);
    EXPECT_EQ(request->Input()->targetEntries.size(), target.size());
    EXPECT_EQ(data->loaded.load(), 1);
    EXPECT_EQ(data->frameLengths, (std::vector<int32_t>{2, 3, 4}));
  }
}

}  // namespace
}  // namespace hlx
