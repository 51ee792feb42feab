#include "world/update/ScreenPoint.h"

namespace hlx {

bool ScreenPoint::Project(ScreenPoint& point, const Matrix& view, const Matrix& viewProjection, float wx, float wy,
                          float wz, bool positiveDepth) {
  const float in[4] = {wx, wy, wz, 1.0f};
  float e[4];
  viewProjection.TransformVector4(in, e);
  if (e[3] < 0.0f) {
    point.depth = positiveDepth ? 1.0f : -1.0f;
    return false;
  }
  point.x = e[0] / e[3];
  point.y = -(e[1] / e[3]);
  // The depth the view gives the point: its third column applied to (x, y, z, 1).
  const float depth = wx * view.At(0, 2) + wy * view.At(1, 2) + wz * view.At(2, 2) + view.At(3, 2);
  point.depth = positiveDepth ? depth : -depth;
  return true;
}

}  // namespace hlx
