// LightingParams and LightingState: the sun's direction and colour and the
// ambient colour as timed values, evaluated each frame into the "Sunlight"
// uniform buffer (std140: inverse sun direction + 0, ambient colour + 1.0,
// sun colour, 1.0; 48 bytes at binding point 4).
//
// The sun direction is the direction the light travels; it moves between
// its start and end values by spherical interpolation, the colours by
// linear interpolation. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lighting/blocks/UniformBlock.h"
#include "core/math/Transitions.h"

namespace hlx {

struct LightingParams {
  Vec3Transition sunDirection;
  Vec3Transition sunColour;
  Vec3Transition furtherColour;  // carried, never evaluated here
  Vec3Transition ambientColour;

  // All zero, then the direction normalize(0, -0.7, 0.3), sun colour 1.5,
  // the further colour 0.2 and ambient 0.5 as end values.
  static void SetDefaults(LightingParams& params);
};

struct SunlightImage {
  float invSunDirection[4] = {0, 0, 0, 0};
  float ambientColour[4] = {0, 0, 0, 0};
  float sunColour[3] = {0, 0, 0};
  float dummy = 0.0f;
};
static_assert(sizeof(SunlightImage) == 48 && offsetof(SunlightImage, ambientColour) == 16 &&
              offsetof(SunlightImage, sunColour) == 32 && offsetof(SunlightImage, dummy) == 44);

// The member table of "Sunlight" for devices without uniform buffers.
const UniformMember* SunlightMembers(uint32_t& count);

class LightingState {
 public:
  LightingState();
  // Copies all four transitions and runs Update at `now`.
  void Set(const LightingParams& newParams, uint64_t now);
  // Evaluates at `now`, writes the image and uploads it.
  void Update(uint64_t now);
  // The sun direction at `now` (spherical blend).
  static void SunDirectionAt(const Vec3Transition& direction, uint64_t now, float out[3]);

  LightingParams params;
  SunlightImage image;
  BlockUniformBuffer buffer;
};

}  // namespace hlx
