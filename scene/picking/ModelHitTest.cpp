#include "scene/picking/ModelHitTest.h"

#include "anim/SegmentIntersect.h"
#include "model/RenderModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hlx {

namespace {

struct HitScreenBounds {
  int64_t x0 = std::numeric_limits<int64_t>::max(), y0 = std::numeric_limits<int64_t>::max();
  int64_t x1 = std::numeric_limits<int64_t>::min(), y1 = std::numeric_limits<int64_t>::min();
  bool Empty() const { return x1 < x0; }
};

// The mesh's vertex positions as the query reads them: the animated ones,
// the float positions of a model still being built, or the 16-bit records
// (times the mesh's scale) a built model keeps in their place.
struct HitVertices {
  const std::vector<VertexPosition>* floats = nullptr;
  const std::vector<QuantisedPosition>* fixed = nullptr;
  float scale = 1.0f;

  explicit HitVertices(const HitTestMesh& m) {
    if (m.animated != nullptr) {
      floats = m.animated;
    } else if (!m.mesh->positions.empty() || m.mesh->quantised.empty()) {
      floats = &m.mesh->positions;
    } else {
      fixed = &m.mesh->quantised;
      scale = m.mesh->positionScale;
    }
  }
  size_t Count() const { return floats != nullptr ? floats->size() : fixed->size(); }
  void At(size_t i, float out[4]) const {
    if (floats != nullptr) {
      out[0] = (*floats)[i].x;
      out[1] = (*floats)[i].y;
      out[2] = (*floats)[i].z;
    } else {
      out[0] = static_cast<float>((*fixed)[i].x) * scale;
      out[1] = static_cast<float>((*fixed)[i].y) * scale;
      out[2] = static_cast<float>((*fixed)[i].z) * scale;
    }
    out[3] = 1.0f;
  }
};

// Projects vertices [first, last] into query.projected; answers their bounds.
HitScreenBounds HitProject(PickQuery& q, const HitVertices& vertices, uint32_t first, uint32_t last) {
  HitScreenBounds b;
  const size_t count = vertices.Count();
  q.projected.assign(count, {PickQuery::kNoScreenPosition, PickQuery::kNoScreenPosition});
  if (count == 0) return b;
  last = std::min<uint32_t>(last, static_cast<uint32_t>(count) - 1);
  for (uint32_t i = first; i <= last; ++i) {
    float in[4];
    vertices.At(i, in);
    float out[4];
    q.transform.TransformVector4(in, out);
    if (!(out[3] > 0.0f)) continue;
    const double sx = (static_cast<double>(out[0]) / out[3] + 1.0) * 0.5 * q.width;
    const double sy = (static_cast<double>(out[1]) / out[3] + 1.0) * 0.5 * q.height;
    if (!std::isfinite(sx) || !std::isfinite(sy) || std::fabs(sx) > 1e8 || std::fabs(sy) > 1e8) continue;
    const int32_t x = static_cast<int32_t>(sx), y = static_cast<int32_t>(sy);
    q.projected[i] = {x, y};
    b.x0 = std::min<int64_t>(b.x0, x);
    b.y0 = std::min<int64_t>(b.y0, y);
    b.x1 = std::max<int64_t>(b.x1, x);
    b.y1 = std::max<int64_t>(b.y1, y);
  }
  return b;
}

bool HitSegmentMeetsBox(const PickQuery& q, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  const int64_t sx0 = q.segment[0], sy0 = q.segment[1], sx1 = q.segment[2], sy1 = q.segment[3];
  if ((sx0 < x0 && sx1 < x0) || (sx0 > x1 && sx1 > x1) || (sy0 < y0 && sy1 < y0) || (sy0 > y1 && sy1 > y1)) {
    return false;
  }
  return true;
}

bool HitCoarse(const PickQuery& q, const HitScreenBounds& b) {
  if (b.Empty()) return false;
  if (q.pointMode) return q.pointX >= b.x0 && q.pointX <= b.x1 && q.pointY >= b.y0 && q.pointY <= b.y1;
  const Rect bounds{static_cast<int32_t>(b.x0), static_cast<int32_t>(b.y0), static_cast<int32_t>(b.x1 - b.x0),
                    static_cast<int32_t>(b.y1 - b.y0)};
  return bounds.IntersectsSegment(q.segment[0], q.segment[1], q.segment[2], q.segment[3]);
}

bool HitTriangles(const PickQuery& q, const std::vector<uint16_t>& indices) {
  for (const auto& [first, end] : q.ranges) {
    const uint32_t stop = std::min<uint32_t>(end, static_cast<uint32_t>(indices.size()));
    for (uint32_t i = first; i + 2 < stop; i += 3) {
      const uint16_t ia = indices[i], ib = indices[i + 1], ic = indices[i + 2];
      if (ia >= q.projected.size() || ib >= q.projected.size() || ic >= q.projected.size()) continue;
      const auto a = q.projected[ia], b = q.projected[ib], c = q.projected[ic];
      if (a.first == PickQuery::kNoScreenPosition || a.second == PickQuery::kNoScreenPosition ||
          b.first == PickQuery::kNoScreenPosition || b.second == PickQuery::kNoScreenPosition ||
          c.first == PickQuery::kNoScreenPosition || c.second == PickQuery::kNoScreenPosition) {
        continue;
      }
      const int64_t x0 = std::min({a.first, b.first, c.first}), x1 = std::max({a.first, b.first, c.first});
      const int64_t y0 = std::min({a.second, b.second, c.second}), y1 = std::max({a.second, b.second, c.second});
      if (q.pointMode) {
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
    const HitVertices vertices(m);
    const size_t count = vertices.Count();
    q.ranges.assign(1, {0u, static_cast<uint32_t>(indices.size())});
    const HitScreenBounds b = HitProject(q, vertices, 0, count == 0 ? 0 : static_cast<uint32_t>(count) - 1);
    if (!HitCoarse(q, b)) continue;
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
    m.mesh = mesh->geometry.get();
    m.skip = mesh->geometry->noDraw != 0;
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
    const HitVertices vertices(m);
    const size_t count = vertices.Count();
    uint32_t lowest = 0, highest = count == 0 ? 0 : static_cast<uint32_t>(count) - 1;
    q.ranges.clear();
    if (locationIndex == -1) {
      q.ranges.push_back({0u, static_cast<uint32_t>(indices.size())});
    } else {
      lowest = 0xffff;
      highest = 0;
      for (const LocationDrawRecord& r : m.records) {
        if (r.locationIndex != locationIndex) continue;
        q.ranges.push_back({r.firstIndex, r.endIndex});
        lowest = std::min(lowest, r.lowestVertex);
        highest = std::max(highest, r.highestVertex);
      }
      if (q.ranges.empty()) continue;
    }
    const HitScreenBounds b = HitProject(q, vertices, lowest, highest);
    if (!HitCoarse(q, b)) continue;
    if (HitTriangles(q, indices)) return true;
  }
  return false;
}

}  // namespace hlx
