// What several scene passes share about their targets: clearing a view's
// target as its clear settings ask, wrapping existing textures in a new
// framebuffer, the render context a pass records on, the state presets a
// pass draws with, and the drawing of a depth texture into the current slot
// of a pass's occlusion read-back ring.
//
// Everything records through the render context (at once on the client's
// immediate main context). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/draw/DrawProgram.h"
#include "model/draw/DrawQueueTable.h"
#include "renderer/passes/SceneDrawContext.h"

namespace hlx {

class GlTexture;
class PipelineState;
class RenderContext;
class RenderTarget;
enum class RenderTargetFlags : uint32_t;
class SceneRenderer;
class ShaderProgram;
struct BlendState;
struct DepthStencilState;
struct RasterState;

// The renderer's context, else the device's main context (null: none).
RenderContext* PassContext(SceneRenderer* renderer);

// Third state object of a descriptor: blend, raster and depth presets of the
// shared preset table (a negative number leaves that record as it is).
void SetPassPresets(PipelineState& state, int32_t blend, int32_t raster, int32_t depth);

// The view's first viewport and its target become the descriptor's output.
void SetViewOutput(PipelineState& state, const RenderView& view);

// Clears the view's target as its clear settings ask: the scissor covers the
// first viewport (off when that viewport covers the whole target - the
// window for the default framebuffer - or when the view has none), colour
// with blend preset 0, depth and stencil with depth preset 0; the scissor is
// switched off again afterwards. Flags 0 leave the target untouched.
void ClearViewTarget(RenderContext& context, const RenderView& view);

// A framebuffer for `target` around the given colour textures and depth
// texture (either may be empty), with its creation flags, made while the
// caller waits. True when the target has a complete GL framebuffer
// afterwards.
bool CreateWithDepthTexture(RenderContext& context, RenderTarget& target, const std::vector<GlTexture*>& colours,
                            GlTexture* depth, RenderTargetFlags flags);
// The depth attachment of an existing framebuffer becomes `depth` (null:
// detached). False when the target has no framebuffer.
bool AttachPassDepth(RenderContext& context, RenderTarget& target, GlTexture* depth);

// The texture a target's depth is held in (null: none).
GlTexture* TargetDepth(const RenderTarget* target);
// The first colour texture of a target (null: none).
GlTexture* TargetColour(const RenderTarget* target);


}  // namespace hlx

namespace hlx {

struct QueueDrawArguments;

// Draws every entry of one sub-list of the context's pass id in list order
// (no sorting, no occlusion test), marking each owner drawn; with `keyFlag`
// non-zero only the entries whose key has that bit in its highest byte.
void DrawSubListInOrder(const SceneDrawContext& context, PipelineState& state, DrawQueueTable& lists,
                        uint32_t subList, uint32_t keyFlag);

}  // namespace hlx
