// WorldViewState: what the world view decides for a world each frame and
// the scene draw and the location submissions read back: the settings it
// took over, the player's level, the visible-level limit and focus level,
// the draw position and the camera-to-player proximity factor.
//
// A plain value held by its World and written by the world view frame.
// Main thread only.
#pragma once

#include <cstdint>

namespace hlx {

struct WorldViewState {
  static constexpr int32_t kAllLevels = 4;  // a limit that hides nothing

  uint8_t groundDecorationHidden = 0;
  uint8_t roofMode2 = 0;
  int32_t playerLevel = -1;
  int32_t visibleLevelLimit = kAllLevels;
  int32_t focusLevel = 0;
  float drawPosition[3] = {0.0f, 0.0f, 0.0f};
  float proximityFactor = 0.0f;  // 0 to 1
  uint8_t drawnThisFrame = 0;
  uint8_t locationFade = 0;  // new location models fade in
};

}  // namespace hlx
