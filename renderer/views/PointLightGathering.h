// GatherVisiblePointLights: for the map squares around the main camera, the
// point lights the camera sees, handed to each square's point-light block
// (visibleLights) for the shaders.
//
// The lights come from the world's own per-square lists (the square's own
// lights, then those crossing in from its neighbours) -- the same lists the
// square's light grid is built from -- so there is one list of a square's
// lights. A square is looked up in the process-wide block registry; a square
// asked for before its grid exists gets an empty entry there and is skipped
// until the grid is built. Main thread only, between world updates.
#pragma once

#include <cstdint>

namespace hlx {

class MapCellGrid;
struct Frustum;

// The coarsest detail level whose squares the main view gathers lights for.
inline constexpr int32_t kPointLitDetailLevels = 3;

// The squares at most two away from the camera's square, x outer and z
// inner; `shownLevels` is the highest detail level whose squares count.
void GatherVisiblePointLights(const MapCellGrid& grid, const float cameraPosition[3], const Frustum& frustum,
                              int32_t shownLevels);

}  // namespace hlx
