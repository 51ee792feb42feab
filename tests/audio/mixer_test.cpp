/*
 * Drives the mixer by hand on a paused dummy device and checks bus gains, voice ranking, looping
 * and streamed decoding. A test fills in mixer channels while holding MixerLock, lets go of the
 * lock, and then calls MixVoices itself, so each pass happens at a known point. Mixed sound
 * collects in the master bus buffer, where it is read and then drained in place of the output.
 * Channels that were set playing are cleared under the lock before their setup is destroyed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/AudioDevice.h"
#include "audio/AudioLocks.h"
#include "core/threads/WorkerRegistry.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/audio/OggFixture.h"

namespace hlx {
namespace {

// The registry and the empty holder are declared before the device, so they are destroyed after
// it. The mixer pointer is borrowed from the device and is valid only as long as the setup lives.
struct MixerSetup {
  MixerSetup() {
    test::UseAudioDriver("dummy");
    device = std::make_shared<SdlAudioDevice>(registry, AudioConfig{});
    device->Open(&idle, AudioConfig{});
    device->Pause();
    mixer = device->GetMixer();
  }
  // Takes what the pass mixed out of the master, as the output would.
  uint32_t Drain() {
    // The frame count comes from channel 0 and stands for both sides. Consuming with zero fill
    // matters because mixing adds to what the buffer holds, so old samples would leak into a later
    // pass.
    SampleBuffer& master = *mixer->MasterBus()->mixBuffer;
    const uint32_t n = master.Readable(0);
    master.Consume(n, true);
    return n;
  }
  WorkerRegistry registry;
  DeviceHolder idle;
  std::shared_ptr<SdlAudioDevice> device;
  Mixer* mixer = nullptr;
};

// Makes a mono sound whose every sample is `value`, so mixed output can be compared with plain
// numbers. Writing from byte 0 is right only because the buffer is new; the frames become readable
// with AdvanceWrite.
std::shared_ptr<SampleBuffer> ConstantSound(uint32_t frames, float value, uint32_t rate = 44100) {
  auto buffer = std::make_shared<SampleBuffer>(frames, 1, rate, FloatPlanar());
  for (uint32_t k = 0; k < frames; ++k) std::memcpy(buffer->MutablePlane(0).data.data() + k * 4, &value, 4);
  buffer->AdvanceWrite(frames);
  return buffer;
}

// Sets a channel up as a playing decoded sound in one step under the lock. `loops` counts repeats
// after the first play, and a negative value repeats without end. Pan -1 sends the full level to
// the left, so a left sample is the sound's value times `volume`.
void BindDecoded(Mixer& mixer, MixerChannel& channel, std::shared_ptr<SampleBuffer> sound, int32_t loops,
                 float volume, bool withBus = true) {
  std::lock_guard<std::mutex> lock(MixerLock());
  channel.parts = std::make_shared<SampleBufferList>(SampleBufferList{sound});
  channel.format = &FloatPlanar();
  channel.source = std::make_shared<PcmSource>(sound);
  channel.bus = withBus ? mixer.MasterBus() : nullptr;
  channel.masterBus = mixer.MasterBus();
  channel.loops = loops;
  channel.loopsLeft = loops;
  channel.volume.store(volume);
  channel.pan.store(-1.0f);
  channel.state.store(kChannelPlaying);
}

TEST(MixerBuses, GainsFollowTheChainClamped) {
  MixerSetup s;
  // The volume sources capture these by reference, so a later assignment reaches the buses at the
  // next RefreshBusGains. 340 / 680 gives the 0.5 expected for bus 2 and for bus 7 below it.
  float effects = 680.0f;
  float music = 340.0f;
  ASSERT_TRUE(s.mixer->CreateDefaultBuses({[&] { return effects / 680.0f; }, [&] { return music / 680.0f; },
                                           VolumeSource(), VolumeSource(), VolumeSource()}));
  s.mixer->RefreshBusGains();
  EXPECT_FLOAT_EQ(s.mixer->BusGain(1), 1.0f);
  EXPECT_FLOAT_EQ(s.mixer->BusGain(2), 0.5f);
  EXPECT_FLOAT_EQ(s.mixer->BusGain(7), 0.5f);  // below the main music
  EXPECT_FLOAT_EQ(s.mixer->BusGain(15), 1.0f);
  EXPECT_TRUE(s.mixer->FindBus(15)->IsInChain(4));
  EXPECT_FALSE(s.mixer->FindBus(15)->IsInChain(5));
  EXPECT_EQ(s.mixer->BusGain(99), 0.0f);

  // An existing id keeps its first bus, volume source included.
  s.mixer->AddBus(1, 44100, 0, [] { return 0.0f; }, 1.0f);
  s.mixer->RefreshBusGains();
  EXPECT_FLOAT_EQ(s.mixer->BusGain(1), 1.0f);
  // The second AddBus passed 1.0 as its last argument, so a weight still at 0.2 shows that the
  // call changed nothing.
  EXPECT_FLOAT_EQ(s.mixer->FindBus(1)->rankWeight, 0.2f);

  struct Case {
    int32_t parentId;
    float parentGain;
    float gain;
    float effective;
  };
  // Parent 60 does not exist: the bus has no parent and its own clamped gain.
  const Case cases[] = {{50, 0.5f, 1.5f, 0.75f}, {0, 1.0f, 1.5f, 1.0f}, {60, 0.0f, 1.5f, 1.0f}};
  // Each case needs an unused id, because adding an existing one would keep the earlier bus and
  // its gain.
  int32_t id = 70;
  for (const Case& c : cases) {
    if (c.parentId == 50) s.mixer->AddBus(50, 44100, 0, [g = c.parentGain] { return g; }, 1.0f);
    s.mixer->AddBus(id, 44100, c.parentId, [g = c.gain] { return g; }, 1.0f);
    s.mixer->RefreshBusGains();
    EXPECT_FLOAT_EQ(s.mixer->BusGain(id), c.effective) << id;
    ++id;
  }
  music = 0.0f;
  s.mixer->RefreshBusGains();
  EXPECT_FLOAT_EQ(s.mixer->BusGain(7), 0.0f);
}

// Of 60 playing voices the three quietest are stopped and the next two go silent, which leaves 55
// audible. When channel 0 is music it still takes up one of the three places, so only channels 1
// and 2 stop.
TEST(MixerRanking, TheQuietestVoicesAreCutNotTheLoudest) {
  struct Case {
    int32_t exemptChannel;  // -1 for none
    std::vector<int32_t> stopped;
    std::vector<int32_t> silent;
  };
  // Channel i plays at volume (i + 1) / 100: channel 0 is the quietest.
  const Case cases[] = {
      {-1, {0, 1, 2}, {3, 4}},
      {0, {1, 2}, {3, 4}},  // music is counted but never cut
  };
  for (const Case& c : cases) {
    MixerSetup s;
    for (int32_t i = 0; i < 60; ++i) {
      MixerChannel& channel = s.mixer->Channel(i);
      std::lock_guard<std::mutex> lock(MixerLock());
      channel.volume.store(static_cast<float>(i + 1) / 100.0f);
      channel.category = i == c.exemptChannel ? kCategoryMusic : kCategoryDefault;
      channel.state.store(kChannelPlaying);
    }
    // Both passes are needed in this order, since the ranking compares the loudness values that
    // the earlier pass stored.
    s.mixer->MixVoices(0.0f);  // loudness of this pass
    s.mixer->MixVoices(1.0f);  // the ranking
    for (int32_t i = 0; i < 60; ++i) {
      const MixerChannel& channel = s.mixer->Channel(i);
      const bool stopped = std::find(c.stopped.begin(), c.stopped.end(), i) != c.stopped.end();
      const bool silent = std::find(c.silent.begin(), c.silent.end(), i) != c.silent.end();
      EXPECT_EQ(channel.state.load(), stopped ? kChannelVoiceLimited : kChannelPlaying) << i;
      if (!stopped) {
        EXPECT_EQ(channel.virtualVoice.load(), silent ? 1 : 0) << i;
      }
    }
    std::lock_guard<std::mutex> lock(MixerLock());
    for (int32_t i = 0; i < 60; ++i) Mixer::ClearChannel(s.mixer->Channel(i));
  }
}

TEST(MixerPass, DecodedSoundsLoopAndSilentVoicesKeepTime) {
  struct Case {
    int32_t loops;
    uint32_t frames;  // mixed before the channel finishes; 0: still playing after 20 passes
  };
  // The sound has 100 frames, so two repeats give 100 * 3 = 300 mixed frames. The endless case
  // stops only at the limit of 20 passes.
  for (const Case& c : {Case{0, 100}, Case{2, 300}, Case{-1, 0}}) {
    MixerSetup s;
    MixerChannel& channel = s.mixer->Channel(5);
    BindDecoded(*s.mixer, channel, ConstantSound(100, 1.0f), c.loops, 1.0f);
    uint32_t total = 0;
    for (int pass = 0; pass < 20 && channel.state.load() == kChannelPlaying; ++pass) {
      s.mixer->MixVoices(0.001f);
      // Draining after each pass keeps room in the master, and the sum is the exact number of
      // frames the channel produced.
      total += s.Drain();
    }
    if (c.frames == 0) {
      EXPECT_EQ(channel.state.load(), kChannelPlaying);
    } else {
      EXPECT_EQ(channel.state.load(), kChannelFinished) << c.loops;
      EXPECT_EQ(total, c.frames) << c.loops;
    }
    std::lock_guard<std::mutex> lock(MixerLock());
    Mixer::ClearChannel(channel);
  }

  // A voice under the audible floor advances exactly as an audible one but adds nothing.
  MixerSetup s;
  // The three channels share one buffer, but BindDecoded gives each its own PcmSource, so their
  // cursors move separately.
  auto sound = ConstantSound(1000, 1.0f);
  BindDecoded(*s.mixer, s.mixer->Channel(0), sound, 0, 1.0f);
  BindDecoded(*s.mixer, s.mixer->Channel(1), sound, 0, 0.005f);
  BindDecoded(*s.mixer, s.mixer->Channel(2), sound, 0, 1.0f, false);  // no bus: never mixed
  s.mixer->MixVoices(0.001f);
  EXPECT_EQ(s.mixer->Channel(1).virtualVoice.load(), 1);
  EXPECT_EQ(s.mixer->Channel(0).source->Cursor(), 1000u);
  EXPECT_EQ(s.mixer->Channel(1).source->Cursor(), 1000u);
  EXPECT_EQ(s.mixer->Channel(2).source->Cursor(), 0u);
  SampleBuffer& master = *s.mixer->MasterBus()->mixBuffer;
  // Exactly 1.0 also proves that the quiet voice added nothing, as it would have raised the sample
  // to 1.005.
  EXPECT_FLOAT_EQ(master.ReadSample(0, 10, true), 1.0f);  // pan -1: all on the left
  EXPECT_FLOAT_EQ(master.ReadSample(1, 10, true), 0.0f);
  s.mixer->MixVoices(0.001f);
  // A channel without a bus stays playing with its cursor at 0; it is passed over, not finished.
  EXPECT_EQ(s.mixer->Channel(2).state.load(), kChannelPlaying);
  std::lock_guard<std::mutex> lock(MixerLock());
  for (int32_t i = 0; i < 3; ++i) Mixer::ClearChannel(s.mixer->Channel(i));
}

TEST(MixerPass, StreamedSoundDecodesPartByPartThroughASlot) {
  MixerSetup s;
  const test::OggStream ogg = test::EncodeSine(2, 44100, 44100, 441.0f, 0.5f);
  ASSERT_GT(ogg.pageEnds.size(), 12u);
  // Three parts cut at page boundaries: the headers and a few pages first.
  const size_t cuts[] = {0, ogg.pageEnds[6], ogg.pageEnds[ogg.pageEnds.size() / 2], ogg.bytes.size()};
  auto parts = std::make_shared<SampleBufferList>();
  for (int p = 0; p < 3; ++p) {
    const size_t length = cuts[p + 1] - cuts[p];
    // Encoded parts hold raw bytes, so the frame count is the byte length and the rate is 0.
    auto part = std::make_shared<SampleBuffer>(static_cast<uint32_t>(length), 1, 0, EncodedBytes());
    std::memcpy(part->MutablePlane(0).data.data(), ogg.bytes.data() + cuts[p], length);
    part->Seal();
    parts->push_back(part);
  }
  // Unlike BindDecoded, this sets no source: the channel gets its samples through a stream slot
  // taken during mixing. Volume and pan stay at their defaults.
  MixerChannel& channel = s.mixer->Channel(0);
  {
    std::lock_guard<std::mutex> lock(MixerLock());
    channel.parts = parts;
    channel.format = &EncodedBytes();
    channel.bus = s.mixer->MasterBus();
    channel.masterBus = s.mixer->MasterBus();
    channel.state.store(kChannelPlaying);
  }
  uint64_t total = 0;
  float peak = 0.0f;
  SampleBuffer& master = *s.mixer->MasterBus()->mixBuffer;
  // Decoding needs the registry's messages delivered between passes, so the passes run inside the
  // pump. The peak is read before Drain, which zeroes the samples.
  ASSERT_TRUE(test::PumpUntil(s.registry, [&] { return channel.state.load() != kChannelPlaying; }, [&] {
    s.mixer->MixVoices(0.001f);
    const uint32_t n = master.Readable(0);
    for (uint32_t k = 0; k < n; ++k) peak = std::max(peak, std::fabs(master.ReadSample(0, k, true)));
    total += s.Drain();
  }));
  EXPECT_EQ(channel.state.load(), kChannelFinished);
  EXPECT_EQ(s.device->StreamSlotsInUse(), 1);  // given back when the sound update releases the channel
  // Each appended part starts a new run of pages, whose first page the decoder skips.
  EXPECT_GT(total, 30000u);
  EXPECT_LE(total, 44100u + 2048u);
  // A sine of amplitude 0.5 at centre pan reaches 0.5 * 0.7071, about 0.354, on each side.
  EXPECT_NEAR(peak, 0.5f * 0.70710677f, 0.05f);
  std::lock_guard<std::mutex> lock(MixerLock());
  // Does the sound update's part by hand: the output is detached first, then the slot goes back to
  // the device, and the channel is cleared last.
  if (channel.streamSlot != nullptr) {
    channel.streamSlot->SetOutput({});
    s.device->ReleaseStreamSlot(channel.streamSlot);
  }
  Mixer::ClearChannel(channel);
}

}  // namespace
}  // namespace hlx
