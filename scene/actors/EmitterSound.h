// EmitterSound: sounds a scene node plays through the client's sound
// manager. SoundEmitter::PlaySound (defined here) starts an instance of the
// process-wide manager when the listener can hear it and keeps it in the
// emitter's first free voice place as an AudioSceneVoice; the emitter's
// per-frame update moves it with the node and hands it back once it ends.
//
// Ownership: the emitter holds the voice until it hands it back (HandBack
// deletes it). The voice never outlives its knowledge of the instance: the
// instance's update callback owns a guard that clears the voice's link when
// the manager releases the instance, so a voice whose sound ended answers
// "finished" instead of touching freed memory.
//
// Positional voices (modes 0 to 2) take their level (and, but for mode 2,
// their pan) from their distance to the manager's listener at each manager
// update (PositionalVoice); other modes play at their base volume. Main
// thread only, like the sound manager's update.
#pragma once

#include <cstdint>
#include <memory>

#include "scene/actors/PositionalVoice.h"
#include "scene/node/SceneNode.h"

namespace hlx {

class SoundManager;
class SoundInstance;

class AudioSceneVoice final : public SceneVoice {
 public:
  // What the instance's callback and the voice share.
  struct Link {
    SoundInstance* instance = nullptr;  // null once the manager released it
    PositionalVoice positional;
    int32_t mode = 0;
  };

  AudioSceneVoice(std::shared_ptr<Link> link, int32_t soundId, int32_t kind, int32_t level);

  int32_t Kind() override { return kind_; }
  int32_t State() override;
  void SetState(int32_t state) override;
  bool HasLoopingSource() override;
  int32_t Level() override { return level_; }
  int32_t Mode() override { return link_->mode; }
  void SetPosition(float x, float y, float z) override;
  int32_t SoundId() override { return soundId_; }
  bool HasPlayingHandle() override;
  void FadeOut(float seconds) override;
  void HandBack() override { delete this; }

  const Link& link() const { return *link_; }

 private:
  std::shared_ptr<Link> link_;
  int32_t soundId_;
  int32_t kind_;
  int32_t level_;
};

}  // namespace hlx
