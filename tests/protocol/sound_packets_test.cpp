// The sound packets on a real sound manager with SDL's dummy audio driver:
// each decoded from its wire form (a short one dropped whole), starting,
// holding, releasing and fading voices, the music, jingles and area music,
// and a group's volume on its mixer bus.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audio/SoundManager.h"
#include "audio/SoundPlayback.h"
#include "core/threads/WorkerRegistry.h"
#include "protocol/SoundPackets.h"
#include "camera/CameraEffect.h"
#include "camera/CameraSystem.h"
#include "net/IsaacRandom.h"
#include "protocol/ServerRequests.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/net/TestPeer.h"
#include "tests/protocol/GameStateTestSupport.h"
#include "world/update/EnvironmentOverride.h"

namespace hlx {
namespace {

using test::kFailed;
using test::kHandled;

struct ListenerServices final : ClientServiceHost {
  CameraSystem* Cameras() override { return cameras; }
  void SetCountdown(int32_t ticks) override { countdown = ticks; }
  void SetMinimapMode(int32_t mode, bool) override { minimapMode = mode; }
  void FadeAreaObjects(int32_t, bool, uint32_t, float, int32_t) override {}
  // The sound packets reach none of these; a call is recorded as unexpected.
  void LeaveWorld(int32_t, bool) override { ++unexpected; }
  void ResetClient() override { ++unexpected; }
  int32_t AverageFrameRate() override { return 50; }
  float CurrentFrameRate() override { return 50.0f; }
  void StoreMachineId(const uint8_t*, const std::string&) override { ++unexpected; }
  void Diagnostic(int32_t) override { ++unexpected; }
  int32_t DisplayLanguage() override { return 0; }
  void SetWalkOption(const String&, int32_t) override { ++unexpected; }
  bool SetEnvironmentOverride(std::unique_ptr<EnvironmentOverride>) override { return ++unexpected, false; }
  int32_t unexpected = 0;
  CameraSystem* cameras = nullptr;
  int32_t countdown = -1;
  int32_t minimapMode = -1;
  bool SoundListener(int32_t& x, int32_t& h, int32_t& y, int32_t& l) override {
    x = lx;
    h = 0;
    y = ly;
    l = level;
    return known;
  }
  bool known = true;
  int32_t lx = 0, ly = 0, level = 0;
};

struct SoundPacketsFixture : test::GameStateFixture {
  SoundPacketsFixture() {
    test::UseAudioDriver("dummy");
    auto full = [] { return 1.0f; };
    manager.Init(&files, {full, full, full, full, full}, nullptr, registry);
    // The sounds stay loading: the voices wait in their first state.
    for (int32_t id = 0; id < 40; ++id) {
      files.pending.insert({SoundAsset::kDecodedArchive, id});
      files.pending.insert({SoundAsset::kStreamedArchive, id});
    }
    State().services = &services;
  }
  ~SoundPacketsFixture() { manager.Reset(); }
  std::vector<SoundInstance*> Voices(int32_t id) {
    std::vector<SoundInstance*> out;
    for (int32_t i = 0; i < manager.InstanceCount(); ++i) {
      SoundInstance* v = manager.ActiveInstance(i);
      if (v->sound && v->sound->Id() == id) out.push_back(v);
    }
    return out;
  }
  WorkerRegistry registry;
  test::MemorySoundFiles files;
  SoundManager manager;
  ListenerServices services;
};

TEST(SoundPackets, EveryPacketDecodesAndAShortOneIsDroppedWhole) {
  struct Case {
    int32_t opcode;
    std::vector<uint8_t> payload;
  };
  const Case cases[] = {
      {131, {0, 0, 0, 1, 1, 0, 0, 255, 1, 0, 0, 9}},
      {2, {0, 0, 0, 2, 1, 0, 0, 255}},
      {53, {0, 0, 0, 3, 1, 0, 0, 255, 1, 0}},
      {127, {0, 0, 0, 4, 1, 0, 0, 255, 1, 0}},
      {134, {0, 5, 0, 0, 0x80, 0}},
      {105, {128 + 100, 0, 0, 6, 0}},
      {10, {1, 7, 0, 0, 0}},
      {76, {0xFF, 0xFF, 0xFF, 0xFF, 128 + 90, 8, 0, 0, 0, 10, 0}},
      {172, {9, 0, 0, 0}},
      {167, {0, 0, 0, 10}},
      {128, {0, 6, 0x80, 0}},
      {159, {0, 9}},
      {160, {0, 9}},
  };
  for (const Case& c : cases) {
    SoundPacketsFixture f;
    EXPECT_EQ(f.Run(c.opcode, c.payload), kHandled) << c.opcode;
    SoundPacketsFixture g;
    std::vector<uint8_t> shorter(c.payload.begin(), c.payload.end() - 1);
    EXPECT_EQ(g.Run(c.opcode, shorter), kFailed) << c.opcode;
    EXPECT_EQ(g.manager.InstanceCount(), 0) << c.opcode;
  }
  SoundPacketsFixture f;
  EXPECT_EQ(f.Run(3, {}), kHandled);
  EXPECT_EQ(f.Run(175, {}), kHandled);
}

TEST(SoundPackets, EffectsPlayAtTheirRateDelayAndBus) {
  SoundPacketsFixture f;
  ASSERT_TRUE(f.manager.AudioRunning());
  // 53: id 3, loops 2, delay 0, volume 128, rate 300.
  ASSERT_EQ(f.Run(53, {0, 0, 0, 3, 2, 0, 0, 128, 1, 44}), kHandled);
  // 127: id 4, delay 30, rate 0 (normal speed).
  ASSERT_EQ(f.Run(127, {0, 0, 0, 4, 1, 0, 30, 255, 0, 0}), kHandled);
  // 2: id 5 at rate 255 on the second effect bus.
  ASSERT_EQ(f.Run(2, {0, 0, 0, 5, 1, 0, 0, 255}), kHandled);
  ASSERT_EQ(f.Voices(3).size(), 1u);
  SoundInstance* a = f.Voices(3)[0];
  EXPECT_EQ(a->pitch, 300u);
  EXPECT_EQ(a->loops, 1);
  EXPECT_EQ(a->busId, kSoundEffectBus);
  EXPECT_NEAR(a->volume, 128.0f / 255.0f, 1e-6);
  EXPECT_EQ(a->playRequested, 1) << "no delay: started at once";
  SoundInstance* b = f.Voices(4)[0];
  EXPECT_EQ(b->delay, 30);
  EXPECT_EQ(b->playRequested, 0);
  EXPECT_EQ(b->pitch, 256u);
  SoundInstance* c = f.Voices(5)[0];
  EXPECT_EQ(c->pitch, 255u);
  EXPECT_EQ(c->busId, kSoundSecondEffectBus);
  // The simple effect: once per id while it plays.
  ASSERT_EQ(f.Run(134, {0, 6, 0, 0, 0x80, 0}), kHandled);
  ASSERT_EQ(f.Run(134, {0, 6, 0, 0, 0x80, 0}), kHandled);
  ASSERT_EQ(f.Voices(6).size(), 1u);
  EXPECT_NEAR(f.Voices(6)[0]->volume, 128.0f / 255.0f, 1e-6);
}

TEST(SoundPackets, HeldVoicesWaitForTheirReleaseAndFadeByTheirValue) {
  SoundPacketsFixture f;
  // 131: id 7, loops 1, delay 0, volume 255, rate 256, value 9.
  ASSERT_EQ(f.Run(131, {0, 0, 0, 7, 1, 0, 0, 255, 1, 0, 0, 9}), kHandled);
  ASSERT_EQ(f.Run(131, {0, 0, 0, 8, 1, 0, 2, 255, 1, 0, 0, 9}), kHandled);
  SoundInstance* first = f.Voices(7)[0];
  SoundInstance* delayed = f.Voices(8)[0];
  EXPECT_EQ(first->hold, 1);
  EXPECT_EQ(first->tag, 9);
  EXPECT_EQ(first->playRequested, 0);
  ASSERT_EQ(f.Run(159, {0, 9}), kHandled);
  EXPECT_EQ(first->hold, 0);
  EXPECT_EQ(first->playRequested, 1);
  EXPECT_EQ(delayed->hold, 0);
  EXPECT_EQ(delayed->playRequested, 0) << "its delay starts it";
  ASSERT_EQ(f.Run(160, {0, 9}), kHandled);
  EXPECT_EQ(first->tag, -1);
  EXPECT_EQ(delayed->tag, -1);
  EXPECT_EQ(first->state, kInstanceStopRequested) << "not sounding yet: stopped";
}

TEST(SoundPackets, MusicJinglesAndAreaMusic) {
  SoundPacketsFixture f;
  // 105: volume 100 (byte minus 128), id 6 in byte order 1032.
  ASSERT_EQ(f.Run(105, {128 + 100, 0, 0, 6, 0}), kHandled);
  SoundInstance* music = f.manager.MusicInstance();
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(CurrentSoundMusicId(f.manager), 6);
  EXPECT_EQ(music->busId, kSoundMusicBus);
  ASSERT_EQ(f.Run(105, {128 + 10, 0, 0, 6, 0}), kHandled);
  EXPECT_EQ(f.manager.MusicInstance(), music) << "the same id changes nothing";
  // 10: a jingle (volume negated, id little-endian) pauses the music.
  ASSERT_EQ(f.Run(10, {1, 12, 0, 0, 0}), kHandled);
  EXPECT_EQ(f.manager.InterruptingId(), 12);
  EXPECT_EQ(music->paused, 1);
  ASSERT_EQ(f.Run(10, {0, 13, 0, 0, 0}), kHandled) << "volume 0: only stops the jingle";
  EXPECT_EQ(f.manager.InterruptingInstance(), nullptr);
  EXPECT_EQ(music->paused, 0);
  // Area music: level 1, tile (10, 20), radius 5; heard only near it on its level.
  auto area = [](uint32_t level, uint32_t x, uint32_t y, uint8_t radius, uint8_t id) {
    const uint32_t packed = (level << 28) | (x << 14) | y;
    return std::vector<uint8_t>{static_cast<uint8_t>(packed >> 24), static_cast<uint8_t>(packed >> 16),
                                static_cast<uint8_t>(packed >> 8), static_cast<uint8_t>(packed), (200 + 128) & 255, id, 0, 0,
                                0, radius, 0};
  };
  f.services.level = 0;
  f.services.lx = 10 * 512;
  f.services.ly = 20 * 512;
  ASSERT_EQ(f.Run(76, area(1, 10, 20, 5, 14)), kHandled);
  EXPECT_EQ(CurrentSoundMusicId(f.manager), 6) << "another level";
  f.services.level = 1;
  f.services.lx = 16 * 512;
  ASSERT_EQ(f.Run(76, area(1, 10, 20, 5, 14)), kHandled);
  EXPECT_EQ(CurrentSoundMusicId(f.manager), 6) << "six tiles away, radius five";
  f.services.lx = 12 * 512;
  ASSERT_EQ(f.Run(76, area(1, 10, 20, 5, 14)), kHandled);
  EXPECT_EQ(CurrentSoundMusicId(f.manager), 14);
  EXPECT_NE(f.manager.MusicInstance(), music);
  EXPECT_EQ(music->state, kInstanceStopRequested) << "the old music goes";
  // 175: the music stops.
  ASSERT_EQ(f.Run(175, {}), kHandled);
  EXPECT_EQ(f.manager.MusicInstance(), nullptr);
  EXPECT_EQ(CurrentSoundMusicId(f.manager), -1);
}

// Area music's volume follows the listener: 0.9 of its own inside the near
// distance, falling off in a straight line to nothing at the radius. Here:
// tile (10, 20), volume 255, radius 4 tiles (2048 units), near 2 (1024).
TEST(SoundPackets, AreaMusicFallsOffWithTheListenersDistance) {
  SoundPacketsFixture f;
  const uint32_t packed = (10u << 14) | 20u;
  const std::vector<uint8_t> payload = {static_cast<uint8_t>(packed >> 24), static_cast<uint8_t>(packed >> 16),
                                        static_cast<uint8_t>(packed >> 8), static_cast<uint8_t>(packed),
                                        (255 + 128) & 255, 15, 0, 0, 0, 4, (256 - 2) & 255};
  f.services.lx = 10 * 512;
  f.services.ly = 20 * 512;
  ASSERT_EQ(f.Run(76, payload), kHandled);
  SoundInstance* voice = f.manager.MusicInstance();
  ASSERT_NE(voice, nullptr);
  ASSERT_TRUE(voice->onUpdate);
  struct Case {
    int32_t dx;  // listener's distance from the area along x, in units
    float volume;
  };
  const Case cases[] = {{0, 0.9f}, {512, 0.9f}, {1536, 0.45f}, {2048, 0.0f}, {4000, 0.0f}, {-1024, 0.9f}};
  for (const Case& c : cases) {
    f.services.lx = 10 * 512 + c.dx;
    voice->onUpdate(*voice);
    EXPECT_NEAR(voice->targetVolume, c.volume, 1e-4f) << c.dx;
    EXPECT_EQ(voice->pan, 0.0f) << "volume only";
  }
  // A listener that cannot be found leaves the level where it was.
  f.services.lx = 10 * 512 + 1536;
  voice->onUpdate(*voice);
  f.services.known = false;
  f.services.lx = 10 * 512;
  voice->onUpdate(*voice);
  EXPECT_NEAR(voice->targetVolume, 0.45f, 1e-4f);
}

// The voice asks its host only while the host lives.
TEST(SoundPackets, AreaMusicOutlivingItsHostKeepsItsLevel) {
  SoundPacketsFixture f;
  auto host = std::make_unique<ListenerServices>();
  host->lx = 3 * 512;
  host->ly = 4 * 512;
  f.State().services = host.get();
  const uint32_t packed = (3u << 14) | 4u;
  ASSERT_EQ(f.Run(76, {static_cast<uint8_t>(packed >> 24), static_cast<uint8_t>(packed >> 16),
                       static_cast<uint8_t>(packed >> 8), static_cast<uint8_t>(packed), (255 + 128) & 255, 16, 0, 0,
                       0, 4, 0}),
            kHandled);
  SoundInstance* voice = f.manager.MusicInstance();
  ASSERT_NE(voice, nullptr);
  f.State().services = nullptr;
  host.reset();
  const float before = voice->targetVolume;
  voice->onUpdate(*voice);
  EXPECT_EQ(voice->targetVolume, before);
}

TEST(SoundPackets, GroupVolumeSetsItsBus) {
  SoundPacketsFixture f;
  Mixer* mixer = f.manager.Device()->GetMixer();
  ASSERT_NE(mixer, nullptr);
  struct Case {
    uint8_t hi, lo;
    float gain;
  } cases[] = {{0, 0, 0.0f}, {0xFF, 0xFF, 65535.0f / 65536.0f}, {0x80, 0, 0.5f}};
  for (const Case& c : cases) {
    ASSERT_EQ(f.Run(128, {0, 6, c.hi, c.lo}), kHandled);
    EXPECT_FLOAT_EQ(mixer->FindBus(6)->gain.load(), c.gain);
  }
  // An unknown group sets the master bus.
  ASSERT_EQ(f.Run(128, {0x7F, 0, 0x40, 0}), kHandled);
  EXPECT_FLOAT_EQ(mixer->MasterBus()->gain.load(), 0.25f);
}

TEST(SoundPackets, WithoutASoundManagerNothingHappens) {
  test::GameStateFixture f;
  ASSERT_EQ(SoundManager::Current(), nullptr);
  EXPECT_EQ(f.Run(53, {0, 0, 0, 3, 1, 0, 0, 128, 1, 44}), kHandled);
  EXPECT_EQ(f.Run(105, {128, 0, 0, 6, 0}), kHandled);
  EXPECT_EQ(f.Run(10, {1, 12, 0, 0, 0}), kHandled);
  EXPECT_EQ(f.Run(128, {0, 6, 0x80, 0}), kHandled);
  EXPECT_EQ(f.Run(160, {0, 9}), kHandled);
  EXPECT_EQ(f.Run(175, {}), kHandled);
}

struct PeerUrls final : ServerUrlTarget {
  void OpenServerUrl(const std::string& url) override { urls.push_back(url); }
  std::vector<std::string> urls;
};

// The game peer sends the sound and client-state packets after a world
// login, enciphered with its stream; through the read loop they start the
// music, an effect, a released held effect and a jingle on the sound
// manager, set a bus volume, shake the camera, set the client state, answer
// the echo and open the plain address.
TEST(SoundPacketsPeer, SoundAndClientStatePacketsArriveThroughTheReadLoop) {
  test::TestPeer peer;
  ASSERT_TRUE(peer.Start("gamepeer/gamepeer.py", {"--scenario", "sound", "--session", "11,22,33,44"}));
  SoundPacketsFixture f;
  CameraSystem cameras{[](int32_t, int32_t) { return std::shared_ptr<CameraEntity>(); }, [] { return uint64_t{0}; }};
  f.services.cameras = &cameras;
  PeerUrls urls;
  f.State().urls = &urls;
  f.host.state = ClientStates::kInGame;
  f.game.Connect("127.0.0.1", static_cast<uint16_t>(peer.Port("port_a")));
  ASSERT_TRUE(f.game.IsConnected());
  auto out = std::make_unique<IsaacRandom>();
  out->Seed(11, 22, 33, 44);
  auto in = std::make_unique<IsaacRandom>();
  in->Seed(61, 72, 83, 94);
  f.game.SetCiphers(std::move(out), std::move(in));
  test::ReadUntilCompleted(f.decoders, 13);
  ASSERT_EQ(f.decoders.TotalCompleted(), 13u) << f.decoders.DebugDump();
  EXPECT_EQ(f.decoders.Counters(105).failed + f.decoders.Counters(181).failed, 0u);

  EXPECT_EQ(CurrentSoundMusicId(f.manager), 6);
  ASSERT_EQ(f.Voices(3).size(), 1u);
  EXPECT_EQ(f.Voices(3)[0]->playRequested, 1);
  ASSERT_EQ(f.Voices(4).size(), 1u);
  EXPECT_EQ(f.Voices(4)[0]->hold, 0) << "released";
  EXPECT_EQ(f.Voices(4)[0]->playRequested, 1);
  EXPECT_EQ(f.manager.InterruptingId(), 12);
  EXPECT_EQ(f.manager.MusicInstance()->paused, 1) << "the jingle pauses the music";
  EXPECT_FLOAT_EQ(f.manager.Device()->GetMixer()->FindBus(6)->gain.load(), 0.5f);

  ASSERT_EQ(cameras.Active().effects.size(), 1u);
  EXPECT_EQ(cameras.Active().effects[0].id, 2);
  EXPECT_EQ(f.services.countdown, 300);
  EXPECT_EQ(f.services.minimapMode, 2);
  EXPECT_EQ(f.State().clientValues.slotGrid[1][2].id, 7);
  EXPECT_EQ(test::Text(f.State().clientValues.walkOptionText), "Go there");
  EXPECT_EQ(urls.urls, (std::vector<std::string>{"https://www.tamberlot.com/plain"}));

  // The echo reply reached the peer: its opcode enciphered, its body plain.
  std::string sent;
  for (int i = 0; i < 2000 && sent.find("d4c3b2a122114433") == std::string::npos; ++i) {
    f.decoders.Update(false);
    sent.clear();
    for (const Json::Value& record : peer.Records()) {
      if (record["event"].asString() == "data") sent += record["bytes"].asString();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_NE(sent.find("d4c3b2a122114433"), std::string::npos) << sent;
}

}  // namespace
}  // namespace hlx
