#include "scene/actors/EmitterSound.h"

#include <algorithm>
#include <utility>

#include "audio/SoundManager.h"

namespace hlx {

namespace {

// Lives in the instance's update callback: the manager destroys the
// callback with the instance, and with it this guard.
struct EmitterSoundGuard {
  explicit EmitterSoundGuard(std::shared_ptr<AudioSceneVoice::Link> l) : link(std::move(l)) {}
  EmitterSoundGuard(const EmitterSoundGuard&) = delete;
  EmitterSoundGuard& operator=(const EmitterSoundGuard&) = delete;
  ~EmitterSoundGuard() { link->instance = nullptr; }
  std::shared_ptr<AudioSceneVoice::Link> link;
};

}  // namespace

AudioSceneVoice::AudioSceneVoice(std::shared_ptr<Link> link, int32_t soundId, int32_t kind, int32_t key,
                                 int32_t level)
    : link_(std::move(link)), soundId_(soundId), kind_(kind), key_(key), level_(level) {}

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

bool PlayEmitterSound(SoundEmitter& emitter, SoundManager* manager, const EmitterSoundRequest& request,
                      const VoiceListener* listener) {
  if (manager == nullptr || request.soundId < 0) return false;
  bool freePlace = false;
  for (SceneVoice* v : emitter.voices) freePlace = freePlace || v == nullptr;
  if (!freePlace) return false;
  SoundInstance* instance = manager->CreateInstance();
  if (instance == nullptr) return false;
  auto link = std::make_shared<AudioSceneVoice::Link>();
  link->instance = instance;
  link->mode = request.mode;
  link->listener = listener;
  PositionalVoice& voice = link->positional;
  voice.baseVolume = std::min(static_cast<float>(std::max(request.volume, 0)) / 255.0f, 1.0f);
  voice.volume = voice.baseVolume;
  voice.innerRadius = static_cast<float>(std::max(request.innerRange, 0));
  voice.outerRadius = static_cast<float>(std::max(request.range, 0));
  voice.position[0] = request.position[0];
  voice.position[1] = 0.0f;
  voice.position[2] = request.position[2];

  instance->sound = manager->GetSound(request.soundId, false);
  instance->loops = request.loops;
  instance->pitch = request.pitch;
  instance->volume = voice.baseVolume;
  instance->targetVolume = voice.baseVolume;
  auto guard = std::make_shared<EmitterSoundGuard>(link);
  instance->onUpdate = [guard](SoundInstance& playing) {
    AudioSceneVoice::Link& shared = *guard->link;
    // A positional voice follows the listener; a fade owns the volume.
    if (shared.mode == 4 || shared.listener == nullptr || playing.state == kInstanceFadingOut) return;
    PositionalVoice::UpdateLevelAndPan(&shared.positional, *shared.listener);
    playing.volume = shared.positional.volume;
    playing.targetVolume = shared.positional.volume;
    playing.pan = shared.positional.pan;
  };
  instance->state = kInstanceWaiting;
  instance->Play();
  emitter.KeepVoice(new AudioSceneVoice(std::move(link), request.soundId, request.kind, request.key, request.level));
  return true;
}

}  // namespace hlx
