/*
 * Runs the sound operations against a SoundManager on the "dummy" driver and inspects the voices
 * and mixer buses they leave behind. The fixture marks its sound files as pending, so a voice
 * never gets past waiting and its fields can be read as the operation set them. Tests therefore
 * check requests, such as playRequested or kInstanceStopRequested, and not sound being played. The
 * last two tests cover the rate calculation and the operations once the manager has been reset.
 */
#include <gtest/gtest.h>

#include <memory>

#include "audio/SoundManager.h"
#include "core/threads/WorkerRegistry.h"
#include "ops/SoundOperations.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/ops/OpsTestSupport.h"

namespace hlx::test {
namespace {

// Owns the whole set-up of a test. The manager is declared last and so destroyed first, while the
// registry and the files it was given in Init still exist.
struct SoundOps {
  SoundOps() {
    RegisterSoundOperations(const_cast<ScriptOpcodeTable&>(ops.Table()));
    UseAudioDriver("dummy");
    auto full = [] { return 1.0f; };
    manager.Init(&files, {full, full, full, full, full}, nullptr, registry);
    // The sounds stay loading: the voices wait in their first state.
    for (int32_t id = 0; id < 20; ++id) {
      files.pending.insert({SoundAsset::kDecodedArchive, id});
      files.pending.insert({SoundAsset::kStreamedArchive, id});
    }
  }
  // The test without audio has already called Reset itself, so there it runs a second time.
  ~SoundOps() { manager.Reset(); }
  // Voices of a sound id, in pool order.
  std::vector<SoundInstance*> Voices(int32_t id) {
    std::vector<SoundInstance*> out;
    for (int32_t i = 0; i < manager.InstanceCount(); ++i) {
      SoundInstance* v = manager.ActiveInstance(i);
      // A voice may have no sound, so the pointer is tested before its id is read.
      if (v->sound && v->sound->Id() == id) out.push_back(v);
    }
    return out;
  }
  OpsMachine ops;
  WorkerRegistry registry;
  MemorySoundFiles files;
  SoundManager manager;
};

TEST(SoundOperationsTest, MusicStartsOnceAndCrossFadesToTheNext) {
  SoundOps f;
  ASSERT_TRUE(f.manager.AudioRunning());
  ASSERT_EQ(f.ops.Run("PlayMusic", {5}), ScriptStatus::Continue);
  SoundInstance* first = f.manager.MusicInstance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->category, kCategoryMusic);
  EXPECT_EQ(first->busId, 7);
  EXPECT_EQ(first->playRequested, 1);
  // The same id changes nothing, not even the volume.
  ASSERT_EQ(f.ops.Run("PlayMusicAtVolume", {5, 10, 0}), ScriptStatus::Continue);
  EXPECT_EQ(f.manager.MusicInstance(), first);
  // The volume of 10 in the second call was ignored because id 5 was already the music.
  EXPECT_FLOAT_EQ(first->volume, 1.0f);
  EXPECT_EQ(f.manager.InstanceCount(), 1);

  ASSERT_EQ(f.ops.Run("PlayMusic", {6}), ScriptStatus::Continue);
  SoundInstance* next = f.manager.MusicInstance();
  ASSERT_NE(next, first);
  EXPECT_EQ(first->state, kInstanceStopRequested) << "not yet sounding: stopped outright";
  // The new music begins at a third of its volume and is set to rise to 1.0, with a fade duration
  // of 1.5 and a delay of 25.
  EXPECT_FLOAT_EQ(next->volume, 0.333f);
  EXPECT_FLOAT_EQ(next->targetVolume, 1.0f);
  EXPECT_FLOAT_EQ(next->fadeDuration, 1.5f);
  EXPECT_EQ(next->delay, 25);
  EXPECT_EQ(next->playRequested, 0) << "the delay starts it";

  ASSERT_EQ(f.ops.Run("StopMusic", {}), ScriptStatus::Continue);
  EXPECT_EQ(f.manager.MusicInstance(), nullptr);
  EXPECT_EQ(next->state, kInstanceStopRequested);
}

TEST(SoundOperationsTest, JinglePausesTheMusicAndVolumeZeroOnlyStopsIt) {
  SoundOps f;
  ASSERT_EQ(f.ops.Run("PlayMusic", {5}), ScriptStatus::Continue);
  SoundInstance* music = f.manager.MusicInstance();
  ASSERT_EQ(f.ops.Run("PlayJingleAtVolume", {9, 0, 255}), ScriptStatus::Continue);
  SoundInstance* jingle = f.manager.InterruptingInstance();
  ASSERT_NE(jingle, nullptr);
  EXPECT_EQ(f.manager.InterruptingId(), 9);
  EXPECT_EQ(jingle->category, kCategoryMusicInterrupt);
  EXPECT_EQ(music->paused, 1);
  // The same jingle again: nothing.
  ASSERT_EQ(f.ops.Run("PlayJingle", {9, 0}), ScriptStatus::Continue);
  EXPECT_EQ(f.manager.InterruptingInstance(), jingle);
  // Counted while the first jingle still has its voice, so that an added voice for id 10 would
  // show below.
  const int32_t voices = f.manager.InstanceCount();
  ASSERT_EQ(f.ops.Run("PlayJingleAtVolume", {10, 0, 0}), ScriptStatus::Continue);
  EXPECT_EQ(f.manager.InterruptingInstance(), nullptr);
  EXPECT_EQ(jingle->state, kInstanceStopRequested);
  // Ending the jingle also lets the music go on, even though the call named another jingle.
  EXPECT_EQ(music->paused, 0);
  EXPECT_EQ(f.manager.InstanceCount(), voices) << "volume 0 starts nothing";
}

TEST(SoundOperationsTest, HeldSoundsWaitForTheirTag) {
  SoundOps f;
  // id, loops, delay, volume, rate, tag.
  ASSERT_EQ(f.ops.Run("PlayHeldSound", {3, 2, 0, 128, 300, 5}), ScriptStatus::Continue);
  ASSERT_EQ(f.Voices(3).size(), 1u);
  SoundInstance* held = f.Voices(3)[0];
  EXPECT_EQ(held->tag, 5);
  EXPECT_EQ(held->hold, 1);
  // The 2 passed as loops is held as 1, while the rate of 300 goes into pitch unchanged.
  EXPECT_EQ(held->loops, 1);
  EXPECT_EQ(held->pitch, 300u);
  EXPECT_EQ(held->playRequested, 0);
  ASSERT_EQ(f.ops.Run("ReleaseTaggedSounds", {5}), ScriptStatus::Continue);
  // Release finds the voice by its tag, clears the hold and asks for play; until then a delay of 0
  // did not start it.
  EXPECT_EQ(held->hold, 0);
  EXPECT_EQ(held->playRequested, 1);
  ASSERT_EQ(f.ops.Run("StopTaggedSounds", {5}), ScriptStatus::Continue);
  EXPECT_EQ(held->state, kInstanceStopRequested);
  EXPECT_EQ(held->tag, -1);
  // The state is put back by hand so that a second stop would be seen if it still reached this
  // voice. It cannot, as the first stop set the tag to -1.
  held->state = kInstanceWaiting;
  ASSERT_EQ(f.ops.Run("StopTaggedSounds", {5}), ScriptStatus::Continue);
  EXPECT_EQ(held->state, kInstanceWaiting) << "the tag is gone";

  // Effects: a delay waits, none starts at once; rate below 1 is normal speed.
  ASSERT_EQ(f.ops.Run("PlaySoundEffectAtRate", {4, 1, 7, 255, 0}), ScriptStatus::Continue);
  ASSERT_EQ(f.ops.Run("PlaySoundEffectDefault", {5, 1, 0}), ScriptStatus::Continue);
  ASSERT_EQ(f.ops.Run("PlaySoundEffectOnChannel8", {6, 1, 0, 510}), ScriptStatus::Continue);
  ASSERT_EQ(f.Voices(4).size(), 1u);
  EXPECT_EQ(f.Voices(4)[0]->delay, 7);
  // The delay of 7 holds this one back, while sound 5 with a delay of 0 is asked to play at once.
  EXPECT_EQ(f.Voices(4)[0]->playRequested, 0);
  EXPECT_EQ(f.Voices(4)[0]->pitch, 256u);
  EXPECT_EQ(f.Voices(5)[0]->playRequested, 1);
  EXPECT_EQ(f.Voices(5)[0]->busId, 6);
  EXPECT_EQ(f.Voices(6)[0]->busId, 8);
  // 255 is full volume, so 510 would be 2.0 before the cap.
  EXPECT_FLOAT_EQ(f.Voices(6)[0]->volume, 1.0f) << "volume capped at 1";
}

TEST(SoundOperationsTest, ChannelVolumesAndNewChannels) {
  SoundOps f;
  Mixer* mixer = f.manager.Device()->GetMixer();
  ASSERT_NE(mixer, nullptr);
  struct Case {
    int32_t volume;
    float gain;
  } cases[] = {{131072, 1.0f}, {-1, 0.0f}, {32768, 0.5f}};
  for (const Case& c : cases) {
    ASSERT_EQ(f.ops.Run("SetSoundChannelVolume", {6, c.volume}), ScriptStatus::Continue);
    EXPECT_FLOAT_EQ(mixer->FindBus(6)->gain.load(), c.gain) << c.volume;
  }
  // The operands are the new channel, its parent and its volume: 16384 / 65536 = 0.25.
  ASSERT_EQ(f.ops.Run("AddSoundChannel", {40, 6, 16384}), ScriptStatus::Continue);
  ASSERT_NE(mixer->FindBus(40), nullptr);
  EXPECT_EQ(mixer->FindBus(40)->parent->id, 6);
  EXPECT_FLOAT_EQ(mixer->FindBus(40)->gain.load(), 0.25f);
  ASSERT_EQ(f.ops.Run("AddSoundChannel", {41, 999, 65536}), ScriptStatus::Continue);
  EXPECT_EQ(mixer->FindBus(41)->parent->id, 0) << "an unknown parent: under the root";
}

TEST(SoundOperationsTest, PlaybackRatesStayInTheirBounds) {
  EXPECT_EQ(RandomSoundRate(0, 0, 12345), 256);
  EXPECT_EQ(RandomSoundRate(800, 0, 5), 256);
  EXPECT_EQ(RandomSoundRate(0, 701, 5), 256);
  // A bound of 100 stands for a factor of two around the normal 256. The lowest random number
  // gives 256 / 2 = 128 and the highest 256 * 2 = 512, give or take 1 for rounding. The bounds 800
  // and 701 above are not applied and leave 256.
  EXPECT_EQ(RandomSoundRate(100, 100, 0), 128);
  EXPECT_NEAR(RandomSoundRate(100, 100, 2147483647), 512, 1);
  EXPECT_EQ(RandomSoundRate(0, INT32_MIN, 0), INT32_MAX) << "no float-to-int overflow";
  OpsMachine m;
  RegisterSoundOperations(const_cast<ScriptOpcodeTable&>(m.Table()));
  const int32_t r = m.Int("RandomPlaybackRate", {200, 200});
  // The random number is not known here, so only the limits are checked: bounds of 200 mean a
  // factor of four, 256 / 4 = 64 and 256 * 4 = 1024.
  EXPECT_GE(r, 64);
  EXPECT_LE(r, 1024);
}

TEST(SoundOperationsTest, WithoutAudioThePlaysOnlyPopTheirOperands) {
  SoundOps f;
  f.manager.Reset();
  ASSERT_FALSE(f.manager.AudioRunning());
  ASSERT_EQ(f.ops.Run("PlaySoundEffectAtVolume", {1, 1, 0, 255}), ScriptStatus::Continue);
  ASSERT_EQ(f.ops.Run("PlayHeldSound", {3, 2, 0, 128, 300, 5}), ScriptStatus::Continue);
  ASSERT_EQ(f.ops.Run("PlayMusic", {5}), ScriptStatus::Continue);
  ASSERT_EQ(f.ops.Run("PlayJingle", {9, 0}), ScriptStatus::Continue);
  // Operands left behind would be taken by the script's next operation, so each play must empty
  // the stack even when it does nothing.
  EXPECT_TRUE(f.ops.Ints().empty());
  EXPECT_EQ(f.manager.InstanceCount(), 0);
}

}  // namespace
}  // namespace hlx::test
