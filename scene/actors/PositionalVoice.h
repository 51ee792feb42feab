// PositionalVoice: level and stereo pan of a sound played at a world position,
// from its distance to the listener and its direction against the camera yaw.
//
// The sound manager owns the voice records and calls UpdateLevelAndPan from
// its mixer side; the function reads the listener and writes only the
// voice's volume and pan. Close sources are never panned fully to one side.
//
// AudioSceneVoice: the voice a scene node's sound plays in.
// SoundEmitter::PlaySound (EmitterSound.cpp) starts an instance of the
// process-wide sound manager when the listener can hear it and keeps it in
// the emitter's first free voice place as an AudioSceneVoice; the emitter's
// per-frame update moves it with the node and hands it back once it ends.
// Positional voices (modes 0 to 2) take their level (and, but for mode 2,
// their pan) from a PositionalVoice record at each manager update; other
// modes play at their base volume.
//
// Ownership: the emitter holds the voice until it hands it back (HandBack
// returns it to its pool). The voice, its link and the instance's guard
// come from pools: a crowd's footsteps start many voices a second, and none
// of their records takes a heap block once the pools are warm. The voice never outlives its knowledge of the instance: the
// instance's update callback owns a guard that clears the voice's link when
// the manager releases the instance, so a voice whose sound ended answers
// "finished" instead of touching freed memory. Main thread only, like the
// sound manager's update.
#pragma once

#include <cstdint>
#include <memory>

#include "scene/node/SceneNode.h"

namespace hlx {

class SoundInstance;

struct VoiceListener {
  float position[3] = {0, 0, 0};
  bool hasCamera = false;
  bool hasOrientation = false;
  float cameraYaw = 0.0f;  // radians
};

struct PositionalVoice {
  static constexpr int32_t kVolumeOnly = 2;

  float baseVolume = 0.0f;
  float volume = 0.0f;
  float pan = 0.0f;
  float innerRadius = 0.0f;
  float outerRadius = 0.0f;
  float position[3] = {0, 0, 0};
  int32_t positionMode = 0;

  static void UpdateLevelAndPan(PositionalVoice* voice, const VoiceListener& listener);
};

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
  // Voices are stopped by their kind.
  int32_t SoundKey() override { return kind_; }
  bool HasPlayingHandle() override;
  void FadeOut(float seconds) override;
  // Gives the voice back to the pool it came from (or frees it).
  void HandBack() override;

  const Link& link() const { return *link_; }
  // Set by the start that took the voice from the heap (its pool was full).
  void SetFromHeap(bool fromHeap) { fromHeap_ = fromHeap ? 1 : 0; }

 private:
  std::shared_ptr<Link> link_;
  uint8_t fromHeap_ = 0;
  int32_t soundId_;
  int32_t kind_;
  int32_t level_;
};

}  // namespace hlx
