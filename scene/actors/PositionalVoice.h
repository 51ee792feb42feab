// PositionalVoice: level and stereo pan of a sound played at a world position,
// from its distance to the listener and its direction against the camera yaw.
//
// The sound manager owns the voice records and calls UpdateLevelAndPan from
// its mixer side; the function reads the listener and writes only the
// voice's volume and pan. Close sources are never panned fully to one side.
#pragma once

#include <cstdint>

namespace hlx {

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

}  // namespace hlx
