// ModelHitTest: whether the pointer (a point) or a drag line (a 2-D
// segment) touches a model's triangles on the screen.
//
// The query projects each mesh's vertices through the model's screen
// projection (ModelScreenProjection): its 16-bit vertex records times the
// mesh's scale, under model x view-projection, or, for a mesh its animation
// player poses, under each vertex's bone clip matrix (its bone's pose, then
// the model, then the view-projection), so the pointer meets the model where
// the frame drew it. Vertices behind the camera get no screen position and
// their triangles are never hit. A mesh is first tested by the screen
// rectangle of its projected vertices; with the coarse flag that alone
// answers. A point hits a triangle when it lies in the triangle's screen
// bounding box; a segment when it crosses one of its edges. For a location
// drawn inside a merged batch model only the triangles of its draw records
// are tested. A mesh still being built (float positions only) is read as
// the 16-bit records its build will make. The query owns its projection and
// scratch arrays (the same entity may be tested by several workers at once,
// each with its own query); meshes are read, never changed.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/Matrix.h"
#include "model/mesh/GpuBufferSet.h"
#include "model/mesh/ModelMesh.h"
#include "render/draw/ModelScreenProjection.h"

namespace hlx {

class RenderModel;

// One draw record of a merged mesh: the location it belongs to, its
// triangle index range and its vertex range.
struct LocationDrawRecord {
  int32_t locationIndex = -1;
  uint32_t firstIndex = 0, endIndex = 0;
  uint32_t lowestVertex = 0, highestVertex = 0;
};

struct HitTestMesh {
  const ModelMesh* mesh = nullptr;
  bool skip = false;
  // The pose its animation player gave it (null: not posed); each vertex
  // reads the bone of its group slot.
  const PoseBuffer* pose = nullptr;
  std::vector<LocationDrawRecord> records;
};

struct PickQuery {
  static constexpr int32_t kNoScreenPosition = ModelScreenProjection::kOffScreen;

  Matrix viewProjection;
  Matrix transform;
  Matrix model;
  int32_t pointX = 0, pointY = 0;
  int32_t segment[4] = {0, 0, 0, 0};
  bool pointMode = true;
  int32_t width = 0, height = 0;  // viewport in pixels
  // The projection of the mesh under test: its points are the screen
  // positions of vertices [first, first + points) of the tested ranges.
  ModelScreenProjection projection;
  uint32_t first = 0;
  std::vector<ScreenVertex> vertices;
  std::vector<ScreenIndexRange> ranges;
};

class ModelHitTest {
 public:
  static bool TestModel(PickQuery& query, const Matrix& modelMatrix, const std::vector<HitTestMesh>& meshes,
                        bool coarse);
  // Every mesh of a built model; meshes marked not to draw are never hit.
  static bool TestRenderModel(PickQuery& query, const Matrix& modelMatrix, const RenderModel& model, bool coarse);
  // Only the triangles of the given location's draw records (-1: all).
  static bool TestLocation(PickQuery& query, const Matrix& modelMatrix, const std::vector<HitTestMesh>& meshes,
                           int32_t locationIndex);
};

}  // namespace hlx
