/*
 * Starts and ends sound voices on the current manager and remembers which music it started.
 * StartSoundVoice fills a pool record and leaves it waiting; the caller then plays it through
 * TriggerSoundIfFree or puts a delay or a hold on it. The music functions share gPlaybackMusic,
 * which counts only while it matches the manager's own music instance. Music and jingles meet in
 * PauseSoundMusic: whichever of the two starts second, the music ends up paused.
 */
#include "audio/SoundPlayback.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "audio/AudioLocks.h"
#include "audio/Mixer.h"
#include "audio/SoundManager.h"

namespace hlx {

namespace {

// The music started here last, for the manager it was started on.
struct PlaybackMusicRecord {
  SoundManager* manager = nullptr;
  SoundInstance* instance = nullptr;
  int32_t id = -1;
  int32_t pendingId = -1;  // refused while its bus was silent
};
PlaybackMusicRecord gPlaybackMusic;

Mixer* PlaybackMixer() {
  SoundManager* sound = SoundManager::Current();
  AudioDevice* device = sound != nullptr ? sound->Device() : nullptr;
  return device != nullptr ? device->GetMixer() : nullptr;
}

}  // namespace

int32_t CurrentSoundMusicId(SoundManager& sound) {
  // Comparing both the manager and the voice makes a leftover record harmless: once the manager
  // has other music or none, the stored id no longer counts. The stored pointer is only compared
  // here, never followed.
  if (gPlaybackMusic.manager != &sound || sound.MusicInstance() == nullptr ||
      sound.MusicInstance() != gPlaybackMusic.instance) {
    return -1;
  }
  return gPlaybackMusic.id;
}

int32_t PendingSoundMusicId() { return gPlaybackMusic.pendingId; }

SoundInstance* StartSoundVoice(SoundManager& sound, int32_t kind, int32_t id, int32_t loops, int32_t volume,
                               int32_t bus, int32_t rate, bool skipSilent) {
  // The refusals come before CreateInstance, so a refused sound takes no record from the pool of
  // 64.
  if (id < 0) return nullptr;
  if (kind == kSoundKindJingle && sound.InterruptingInstance() != nullptr && sound.InterruptingId() == id) {
    return nullptr;
  }
  if (skipSilent && sound.GetBusGain(bus) <= 0.0f) {
    if (kind == kSoundKindMusic) gPlaybackMusic.pendingId = id;
    return nullptr;
  }
  SoundInstance* voice = sound.CreateInstance();
  if (voice == nullptr) return nullptr;
  const bool streamed = kind == kSoundKindMusic || kind == kSoundKindJingle;
  voice->sound = sound.GetSound(id, streamed);
  // A count of 3 is stored as 2, while 1 and 0 both become 0; a negative count passes through and
  // loops for ever.
  voice->loops = loops > 0 ? loops - 1 : loops;
  // All three volumes start equal, so there is no fade unless the caller changes them afterwards.
  // A volume of 128 gives about 0.502.
  voice->volume = voice->targetVolume = voice->fadeFrom = std::clamp(static_cast<float>(volume) / 255.0f, 0.0f, 1.0f);
  voice->busId = bus;
  voice->pitch = static_cast<uint32_t>(rate < 1 ? 256 : rate);
  voice->category = kind == kSoundKindMusic    ? kCategoryMusic
                    : kind == kSoundKindJingle ? kCategoryMusicInterrupt
                                               : kCategoryDefault;
  voice->state = kInstanceWaiting;
  return voice;
}

void TriggerSoundIfFree(SoundInstance& voice) {
  if (voice.delay == 0 && voice.hold == 0) voice.Play();
}

void StopSoundMusic(SoundManager& sound, bool notify) {
  // Clearing the record first makes CurrentSoundMusicId answer -1 at once, although the old voice
  // may still be fading. The pending id is left as it was.
  gPlaybackMusic.instance = nullptr;
  gPlaybackMusic.id = -1;
  // The music, the manager's current track, fades out.
  sound.StopMusic(notify, true);
}

void PauseSoundMusic(SoundManager& sound, bool pause) {
  SoundInstance* music = sound.MusicInstance();
  if (music == nullptr) return;
  music->paused = pause ? 1 : 0;
  // The lock covers the test as well as the store, because channels are also claimed and released
  // under it. A voice that is not playing yet gets only the instance flag above.
  std::lock_guard<std::mutex> lock(MixerLock());
  if (music->channel != nullptr && music->state == kInstancePlaying) music->channel->paused.store(pause ? 1 : 0);
}

SoundInstance* PlaySoundMusic(int32_t id, int32_t volume, bool skipSilent) {
  SoundManager* sound = SoundManager::Current();
  if (sound == nullptr || id == CurrentSoundMusicId(*sound)) return nullptr;
  SoundInstance* voice = nullptr;
  if (sound->AudioRunning()) {
    voice = StartSoundVoice(*sound, kSoundKindMusic, id, 0, volume, kSoundMusicBus, 256, skipSilent);
  }
  // With the output off, a negative id, a silent bus or a full pool there is no new voice, and the
  // old music is still faded out.
  if (voice == nullptr) {
    StopSoundMusic(*sound, false);
    return nullptr;
  }
  if (CurrentSoundMusicId(*sound) >= 0) {
    // This must run before the record and the manager take the new voice, since it clears the
    // record and stops whatever music the manager holds.
    StopSoundMusic(*sound, false);
    // The new music comes in from a third of its volume after a short wait.
    voice->fadeFrom = voice->targetVolume * 0.333f;
    // With volume 255 the target is 1.0 and the voice starts at 0.333, with 1.5 seconds of fade
    // left and 25 updates to wait. Play is not called on this path.
    voice->volume = voice->fadeFrom;
    voice->fadeDuration = voice->fadeLeft = 1.5f;
    voice->delay = 25;
    voice->hold = 0;
  } else {
    TriggerSoundIfFree(*voice);
  }
  gPlaybackMusic = {sound, voice, id, gPlaybackMusic.pendingId};
  sound->SetCurrentMusic(voice, id);
  // PauseSoundMusic works on the manager's music instance, so the new voice has to be handed over
  // first.
  if (sound->InterruptingInstance() != nullptr) PauseSoundMusic(*sound, true);
  return voice;
}

void PlaySoundJingle(int32_t id, int32_t volume) {
  SoundManager* sound = SoundManager::Current();
  if (sound == nullptr) return;
  if (SoundInstance* jingle = sound->InterruptingInstance()) {
    if (sound->InterruptingId() == id) return;
    jingle->Stop();
    sound->SetInterruptingSound(-1, nullptr);
    // The music resumes before the new jingle is tried, so it keeps playing if that jingle is
    // refused or the volume is 0.
    PauseSoundMusic(*sound, false);
  }
  if (volume == 0 || id < 0) return;
  if (!sound->AudioRunning()) {
    sound->SetInterruptingSound(sound->InterruptingId(), nullptr);
    return;
  }
  SoundInstance* voice = StartSoundVoice(*sound, kSoundKindJingle, id, 1, volume, kSoundMusicBus, 256, true);
  if (voice == nullptr) return;
  // The music is paused only once the jingle has a voice; pausing earlier would leave it silent
  // after a refusal.
  PauseSoundMusic(*sound, true);
  sound->SetInterruptingSound(id, voice);
  TriggerSoundIfFree(*voice);
}

void PlaySoundEffectVoice(int32_t id, int32_t loops, int32_t delay, int32_t volume, int32_t rate, int32_t bus) {
  SoundManager* sound = SoundManager::Current();
  if (sound == nullptr || !sound->AudioRunning()) return;
  // Effects pass false for skipSilent, so they take a voice even while their bus is silent.
  SoundInstance* voice = StartSoundVoice(*sound, kSoundKindEffect, id, loops, volume, bus, rate, false);
  if (voice == nullptr) return;
  if (delay != 0) {
    voice->delay = delay;
    voice->hold = 0;
  } else {
    TriggerSoundIfFree(*voice);
  }
}

SoundInstance* PlayHeldSoundVoice(int32_t id, int32_t loops, int32_t delay, int32_t volume, int32_t rate,
                                  int32_t tag) {
  SoundManager* sound = SoundManager::Current();
  if (sound == nullptr || !sound->AudioRunning()) return nullptr;
  SoundInstance* voice = StartSoundVoice(*sound, kSoundKindHeld, id, loops, volume, kSoundEffectBus, rate, false);
  // Without a tag the voice goes back as it was created: the delay is not applied and Play is not
  // called here.
  if (voice == nullptr || tag == -1) return voice;
  voice->tag = tag;
  voice->delay = delay;
  // The hold freezes the delay, so a delay of 10 starts counting only after ReleaseSoundTag.
  voice->hold = 1;
  return voice;
}

void ReleaseSoundTag(int32_t tag) {
  SoundManager* sound = SoundManager::Current();
  if (sound == nullptr) return;
  for (int32_t i = 0; i < sound->InstanceCount(); ++i) {
    SoundInstance* voice = sound->ActiveInstance(i);
    if (voice == nullptr || voice->tag != tag) continue;
    voice->hold = 0;
    // The state test keeps a voice that is already playing, fading or ending from being started
    // again. The tag stays on the voice, so FadeOutSoundTag can still find it.
    if (voice->delay == 0 && voice->state <= kInstanceReady) voice->Play();
  }
}

void FadeOutSoundTag(int32_t tag) {
  SoundManager* sound = SoundManager::Current();
  if (sound == nullptr) return;
  for (int32_t i = 0; i < sound->InstanceCount(); ++i) {
    SoundInstance* voice = sound->ActiveInstance(i);
    if (voice == nullptr || voice->tag != tag) continue;
    if (voice->channel != nullptr) {
      const int32_t s = voice->state;
      // A voice already fading keeps its running fade instead of starting a new one.
      if (s != kInstanceSetUp && s != kInstanceFadingOut && s != kInstanceDone) {
        SoundManager::StartFadeOut(*voice, kSoundVoiceFadeOut);
      }
    } else {
      voice->state = kInstanceStopRequested;
    }
    voice->tag = -1;
  }
}

void SetSoundBusVolume(int32_t bus, int32_t level) {
  Mixer* mixer = PlaybackMixer();
  if (mixer == nullptr) return;
  std::shared_ptr<MixBus> found = mixer->FindBus(bus);
  if (found == nullptr) found = mixer->MasterBus();
  // Level 32768 gives a gain of 0.5; negative levels give 0.
  if (found != nullptr) found->gain.store(std::clamp(static_cast<float>(level) / 65536.0f, 0.0f, 1.0f));
}

}  // namespace hlx
