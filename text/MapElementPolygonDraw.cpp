/*
 * Turns a polygon's triangle list into 16-bit indices for one filled draw, then strokes the
 * outline over it one line at a time. Fill and outline are independent, so a polygon with no
 * usable triangles can still get its edges.
 */
#include "text/MapElementPolygonDraw.h"

#include <cstdint>

#include "definitions/types/MapElementDefinition.h"
#include "text/Renderer2D.h"
#include "text/Renderer2DOwner.h"

namespace hlx {

void DrawMapElementPolygon(Renderer2D& r, const MapElementPolygon& polygon, const std::vector<Point2D>& points) {
  const size_t n = polygon.points.size();
  if (n < 3 || points.size() != n) return;
  std::vector<uint16_t> indices;
  indices.reserve(polygon.triangles.size());
  // The bound i + 2 ignores one or two leftover indices at the end.
  for (size_t i = 0; i + 2 < polygon.triangles.size(); i += 3) {
    bool inside = true;
    // The unsigned cast turns a negative index into a huge one, so one comparison rejects both
    // ends.
    for (size_t k = 0; k < 3; ++k) inside = inside && static_cast<uint32_t>(polygon.triangles[i + k]) < n;
    if (!inside) continue;  // an index past the points draws nothing
    for (size_t k = 0; k < 3; ++k) indices.push_back(static_cast<uint16_t>(polygon.triangles[i + k]));
  }
  if (!indices.empty() && n <= 0xFFFFu) {
    // Without a clip rectangle set there is nothing to test the points against.
    r.FillTriangles(points.data(), static_cast<uint32_t>(n), indices.data(), static_cast<uint32_t>(indices.size()),
                    polygon.fillColour, !r.Owner().clip.IsSet());
  }
  r.FlushIfPending();
  for (size_t i = 0; i < n; ++i) {
    // A point without an entry gets -1 and so no edge.
    const int32_t index = i < polygon.pointValues.size() ? polygon.pointValues[i] : -1;
    if (index < 0 || static_cast<size_t>(index) >= polygon.colours.size()) continue;
    const Point2D& a = points[i];
    const Point2D& b = points[(i + 1) % n];
    r.DrawLine(polygon.colours[static_cast<size_t>(index)], false, true, a.x, a.y, b.x, b.y, 1.0f);
  }
}

}  // namespace hlx
