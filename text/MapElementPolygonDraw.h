// DrawMapElementPolygon: a map element's polygon over the 2-D renderer, as
// the world map and the minimap both draw it -- its points already placed
// on the target (each map projects them its own way), filled with the
// polygon's fill colour over its triangles, then outlined edge by edge:
// the edge from point i to point i + 1 (the last closes on the first) is a
// 1-pixel line in the colour its point's index names in the colour table;
// an index outside the table draws no edge. Main thread, like the renderer.
#pragma once

#include <vector>

namespace hlx {

class Renderer2D;
struct MapElementPolygon;
struct Point2D;

// `points` holds one placed point per polygon point; fewer than three draw nothing.
void DrawMapElementPolygon(Renderer2D& renderer, const MapElementPolygon& polygon, const std::vector<Point2D>& points);

}  // namespace hlx
