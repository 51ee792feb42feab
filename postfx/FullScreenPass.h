// The small routines every post-process pass draws with over the renderer's
// full-screen strip (ScreenQuadMesh, matching the shared full-screen vertex
// stage): a one-program full-screen pass into a target, the filtered copy of a texture into a
// target (BlitTexture), wrapping an outside texture in a framebuffer, a vec4
// array upload that skips unchanged values, and an array of pooled target
// slots.
//
// Everything here records through the render context: on a deferred context
// the GL work runs on the render thread, otherwise at once. Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "render/gl/GlStateCache.h"

namespace hlx {

class GlTexture;
class PipelineState;
class RenderContext;
class RenderTarget;
class ScreenQuadMesh;
class ShaderProgram;
struct SamplerState;

// The renderer's uniform blocks, bound to every post-process program.
class PostUniformBlockBinder {
 public:
  virtual ~PostUniformBlockBinder() = default;
  virtual void BindUniformBlocks(ShaderProgram& program, PipelineState& state) = 0;
};

// The states of every full-screen pass: no depth test or writes, no culling,
// opaque blending with every channel written.
const DepthStencilState& FullScreenDepthState();
const RasterState& FullScreenRasterState();
const BlendState& FullScreenBlendState();

// One texture of a pass: the sampler uniform's name, the texture (null: the
// binding is left out) and the sampler state to sample it with (null: the
// texture's own).
struct PassTexture {
  const char* uniform = nullptr;
  GlTexture* texture = nullptr;
  const SamplerState* sampler = nullptr;
};

// The whole-target viewport of a target's first colour texture (its size),
// depth range 0 to 1; the back buffer's size for null.
Viewport TargetViewport(RenderContext& context, RenderTarget* target);
// The first colour texture of the calling side of a target, or null.
GlTexture* ColourTexture(RenderTarget* target);
GlTexture* DepthTexture(RenderTarget* target);

// Draws `program` over `viewport` of `destination` (null: the back buffer)
// with the textures on consecutive slots from 0, the full-screen states and
// the renderer's uniform blocks (when a binder is given). Uniforms are set
// by the caller before the call. `withColour` feeds the strip's white vertex
// colour (the primitive programs tint by it). False when nothing was drawn
// (the program is missing or not linked, or there is no quad or it has no
// buffer). The textures are only read during the call: a pass names them
// in a list on its own stack.
bool DrawPass(RenderContext& context, ScreenQuadMesh* quad, RenderTarget* destination, const Viewport& viewport,
              ShaderProgram* program, std::span<const PassTexture> textures, PostUniformBlockBinder* binder,
              const DepthStencilState* depthState = nullptr, const BlendState* blendState = nullptr,
              bool withColour = false);
inline bool DrawPass(RenderContext& context, ScreenQuadMesh* quad, RenderTarget* destination, const Viewport& viewport,
                     ShaderProgram* program, std::initializer_list<PassTexture> textures,
                     PostUniformBlockBinder* binder, const DepthStencilState* depthState = nullptr,
                     const BlendState* blendState = nullptr, bool withColour = false) {
  return DrawPass(context, quad, destination, viewport, program,
                  std::span<const PassTexture>(textures.begin(), textures.size()), binder, depthState, blendState,
                  withColour);
}

// One texture on the named sampler into the whole of `destination` (the
// back buffer for null); a destination whose colour texture is not a plain
// 2D texture is not drawn to.
bool DrawFullScreenPass(RenderContext& context, ScreenQuadMesh* quad, RenderTarget* destination, GlTexture* texture,
                        const char* samplerName, ShaderProgram* program, PostUniformBlockBinder* binder);

// The texture copy: the primitive programs of the process's ProgramSet (a
// 2D copy, a multisample resolve, a depth copy and a cube-map copy), drawn
// with identity matrices over the full-screen quad. Without a program set
// nothing is drawn.
class BlitTexture {
 public:
  BlitTexture() = default;
  BlitTexture(const BlitTexture&) = delete;
  BlitTexture& operator=(const BlitTexture&) = delete;

  // Draws `texture` into `destination` (null: the back buffer) over
  // `viewport`, or the destination's whole colour texture, or the back
  // buffer. Chooses the program by the destination's colour target and the
  // texture: a depth texture into a target with depth is copied as depth,
  // a multisample texture is resolved; a destination of another kind is not
  // drawn to. A colour copy draws with `depthState` and `blendState` when
  // given (a blended copy over what the destination holds), else it
  // replaces the destination's colour. False when nothing was drawn.
  bool Draw(RenderContext& context, ScreenQuadMesh* quad, RenderTarget* destination, GlTexture* texture,
            const SamplerState& sampler, const Viewport* viewport, const DepthStencilState* depthState = nullptr,
            const BlendState* blendState = nullptr);
};

// Makes `texture` the only colour attachment of the target's framebuffer;
// nothing when it already is. The attachment itself is a render command.
void AttachColourTexture(RenderContext& context, RenderTarget& target, GlTexture* texture);
void AttachDepthTexture(RenderContext& context, RenderTarget& target, GlTexture* texture);
// Clears both attachment lists and detaches the textures from the framebuffer.
void DetachTextures(RenderContext& context, RenderTarget& target);

// Uploads `count` vec4 values at `location` when they differ from the
// program's cached values; nothing for a negative location.
void SetUniformVec4Array(ShaderProgram& program, int32_t location, int32_t count, const float* values);

// Slots of pooled render targets (each slot holds one reference).
class RenderTargetArray {
 public:
  // A new length allocates that many empty slots (dropping the old ones);
  // the same length empties every slot in place.
  void Resize(uint64_t n);
  uint64_t Length() const { return length_; }
  std::shared_ptr<RenderTarget>& operator[](uint64_t i) { return slots_[i]; }
  const std::shared_ptr<RenderTarget>* Data() const { return slots_.get(); }

 private:
  uint64_t length_ = 0;
  std::unique_ptr<std::shared_ptr<RenderTarget>[]> slots_;
};

// The fragment text of an embedded shader file with the stage prelude,
// after `ahead` (defines, generated functions).
std::string PostFragmentSource(const std::string& ahead, const char* file);
// The text of an embedded file (include-resolved), empty when it is absent.
std::string EmbeddedFile(const char* name);

}  // namespace hlx
