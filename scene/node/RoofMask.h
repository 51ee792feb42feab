// RoofMask and RoofHiding: the tiles of the upper levels hidden in a frame so
// that roofs do not cover the player or the line from the camera to what it
// looks at.
//
// The world owns one RoofMask. A fill starts a new mask when the frame's
// generation changes; a tile of a level is hidden when its stamp equals the
// generation. The breadth-first search visits a 256 x 256 window around the
// generation's first seed (both edges are clamped); stamps cover the 3 x 3
// map squares around the centre square. Tile flags come from the owner.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/node/SceneOwner.h"

namespace hlx {

struct RoofTile {
  int32_t level = 0;
  int32_t x = 0;
  int32_t z = 0;
};

struct DirtyRect {
  int32_t x = 0, z = 0, width = 0, height = 0;
  void Include(const DirtyRect& other);
};

class RoofMask {
 public:
  static constexpr int32_t kRoofFlag = 4;
  static constexpr int32_t kKeepVisibleFlag = 8;
  static constexpr int32_t kVisitSize = 256;
  static constexpr int32_t kWindowTiles = 192;

  RoofMask();
  void FloodFill(SceneOwner& tiles, int32_t generation, const RoofTile& seed);
  // True when the tile of a level is hidden in the current generation.
  bool IsTileMarked(SceneOwner& tiles, int32_t level, int32_t x, int32_t z) const;
  bool IsVisited(int32_t level, int32_t x, int32_t z) const;
  void MarkVisited(int32_t level, int32_t x, int32_t z);
  // The tiles [x0, x1) x [z0, z1) from which a fill of the current
  // generation can reach its visit window: a seed elsewhere marks nothing.
  void Reach(int32_t& x0, int32_t& z0, int32_t& x1, int32_t& z1) const;

  int32_t centreSquareX = 0;
  int32_t centreSquareZ = 0;
  int32_t generation = 0;
  int32_t xMin = 0, zMin = 0, xEnd = 0, zEnd = 0;
  int32_t markedCount = 0;
  DirtyRect dirtyRects[4];
  uint8_t enabled = 1;

 private:
  static bool HasRoof(SceneOwner& tiles, int32_t level, int32_t x, int32_t z);
  int32_t visitX0_ = 0, visitZ0_ = 0, visitX1_ = 0, visitZ1_ = 0;
  std::vector<uint8_t> visited_;
  std::vector<int32_t> stamps_;  // 4 levels of 192 x 192
};

class RoofHiding {
 public:
  // Tiles beyond this distance from the origin lie on no map.
  static constexpr int32_t kTileLimit = 1 << 24;
  // The tile of a world coordinate (truncated); false when it is not a
  // number or lies beyond kTileLimit.
  static bool TileOf(float v, int32_t& tile);
  // Whether the camera line marks only the first roof it meets (and not the
  // regions round the focus and the look-at point): while the camera is
  // scripted or plays paths (states 2 and 3), and in the alternative state
  // 6 while that camera's eye runs on a path or its look-at follows a path
  // (focus kinds 2, 4, 5 and 6). focusKind is -1 without a look-at.
  static bool StopAtFirst(int32_t cameraState, bool eyePathDriven, int32_t focusKind);
  // One frame: the region round the focus, the look-at tile and the camera
  // tile, and every roof on the line between them (only the first when stop).
  // Points that are not numbers or lie beyond every map (kTileLimit) mark
  // nothing; the line is walked only where its roofs can start a fill that
  // reaches the generation's window, so a walk takes at most a few hundred
  // steps however far apart its ends are.
  static void MarkCameraLine(RoofMask& mask, SceneOwner& tiles, bool stop, int32_t level, float focusX, float focusZ,
                             float lookAtX, float lookAtZ, float cameraX, float cameraZ, int32_t generation);
};

}  // namespace hlx
