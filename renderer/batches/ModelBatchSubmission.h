// The entity half of drawing a view: every scene node the view's visibility
// step collected fills its render item (the models it files and where) in
// render-item slices on the renderer's thread pool; once all slices have
// finished, the nodes that produced one file their models' batch records for
// the view's passes into the view's draw lists, in slice order. And the
// queue renderer the scene passes hand their records to.
//
// The visible list is the scene's (SceneView::Render points the renderer's
// batch renderer at it after the visibility step); nodes, lists and view
// are borrowed for the call. Called on the main thread, which waits for the
// slices; GL work stays there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hlx {

class DrawQueueRenderer;
class DrawQueueTable;
class EffectDefineSet;
class SceneRenderer;
struct FeatureSet;
struct RenderView;

class Scene;

// The frame's start of model drawing for a main view: the scene's visible
// nodes, the frame clocks and the view the records draw through.
void BeginModelBatches(SceneRenderer& renderer, Scene* scene, const RenderView& view);
// The view is gone: records no longer read it.
void EndModelBatches(SceneRenderer& renderer);

// What submission may request of a view: the defines the frame requests,
// the sun's shadow distance and the distance fog's start as the view's.
FeatureSet ViewFeatures(const EffectDefineSet& defines);
// The distance from the camera at which the distance fog starts, as the
// frame last evaluated it (no fog block: unlimited). Models nearer than it
// show none of the fog and need not pay for it.
float FogStartDistance(const EffectDefineSet& defines);
// The view depth up to which the sun's shadows are looked up: the far end of
// the last cascade (no sun-shadow block: unlimited). Objects beyond it lie
// outside every cascade and are drawn unshadowed.
float SunShadowDistance(const EffectDefineSet& defines);

// Collects every visible node's render item and files the items into
// `lists` for the passes `view` holds now; answers the number of model batch
// records filed. Nothing without a
// renderer, a visible list or a pass in the view.
size_t SubmitVisibleEntities(RenderView& view, SceneRenderer* renderer, DrawQueueTable& lists,
                             EffectDefineSet& defines, uint32_t passFlags = 0);

}  // namespace hlx
