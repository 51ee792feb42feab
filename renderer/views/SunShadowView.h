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

// `splitSetting` is the world's shadow split setting (0 to 1): it scales
// the settings' split weight in fifths. When no cascade map can be kept
// (a moved or turned camera, a moving sun, another atlas) the whole atlas
// is cleared once before the cascades draw; otherwise a due cascade clears
// only its own region and the others keep theirs. A frozen sun-shadow
// block keeps the atlas and the uniform data as they stand.
//
// Answers the number of cascades drawn this frame.
int32_t DrawSunShadowCascades(SceneView& sceneView, const RenderView& mainView, EffectDefineSet& defines,
                              int32_t frameNumber, float splitSetting);

}  // namespace hlx
