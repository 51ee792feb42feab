// Heading of a scene node: the angle about the vertical axis that the node's
// orientation faces, as the entity update and the script operations report
// it for the local player.
//
// Pure functions on values; any thread.
#pragma once

#include <cstdint>

#include "core/math/Quaternion.h"

namespace hlx {

// The heading in radians, in (-pi, pi]: the orientation applied to
// (0, 0, -1), then atan2(x, z) turned half a turn. A node facing straight up
// or down has heading 0.
float GetHeading(const Quaternion& orientation);

// A heading as scripts see it: reduced into [0, 2 pi) and scaled to
// 2048ths of a turn.
int32_t HeadingToTurnUnits(float heading);
// The same heading in the finer script unit, 16384ths of a turn, of which
// HeadingToTurnUnits keeps the top eleven bits. 0 for a heading that is not
// finite.
int32_t HeadingToFineTurnUnits(float heading);

}  // namespace hlx
