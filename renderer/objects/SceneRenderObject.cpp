/*
 * Places an object's local bounds in an oriented box and measures how deep a point lies in the
 * view, two values a submission can file with its records.
 */
#include "renderer/objects/SceneRenderObject.h"

#include <algorithm>

#include "render/resources/RendererConstants.h"

namespace hlx {

SceneRenderObject::~SceneRenderObject() = default;

Obb SceneRenderObject::OrientedBox(const float* model) const {
  Obb box;
  box.centre = Vector3((boundsMin[0] + boundsMax[0]) * 0.5f, (boundsMin[1] + boundsMax[1]) * 0.5f,
                       (boundsMin[2] + boundsMax[2]) * 0.5f);
  box.halfExtents = Vector3((boundsMax[0] - boundsMin[0]) * 0.5f, (boundsMax[1] - boundsMin[1]) * 0.5f,
                            (boundsMax[2] - boundsMin[2]) * 0.5f);
  Matrix m;
  const float* source = ModelMatrixOrIdentity(model);
  std::copy(source, source + 16, m.m);
  box.Transform(m);
  return box;
}

float ViewDepth(const Matrix& v, const Vector3& p) {
  const float depth = p.x * v.m[2] + p.y * v.m[6] + p.z * v.m[10] + v.m[14];
  // A point behind the view gives 0, and so does a NaN, which fails the comparison.
  return depth > 0.0f ? depth : 0.0f;
}

}  // namespace hlx
