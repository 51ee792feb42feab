// The sun's shadow cascades of one scene-view frame: the sun direction
// blended to the frame's time, the decision whether last frame's cascade
// maps may be kept, the split of the shadow distance into the cascades, the
// fit of every cascade that is due, the drawing of the casters each due
// cascade sees into its region of the shadow-map atlas, and the sun-shadow
// uniform data the receivers sample the atlas with.
//
// Runs only while "sun shadows" is requested and the renderer has its atlas
// and caster pass; the main view's records must already be filed (they are
// the receivers the cascade projections are tightened around). Main thread.
#pragma once

#include <cstdint>

namespace hlx {

class EffectDefineSet;
class SceneView;
struct RenderView;

// Answers the number of cascades drawn this frame.
int32_t DrawSunShadowCascades(SceneView& sceneView, const RenderView& mainView, EffectDefineSet& defines,
                              int32_t frameNumber);

}  // namespace hlx
