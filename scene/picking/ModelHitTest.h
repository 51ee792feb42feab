// ModelHitTest: whether the pointer (a point) or a drag line (a 2-D
// segment) touches a model's triangles on the screen.
//
// The query projects each mesh's vertices with model x view-projection;
// vertices behind the camera get no screen position and their triangles are
// never hit. A mesh is first tested by the screen bounds of its projected
// vertices; with the coarse flag that alone answers. A point hits a triangle
// when it lies in the triangle's screen bounding box; a segment when it
// crosses one of its edges. For a location drawn inside a merged batch
// model only the triangles of its draw records are tested. A built model
// keeps only its meshes' 16-bit positions: those are read with the mesh's
// scale. The query owns
// its scratch arrays; meshes are read, never changed. Any thread that owns
// the query.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/math/Matrix.h"
#include "model/mesh/ModelMesh.h"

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
  // Animated positions replacing the mesh's own (null: the mesh's).
  const std::vector<VertexPosition>* animated = nullptr;
  std::vector<LocationDrawRecord> records;
};

struct PickQuery {
  static constexpr int32_t kNoScreenPosition = -999999;

  Matrix viewProjection;
  Matrix transform;
  Matrix model;
  int32_t pointX = 0, pointY = 0;
  int32_t segment[4] = {0, 0, 0, 0};
  bool pointMode = true;
  int32_t width = 0, height = 0;  // viewport in pixels
  std::vector<std::pair<int32_t, int32_t>> projected;
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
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
