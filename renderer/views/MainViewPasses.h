// The steps of SceneView::Render that switch and run the main view's scene
// passes: the G-buffer pre-draw of deferred frames, the forward/geometry
// switch, the SSAO block's target, the screen-space sunlight passes and the
// main forward or deferred draw. Each step adds its passes to the main view,
// runs them over the view's draw lists and pops them again, so the view
// leaves every step with the pass list it entered with.
//
// Main thread only; the passes are the renderer's.
#pragma once

#include <cstdint>

namespace hlx {

class DrawQueueTable;
class EffectDefineSet;
class RenderTarget;
class SceneRenderer;
struct RenderView;
struct Viewport;

// Prepares and runs the view's passes selected by `mask` (0: all).
void DrawViewPasses(RenderView& view, SceneRenderer* renderer, DrawQueueTable& lists, EffectDefineSet& defines,
                    uint32_t mask);

// Deferred frames: the geometry and forward passes are added and only the
// geometry pass runs (mask 4); both lists have received their records.
void PreDrawGbuffer(RenderView& view, SceneRenderer* renderer, DrawQueueTable& lists, EffectDefineSet& defines);

// Full views: the geometry pass on exactly in deferred frames, the forward
// pass exactly in forward frames. Cheap views switch nothing.
void SwitchMainPasses(SceneRenderer* renderer, bool deferred, bool cheapView);

// The SSAO block samples the renderer's "SSAO" target.
void BindSsaoTarget(SceneRenderer* renderer, EffectDefineSet& defines);

// Deferred frames: the cascade selection and deferred sunlight-shadow passes
// where their defines ask for them. The renderer's clip rectangle is kept.
void RunScreenSpacePasses(RenderView& view, SceneRenderer* renderer, DrawQueueTable& lists, EffectDefineSet& defines,
                          bool deferred);

// The main draw: forward frames clear colour and depth (and stencil on a
// packed depth-stencil target) and run the forward pass over the lists;
// deferred frames clear colour only and run the SSAO pass, then the
// forward pass over the G-buffer's depth.
void DrawMainView(RenderView& view, SceneRenderer* renderer, DrawQueueTable& lists, EffectDefineSet& defines,
                  RenderTarget* target, bool deferred, const Viewport& viewport);

}  // namespace hlx
