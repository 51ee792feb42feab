#include "ops/SoundOperations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "audio/AudioLocks.h"
#include "audio/Mixer.h"
#include "audio/SoundManager.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {

int32_t RandomSoundRate(int32_t up, int32_t down, int32_t r) {
  if (down > 700 || up > 700) return 256;
  const float e = static_cast<float>(
      ((static_cast<double>(up) + down) * (1.0 / 2147483648.0) * r + 800.0 - down) * 0.01);
  const float rate = std::pow(2.0f, e) + 0.5f;
  // Very negative bounds give rates no voice can take: kept inside 32 bits.
  if (!(rate < 2147483647.0f)) return INT32_MAX;
  return static_cast<int32_t>(rate);
}

namespace {

// The kinds of voice a script starts.
constexpr int32_t kSoundKindEffect = 8;
constexpr int32_t kSoundKindHeld = 9;
constexpr int32_t kSoundKindMusic = 10;
constexpr int32_t kSoundKindJingle = 11;
constexpr int32_t kSoundEffectBus = 6;
constexpr int32_t kSoundMusicBus = 7;
constexpr float kSoundMusicFadeOut = 1.2f;

// The music scripts started last, for the manager it was started on.
struct SoundScriptMusic {
  SoundManager* manager = nullptr;
  SoundInstance* instance = nullptr;
  int32_t id = -1;
  int32_t pendingId = -1;  // refused while its bus was silent
};
SoundScriptMusic gSoundMusic;

int32_t CurrentMusicId(SoundManager& sound) {
  if (gSoundMusic.manager != &sound || sound.MusicInstance() == nullptr ||
      sound.MusicInstance() != gSoundMusic.instance) {
    return -1;
  }
  return gSoundMusic.id;
}

bool SoundAudioEnabled(SoundManager& sound) { return sound.AudioRunning(); }

// Starts a voice: kind, id, loops, volume 0..255, bus, rate (256 normal),
// and whether a silent bus refuses it. Null when it cannot start.
SoundInstance* StartSoundVoice(SoundManager& sound, int32_t kind, int32_t id, int32_t loops, int32_t volume,
                               int32_t bus, int32_t rate, bool skipSilent) {
  if (id < 0) return nullptr;
  if (kind == kSoundKindJingle && sound.InterruptingInstance() != nullptr && sound.InterruptingId() == id) {
    return nullptr;
  }
  if (skipSilent && sound.GetBusGain(bus) <= 0.0f) {
    if (kind == kSoundKindMusic) gSoundMusic.pendingId = id;
    return nullptr;
  }
  SoundInstance* voice = sound.CreateInstance();
  if (voice == nullptr) return nullptr;
  const bool streamed = kind == kSoundKindMusic || kind == kSoundKindJingle;
  voice->sound = sound.GetSound(id, streamed);
  voice->loops = loops > 0 ? loops - 1 : loops;
  voice->volume = voice->targetVolume = voice->fadeFrom = std::min(static_cast<float>(volume) / 255.0f, 1.0f);
  voice->busId = bus;
  voice->pitch = static_cast<uint32_t>(rate < 1 ? 256 : rate);
  voice->category = kind == kSoundKindMusic    ? kCategoryMusic
                    : kind == kSoundKindJingle ? kCategoryMusicInterrupt
                                               : kCategoryDefault;
  voice->state = kInstanceWaiting;
  return voice;
}

// Starts the voice now unless it waits for a delay or a release.
void SoundTriggerIfFree(SoundInstance& voice) {
  if (voice.delay == 0 && voice.hold == 0) voice.Play();
}

void FadeSoundOut(SoundInstance& voice, float seconds) {
  voice.fadeFrom = voice.volume;
  voice.targetVolume = 0.0f;
  voice.fadeDuration = voice.fadeLeft = seconds;
  voice.state = kInstanceFadingOut;
}

// Fades the music out; the music-end listener hears it when notify is set.
void StopSoundMusic(SoundManager& sound, bool notify) {
  SoundInstance* music = sound.MusicInstance();
  if (music != nullptr) {
    if (music->channel != nullptr && music->state == kInstancePlaying) {
      FadeSoundOut(*music, kSoundMusicFadeOut);
    } else if (music->state < kInstanceStopRequested) {
      music->Stop();
    }
  }
  sound.SetMusicInstance(nullptr);
  gSoundMusic.instance = nullptr;
  gSoundMusic.id = -1;
  if (notify) sound.StopMusic(true, true);
}

// Pauses or resumes the music for a jingle; the mix reads the flag.
void PauseSoundMusic(SoundManager& sound, bool pause) {
  SoundInstance* music = sound.MusicInstance();
  if (music == nullptr) return;
  music->paused = pause ? 1 : 0;
  std::lock_guard<std::mutex> lock(MixerLock());
  if (music->channel != nullptr && music->state == kInstancePlaying) music->channel->paused.store(pause ? 1 : 0);
}

void PlaySoundMusic(int32_t id, int32_t volume) {
  SoundManager* sound = SoundManager::Current();
  if (sound == nullptr || id == CurrentMusicId(*sound)) return;
  SoundInstance* voice = nullptr;
  if (SoundAudioEnabled(*sound)) {
    voice = StartSoundVoice(*sound, kSoundKindMusic, id, 0, volume, kSoundMusicBus, 256, true);
  }
  if (voice == nullptr) {
    StopSoundMusic(*sound, false);
    return;
  }
  if (CurrentMusicId(*sound) >= 0) {
    StopSoundMusic(*sound, false);
    // The new music comes in from a third of its volume after a short wait.
    voice->fadeFrom = voice->targetVolume * 0.333f;
    voice->volume = voice->fadeFrom;
    voice->fadeDuration = voice->fadeLeft = 1.5f;
    voice->delay = 25;
    voice->hold = 0;
  } else {
    SoundTriggerIfFree(*voice);
  }
  gSoundMusic = {sound, voice, id, gSoundMusic.pendingId};
  sound->SetMusicInstance(voice);
  if (sound->InterruptingInstance() != nullptr) PauseSoundMusic(*sound, true);
}

void PlaySoundJingle(int32_t id, int32_t volume) {
  SoundManager* sound = SoundManager::Current();
  if (sound == nullptr) return;
  if (SoundInstance* jingle = sound->InterruptingInstance()) {
    if (sound->InterruptingId() == id) return;
    jingle->Stop();
    sound->SetInterruptingSound(-1, nullptr);
    PauseSoundMusic(*sound, false);
  }
  if (volume == 0 || id < 0) return;
  if (!SoundAudioEnabled(*sound)) {
    sound->SetInterruptingSound(sound->InterruptingId(), nullptr);
    return;
  }
  SoundInstance* voice = StartSoundVoice(*sound, kSoundKindJingle, id, 1, volume, kSoundMusicBus, 256, true);
  if (voice == nullptr) return;
  PauseSoundMusic(*sound, true);
  sound->SetInterruptingSound(id, voice);
  SoundTriggerIfFree(*voice);
}

ScriptStatus PlayMusic(ScriptContext&, ScriptState& state) {
  PlaySoundMusic(state.PopInt(), 255);
  return ScriptStatus::Continue;
}

ScriptStatus PlayMusicAtVolume(ScriptContext&, ScriptState& state) {
  state.PopInt();  // not used
  const int32_t volume = state.PopInt();
  const int32_t id = state.PopInt();
  PlaySoundMusic(id, volume);
  return ScriptStatus::Continue;
}

ScriptStatus StopMusic(ScriptContext&, ScriptState&) {
  if (SoundManager* sound = SoundManager::Current()) StopSoundMusic(*sound, true);
  return ScriptStatus::Continue;
}

ScriptStatus PlayJingle(ScriptContext&, ScriptState& state) {
  state.PopInt();  // not used
  PlaySoundJingle(state.PopInt(), 255);
  return ScriptStatus::Continue;
}

ScriptStatus PlayJingleAtVolume(ScriptContext&, ScriptState& state) {
  const int32_t volume = state.PopInt();
  state.PopInt();  // not used
  const int32_t id = state.PopInt();
  PlaySoundJingle(id, volume);
  return ScriptStatus::Continue;
}

void ScriptPlaySoundEffect(int32_t id, int32_t loops, int32_t delay, int32_t volume, int32_t rate, int32_t bus) {
  SoundManager* sound = SoundManager::Current();
  if (sound == nullptr || !SoundAudioEnabled(*sound)) return;
  SoundInstance* voice = StartSoundVoice(*sound, kSoundKindEffect, id, loops, volume, bus, rate, false);
  if (voice == nullptr) return;
  if (delay != 0) {
    voice->delay = delay;
    voice->hold = 0;
  } else {
    SoundTriggerIfFree(*voice);
  }
}

ScriptStatus PlaySoundEffectAtRate(ScriptContext&, ScriptState& state) {
  const int32_t rate = state.PopInt();
  const int32_t volume = state.PopInt();
  const int32_t delay = state.PopInt();
  const int32_t loops = state.PopInt();
  const int32_t id = state.PopInt();
  ScriptPlaySoundEffect(id, loops, delay, volume, rate, kSoundEffectBus);
  return ScriptStatus::Continue;
}

template <int32_t kBus>
ScriptStatus PlaySoundEffectAtVolume(ScriptContext&, ScriptState& state) {
  const int32_t volume = state.PopInt();
  const int32_t delay = state.PopInt();
  const int32_t loops = state.PopInt();
  const int32_t id = state.PopInt();
  ScriptPlaySoundEffect(id, loops, delay, volume, 255, kBus);
  return ScriptStatus::Continue;
}

ScriptStatus PlaySoundEffectDefault(ScriptContext&, ScriptState& state) {
  const int32_t delay = state.PopInt();
  const int32_t loops = state.PopInt();
  const int32_t id = state.PopInt();
  ScriptPlaySoundEffect(id, loops, delay, 255, 255, kSoundEffectBus);
  return ScriptStatus::Continue;
}

ScriptStatus PlayHeldSound(ScriptContext&, ScriptState& state) {
  const int32_t tag = state.PopInt();
  const int32_t rate = state.PopInt();
  const int32_t volume = state.PopInt();
  const int32_t delay = state.PopInt();
  const int32_t loops = state.PopInt();
  const int32_t id = state.PopInt();
  SoundManager* sound = SoundManager::Current();
  if (sound == nullptr || !SoundAudioEnabled(*sound)) return ScriptStatus::Continue;
  SoundInstance* voice = StartSoundVoice(*sound, kSoundKindHeld, id, loops, volume, kSoundEffectBus, rate, false);
  if (voice == nullptr || tag == -1) return ScriptStatus::Continue;
  voice->tag = tag;
  voice->delay = delay;
  voice->hold = 1;
  return ScriptStatus::Continue;
}

ScriptStatus ReleaseTaggedSounds(ScriptContext&, ScriptState& state) {
  const int32_t tag = state.PopInt();
  SoundManager* sound = SoundManager::Current();
  if (sound == nullptr) return ScriptStatus::Continue;
  for (int32_t i = 0; i < sound->InstanceCount(); ++i) {
    SoundInstance* voice = sound->ActiveInstance(i);
    if (voice == nullptr || voice->tag != tag) continue;
    voice->hold = 0;
    if (voice->delay == 0 && voice->state <= kInstanceReady) voice->Play();
  }
  return ScriptStatus::Continue;
}

ScriptStatus StopTaggedSounds(ScriptContext&, ScriptState& state) {
  const int32_t tag = state.PopInt();
  SoundManager* sound = SoundManager::Current();
  if (sound == nullptr) return ScriptStatus::Continue;
  for (int32_t i = 0; i < sound->InstanceCount(); ++i) {
    SoundInstance* voice = sound->ActiveInstance(i);
    if (voice == nullptr || voice->tag != tag) continue;
    if (voice->channel != nullptr) {
      const int32_t s = voice->state;
      if (s != kInstanceSetUp && s != kInstanceFadingOut && s != kInstanceDone) FadeSoundOut(*voice, 0.15f);
    } else {
      voice->state = kInstanceStopRequested;
    }
    voice->tag = -1;
  }
  return ScriptStatus::Continue;
}

ScriptStatus RandomPlaybackRate(ScriptContext&, ScriptState& state) {
  const int32_t up = state.PopInt();
  const int32_t down = state.PopInt();
  state.PushInt(down > 700 || up > 700 ? 256 : RandomSoundRate(up, down, std::rand()));
  return ScriptStatus::Continue;
}

Mixer* SoundMixer() {
  SoundManager* sound = SoundManager::Current();
  AudioDevice* device = sound != nullptr ? sound->Device() : nullptr;
  return device != nullptr ? device->GetMixer() : nullptr;
}

float SoundChannelLevel(int32_t volume) { return std::clamp(static_cast<float>(volume) / 65536.0f, 0.0f, 1.0f); }

ScriptStatus SetSoundChannelVolume(ScriptContext&, ScriptState& state) {
  const int32_t volume = state.PopInt();
  const int32_t channel = state.PopInt();
  Mixer* mixer = SoundMixer();
  if (mixer == nullptr) return ScriptStatus::Continue;
  std::shared_ptr<MixBus> bus = mixer->FindBus(channel);
  if (bus == nullptr) bus = mixer->MasterBus();
  if (bus != nullptr) bus->gain.store(SoundChannelLevel(volume));
  return ScriptStatus::Continue;
}

ScriptStatus AddSoundChannel(ScriptContext&, ScriptState& state) {
  const int32_t volume = state.PopInt();
  const int32_t parent = state.PopInt();
  const int32_t id = state.PopInt();
  Mixer* mixer = SoundMixer();
  if (mixer == nullptr || mixer->FindBus(id) != nullptr) return ScriptStatus::Continue;
  const int32_t under = mixer->FindBus(parent) != nullptr ? parent : 0;
  const int32_t rate = mixer->MasterBus() != nullptr ? mixer->MasterBus()->sampleRate : 0;
  mixer->AddBus(id, rate, under, VolumeSource(), 1.0f);
  if (std::shared_ptr<MixBus> bus = mixer->FindBus(id)) bus->gain.store(SoundChannelLevel(volume));
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterSoundOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::PlayMusic, PlayMusic);
  table.Register(ScriptOp::PlayMusicAtVolume, PlayMusicAtVolume);
  table.Register(ScriptOp::StopMusic, StopMusic);
  table.Register(ScriptOp::PlayJingle, PlayJingle);
  table.Register(ScriptOp::PlayJingleAtVolume, PlayJingleAtVolume);
  table.Register(ScriptOp::PlaySoundEffectAtRate, PlaySoundEffectAtRate);
  table.Register(ScriptOp::PlaySoundEffectAtRateCopy, PlaySoundEffectAtRate);
  table.Register(ScriptOp::PlaySoundEffectAtVolume, PlaySoundEffectAtVolume<kSoundEffectBus>);
  table.Register(ScriptOp::PlaySoundEffectAtVolumeCopy, PlaySoundEffectAtVolume<kSoundEffectBus>);
  table.Register(ScriptOp::PlaySoundEffectDefault, PlaySoundEffectDefault);
  table.Register(ScriptOp::PlaySoundEffectOnChannel8, PlaySoundEffectAtVolume<8>);
  table.Register(ScriptOp::PlayHeldSound, PlayHeldSound);
  table.Register(ScriptOp::ReleaseTaggedSounds, ReleaseTaggedSounds);
  table.Register(ScriptOp::StopTaggedSounds, StopTaggedSounds);
  table.Register(ScriptOp::RandomPlaybackRate, RandomPlaybackRate);
  table.Register(ScriptOp::SetSoundChannelVolume, SetSoundChannelVolume);
  table.Register(ScriptOp::AddSoundChannel, AddSoundChannel);
}

}  // namespace hlx
