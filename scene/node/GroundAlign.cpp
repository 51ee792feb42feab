#include "scene/node/GroundAlign.h"

#include <cmath>

namespace hlx {

namespace {

void Normalise(float v[3]) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
  for (int k = 0; k < 3; ++k) v[k] *= inverse;
}

}  // namespace

void GroundAlign::TransformAffine(const float p[3], const float m[16], float out[3]) {
  const float x = p[0], y = p[1], z = p[2];
  out[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
  out[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
  out[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
}

bool GroundAlign::DropPoint(WorldMap& map, float point[3], const float matrix[16], int32_t level, int32_t flags) {
  float world[3];
  TransformAffine(point, matrix, world);
  for (int k = 0; k < 3; ++k) point[k] = world[k];
  int32_t height = 0;
  const SceneStatus s = map.GetGroundHeight(height, level, static_cast<int32_t>(point[0]),
                                            static_cast<int32_t>(point[2]), flags, flags);
  if (s == SceneStatus::Pending) return false;
  point[1] = static_cast<float>(height);
  return true;
}

bool GroundAlign::AlignMatrix(WorldMap& map, int32_t level, const Aabb& box, float matrix[16], int32_t flags) {
  float p0[3] = {box.min.x, box.min.y, box.min.z};
  float p1[3] = {box.min.x, box.min.y, box.max.z};
  float p2[3] = {box.max.x, box.min.y, box.min.z};
  if (!DropPoint(map, p0, matrix, level, flags) || !DropPoint(map, p1, matrix, level, flags) ||
      !DropPoint(map, p2, matrix, level, flags)) {
    return false;
  }
  float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
  float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  Normalise(e2);
  Normalise(n);
  Normalise(e1);
  for (int k = 0; k < 3; ++k) {
    matrix[k] = e2[k];
    matrix[4 + k] = n[k];
    matrix[8 + k] = e1[k];
  }
  matrix[3] = matrix[7] = matrix[11] = 0.0f;
  return true;
}

}  // namespace hlx
