// The feature switches of the two kinds of model sprite, each in the order
// it is made on the view (SpriteFeatureOverride): feature define names and
// whether the sprite's render wants them on. The sprite code of each kind
// makes its own list; the drawer draws with whatever the view's features
// are at the time.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace hlx {

using SpriteFeatureList = std::vector<std::pair<std::string, bool>>;

// An object sprite (item icon): the world's effects off; direct sunlight,
// gamma-correct inputs and Gouraud shading on.
const SpriteFeatureList& ObjectSpriteFeatures();

// A model component's view: its own sun and gamma-correct inputs on;
// scattering, fog, occlusion, shadows, irradiance, reflection, refraction,
// caustics and the two stipple features off; the opaque switch on when some
// mesh of the model carries mesh flag 0x4 (meshFlag). Made once for each
// value of the flag.
const SpriteFeatureList& ModelComponentFeatures(bool meshFlag);

}  // namespace hlx
