// Sounds at scene nodes: stopping a key's voices, starting a sound at an
// emitter (which sounds the listener hears, which voice place keeps it), and
// the players' and NPCs' sounds played through the real sound manager (SDL's
// dummy audio driver).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "audio/SoundManager.h"
#include "audio/SoundPlayback.h"
#include "core/threads/WorkerRegistry.h"
#include "model/node/TransformNode.h"
#include "scene/actors/Actor.h"
#include "scene/actors/PositionalVoice.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/audio/OggFixture.h"
#include "tests/core/ThreadAllocationWatch.h"

namespace hlx {
namespace {

class FlatSoundWorld : public SceneOwner {
 public:
  FlatSoundWorld() { root = TransformNode::Create(8); }
  ~FlatSoundWorld() override { TransformNode::Destroy(root); }
  int32_t GetTileFlags(int32_t, int32_t, int32_t) override { return 0; }
  uint32_t GetLoadFlags() override { return 0; }
  SceneStatus GetGroundHeight(float& h, int32_t, float, float) override {
    h = 0.0f;
    return SceneStatus::Done;
  }
  bool HasCurrentWorld() override { return true; }
  TransformNode* RootTransform() override { return root; }
  uint64_t FrameTimeNs() override { return 1000000000ull; }
  int32_t TickLengthMs() override { return 20; }
  int32_t OccupiedHintIcons() override { return 0; }  // no hint slots here
  // No roofs, hidden decorations, square lighting or ground values here.
  const RoofMask* GetRoofMask() override { return nullptr; }
  bool GroundDecorationHidden() override { return false; }
  const hlx::HighlightView* GetHighlightView() override { return nullptr; }
  const AmbientTransition* GetAmbientAt(float, float) override { return nullptr; }
  WorldMap* GetGroundMap() override { return nullptr; }
  TransformNode* root = nullptr;
};

// A voice that records what the emitter did to it.
class RecordedVoice final : public SceneVoice {
 public:
  RecordedVoice(int32_t key, bool handle, int32_t state, std::vector<RecordedVoice*>* back)
      : key_(key), handle_(handle), state_(state), back_(back) {}
  int32_t Kind() override { return key_; }
  int32_t State() override { return state_; }
  void SetState(int32_t s) override { state_ = s; }
  bool HasLoopingSource() override { return true; }
  int32_t Level() override { return 0; }
  int32_t Mode() override { return 0; }
  void SetPosition(float, float, float) override {}
  int32_t SoundId() override { return -1; }  // no sound of the table
  int32_t SoundKey() override { return key_; }
  bool HasPlayingHandle() override { return handle_; }
  void FadeOut(float seconds) override {
    state_ = SoundEmitter::kStateFadingOut;
    fade = seconds;
  }
  void HandBack() override { back_->push_back(this); }
  float fade = 0.0f;

 private:
  int32_t key_;
  bool handle_;
  int32_t state_;
  std::vector<RecordedVoice*>* back_;
};

class BareEmitter final : public SoundEmitter {
 public:
  Vector3 GetEmitterPosition() override { return Vector3{}; }
};

TEST(EmitterSound, StopSoundFadesPlayingVoicesOfTheKeyAndStopsTheRest) {
  std::vector<RecordedVoice*> handedBack;
  RecordedVoice a(13, true, 4, &handedBack);   // playing: fades
  RecordedVoice b(13, true, 4, &handedBack);   // playing: fades
  RecordedVoice c(13, false, 2, &handedBack);  // no channel yet: stops
  RecordedVoice d(13, true, 1, &handedBack);   // being set up: left as it is
  RecordedVoice other(9, true, 4, &handedBack);
  BareEmitter emitter;
  for (SceneVoice* v : std::vector<SceneVoice*>{&a, &other, &b, &c, &d}) ASSERT_TRUE(emitter.KeepVoice(v));
  emitter.StopSound(13);
  EXPECT_EQ(a.State(), SoundEmitter::kStateFadingOut);
  EXPECT_FLOAT_EQ(a.fade, 0.15f);
  EXPECT_EQ(b.State(), SoundEmitter::kStateFadingOut);
  EXPECT_EQ(c.State(), SoundEmitter::kStateStop);
  EXPECT_EQ(d.State(), 1);
  EXPECT_EQ(other.State(), 4);
  EXPECT_EQ(handedBack.size(), 4u);
  EXPECT_EQ(emitter.voices[1], &other);
  for (int i : {0, 2, 3, 4}) EXPECT_EQ(emitter.voices[i], nullptr) << i;
}

TEST(EmitterSound, PlayerMovementSoundThroughTheSoundManager) {
  test::UseAudioDriver("dummy");
  WorkerRegistry registry;
  test::MemorySoundFiles files;
  SoundManager manager;
  manager.Init(&files, {[] { return 1.0f; }, [] { return 1.0f; }, [] { return 1.0f; }, [] { return 1.0f; },
                        [] { return 1.0f; }},
               nullptr, registry);
  // The sounds stay loading, so their instances wait.
  files.pending.insert({SoundAsset::kDecodedArchive, 40});
  files.pending.insert({SoundAsset::kDecodedArchive, 41});
  {
    SharedRef<FlatSoundWorld> world = MakeShared<FlatSoundWorld>();
    SharedRef<PlayerActor> player = PlayerActor::Create(SharedRef<SceneOwner>(world), 3);
    ASSERT_TRUE(player);
    player->soundEnabled = 1;
    player->standingSound = 40;
    player->movingSoundA = 41;
    player->soundRange = 3;
    player->soundSecondValue = 1;  // positional
    PlayerSoundDefinition walking;
    walking.movementA[0] = 77;

    player->animation.movementId = 77;
    ASSERT_TRUE(player->UpdateSounds(true, 0, &walking));
    auto* voice = dynamic_cast<AudioSceneVoice*>(player->FindVoice(41));
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->SoundKey(), 13);
    EXPECT_EQ(voice->Mode(), 0);
    EXPECT_FLOAT_EQ(voice->link().positional.outerRadius, 1536.0f);
    EXPECT_EQ(manager.InstanceCount(), 1);
    // The voice still plays the sound: nothing restarts.
    ASSERT_TRUE(player->UpdateSounds(true, 0, &walking));
    EXPECT_EQ(manager.InstanceCount(), 1);
    EXPECT_EQ(player->FindVoice(41), voice);

    // Standing: the walking voice goes, the standing sound starts.
    player->animation.movementId = -1;
    ASSERT_TRUE(player->UpdateSounds(true, 0, &walking));
    EXPECT_EQ(player->FindVoice(41), nullptr);
    ASSERT_NE(player->FindVoice(40), nullptr);
    manager.Update(0.02f);  // the stopped instance is released
    EXPECT_EQ(manager.InstanceCount(), 1);

    player->soundEnabled = 0;  // sounds off: the voices only follow the player
    player->animation.movementId = 77;
    ASSERT_TRUE(player->UpdateSounds(true, 0, &walking));
    EXPECT_NE(player->FindVoice(40), nullptr);
    EXPECT_FALSE(player->UpdateSounds(false, 0, &walking));
  }
  manager.Reset();  // the voice left in the player went with it; the instances go now
}

TEST(EmitterSound, NpcAmbientAndMovementSoundsThroughTheSoundManager) {
  test::UseAudioDriver("dummy");
  WorkerRegistry registry;
  test::MemorySoundFiles files;
  SoundManager manager;
  manager.Init(&files, {[] { return 1.0f; }, [] { return 1.0f; }, [] { return 1.0f; }, [] { return 1.0f; },
                        [] { return 1.0f; }},
               nullptr, registry);
  for (int32_t id : {40, 41, 42, 43}) files.pending.insert({SoundAsset::kDecodedArchive, id});
  {
    SharedRef<FlatSoundWorld> world = MakeShared<FlatSoundWorld>();
    SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(world), 9);
    ASSERT_TRUE(npc);
    // The animation set: first six, then the next six sequence ids.
    const std::vector<int32_t> set = {10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25};
    // Without a definition the NPC is silent.
    EXPECT_FALSE(npc->UpdateSounds(true, 0, &set));
    EXPECT_EQ(manager.InstanceCount(), 0);

    NpcDefinitionView view;
    view.sounds.hasSounds = true;
    view.sounds.idleSound = 40;
    view.sounds.secondSixSound = 41;
    view.sounds.otherSound = 42;
    view.sounds.firstSixSound = 43;
    view.sounds.firstDistance = 2;
    view.sounds.secondDistance = 6;
    view.sounds.volume = 200;
    npc->ApplyDefinition(view);
    ASSERT_TRUE(npc->UpdateSounds(true, 0, &set));
    auto* idle = dynamic_cast<AudioSceneVoice*>(npc->FindVoice(40));
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->SoundKey(), 13);
    EXPECT_FLOAT_EQ(idle->link().positional.innerRadius, 1024.0f);
    EXPECT_FLOAT_EQ(idle->link().positional.outerRadius, 3072.0f);
    EXPECT_FLOAT_EQ(idle->link().positional.baseVolume, 200.0f / 255.0f);
    // Still idle: the voice plays on.
    ASSERT_TRUE(npc->UpdateSounds(true, 0, &set));
    EXPECT_EQ(npc->FindVoice(40), idle);
    EXPECT_EQ(manager.InstanceCount(), 1);

    // Walking (a first-six sequence), then running (second six), then another sequence.
    struct Case {
      int32_t movement, action, sound;
    };
    for (const Case c : {Case{12, -1, 43}, Case{24, -1, 41}, Case{99, -1, 42}, Case{12, 21, 41}}) {
      npc->animation.movementId = c.movement;
      npc->animation.actionId = c.action;
      ASSERT_TRUE(npc->UpdateSounds(true, 0, &set));
      EXPECT_NE(npc->FindVoice(c.sound), nullptr) << c.movement << "," << c.action;
      manager.Update(0.02f);
    }
    // A definition without sounds keeps what plays and starts nothing.
    npc->ApplyDefinition(NpcDefinitionView{});
    EXPECT_TRUE(npc->UpdateSounds(true, 0, &set));
    // The definition goes: every voice stops.
    npc->SetDefinitionId(5);
    EXPECT_FALSE(npc->UpdateSounds(true, 0, &set));
    for (SceneVoice* v : npc->voices) EXPECT_EQ(v, nullptr);
  }
  manager.Reset();
}

TEST(EmitterSound, AVoiceWhoseInstanceWasReleasedAnswersFinished) {
  test::UseAudioDriver("dummy");
  WorkerRegistry registry;
  test::MemorySoundFiles files;  // no files: the sound fails to load
  SoundManager manager;
  manager.Init(&files, {[] { return 1.0f; }, [] { return 1.0f; }, [] { return 1.0f; }, [] { return 1.0f; },
                        [] { return 1.0f; }},
               nullptr, registry);
  BareEmitter emitter;
  emitter.PlaySound(12, 255, 4, 0, 0, Vector3{}, 0, 0, 0, -1, 256);
  SceneVoice* voice = emitter.voices[0];
  ASSERT_NE(voice, nullptr);
  ASSERT_TRUE(test::PumpUntil(registry, [&] { return manager.InstanceCount() == 0; }, [&] { manager.Update(0.02f); }));
  EXPECT_EQ(voice->State(), SoundEmitter::kStateFinished);
  EXPECT_TRUE(emitter.UpdateSoundPositions(true, 0));  // handed back
  EXPECT_EQ(emitter.voices[0], nullptr);
  manager.Reset();
}

// A running sound manager whose sounds stay loading, so every instance made
// waits in the pool where the tests can look at it.
struct EmitterSoundRig {
  explicit EmitterSoundRig(const char* driver = "dummy") {
    test::UseAudioDriver(driver);
    for (int32_t id = 0; id < 100; ++id) {
      files.pending.insert({SoundAsset::kDecodedArchive, id});
      files.pending.insert({SoundAsset::kStreamedArchive, id});
    }
    manager.Init(&files, {[] { return 1.0f; }, [] { return 1.0f; }, [] { return 1.0f; }, [] { return 1.0f; },
                          [] { return 1.0f; }},
                 nullptr, registry);
  }
  ~EmitterSoundRig() { manager.Reset(); }
  WorkerRegistry registry;
  test::MemorySoundFiles files;
  SoundManager manager;
};

// A sound a scene object asks for: id 7 at `at`, kind 13, rate 256.
void PlayAt(SoundEmitter& emitter, int32_t mode, int32_t range, const Vector3& at, int32_t level,
            int32_t kind = 13, int32_t id = 7) {
  emitter.PlaySound(id, 200, mode, 0, range, at, 0, 0, kind, level, 256);
}

TEST(EmitterSound, PlaySoundStartsOnlyWhatTheListenerHears) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float listenerHeight;
    int32_t listenerLevel;
    int32_t mode;
    int32_t range;
    Vector3 at;
    int32_t level;
    bool starts;
  };
  const Case cases[] = {
      {"distance equal to the range", 0, 0, 0, 5, {3, 0, 4}, 0, false},
      {"distance just below the range", 0, 0, 0, 5, {0, 0, 4.9999f}, 0, true},
      {"the position's height is not read", 0, 0, 0, 6, {3, -1.0e6f, 4}, 0, true},
      {"range 0 at the listener", 0, 0, 0, 0, {0, 0, 0}, 0, false},
      {"negative range at the listener", 0, 0, 1, -5, {0, 0, 0}, 0, false},
      {"listener height below the range", -7, 0, 0, 8, {0, 0, 0}, 0, true},
      {"listener height equal to the range", -7, 0, 0, 7, {0, 0, 0}, 0, false},
      {"listener height with an offset, out of range", 12, 0, 0, 13, {3, 0, 4}, 0, false},
      {"listener height with an offset, in range", 12, 0, 0, 14, {3, 0, 4}, 0, true},
      {"mode 2 is positional", 0, 0, 2, 5, {300, 0, 0}, 0, false},
      {"mode 4 at any distance and range", 500, 0, 4, 0, {1.0e6f, 0, -1.0e6f}, 0, true},
      {"mode 4 still on the listener's level only", 0, 0, 4, 0, {0, 0, 0}, 1, false},
      {"level -1 on any listener level", 0, 3, 0, 5, {0, 0, 0}, -1, true},
      {"the listener's level", 0, 3, 0, 5, {0, 0, 0}, 3, true},
      {"another level", 0, 3, 0, 5, {0, 0, 0}, 2, false},
      {"a distance that is not a number", 0, 0, 0, 5, {nan, 0, 0}, 0, true},
  };
  EmitterSoundRig rig;
  ASSERT_TRUE(rig.manager.AudioRunning());
  rig.manager.listenerPosition[0] = 100.0f;
  rig.manager.listenerPosition[2] = -50.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig.manager.listenerPosition[1] = c.listenerHeight;
    rig.manager.listenerLevel = c.listenerLevel;
    const Vector3 at{c.at.x + 100.0f, c.at.y, c.at.z - 50.0f};
    BareEmitter emitter;
    PlayAt(emitter, c.mode, c.range, at, c.level);
    EXPECT_EQ(emitter.voices[0] != nullptr, c.starts);
    EXPECT_EQ(rig.manager.InstanceCount(), c.starts ? 1 : 0);
    for (int i = 1; i < SoundEmitter::kVoiceCount; ++i) EXPECT_EQ(emitter.voices[i], nullptr);
    emitter.StopSounds();
    rig.manager.Update(0.02f);  // the stopped instance goes
    ASSERT_EQ(rig.manager.InstanceCount(), 0);
  }
}

TEST(EmitterSound, PlaySoundHandsItsArgumentsToTheStartedInstance) {
  EmitterSoundRig rig;
  BareEmitter emitter;
  emitter.PlaySound(7, 510, 0, 1024, 3072, Vector3{10, 20, 30}, 3, 6, 13, 0, 0);
  auto* voice = dynamic_cast<AudioSceneVoice*>(emitter.voices[0]);
  ASSERT_NE(voice, nullptr);
  SoundInstance* instance = voice->link().instance;
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->playRequested, 1);  // started at once
  EXPECT_EQ(instance->state, kInstanceWaiting);
  EXPECT_EQ(instance->loops, 2);
  EXPECT_FLOAT_EQ(instance->volume, 1.0f);  // 510 / 255, limited
  EXPECT_EQ(instance->busId, 6);
  EXPECT_EQ(instance->pitch, 256u);  // a rate below 1
  EXPECT_EQ(voice->Kind(), 13);
  EXPECT_EQ(voice->Level(), 0);
  EXPECT_EQ(voice->SoundId(), 7);
  EXPECT_FLOAT_EQ(voice->link().positional.innerRadius, 1024.0f);
  EXPECT_FLOAT_EQ(voice->link().positional.outerRadius, 3072.0f);
  EXPECT_FLOAT_EQ(voice->link().positional.position[0], 10.0f);
  EXPECT_FLOAT_EQ(voice->link().positional.position[1], 0.0f);  // sounds lie at height 0
  EXPECT_FLOAT_EQ(voice->link().positional.position[2], 30.0f);
  emitter.StopSounds();
}

TEST(EmitterSound, PlaySoundUsesTheFirstFreePlaceAndNeverDisplacesAVoice) {
  EmitterSoundRig rig;
  std::vector<RecordedVoice*> handedBack;
  RecordedVoice held[5] = {{1, false, 4, &handedBack}, {1, false, 4, &handedBack}, {1, false, 4, &handedBack},
                           {1, false, 4, &handedBack}, {1, false, 4, &handedBack}};
  BareEmitter full;
  for (RecordedVoice& v : held) ASSERT_TRUE(full.KeepVoice(&v));
  PlayAt(full, 4, 0, Vector3{}, -1);  // as near as a sound can be
  EXPECT_EQ(rig.manager.InstanceCount(), 0);
  for (int i = 0; i < SoundEmitter::kVoiceCount; ++i) {
    EXPECT_EQ(full.voices[i], &held[i]);
    EXPECT_EQ(held[i].State(), 4);
  }
  EXPECT_TRUE(handedBack.empty());

  // The second place empty: the new voice goes there.
  full.voices[1] = nullptr;
  PlayAt(full, 4, 0, Vector3{}, -1);
  ASSERT_NE(full.voices[1], nullptr);
  EXPECT_EQ(full.voices[1]->SoundId(), 7);
  EXPECT_EQ(rig.manager.InstanceCount(), 1);
  full.voices[1]->SetState(SoundEmitter::kStateStop);
  full.voices[1]->HandBack();
  for (SceneVoice*& v : full.voices) v = nullptr;

  // Several empty places: the first of them.
  BareEmitter some;
  ASSERT_TRUE(some.KeepVoice(&held[0]));
  some.voices[2] = &held[2];
  PlayAt(some, 4, 0, Vector3{}, -1);
  ASSERT_NE(some.voices[1], nullptr);
  EXPECT_EQ(some.voices[3], nullptr);
  EXPECT_EQ(some.voices[4], nullptr);
  some.voices[1]->SetState(SoundEmitter::kStateStop);
  some.voices[1]->HandBack();
  for (SceneVoice*& v : some.voices) v = nullptr;
}

TEST(EmitterSound, PlaySoundWithoutManagerOrOutputDoesNothing) {
  ASSERT_EQ(SoundManager::Current(), nullptr);
  BareEmitter emitter;
  PlayAt(emitter, 4, 0, Vector3{}, -1);
  for (SceneVoice* v : emitter.voices) EXPECT_EQ(v, nullptr);

  {
    EmitterSoundRig rig;
    rig.manager.Reset();  // the manager stays, its output stops
    ASSERT_EQ(SoundManager::Current(), &rig.manager);
    ASSERT_FALSE(rig.manager.AudioRunning());
    PlayAt(emitter, 4, 0, Vector3{}, -1);
    for (SceneVoice* v : emitter.voices) EXPECT_EQ(v, nullptr);
    EXPECT_EQ(rig.manager.InstanceCount(), 0);
  }
  {
    // A device that never opens: the output state is not running either.
    EmitterSoundRig rig("no-such-audio-driver");
    ASSERT_FALSE(rig.manager.AudioRunning());
    PlayAt(emitter, 4, 0, Vector3{}, -1);
    for (SceneVoice* v : emitter.voices) EXPECT_EQ(v, nullptr);
    EXPECT_EQ(rig.manager.InstanceCount(), 0);
  }
}

TEST(EmitterSound, PlaySoundLeavesTheMusicThatPlaysAlone) {
  EmitterSoundRig rig;
  ASSERT_NE(PlaySoundMusic(20, 255), nullptr);
  ASSERT_EQ(CurrentSoundMusicId(rig.manager), 20);
  const int32_t before = rig.manager.InstanceCount();
  BareEmitter unpositioned;  // mode 4 is no exception
  PlayAt(unpositioned, 4, 0, Vector3{}, 0, kSoundKindMusic, 20);
  EXPECT_EQ(unpositioned.voices[0], nullptr);
  EXPECT_EQ(rig.manager.InstanceCount(), before);
  struct Case {
    int32_t kind, id;
    bool starts;
  };
  for (const Case c : {Case{kSoundKindMusic, 20, false}, Case{13, 20, true}, Case{kSoundKindMusic, 21, true}}) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " id " << c.id);
    BareEmitter emitter;
    PlayAt(emitter, 0, 5, Vector3{}, 0, c.kind, c.id);
    EXPECT_EQ(emitter.voices[0] != nullptr, c.starts);
    EXPECT_EQ(rig.manager.InstanceCount(), before + (c.starts ? 1 : 0));
    emitter.StopSounds();
    rig.manager.Update(0.02f);
  }
}

TEST(EmitterSound, PlaySoundWithAFullInstancePoolLeavesThePlaceEmpty) {
  EmitterSoundRig rig;
  while (rig.manager.CreateInstance() != nullptr) {
  }
  ASSERT_EQ(rig.manager.InstanceCount(), SoundManager::kInstanceCount);
  BareEmitter emitter;
  PlayAt(emitter, 4, 0, Vector3{}, -1);
  for (SceneVoice* v : emitter.voices) EXPECT_EQ(v, nullptr);
}

// A crowd's footsteps start and end voices all the time: once the sound is
// cached and the voices' pools are warm, a positional voice's start, its
// channel, its updates that follow the listener, its stop and its release
// take nothing from the main thread's heap.
TEST(EmitterSound, AWarmVoiceStartPlayAndReleaseTakeNothingFromTheHeap) {
  if (!test::ThreadAllocationWatch::Supported()) GTEST_SKIP() << "this build cannot see operator new";
  EmitterSoundRig rig;
  ASSERT_TRUE(rig.manager.AudioRunning());
  const test::OggStream ogg = test::EncodeSine(1, 22050, 22050, 300.0f);
  rig.files.pending.erase({SoundAsset::kDecodedArchive, 7});
  rig.files.files[{SoundAsset::kDecodedArchive, 7}] = test::SoundFile(22050, 22050, 1, {}, ogg.bytes);
  // The sound decodes on the workers first; held here, it stays cached.
  const std::shared_ptr<SoundAsset> sound = rig.manager.GetSound(7, false);
  ASSERT_TRUE(test::PumpUntil(
      rig.registry, [&] { return sound->IsReady(); }, [&] { rig.manager.Update(0.02f); }))
      << "the sound never decoded";
  BareEmitter emitter;
  // One voice's life, as the world's frames drive it: started in range,
  // updated until it holds a channel, stopped, updated until released.
  // Answers whether the voice reached its channel and was released.
  const auto life = [&]() -> bool {
    PlayAt(emitter, 0, 4096, Vector3{300.0f, 0.0f, 200.0f}, 0);
    auto* voice = dynamic_cast<AudioSceneVoice*>(emitter.voices[0]);
    if (voice == nullptr) return false;
    bool playing = false;
    for (int frame = 0; frame < 3000 && !playing; ++frame) {
      rig.registry.DeliverMainThreadMessages();
      rig.manager.Update(0.02f);
      playing = voice->HasPlayingHandle();
    }
    for (int frame = 0; frame < 3; ++frame) rig.manager.Update(0.02f);  // the voice follows the listener
    emitter.StopSounds();
    for (int frame = 0; frame < 50 && rig.manager.InstanceCount() > 0; ++frame) rig.manager.Update(0.02f);
    return playing && rig.manager.InstanceCount() == 0 && emitter.voices[0] == nullptr;
  };
  // The first lives fill the pools.
  for (int warm = 0; warm < 3; ++warm) ASSERT_TRUE(life()) << "the voice never reached a channel";
  test::ThreadAllocationWatch watch;
  watch.PrintStacks(8);
  constexpr int kLives = 20;
  int lived = 0;
  watch.Start();
  for (int i = 0; i < kLives; ++i) lived += life() ? 1 : 0;
  const uint64_t allocations = watch.Stop();
  EXPECT_EQ(lived, kLives) << "every voice reaches its channel and is released";
  EXPECT_EQ(allocations, 0u) << "heap allocations of " << kLives
                             << " warm voice lives (their call stacks are printed above)";
}

}  // namespace
}  // namespace hlx
