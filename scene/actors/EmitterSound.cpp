// SoundEmitter::PlaySound and the AudioSceneVoice it keeps (PositionalVoice.h).
#include <utility>

#include "audio/SoundManager.h"
#include "core/memory/FixedPool.h"
#include "core/memory/SharedSlotPool.h"
#include "audio/SoundPlayback.h"
#include "scene/actors/PositionalVoice.h"
#include "scene/sound/SceneSounds.h"

namespace hlx {

namespace {

// Lives with the instance (its update state): the manager lets it go when it
// releases the instance, and with it the voice's view of the instance.
struct EmitterSoundGuard {
  explicit EmitterSoundGuard(std::shared_ptr<AudioSceneVoice::Link> l) : link(std::move(l)) {}
  EmitterSoundGuard(const EmitterSoundGuard&) = delete;
  EmitterSoundGuard& operator=(const EmitterSoundGuard&) = delete;
  ~EmitterSoundGuard() { link->instance = nullptr; }
  std::shared_ptr<AudioSceneVoice::Link> link;
};

// The links and guards of started voices, each with its control block in
// one slot; more at once than the slots come from the heap. Never
// destroyed: a reference may be let go during exit.
constexpr int32_t kVoiceShareSlots = 256;
constexpr size_t kVoiceShareBytes = 96;
using VoiceSharePool = SharedSlotPool<kVoiceShareSlots, kVoiceShareBytes>;
VoiceSharePool& VoiceShares() {
  static VoiceSharePool* pool = new VoiceSharePool;
  return *pool;
}

constexpr int32_t kVoiceSlots = 128;
using VoicePool = FixedUniquePool<AudioSceneVoice, kVoiceSlots>;

}  // namespace

void AudioSceneVoice::HandBack() {
  PoolDeleter<VoicePool> deleter;
  deleter.fromHeap = fromHeap_;
  deleter(this);
}

AudioSceneVoice::AudioSceneVoice(std::shared_ptr<Link> link, int32_t soundId, int32_t kind, int32_t level)
    : link_(std::move(link)), soundId_(soundId), kind_(kind), level_(level) {}

int32_t AudioSceneVoice::State() {
  return link_->instance != nullptr ? link_->instance->state : SoundEmitter::kStateFinished;
}

void AudioSceneVoice::SetState(int32_t state) {
  if (link_->instance == nullptr) return;
  if (state == SoundEmitter::kStateStop) {
    link_->instance->Stop();
  } else {
    link_->instance->state = state;
  }
}

bool AudioSceneVoice::HasLoopingSource() { return link_->instance != nullptr && link_->instance->loops < 0; }

void AudioSceneVoice::SetPosition(float x, float y, float z) {
  link_->positional.position[0] = x;
  link_->positional.position[1] = y;
  link_->positional.position[2] = z;
}

bool AudioSceneVoice::HasPlayingHandle() { return link_->instance != nullptr && link_->instance->channel != nullptr; }

void AudioSceneVoice::FadeOut(float seconds) {
  SoundInstance* instance = link_->instance;
  if (instance == nullptr) return;
  instance->state = kInstanceFadingOut;
  instance->fadeFrom = instance->volume;
  instance->targetVolume = 0.0f;
  instance->fadeDuration = seconds;
  instance->fadeLeft = seconds;
}

void SoundEmitter::PlaySound(int32_t soundId, int32_t volume, int32_t mode, int32_t innerRadius, int32_t range,
                             const Vector3& position, int32_t playCount, int32_t channel, int32_t kind,
                             int32_t level, int32_t rate) {
  // 1. Only with a sound manager.
  SoundManager* manager = SoundManager::Current();
  if (manager == nullptr) return;
  // 2. A free place; a playing voice is never displaced.
  bool freePlace = false;
  for (SceneVoice* v : voices) freePlace = freePlace || v == nullptr;
  if (!freePlace) return;
  // 3. Only while sound output runs.
  if (!manager->AudioRunning()) return;
  // 4 and 5. Only on the listener's level and, when positional, within range.
  if (!ListenerHears(level, mode, position.x, position.z, range, manager->listenerPosition, manager->listenerLevel)) {
    return;
  }
  // 6. Not the music that already plays.
  if (kind == kSoundKindMusic && soundId == CurrentSoundMusicId(*manager)) return;
  // 7. The instance, never held back by a silent bus.
  SoundInstance* instance = StartSoundVoice(*manager, kind, soundId, playCount, volume, channel, rate, false);
  if (instance == nullptr) return;
  std::shared_ptr<AudioSceneVoice::Link> link = VoiceShares().MakeShared<AudioSceneVoice::Link>();
  link->instance = instance;
  link->mode = mode;
  PositionalVoice& voice = link->positional;
  voice.baseVolume = instance->volume;
  voice.volume = voice.baseVolume;
  voice.innerRadius = static_cast<float>(innerRadius);
  voice.outerRadius = static_cast<float>(range);
  voice.position[0] = position.x;
  voice.position[1] = 0.0f;
  voice.position[2] = position.z;
  voice.positionMode = mode;
  std::shared_ptr<EmitterSoundGuard> guard = VoiceShares().MakeShared<EmitterSoundGuard>(link);
  const EmitterSoundGuard* held = guard.get();
  instance->updateState = std::move(guard);
  instance->onUpdate = [held](SoundInstance& playing) {
    // Only a positional voice follows the listener; a fade owns the volume.
    const AudioSceneVoice::Link& shared = *held->link;
    const bool positional = shared.mode >= 0 && shared.mode <= 2;
    if (!positional || playing.state == kInstanceFadingOut || playing.owner == nullptr) return;
    AudioSceneVoice::Link& moving = *held->link;
    VoiceListener listener;
    for (int k = 0; k < 3; ++k) listener.position[k] = playing.owner->listenerPosition[k];
    PositionalVoice::UpdateLevelAndPan(&moving.positional, listener);
    playing.volume = moving.positional.volume;
    playing.targetVolume = moving.positional.volume;
    playing.pan = moving.positional.pan;
  };
  // 8. Started at once, then kept in the place found in step 2.
  instance->Play();
  VoicePool::Ptr kept = VoicePool::Acquire(std::move(link), soundId, kind, level);
  if (!kept) return;
  kept->SetFromHeap(kept.get_deleter().fromHeap != 0);
  if (KeepVoice(kept.get())) kept.release();
}

}  // namespace hlx
