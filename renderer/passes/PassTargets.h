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

namespace hlx {

class GlTexture;
class PipelineState;
class RenderContext;
class RenderTarget;
class SceneRenderer;
class FullScreenQuad;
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
// first viewport (off when that viewport is the whole target), colour with
// blend preset 0, depth and stencil with depth preset 0; the scissor is
// switched off again afterwards. Flags 0 leave the target untouched.
void ClearViewTarget(RenderContext& context, const RenderView& view);

// A framebuffer for `target` around the given colour textures and depth
// texture (either may be empty), made while the caller waits. True when the
// target has a complete GL framebuffer afterwards.
bool CreateWithDepthTexture(RenderContext& context, RenderTarget& target, const std::vector<GlTexture*>& colours,
                            GlTexture* depth);
// The depth attachment of an existing framebuffer becomes `depth` (null:
// detached). False when the target has no framebuffer.
bool AttachPassDepth(RenderContext& context, RenderTarget& target, GlTexture* depth);

// The texture a target's depth is held in (null: none).
GlTexture* TargetDepth(const RenderTarget* target);
// The first colour texture of a target (null: none).
GlTexture* TargetColour(const RenderTarget* target);

// Draws the occlusion image of a depth texture (its values 1 - depth, two
// per RGBA8 texel, row 0 at the top of the screen) into the current slot of
// a pass's read-back ring. Each culling pass owns one; its programs come
// from the process's shared program cache on first use and go back on
// Release (the pass's target release, so a device reset rebuilds them).
class RenderPass;
class OcclusionImageDrawer {
 public:
  OcclusionImageDrawer();
  ~OcclusionImageDrawer();
  OcclusionImageDrawer(const OcclusionImageDrawer&) = delete;
  OcclusionImageDrawer& operator=(const OcclusionImageDrawer&) = delete;
  // False when nothing was drawn (no ring, no depth texture, no program).
  bool Draw(RenderPass& pass, GlTexture* depth);
  void Release();

 private:
  std::shared_ptr<ShaderProgram> single_;
  std::shared_ptr<ShaderProgram> multisample_;
  std::unique_ptr<FullScreenQuad> quad_;
};

}  // namespace hlx

namespace hlx {

struct QueueDrawArguments;

// What a pass hands each record it draws: the descriptor it draws with.
QueueDrawArguments PassDrawArguments(SceneRenderer* renderer, PipelineState& state);

// Draws every entry of one sub-list of `kind` in list order (no sorting, no
// occlusion test), marking each owner drawn; with `keyFlag` non-zero only
// the entries whose key has that bit in its highest byte.
void DrawSubListInOrder(SceneRenderer* renderer, PipelineState& state, DrawQueueTable& lists, uint32_t kind,
                        uint32_t subList, uint32_t keyFlag);

}  // namespace hlx
