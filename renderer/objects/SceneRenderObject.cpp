#include "renderer/objects/SceneRenderObject.h"

#include <algorithm>

namespace hlx {

SceneRenderObject::~SceneRenderObject() = default;

const float* IdentityModelMatrix() {
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  return kIdentity;
}

Obb SceneRenderObject::OrientedBox(const float* model) const {
  Obb box;
  box.centre = Vector3((boundsMin[0] + boundsMax[0]) * 0.5f, (boundsMin[1] + boundsMax[1]) * 0.5f,
                       (boundsMin[2] + boundsMax[2]) * 0.5f);
  box.halfExtents = Vector3((boundsMax[0] - boundsMin[0]) * 0.5f, (boundsMax[1] - boundsMin[1]) * 0.5f,
                            (boundsMax[2] - boundsMin[2]) * 0.5f);
  Matrix m;
  std::copy(model != nullptr ? model : IdentityModelMatrix(), (model != nullptr ? model : IdentityModelMatrix()) + 16,
            m.m);
  box.Transform(m);
  return box;
}

float ViewDepth(const Matrix& v, const Vector3& p) {
  const float depth = p.x * v.m[2] + p.y * v.m[6] + p.z * v.m[10] + v.m[14];
  return depth > 0.0f ? depth : 0.0f;
}

}  // namespace hlx
