/*
 * Drives the sound manager update by update against sound files held in memory, from loading and
 * caching to instances, music and the samples that reach the output. A test puts a file under its
 * archive and id, asks for the sound, and pumps until its key (id * 2, plus 1 when streamed) is
 * cached. File requests are made by the updates, not by GetSound, and decoded chunks come back as
 * main-thread messages, so a wait has to run both. Instances are then set up by hand in the
 * waiting state and moved on by further updates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/AudioLocks.h"
#include "audio/SoundManager.h"
#include "audio/SoundPlayback.h"
#include "core/threads/WorkerRegistry.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/audio/OggFixture.h"

namespace hlx {
namespace {

constexpr int32_t kDecoded = SoundAsset::kDecodedArchive;
constexpr int32_t kStreamed = SoundAsset::kStreamedArchive;

// Five sources at full volume, for tests in which the gain of the buses must not matter.
std::array<VolumeSource, 5> FullVolumes() {
  return {[] { return 1.0f; }, [] { return 1.0f; }, [] { return 1.0f; }, [] { return 1.0f; }, [] { return 1.0f; }};
}

// A running manager with its files and worker registry. Tests change the files after construction,
// which works because the manager keeps a pointer to them and reads them only when an update asks.
struct ManagerSetup {
  explicit ManagerSetup(const char* driver = "dummy", std::array<VolumeSource, 5> volumes = FullVolumes()) {
    test::UseAudioDriver(driver);
    // The driver is chosen before this call because Init is what starts the audio device.
    manager.Init(&files, std::move(volumes), nullptr, registry);
  }
  // The reset comes in the destructor body, before the members go, so the files and the registry
  // are still there while the manager lets go of its sounds and slots.
  ~ManagerSetup() { manager.Reset(); }
  // One frame: the update, then the chunks of the tick.
  bool RunUntil(const std::function<bool()>& done, float elapsed = 0.02f) {
    // The elapsed time is what the manager is told, not what really passes. A test can therefore
    // let ten seconds go by in ten quick updates.
    return test::PumpUntil(registry, done, [&] { manager.Update(elapsed); });
  }
  // The frame count goes into the header only and need not match the Ogg data. Cache tests use
  // this to make huge sounds from a short encoding.
  void AddDecoded(int32_t id, uint32_t frames, const test::OggStream& ogg, uint32_t rate = 44100,
                  uint32_t channels = 1) {
    files.files[{kDecoded, id}] = test::SoundFile(frames, rate, channels, {}, ogg.bytes);
  }

  // Members are destroyed in reverse order, so the manager goes first and the registry it was
  // given goes last.
  WorkerRegistry registry;
  test::MemorySoundFiles files;
  SoundManager manager;
};

TEST(SoundManager, StartsTheDeviceAndSharesLoadingSounds) {
  ManagerSetup s;
  EXPECT_EQ(SoundManager::Current(), &s.manager);
  EXPECT_TRUE(s.manager.AudioRunning());
  // A pending file keeps the sound in the loading state, so the second GetSound must find it among
  // the loading sounds and not in the cache.
  s.files.pending.insert({kDecoded, 7});
  auto a = s.manager.GetSound(7, false);
  EXPECT_EQ(s.manager.GetSound(7, false), a);
  auto streamed = s.manager.GetSound(7, true);
  EXPECT_NE(streamed, a);
  // The key is the id doubled, with the lowest bit set for a streamed sound: 7 gives 14 and 15.
  EXPECT_EQ(a->Key(), 14);
  EXPECT_EQ(streamed->Key(), 15);
  EXPECT_FLOAT_EQ(s.manager.GetBusGain(99), 0.0f);
}

TEST(SoundManager, EveryIdOfEitherKindHasItsOwnSound) {
  ManagerSetup s;
  // Ids from packets cover the whole signed range; 5 and 5 - 2^31 differ.
  const int32_t ids[] = {5, INT32_MIN + 5, 1 << 30, INT32_MAX, INT32_MIN, -1};
  // A key doubled in 32 bits would fail here: 5 and 5 - 2^31 would both become 10, because 2 *
  // 2^31 wraps to 0. The 64-bit set and the set of pointers each show such a clash as a smaller
  // size.
  std::set<uint64_t> keys;
  std::set<SoundAsset*> sounds;
  for (const int32_t id : ids) {
    for (const bool streamed : {false, true}) {
      s.files.pending.insert({streamed ? kStreamed : kDecoded, id});
      auto sound = s.manager.GetSound(id, streamed);
      ASSERT_TRUE(sound) << id;
      EXPECT_EQ(s.manager.GetSound(id, streamed), sound) << id;
      EXPECT_EQ(sound->Id(), id);
      keys.insert(sound->Key());
      sounds.insert(sound.get());
    }
  }
  // Six ids in two kinds make twelve different keys.
  EXPECT_EQ(keys.size(), 2 * std::size(ids));
  EXPECT_EQ(sounds.size(), 2 * std::size(ids));
}

TEST(SoundManager, VolumeSettingsScaleTheBuses) {
  // With the scale of the manager, 680 is full gain and 340 is half. Effects drive bus 1 and music
  // drives bus 2.
  int effects = 680;
  int music = 340;
  ManagerSetup s("dummy", {[&] { return effects * SoundManager::kVolumeScale; },
                           [&] { return music * SoundManager::kVolumeScale; }, [] { return 1.0f; },
                           [] { return 1.0f; }, [] { return 1.0f; }});
  s.manager.Update(0.01f);
  // The limit of 0.75 lies halfway between full gain and the expected 0.5, so the wait ends only
  // when the setting has reached the bus.
  ASSERT_TRUE(s.RunUntil([&] { return s.manager.GetBusGain(2) < 0.75f; }));
  EXPECT_NEAR(s.manager.GetBusGain(1), 1.0f, 1e-6f);
  EXPECT_NEAR(s.manager.GetBusGain(2), 0.5f, 1e-6f);
}

TEST(SoundAssets, DecodedSoundFillsExactlyTheHeadersFramesAndGivesTheSlotBack) {
  ManagerSetup s;
  // The Ogg data holds 8000 frames; the header says 5000 and 20000.
  const test::OggStream ogg = test::EncodeSine(2, 22050, 8000, 300.0f);
  s.AddDecoded(1, 5000, ogg, 22050, 2);
  s.AddDecoded(2, 20000, ogg, 22050, 2);
  auto shorter = s.manager.GetSound(1, false);
  auto longer = s.manager.GetSound(2, false);
  // Keys 2 and 4 belong to the decoded sounds 1 and 2.
  ASSERT_TRUE(s.RunUntil([&] { return s.manager.IsCached(2) && s.manager.IsCached(4); }));
  for (const auto& sound : {shorter, longer}) {
    EXPECT_EQ(sound->State(), kSoundReady);
    // The slot is needed only while decoding. A cached sound that kept it would soon leave none
    // for the sounds still loading.
    EXPECT_FALSE(sound->HoldsStreamSlot());
    auto buffers = sound->Buffers();
    ASSERT_EQ(buffers->size(), 1u);
    // The header decides the length in both directions: 5000 frames cut the Ogg data short, and
    // 20000 leave 12000 frames that the decoder never fills.
    EXPECT_EQ((*buffers)[0]->Readable(0), (*buffers)[0]->Frames());  // the rest plays as silence
    EXPECT_EQ((*buffers)[0]->Channels(), 2u);
    // Two channels of 4-byte floats make 8 bytes a frame, so the shorter sound counts 5000 * 8 =
    // 40000 bytes.
    EXPECT_EQ(sound->ByteSize(), (*buffers)[0]->Frames() * 8u);
  }
  EXPECT_EQ((*shorter->Buffers())[0]->Frames(), 5000u);
  EXPECT_EQ(s.manager.Device()->StreamSlotsInUse(), 0);
}

TEST(SoundAssets, BadFilesFailWithoutBorrowingASlot) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  const test::OggStream ogg = test::EncodeSine(1, 22050, 2000, 300.0f);
  std::vector<uint8_t> badMagic = test::SoundFile(100, 22050, 1, {}, ogg.bytes);
  badMagic[0] = 'X';
  // Without parts and Ogg data the file is just the 24-byte header, and its last byte is the low
  // byte of the part count.
  std::vector<uint8_t> table = test::SoundFile(100, 22050, 1, {}, {});
  table[23] = 200;  // 200 parts in a 24-byte file
  const Case cases[] = {
      {"magic", badMagic},
      {"three channels", test::SoundFile(100, 22050, 3, {}, ogg.bytes)},
      {"no channels", test::SoundFile(100, 22050, 0, {}, ogg.bytes)},
      {"rate 0", test::SoundFile(100, 0, 1, {}, ogg.bytes)},
      {"rate too high", test::SoundFile(100, 1000000, 1, {}, ogg.bytes)},
      {"too many frames", test::SoundFile(1u << 30, 22050, 1, {}, ogg.bytes)},
      {"part table past the end", table},
      {"short header", {'V', 'R', 'N', 'A', 0, 0}},
  };
  // A new manager for each case starts the slot and request counts at zero.
  for (const Case& c : cases) {
    ManagerSetup s;
    s.files.files[{kDecoded, 3}] = c.file;
    auto sound = s.manager.GetSound(3, false);
    // A single update both fetches the file and judges its header, before any stream slot is
    // taken.
    s.manager.Update(0.02f);
    EXPECT_EQ(sound->State(), kSoundBadData) << c.what;
    EXPECT_EQ(s.manager.Device()->StreamSlotsInUse(), 0) << c.what;
    for (int i = 0; i < 3; ++i) s.manager.Update(0.02f);
    EXPECT_EQ(s.files.requests, 1) << c.what;  // dropped from the loading list, never asked again
  }
  // Here the file is neither present nor pending. That ends as missing, a state apart from the bad
  // data above.
  ManagerSetup missing;
  auto sound = missing.manager.GetSound(4, true);
  missing.manager.Update(0.02f);
  EXPECT_EQ(sound->State(), kSoundMissing);
}

TEST(SoundAssets, WaitsForAFreeSlotAndAskAgainEachUpdate) {
  ManagerSetup s;
  // The encoding is as long as the header says, so only the lack of a slot can hold this sound
  // back.
  s.AddDecoded(5, 1000, test::EncodeSine(1, 22050, 1000, 300.0f), 22050);
  std::vector<StreamSlot*> taken;
  {
    std::lock_guard<std::mutex> lock(DeviceMutex());
    // Taking all the slots forces the sound to stay in the loading state, although its file is
    // ready.
    for (int i = 0; i < AudioDevice::kStreamSlots; ++i) taken.push_back(s.manager.Device()->AcquireStreamSlot());
  }
  auto sound = s.manager.GetSound(5, false);
  for (int i = 0; i < 3; ++i) s.manager.Update(0.02f);
  EXPECT_EQ(sound->State(), kSoundLoading);
  // Three updates make three requests: a sound that finds no slot asks for its file again on the
  // next update and does not fail.
  EXPECT_EQ(s.files.requests, 3);
  // One free slot is enough for the waiting sound to go on.
  s.manager.Device()->ReleaseStreamSlot(taken.back());
  ASSERT_TRUE(s.RunUntil([&] { return sound->State() == kSoundReady && !sound->HoldsStreamSlot(); }));
  // The sound has given its slot back, so the five in use are those this test still holds out of
  // six.
  EXPECT_EQ(s.manager.Device()->StreamSlotsInUse(), 5);
}

TEST(SoundAssets, ASoundThatNeverDecodesTimesOutAndFreesItsSlot) {
  ManagerSetup s;
  const test::OggStream ogg = test::EncodeSine(1, 22050, 22050, 300.0f);
  // The headers and half of the first audio page: the decoder never gets further.
  const size_t cut = ogg.headerEnd + (ogg.pageEnds[ogg.pageEnds.size() / 2] - ogg.headerEnd) / 3;
  s.files.files[{kDecoded, 6}] =
      test::SoundFile(22050, 22050, 1, {}, std::vector<uint8_t>(ogg.bytes.begin(), ogg.bytes.begin() + cut));
  // The first wait uses short updates, so that the sound gets its slot long before the ten seconds
  // without progress are over. Only the second wait lets the time run.
  auto sound = s.manager.GetSound(6, false);
  ASSERT_TRUE(s.RunUntil([&] { return sound->HoldsStreamSlot(); }));
  EXPECT_EQ(s.manager.Device()->StreamSlotsInUse(), 1);
  // Updates of a second each: the decoder makes no progress for ten of them.
  ASSERT_TRUE(s.RunUntil([&] { return sound->IsFailed(); }, 1.0f));
  // A failed sound must return its slot as a finished one does, or broken files would use up the
  // slots one by one.
  EXPECT_FALSE(sound->HoldsStreamSlot());
  EXPECT_EQ(s.manager.Device()->StreamSlotsInUse(), 0);
}

TEST(SoundAssets, ReleasingADecodingSoundDetachesItAndReturnsItsSlot) {
  ManagerSetup s;
  // Three seconds of stereo sound (132300 frames at 44100 Hz) keep the decoder busy well past the
  // single update below.
  s.AddDecoded(8, 132300, test::EncodeSine(2, 44100, 132300, 300.0f), 44100, 2);
  // The asset is made directly and not through GetSound, so the manager has no reference to it and
  // the reset below really destroys it in the middle of decoding.
  auto sound = std::make_shared<SoundAsset>(false, s.manager.Holder());
  sound->Init(&s.files, 8);
  sound->Update(0.02f);
  ASSERT_EQ(sound->State(), kSoundDecoding);
  EXPECT_EQ(s.manager.Device()->StreamSlotsInUse(), 1);
  sound.reset();
  EXPECT_EQ(s.manager.Device()->StreamSlotsInUse(), 0);
  // Chunks still on their way reach no freed asset.
  for (int i = 0; i < 20; ++i) {
    // Twenty rounds of 3 ms give the decoder thread time to post chunks for the asset that is
    // gone, and each round delivers what has arrived.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    s.registry.DeliverMainThreadMessages();
  }
  // The returned slot can be borrowed again.
  StreamSlot* next = s.manager.Device()->AcquireStreamSlot();
  EXPECT_NE(next, nullptr);
  s.manager.Device()->ReleaseStreamSlot(next);
}

TEST(SoundAssets, StreamedSoundIsPlayableAfterThreeParts) {
  ManagerSetup s;
  const test::OggStream ogg = test::EncodeSine(1, 22050, 22050, 300.0f);
  // The table starts with the file's own id, because the data behind the header is the first part.
  // The four groups after it bring the total to five.
  s.files.files[{kStreamed, 9}] = test::SoundFile(22050, 22050, 1, {9, 101, 102, 103, 104}, ogg.bytes);
  for (int32_t group = 101; group <= 104; ++group) s.files.files[{kStreamed, group}] = ogg.bytes;
  auto sound = s.manager.GetSound(9, true);
  std::vector<bool> ready;
  std::vector<int32_t> states;
  // One part arrives on each update. The third makes the sound ready to play, while its state
  // stays at loading through the fourth and changes with the fifth.
  for (int i = 0; i < 5; ++i) {
    s.manager.Update(0.02f);
    ready.push_back(sound->IsReady());
    states.push_back(sound->State());
  }
  EXPECT_EQ(ready, (std::vector<bool>{false, false, true, true, true}));
  EXPECT_EQ(states[3], kSoundLoading);
  EXPECT_EQ(states[4], kSoundReady);
  EXPECT_EQ(sound->Buffers()->size(), 5u);
  // The parts are kept as encoded data and not turned into samples at loading time.
  EXPECT_TRUE(sound->Format().encoded);
}

TEST(SoundCache, EvictsTheLeastRecentlyUsedUntilTheBudgetHolds) {
  ManagerSetup s;
  const test::OggStream ogg = test::EncodeSine(2, 44100, 2000, 300.0f);
  // A frame of stereo floats takes 8 bytes, so this is 1310720 frames. The size comes from the
  // header, and the 2000 encoded frames are enough.
  const uint32_t tenMiB = 10 * 1024 * 1024 / 8;  // stereo float frames
  for (int32_t id = 1; id <= 3; ++id) s.AddDecoded(id, tenMiB, ogg, 44100, 2);
  s.AddDecoded(4, 2 * tenMiB, ogg, 44100, 2);
  // Waiting for each sound before asking for the next fixes the order of use as 1, 2, 3.
  for (int32_t id = 1; id <= 3; ++id) {
    s.manager.GetSound(id, false);
    ASSERT_TRUE(s.RunUntil([&] { return s.manager.IsCached(id * 2); }));
  }
  // Three sounds of 10 MiB leave 10 MiB free, so the default budget is 40 MiB.
  EXPECT_EQ(s.manager.CacheRemaining(), 10 * 1024 * 1024);
  // A request for a cached sound counts as a use and changes the order to 2, 3, 1.
  s.manager.GetSound(1, false);  // now the most recently used
  // Sound 4 needs 20 MiB and finds 10 free. Evicting sound 2 gives just enough, so the loop must
  // stop there, with 0 left and sounds 3 and 1 still cached.
  s.manager.GetSound(4, false);
  ASSERT_TRUE(s.RunUntil([&] { return s.manager.IsCached(8); }));
  EXPECT_EQ(s.manager.CacheRemaining(), 0);
  EXPECT_TRUE(s.manager.IsCached(2));
  EXPECT_FALSE(s.manager.IsCached(4));
  EXPECT_TRUE(s.manager.IsCached(6));

}

TEST(SoundCache, EvictionStopsOnAnEmptyList) {
  // A sound larger than the whole budget: nothing is left to evict, and the loop stops there.
  ManagerSetup s;
  // The budget is far below the 8000 bytes of the sound (1000 stereo frames of 8 bytes).
  s.manager.SetCacheBudget(1024);
  s.AddDecoded(5, 1000, test::EncodeSine(2, 44100, 2000, 300.0f), 44100, 2);
  s.manager.GetSound(5, false);
  ASSERT_TRUE(s.RunUntil([&] { return s.manager.IsCached(10); }));
  EXPECT_EQ(s.manager.CachedCount(), 1u);
  // The sound is cached all the same and the room left goes negative: 1024 - 8000 = -6976. The
  // count must therefore stay signed.
  EXPECT_EQ(s.manager.CacheRemaining(), 1024 - 8000);
}

TEST(SoundCache, TheAgeSweepDropsOldSoundsNothingHolds) {
  ManagerSetup s;
  const test::OggStream ogg = test::EncodeSine(1, 22050, 2000, 300.0f);
  for (int32_t id = 1; id <= 3; ++id) s.AddDecoded(id, 1000, ogg, 22050);
  std::shared_ptr<SoundAsset> held;
  // Only sound 1 keeps a reference outside the cache. Sound 2 has the same age, so holding is the
  // one difference between them in the sweep.
  for (int32_t id = 1; id <= 2; ++id) {
    auto sound = s.manager.GetSound(id, false);
    if (id == 1) held = sound;
    ASSERT_TRUE(s.RunUntil([&] { return s.manager.IsCached(id * 2); }));
  }
  const int64_t before = s.manager.CacheRemaining();
  // Sound 3 comes five sweeps later; after the age of the first two, only
  // the one nothing else holds goes, and the younger one stays.
  for (int i = 0; i < 5; ++i) s.manager.SweepCache(10);
  s.manager.GetSound(3, false);
  ASSERT_TRUE(s.RunUntil([&] { return s.manager.IsCached(6); }));
  // Age is counted in sweeps and not in seconds. After these four, sounds 1 and 2 are nine old and
  // sound 3 is four.
  for (int i = 0; i < 4; ++i) s.manager.SweepCache(10);
  EXPECT_EQ(s.manager.CachedCount(), 3u) << "nine sweeps: nothing is ten old yet";
  // The tenth sweep brings sounds 1 and 2 to the limit, and only sound 2 is free to go.
  s.manager.SweepCache(10);
  EXPECT_TRUE(s.manager.IsCached(2)) << "still held elsewhere";
  EXPECT_FALSE(s.manager.IsCached(4));
  EXPECT_TRUE(s.manager.IsCached(6));
  EXPECT_EQ(s.manager.CacheRemaining(), before) << "sound 3 took the room sound 2 gave back";
  // Being held does not make a sound young again: once the reference is gone, the very next sweep
  // drops it.
  held.reset();
  s.manager.SweepCache(10);
  EXPECT_FALSE(s.manager.IsCached(2));
  EXPECT_TRUE(s.manager.IsCached(6));
}

// A ready sound and an instance of it waiting on bus 1.
SoundInstance* WaitingInstance(ManagerSetup& s, int32_t id, int32_t loops) {
  s.AddDecoded(id, 22050, test::EncodeSine(1, 22050, 22050, 300.0f), 22050);
  auto sound = s.manager.GetSound(id, false);
  // An ASSERT can only be used in a function that returns void, so this helper has to use EXPECT.
  EXPECT_TRUE(s.RunUntil([&] { return s.manager.IsCached(id * 2); }));
  // The manager releases the instance by itself when it ends. Tests must not read the pointer
  // after an update that may have done so.
  SoundInstance* instance = s.manager.CreateInstance();
  instance->sound = sound;
  instance->busId = 1;
  instance->loops = loops;
  instance->state = kInstanceWaiting;
  return instance;
}

TEST(SoundInstances, DelayStartsOnTheThirdUpdate) {
  ManagerSetup s;
  SoundInstance* instance = WaitingInstance(s, 11, -1);
  instance->delay = 3;
  instance->Play();
  // The channel is bound on the first update, while the delay still runs. Updates one and two
  // leave the instance ready, and the third starts the channel.
  s.manager.Update(0.02f);
  EXPECT_EQ(instance->state, kInstanceReady);
  ASSERT_NE(instance->channel, nullptr);
  EXPECT_EQ(instance->channel->state.load(), kChannelBound);
  s.manager.Update(0.02f);
  EXPECT_EQ(instance->state, kInstanceReady);
  s.manager.Update(0.02f);
  EXPECT_EQ(instance->state, kInstancePlaying);
  EXPECT_EQ(instance->channel->state.load(), kChannelPlaying);
  EXPECT_EQ(instance->channel->loopsLeft, -1);
}

TEST(SoundInstances, FadeOutStopsAtZeroAndReleasesTheChannel) {
  ManagerSetup s;
  SoundInstance* instance = WaitingInstance(s, 12, -1);
  instance->Play();
  s.manager.Update(0.02f);
  ASSERT_EQ(instance->state, kInstancePlaying);
  // The channel is kept in its own variable because it is still checked after the last update has
  // released the instance.
  MixerChannel* channel = instance->channel;
  // The volume moves in a straight line from fadeFrom to targetVolume over fadeDuration. Quarter
  // steps are exact in binary, so the values can be compared with == below.
  instance->fadeFrom = 1.0f;
  instance->targetVolume = 0.0f;
  instance->fadeDuration = 1.0f;
  instance->fadeLeft = 1.0f;
  instance->state = kInstanceFadingOut;
  std::vector<float> volumes;
  for (int i = 0; i < 3; ++i) {
    s.manager.Update(0.25f);
    volumes.push_back(instance->volume);
    EXPECT_FLOAT_EQ(channel->volume.load(), instance->volume);
  }
  EXPECT_EQ(volumes, (std::vector<float>{0.75f, 0.5f, 0.25f}));
  // The fourth quarter reaches 0.0: the instance stops and is released on that update.
  s.manager.Update(0.25f);
  EXPECT_EQ(s.manager.InstanceCount(), 0);
  EXPECT_EQ(channel->state.load(), kChannelFree);
}

TEST(SoundInstances, OtherScenesStopTheirSoundsAndFailedSoundsStopTheirInstances) {
  ManagerSetup s;
  s.manager.SetSceneId(5);
  SoundInstance* anyScene = WaitingInstance(s, 13, -1);
  SoundInstance* otherScene = WaitingInstance(s, 14, -1);
  // The other instance keeps its default scene and so survives in scene 5.
  otherScene->sceneId = 4;
  // Three bytes are too short for a header, so this sound fails on its first update.
  s.files.files[{kDecoded, 15}] = {1, 2, 3};
  SoundInstance* broken = s.manager.CreateInstance();
  broken->sound = s.manager.GetSound(15, false);
  broken->state = kInstanceWaiting;
  ASSERT_EQ(s.manager.InstanceCount(), 3);
  // The failed sound stops its instance before the instances run: it is released on this update.
  s.manager.Update(0.02f);
  // Only the broken instance is gone. The one from the other scene has just been asked to stop and
  // needs one more update to be released.
  EXPECT_EQ(s.manager.InstanceCount(), 2);
  EXPECT_EQ(otherScene->state, kInstanceStopRequested);
  // Play was never called on this instance, so it gets ready but does not start.
  EXPECT_EQ(anyScene->state, kInstanceReady);
  s.manager.Update(0.02f);
  EXPECT_EQ(s.manager.InstanceCount(), 1);
  EXPECT_EQ(anyScene->state, kInstanceReady);
}

TEST(SoundInstances, NoFreeChannelEndsTheInstanceAtOnce) {
  ManagerSetup s;
  SoundInstance* first = WaitingInstance(s, 16, -1);
  first->Play();
  {
    std::lock_guard<std::mutex> lock(MixerLock());
    for (int32_t c = 0; c < Mixer::kChannelCount; ++c) {
      MixerChannel& channel = s.manager.Device()->GetMixer()->Channel(c);
      // Claiming the free channels leaves none to bind, though none of them plays. The instance
      // must then end and not wait for a channel.
      if (channel.state.load() == kChannelFree) channel.state.store(kChannelClaimed);
    }
  }
  s.manager.Update(0.02f);
  EXPECT_EQ(s.manager.InstanceCount(), 0);
  std::lock_guard<std::mutex> lock(MixerLock());
  // The channels are cleared by hand because no instance owns them. The lock was taken after the
  // setup was built, so it is released before the manager resets.
  for (int32_t c = 0; c < Mixer::kChannelCount; ++c) Mixer::ClearChannel(s.manager.Device()->GetMixer()->Channel(c));
}

// The music that plays is the manager's current track: a track change fades
// it out while the next one takes its place (and stays the music once the
// faded one has gone), and a stop without a fade ends the music at once.
TEST(SoundOutput, MusicFadesOutOnATrackChange) {
  ManagerSetup s;
  // Music streams: a header file naming its parts, then the parts.
  const test::OggStream ogg = test::EncodeSine(1, 22050, 22050, 300.0f);
  for (uint32_t id : {20u, 21u}) {
    // Sound 20 gets parts 301 to 304 and sound 21 gets 311 to 314, so the two tracks share no
    // group.
    const uint32_t parts = 100 + 10 * id;
    s.files.files[{kStreamed, static_cast<int32_t>(id)}] =
        test::SoundFile(22050, 22050, 1, {id, parts + 1, parts + 2, parts + 3, parts + 4}, ogg.bytes);
    for (uint32_t part = parts + 1; part <= parts + 4; ++part) s.files.files[{kStreamed, static_cast<int32_t>(part)}] = ogg.bytes;
  }
  SoundInstance* first = PlaySoundMusic(20, 255, false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(s.manager.currentTrack, first);
  EXPECT_EQ(s.manager.currentTrackId, 20);
  // The first track must really be playing, or the change would stop it at once and there would be
  // no fade to check.
  ASSERT_TRUE(s.RunUntil([&] { return first->state == kInstancePlaying && first->channel != nullptr; }));
  SoundInstance* second = PlaySoundMusic(21, 255, false);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->state, kInstanceFadingOut);
  EXPECT_FLOAT_EQ(first->fadeLeft, SoundManager::kMusicFadeOutSeconds);
  EXPECT_EQ(s.manager.currentTrack, second);
  EXPECT_EQ(s.manager.currentTrackId, 21);
  // Two instances exist during the change, and the music is the new one from the moment it is
  // requested.
  EXPECT_EQ(s.manager.MusicInstance(), second);
  // The faded track goes once its volume is down; the new one plays on.
  ASSERT_TRUE(s.RunUntil([&] { return s.manager.InstanceCount() == 1; }));
  EXPECT_EQ(s.manager.MusicInstance(), second);
  EXPECT_EQ(s.manager.currentTrack, second);
  EXPECT_EQ(CurrentSoundMusicId(s.manager), 21);
  ASSERT_TRUE(s.RunUntil([&] { return second->state == kInstancePlaying; }));
  // Without a fade the manager forgets the track during the call, but the instance itself goes
  // only with a later update.
  s.manager.StopMusic(false, false);
  EXPECT_EQ(second->state, kInstanceStopRequested);
  EXPECT_EQ(s.manager.currentTrack, nullptr);
  EXPECT_EQ(s.manager.currentTrackId, -1);
  EXPECT_EQ(s.manager.MusicInstance(), nullptr);
  // The stopped track goes too, and with it every pointer to it.
  ASSERT_TRUE(s.RunUntil([&] { return s.manager.InstanceCount() == 0; }));
}

// The whole road: a decoded 441 Hz sine through the manager, the mixer and
// SDL's disk driver, whose file holds what the sound card would have played.
TEST(SoundOutput, DiskDriverCapturesTheExpectedMix) {
  const std::string path = testing::TempDir() + "hlx_audio_capture.raw";
  std::remove(path.c_str());
  // SDL reads the variable when it opens the disk device, so it is set before the manager is
  // built.
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  {
    ManagerSetup s("disk");
    ASSERT_TRUE(s.manager.AudioRunning());
    // The sine has a peak of 0.5 and a period of exactly 100 frames, which makes the numbers below
    // easy to predict.
    s.AddDecoded(20, 44100, test::EncodeSine(1, 44100, 44100, 441.0f, 0.5f));
    auto sound = s.manager.GetSound(20, false);
    ASSERT_TRUE(s.RunUntil([&] { return s.manager.IsCached(40); }));
    SoundInstance* instance = s.manager.CreateInstance();
    instance->sound = sound;
    instance->busId = 1;
    instance->state = kInstanceWaiting;
    instance->Play();
    // The instance plays once and is released at its end, so a count of zero means that the mixer
    // is through with it. The block then ends and shuts the device down before the file is read.
    ASSERT_TRUE(s.RunUntil([&] { return s.manager.InstanceCount() == 0; }));
    // Three output buffers may still be on their way to the file.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  unsetenv("SDL_DISKAUDIOFILE");
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A frame is two 16-bit samples, left before right, so 4 bytes.
  const size_t written = bytes.size() / 4;
  ASSERT_GT(written, 44100u);
  std::vector<int16_t> allLeft(written);
  std::vector<int16_t> allRight(written);
  for (size_t i = 0; i < written; ++i) {
    std::memcpy(&allLeft[i], &bytes[i * 4], 2);
    std::memcpy(&allRight[i], &bytes[i * 4 + 2], 2);
  }
  // A busy machine may starve the sound card for a buffer or two: the card
  // then plays silence and the mix goes on where it was. Such stretches of
  // digital silence are left out; nothing of the sound is lost in them.
  std::vector<int16_t> left;
  std::vector<int16_t> right;
  for (size_t i = 0; i < written;) {
    size_t run = 0;
    while (i + run < written && allLeft[i + run] == 0 && allRight[i + run] == 0) ++run;
    // The sine itself is never zero for so long: around a crossing it moves by about 11585 * 2 *
    // pi / 100 = 728 a frame. Shorter runs are kept and pass one frame at a time, so the loop
    // always moves on.
    if (run >= 8) {
      i += run;
      continue;
    }
    left.push_back(allLeft[i]);
    right.push_back(allRight[i]);
    ++i;
  }
  const size_t frames = left.size();
  // The sound starts at the first sample of at least 200, which skips whatever quiet the file has
  // in front.
  size_t first = 0;
  while (first < frames && std::abs(left[first]) < 200) ++first;
  ASSERT_LT(first + 36000, frames);
  int peak = 0;
  int crossings = 0;
  int differences = 0;
  // The first 2000 frames are left out so that the start of the sound does not affect the result.
  // The window of 34000 frames ends well before the sound does.
  for (size_t i = first + 2000; i < first + 36000; ++i) {
    peak = std::max(peak, std::abs(static_cast<int>(left[i])));
    if (left[i - 1] < 0 && left[i] >= 0) ++crossings;
    if (std::abs(left[i] - right[i]) > 1) ++differences;
  }
  // Centre pan: each side at 0.7071 of the sine's 0.5.
  EXPECT_NEAR(peak, 0.5 * 0.70710677 * 32767, 32767 * 0.03);
  // A rising crossing comes once a period: 34000 * 441 / 44100 = 340.
  EXPECT_NEAR(crossings, 34000 * 441 / 44100, 3);
  EXPECT_EQ(differences, 0);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace hlx
