// The secondary views and late main-view steps of SceneView::Render: the
// water reflection view, the two caustics views, the caustics entry's
// camera, and the object highlight and occlusion depth steps of the main
// view.
//
// Each secondary view is a RenderView built on the stack, reset before use
// and released after its last drawing; it is drawn under define overrides
// (applied before the passes run, restored after) over the scene view's
// secondary draw lists, which are released once the view is drawn. The
// late main-view steps add their pass to the main view, run it and pop it
// again. A step whose pass or define entry is missing does nothing.
//
// Main thread only; everything GL is recorded through the passes.
#pragma once

#include <cstdint>

#include "core/math/Frustum.h"
#include "model/draw/DrawProgram.h"

namespace hlx {

class EffectDefineSet;
class SceneRenderer;
class SceneView;

// The colour the reflection view clears to: the fog colour's red, green
// and blue, alpha 0 (black without a fog entry).
void ReflectionClearColour(const EffectDefineSet& defines, float out[4]);

// The water reflection set-up: clears the reflection request; with
// "REFLECTION" requested and water of the scene in view, the scene's water
// reflection finds the level and mirrors the camera into the "REFLECTION"
// entry, and the scene view takes the request, the level and the clip
// plane. `nowMs` is the frame time the reflection fades by.
void PrepareWaterReflection(SceneView& sceneView, EffectDefineSet& defines, const RenderView& mainView,
                            uint64_t nowMs);

// With "REFRACTION" requested: the half-size "RefractionRT" copy target of
// the forward target (four layers with "TRANSBLURENCY"); without one both
// defines go off for the frame.
void PrepareRefractionTarget(SceneRenderer* renderer, EffectDefineSet& defines);

// After the caustics camera is built: the "CAUSTICS" entry takes its
// view-projection and the water level; `frustum` receives the camera's.
void UpdateCausticsEntry(SceneView& sceneView, EffectDefineSet& defines, Frustum& frustum);

// Only with the reflection requested by the water set-up and "REFLECTION"
// requested: the mirrored scene into the "REFLECTION" entry's target,
// through the reflection pass, with the reflection view's overrides and
// the scene view's clip plane.
void DrawReflectionView(SceneView& sceneView, EffectDefineSet& defines);

// With "CAUSTICS" requested: the first map cleared, then the caustics pass
// into the second map (no clear) and into the third (cleared), the latter
// with "CAUSTICS_STENCIL" on.
void DrawCausticsViews(SceneView& sceneView, EffectDefineSet& defines);

// The main view's object highlight step and its occlusion depth step
// (where only the occlusion depth pass runs its pass operations).
void DrawHighlightStep(SceneView& sceneView, RenderView& mainView, EffectDefineSet& defines);
void DrawOcclusionDepthStep(SceneView& sceneView, RenderView& mainView, EffectDefineSet& defines);

}  // namespace hlx
