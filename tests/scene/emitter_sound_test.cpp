// Sounds at scene nodes: stopping a key's voices, and a player's movement
// sound played through the real sound manager (SDL's dummy audio driver).
#include <gtest/gtest.h>

#include <vector>

#include "audio/SoundManager.h"
#include "core/threads/WorkerRegistry.h"
#include "model/node/TransformNode.h"
#include "scene/actors/Actor.h"
#include "scene/actors/EmitterSound.h"
#include "tests/audio/AudioTestSupport.h"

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
    VoiceListener listener;

    player->animation.movementId = 77;
    ASSERT_TRUE(player->UpdateSounds(true, 0, &walking, &manager, &listener));
    auto* voice = dynamic_cast<AudioSceneVoice*>(player->FindVoice(41));
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->SoundKey(), 13);
    EXPECT_EQ(voice->Mode(), 0);
    EXPECT_FLOAT_EQ(voice->link().positional.outerRadius, 1536.0f);
    EXPECT_EQ(manager.InstanceCount(), 1);
    // The voice still plays the sound: nothing restarts.
    ASSERT_TRUE(player->UpdateSounds(true, 0, &walking, &manager, &listener));
    EXPECT_EQ(manager.InstanceCount(), 1);
    EXPECT_EQ(player->FindVoice(41), voice);

    // Standing: the walking voice goes, the standing sound starts.
    player->animation.movementId = -1;
    ASSERT_TRUE(player->UpdateSounds(true, 0, &walking, &manager, &listener));
    EXPECT_EQ(player->FindVoice(41), nullptr);
    ASSERT_NE(player->FindVoice(40), nullptr);
    manager.Update(0.02f);  // the stopped instance is released
    EXPECT_EQ(manager.InstanceCount(), 1);

    player->soundEnabled = 0;  // sounds off: the voices only follow the player
    player->animation.movementId = 77;
    ASSERT_TRUE(player->UpdateSounds(true, 0, &walking, &manager, &listener));
    EXPECT_NE(player->FindVoice(40), nullptr);
    EXPECT_FALSE(player->UpdateSounds(false, 0, &walking, &manager, &listener));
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
    VoiceListener listener;
    // The animation set: first six, then the next six sequence ids.
    const std::vector<int32_t> set = {10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25};
    // Without a definition the NPC is silent.
    EXPECT_FALSE(npc->UpdateSounds(true, 0, &set, &manager, &listener));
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
    ASSERT_TRUE(npc->UpdateSounds(true, 0, &set, &manager, &listener));
    auto* idle = dynamic_cast<AudioSceneVoice*>(npc->FindVoice(40));
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->SoundKey(), 13);
    EXPECT_FLOAT_EQ(idle->link().positional.innerRadius, 1024.0f);
    EXPECT_FLOAT_EQ(idle->link().positional.outerRadius, 3072.0f);
    EXPECT_FLOAT_EQ(idle->link().positional.baseVolume, 200.0f / 255.0f);
    // Still idle: the voice plays on.
    ASSERT_TRUE(npc->UpdateSounds(true, 0, &set, &manager, &listener));
    EXPECT_EQ(npc->FindVoice(40), idle);
    EXPECT_EQ(manager.InstanceCount(), 1);

    // Walking (a first-six sequence), then running (second six), then another sequence.
    struct Case {
      int32_t movement, action, sound;
    };
    for (const Case c : {Case{12, -1, 43}, Case{24, -1, 41}, Case{99, -1, 42}, Case{12, 21, 41}}) {
      npc->animation.movementId = c.movement;
      npc->animation.actionId = c.action;
      ASSERT_TRUE(npc->UpdateSounds(true, 0, &set, &manager, &listener));
      EXPECT_NE(npc->FindVoice(c.sound), nullptr) << c.movement << "," << c.action;
      manager.Update(0.02f);
    }
    // A definition without sounds keeps what plays and starts nothing.
    npc->ApplyDefinition(NpcDefinitionView{});
    EXPECT_TRUE(npc->UpdateSounds(true, 0, &set, &manager, &listener));
    // The definition goes: every voice stops.
    npc->SetDefinitionId(5);
    EXPECT_FALSE(npc->UpdateSounds(true, 0, &set, &manager, &listener));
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
  EmitterSoundRequest request;
  request.soundId = 12;
  request.mode = 4;
  ASSERT_TRUE(PlayEmitterSound(emitter, &manager, request, nullptr));
  SceneVoice* voice = emitter.voices[0];
  ASSERT_NE(voice, nullptr);
  ASSERT_TRUE(test::PumpUntil(registry, [&] { return manager.InstanceCount() == 0; }, [&] { manager.Update(0.02f); }));
  EXPECT_EQ(voice->State(), SoundEmitter::kStateFinished);
  EXPECT_TRUE(emitter.UpdateSoundPositions(true, 0));  // handed back
  EXPECT_EQ(emitter.voices[0], nullptr);
  manager.Reset();
}

}  // namespace
}  // namespace hlx
