/*
 * Decides whether a pointer or drag line meets a model on screen, mesh by mesh, stopping at the
 * first hit. HitPrepareQuery sets the matrices for the whole call; for each mesh the caller then
 * fills the index ranges, HitProject turns vertices into screen points, HitCoarse rejects by their
 * rectangle and HitTriangles tests what is left. These steps share the scratch state in PickQuery
 * and must keep this order, since each mesh overwrites the vertices, points and ranges of the one
 * before.
 */
#include "scene/picking/ModelHitTest.h"

#include "anim/SegmentIntersect.h"
#include "model/RenderModel.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <limits>

namespace hlx {

namespace {

// Fills query.vertices with the mesh's 16-bit vertex records (the group
// slot as the bone) and answers the scale they are read with. Float
// positions of a mesh still being built are fixed as its build would fix
// them (scale 1 inside the 16-bit range, truncated toward zero).
float HitVertexRecords(PickQuery& q, const ModelMesh& mesh) {
  q.vertices.clear();
  // The 16-bit records are used only when no float positions exist; a mesh holding both is read
  // from its floats, at scale 1.
  if (mesh.positions.empty() && !mesh.quantised.empty()) {
    q.vertices.reserve(mesh.quantised.size());
    for (const QuantisedPosition& p : mesh.quantised) q.vertices.push_back({p.x, p.y, p.z, p.groupSlot});
    return mesh.positionScale;
  }
  auto fix = [](float value) {
    // Written as a negated comparison so that NaN also lands here and never reaches the integer
    // cast below, which is undefined for it. In range, -1.7 becomes -1.
    if (!(value > -32768.0f)) return int16_t{-32768};
    if (value > 32767.0f) return int16_t{32767};
    return static_cast<int16_t>(static_cast<int32_t>(value));
  };
  q.vertices.reserve(mesh.positions.size());
  for (const VertexPosition& p : mesh.positions) q.vertices.push_back({fix(p.x), fix(p.y), fix(p.z), p.groupSlot});
  return 1.0f;
}

// Projects the vertices of the query's ranges, [first, end) of the mesh's
// vertices, through the model's screen projection; answers their screen
// rectangle (x INT_MAX: none projected).
ScreenRect HitProject(PickQuery& q, const HitTestMesh& m, const std::vector<uint16_t>& indices, uint32_t first,
                      uint32_t end) {
  const float scale = HitVertexRecords(q, *m.mesh);
  // Callers pass UINT32_MAX to mean all vertices. Should first lie beyond the end, the range
  // becomes empty and HitPoint then refuses every index.
  end = std::min<uint32_t>(end, static_cast<uint32_t>(q.vertices.size()));
  if (first > end) first = end;
  ModelScreenProjection& p = q.projection;
  p.viewportWidth = q.width;
  p.viewportHeight = q.height;
  p.worldToClip = q.transform;
  const bool posed = m.pose != nullptr && !m.pose->boneMatrices.empty();
  if (posed) {
    // Each bone's pose, then the model, then the view and projection.
    p.source1 = q.viewProjection;
    p.source2 = q.model;
    // The bones are handed over as a pointer to the first one's floats plus a count, so they must
    // lie in memory as 12 floats each without padding.
    static_assert(sizeof(BoneMatrix) == 12 * sizeof(float));
    // Bones of an earlier, bigger pose must not stand for this mesh's.
    if (p.boneClip.size() > m.pose->boneMatrices.size()) p.boneClip.resize(m.pose->boneMatrices.size());
    p.ComputeBoneClipMatrices(m.pose->boneMatrices.front().m, m.pose->boneMatrices.size());
  }
  // Points of earlier meshes must not stand for this one's.
  p.points.assign(end - first, ProjectedPoint{PickQuery::kNoScreenPosition, PickQuery::kNoScreenPosition});
  // Points are stored from this vertex on, so HitPoint needs it to turn a mesh index into a slot:
  // with first 100, index 103 reads point 3.
  q.first = first;
  return p.ComputeModelScreenRect(q.vertices, indices, q.ranges, first, scale, end, posed, false);
}

// The screen position of a vertex, false when it has none.
bool HitPoint(const PickQuery& q, uint16_t index, ProjectedPoint& out) {
  // The first comparison must come before the subtraction, which is unsigned and would wrap for a
  // smaller index.
  if (index < q.first || index - q.first >= q.projection.points.size()) return false;
  out = q.projection.points[index - q.first];
  return out.x != PickQuery::kNoScreenPosition && out.y != PickQuery::kNoScreenPosition;
}

// Cheap rejection before the edge tests: false only when both ends lie beyond the same side of the
// box. True does not prove contact: for a box from 0 to 10 on both axes, the segment (-5, 8) to
// (8, 25) passes although it misses the corner.
bool HitSegmentMeetsBox(const PickQuery& q, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  const int64_t sx0 = q.segment[0], sy0 = q.segment[1], sx1 = q.segment[2], sy1 = q.segment[3];
  if ((sx0 < x0 && sx1 < x0) || (sx0 > x1 && sx1 > x1) || (sy0 < y0 && sy1 < y0) || (sy0 > y1 && sy1 > y1)) {
    return false;
  }
  return true;
}

bool HitCoarse(const PickQuery& q, const ScreenRect& r) {
  if (r.x == INT_MAX) return false;
  // Widened to 64 bits so that adding width or height cannot overflow. In point mode the border
  // pixels count as inside.
  const int64_t x0 = r.x, y0 = r.y, x1 = x0 + r.width, y1 = y0 + r.height;
  if (q.pointMode) return q.pointX >= x0 && q.pointX <= x1 && q.pointY >= y0 && q.pointY <= y1;
  const Rect bounds{r.x, r.y, r.width, r.height};
  return bounds.IntersectsSegment(q.segment[0], q.segment[1], q.segment[2], q.segment[3]);
}

bool HitTriangles(const PickQuery& q, const std::vector<uint16_t>& indices) {
  for (const ScreenIndexRange& range : q.ranges) {
    const uint32_t stop = std::min<uint32_t>(range.end, static_cast<uint32_t>(indices.size()));
    // Steps through whole triangles and ignores a leftover tail: with stop 7 the starts are 0 and
    // 3, as 6 + 2 is not below 7.
    for (uint32_t i = range.first; i + 2 < stop; i += 3) {
      ProjectedPoint pa, pb, pc;
      // One vertex without a screen position drops the whole triangle; nothing is clipped at the
      // camera.
      if (!HitPoint(q, indices[i], pa) || !HitPoint(q, indices[i + 1], pb) || !HitPoint(q, indices[i + 2], pc)) {
        continue;
      }
      const std::pair<int32_t, int32_t> a{pa.x, pa.y}, b{pb.x, pb.y}, c{pc.x, pc.y};
      const int64_t x0 = std::min({a.first, b.first, c.first}), x1 = std::max({a.first, b.first, c.first});
      const int64_t y0 = std::min({a.second, b.second, c.second}), y1 = std::max({a.second, b.second, c.second});
      if (q.pointMode) {
        // The box decides, not the triangle: the corners (0, 0), (10, 0) and (0, 10) are hit by
        // the point (9, 9).
        if (q.pointX >= x0 && q.pointX <= x1 && q.pointY >= y0 && q.pointY <= y1) return true;
        continue;
      }
      if (!HitSegmentMeetsBox(q, x0, y0, x1, y1)) continue;
      const int32_t* s = q.segment;
      if (SegmentsIntersect(s[0], s[1], s[2], s[3], a.first, a.second, b.first, b.second) ||
          SegmentsIntersect(s[0], s[1], s[2], s[3], b.first, b.second, c.first, c.second) ||
          SegmentsIntersect(s[0], s[1], s[2], s[3], c.first, c.second, a.first, a.second)) {
        return true;
      }
    }
  }
  return false;
}

// Must run before HitProject, which reads the combined transform for unposed meshes and the
// separate model matrix for posed ones.
bool HitPrepareQuery(PickQuery& q, const Matrix& modelMatrix) {
  q.model = modelMatrix;
  Matrix::Multiply(q.transform, modelMatrix, q.viewProjection);
  return true;
}

}  // namespace

bool ModelHitTest::TestModel(PickQuery& q, const Matrix& modelMatrix, const std::vector<HitTestMesh>& meshes,
                             bool coarse) {
  HitPrepareQuery(q, modelMatrix);
  for (const HitTestMesh& m : meshes) {
    if (m.skip || m.mesh == nullptr) continue;
    const std::vector<uint16_t>& indices = m.mesh->indexLists[0];
    q.ranges.assign(1, ScreenIndexRange{0u, static_cast<uint32_t>(indices.size())});
    const ScreenRect r = HitProject(q, m, indices, 0, UINT32_MAX);
    if (!HitCoarse(q, r)) continue;
    // With coarse set, the first mesh whose rectangle is met answers for the model; otherwise a
    // mesh whose triangles all miss passes the test on to the next.
    if (coarse) return true;
    if (HitTriangles(q, indices)) return true;
  }
  return false;
}

bool ModelHitTest::TestRenderModel(PickQuery& q, const Matrix& modelMatrix, const RenderModel& model, bool coarse) {
  std::vector<HitTestMesh> meshes;
  meshes.reserve(model.meshes.size());
  for (const MeshHandle& mesh : model.meshes) {
    if (!mesh || !mesh->geometry) continue;
    HitTestMesh m;
    // Mesh and pose are borrowed pointers into the model, used only until this call returns, so
    // the model must stay alive and unchanged meanwhile.
    m.mesh = mesh->geometry.get();
    m.skip = mesh->geometry->noDraw != 0;
    // Posed as the frame draws it: by its player's bones.
    if (mesh->player != nullptr && !mesh->pose.boneMatrices.empty()) m.pose = &mesh->pose;
    meshes.push_back(m);
  }
  return TestModel(q, modelMatrix, meshes, coarse);
}

bool ModelHitTest::TestLocation(PickQuery& q, const Matrix& modelMatrix, const std::vector<HitTestMesh>& meshes,
                                int32_t locationIndex) {
  HitPrepareQuery(q, modelMatrix);
  for (const HitTestMesh& m : meshes) {
    if (m.skip || m.mesh == nullptr) continue;
    const std::vector<uint16_t>& indices = m.mesh->indexLists[0];
    uint32_t lowest = 0, end = UINT32_MAX;
    q.ranges.clear();
    if (locationIndex == -1) {
      q.ranges.push_back({0u, static_cast<uint32_t>(indices.size())});
    } else {
      // Starts at the highest 16-bit index so that any record can lower it. Records with vertices
      // 100 to 120 and 300 to 310 give lowest 100 and end 311, one span covering both, while the
      // index ranges stay separate.
      lowest = 0xffff;
      uint32_t highest = 0;
      for (const LocationDrawRecord& r : m.records) {
        if (r.locationIndex != locationIndex) continue;
        q.ranges.push_back({r.firstIndex, r.endIndex});
        lowest = std::min(lowest, r.lowestVertex);
        highest = std::max(highest, r.highestVertex);
      }
      // This mesh draws nothing of the location, so projecting it would be wasted work.
      if (q.ranges.empty()) continue;
      end = highest + 1;
    }
    const ScreenRect r = HitProject(q, m, indices, lowest, end);
    if (!HitCoarse(q, r)) continue;
    if (HitTriangles(q, indices)) return true;
  }
  return false;
}

}  // namespace hlx
