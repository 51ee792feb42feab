// EmitterSound: sounds a scene node plays through the client's sound
// manager. PlayEmitterSound starts an instance of the manager and keeps it
// in a free voice place of the emitter as an AudioSceneVoice; the emitter's
// per-frame update moves it with the node and hands it back once it ends.
//
// Ownership: the emitter holds the voice until it hands it back (HandBack
// deletes it). The voice never outlives its knowledge of the instance: the
// instance's update callback owns a guard that clears the voice's link when
// the manager releases the instance, so a voice whose sound ended answers
// "finished" instead of touching freed memory.
//
// Positional voices (mode 0) take their level and pan from the listener
// each manager update (PositionalVoice); mode 4 plays at its base volume.
// The listener belongs to the caller and outlives the voices. Main thread
// only, like the sound manager's update.
#pragma once

#include <cstdint>
#include <memory>

#include "scene/actors/PositionalVoice.h"
#include "scene/node/SceneNode.h"

namespace hlx {

class SoundManager;
class SoundInstance;

struct EmitterSoundRequest {
  int32_t soundId = -1;
  int32_t volume = 255;  // 0 to 255
  int32_t mode = 0;      // 4: not positional
  int32_t loops = 0;     // negative: for ever
  int32_t range = 0;     // world units; the sound is silent beyond it
  int32_t innerRange = 0;  // world units; full volume inside it
  float position[3] = {0, 0, 0};
  int32_t kind = 0;
  int32_t key = 0;
  int32_t level = -1;
  uint32_t pitch = 256;
};

class AudioSceneVoice final : public SceneVoice {
 public:
  // What the instance's callback and the voice share.
  struct Link {
    SoundInstance* instance = nullptr;  // null once the manager released it
    PositionalVoice positional;
    int32_t mode = 0;
    const VoiceListener* listener = nullptr;
  };

  AudioSceneVoice(std::shared_ptr<Link> link, int32_t soundId, int32_t kind, int32_t key, int32_t level);

  int32_t Kind() override { return kind_; }
  int32_t State() override;
  void SetState(int32_t state) override;
  bool HasLoopingSource() override;
  int32_t Level() override { return level_; }
  int32_t Mode() override { return link_->mode; }
  void SetPosition(float x, float y, float z) override;
  int32_t SoundId() override { return soundId_; }
  int32_t SoundKey() override { return key_; }
  bool HasPlayingHandle() override;
  void FadeOut(float seconds) override;
  void HandBack() override { delete this; }

  const Link& link() const { return *link_; }

 private:
  std::shared_ptr<Link> link_;
  int32_t soundId_;
  int32_t kind_;
  int32_t key_;
  int32_t level_;
};

// Starts the sound at the emitter; false (nothing playing) without a
// manager, a free instance or a free voice place.
bool PlayEmitterSound(SoundEmitter& emitter, SoundManager* manager, const EmitterSoundRequest& request,
                      const VoiceListener* listener);

}  // namespace hlx
