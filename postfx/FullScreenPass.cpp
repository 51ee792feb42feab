/*
 * Full-screen drawing comes together in DrawPass, which fills a PipelineState with program,
 * states, textures, viewport and framebuffer and hands it to the context; DrawFullScreenPass and
 * BlitTexture::Draw only choose those inputs. The attach and detach routines keep two records of a
 * target's textures: the main side changes at once, the executing side when the submitted command
 * runs. Helpers for uniform arrays, pooled slots and shader text complete the set.
 */
#include "postfx/FullScreenPass.h"

#include <GL/glew.h>

#include "core/hash/HashFnv1.h"
#include "core/math/Matrix.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/passes/ScreenQuadMesh.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ProgramSet.h"
#include "render/shaders/ShaderFileStore.h"
#include "render/shaders/ShaderInputNames.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSource.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/shaders/SharedProgramCache.h"
#include "render/textures/RenderTarget.h"
#include "render/textures/TextureFormat.h"

namespace hlx {

const DepthStencilState& FullScreenDepthState() {
  return DefaultRenderStates::Get().depthStencil[6];  // no test, no writes
}
const RasterState& FullScreenRasterState() {
  return DefaultRenderStates::Get().raster[3];  // culling off
}
const BlendState& FullScreenBlendState() { return DefaultRenderStates::Get().blend[0]; }

// The list read depends on the calling thread, so during recording this sees what
// AttachColourTexture has just stored, even if its command has not run yet.
GlTexture* ColourTexture(RenderTarget* target) {
  if (target == nullptr) return nullptr;
  const std::vector<GlTexture*>& list = GetThreadSide(*target);
  return list.empty() ? nullptr : list.front();
}

GlTexture* DepthTexture(RenderTarget* target) {
  return target != nullptr ? GetThreadDepthTexture(*target) : nullptr;
}

Viewport TargetViewport(RenderContext& context, RenderTarget* target) {
  if (GlTexture* colour = ColourTexture(target)) {
    return Viewport{0, 0, static_cast<int32_t>(colour->desc.width), static_cast<int32_t>(colour->desc.height), 0.0f,
                    1.0f};
  }
  // A target without a colour texture, such as one with depth alone, falls back to its own stored
  // size.
  if (target != nullptr) return Viewport{0, 0, target->width, target->height, 0.0f, 1.0f};
  return Viewport{0, 0, context.Width(), context.Height(), 0.0f, 1.0f};
}

bool DrawPass(RenderContext& context, ScreenQuadMesh* quad, RenderTarget* destination, const Viewport& viewport,
              ShaderProgram* program, std::span<const PassTexture> textures, PostUniformBlockBinder* binder,
              const DepthStencilState* depthState, const BlendState* blendState, bool withColour) {
  // The program is not prepared here, only tested: one that is not linked yet draws nothing, so
  // callers prepare it first, as BlitTexture::Draw does. Ensure runs last, only when the other
  // conditions hold.
  if (program == nullptr || program->State() != ShaderProgram::kLinked || quad == nullptr || !quad->Ensure()) {
    return false;
  }
  PipelineState state;
  RenderStateBlock& render = state.GetRenderState();
  render.program = program;
  // The block holds pointers, so a state passed in must stay alive for the draw; the defaults live
  // in the shared DefaultRenderStates.
  render.depthStencil = depthState != nullptr ? depthState : &FullScreenDepthState();
  render.raster = &FullScreenRasterState();
  render.blend = blendState != nullptr ? blendState : &FullScreenBlendState();
  int32_t slot = 0;
  for (const PassTexture& t : textures) {
    if (t.texture != nullptr) {
      const int32_t location = RenderContext::FindUniform(*program, t.uniform);
      render.AddTextureBinding(slot, t.texture, location, t.sampler, 0);
    }
    // Advances for a null texture too, so the textures after it keep their slots: in {A, null, C},
    // C is still bound to slot 2.
    ++slot;
  }
  if (binder != nullptr) binder->BindUniformBlocks(*program, state);
  OutputState& output = state.GetOutput();
  output.SetViewports(&viewport, 1);
  output.framebuffer = destination;
  quad->Bind(state, withColour);
  DrawFullScreenQuad(context, state);
  state.Release();
  return true;
}

bool DrawFullScreenPass(RenderContext& context, ScreenQuadMesh* quad, RenderTarget* destination, GlTexture* texture,
                        const char* samplerName, ShaderProgram* program, PostUniformBlockBinder* binder) {
  if (destination != nullptr) {
    GlTexture* colour = ColourTexture(destination);
    // Null skips this test because the back buffer has no texture to look at, while a target
    // without a colour texture is refused.
    if (colour == nullptr || colour->target != GL_TEXTURE_2D) return false;
  }
  return DrawPass(context, quad, destination, TargetViewport(context, destination), program,
                  {PassTexture{samplerName, texture, nullptr}}, binder);
}

bool BlitTexture::Draw(RenderContext& context, ScreenQuadMesh* quad, RenderTarget* destination, GlTexture* texture,
                       const SamplerState& sampler, const Viewport* viewport, const DepthStencilState* colourDepth,
                       const BlendState* colourBlend) {
  ProgramSet* set = ProgramSet::Get();
  if (texture == nullptr || set == nullptr) return false;
  const RenderDevice* device = RenderDevice::Get();
  static const GpuCapabilities kNone;
  // Without a device the default capabilities stand in, and the choices below go by those.
  const GpuCapabilities& caps = device != nullptr ? device->capabilities : kNone;
  const Viewport area = viewport != nullptr ? *viewport : TargetViewport(context, destination);
  GlTexture* colour = ColourTexture(destination);
  // A target with no colour texture counts as 2D, which lets a depth-only target reach the depth
  // copy below.
  const uint32_t kind = destination == nullptr ? GL_TEXTURE_2D : (colour != nullptr ? colour->target : GL_TEXTURE_2D);
  int32_t slot = -1;
  const char* samplerName = "sTexture";
  const DepthStencilState* depthState = colourDepth;
  const BlendState* blendState = colourBlend;
  // Static because DrawPass is given its address; the copy is made on the first call and shared by
  // later ones.
  static const DepthStencilState kDepthCopy = DefaultRenderStates::Get().depthStencil[3];  // always, writes depth
  static const BlendState kNoColour = [] {
    BlendState b;
    // No channel is written, so a depth copy leaves the destination's colour alone.
    b.writeMask = 0;
    return b;
  }();
  if (kind == GL_TEXTURE_2D || kind == GL_TEXTURE_2D_MULTISAMPLE) {
    // Tested before the multisample case, so a multisample depth texture also takes the depth
    // program when the destination has depth. The caller's depth and blend states are replaced in
    // this branch. The back buffer has no DepthTexture, so a depth texture drawn there goes
    // through a colour program.
    if (DepthBits(texture->desc.format) != 0 && DepthTexture(destination) != nullptr) {
      slot = ProgramSet::kUvDepth;
      depthState = &kDepthCopy;
      blendState = &kNoColour;
    } else if (texture->target == GL_TEXTURE_2D_MULTISAMPLE && caps.hasMultisampleTextures) {
      slot = ProgramSet::kUvColourMultisample;
    } else {
      slot = ProgramSet::kUv;
    }
  } else if (kind == GL_TEXTURE_CUBE_MAP) {
    slot = ProgramSet::kImageCube;
    samplerName = "sTextureCube";
  } else {
    return false;
  }
  if (!ProgramSet::SlotSupported(slot, caps)) return false;
  ShaderProgram& program = set->Program(slot);
  program.PrepareForUse();
  // The outcome of PrepareForUse is read from the state here, before any uniform is set.
  if (program.State() != ShaderProgram::kLinked) return false;
  // Identity matrices leave the strip's corners where they are, so the viewport alone decides the
  // area covered.
  program.SetUniformMatrix4ArrayAt(RenderContext::FindUniform(program, "uWorldMat"), 1, Matrix::kIdentity.m);
  program.SetUniformMatrix4ArrayAt(RenderContext::FindUniform(program, "uViewProjMat"), 1, Matrix::kIdentity.m);
  if (slot == ProgramSet::kImageCube) {
    const ShaderInputName face{"uCubemapFace", HashFnv1("uCubemapFace"), 9, 0, 0};
    program.SetUniformInt(face, -1);
  }
  // The programs that tint by a vertex colour get white.
  const bool withColour = slot == ProgramSet::kUvColourMultisample || slot == ProgramSet::kImageCube;
  // GL does not apply sampler state to multisample textures; shaders fetch their samples directly.
  const SamplerState* samplerState = texture->target == GL_TEXTURE_2D_MULTISAMPLE ? nullptr : &sampler;
  return DrawPass(context, quad, destination, area, &program, {PassTexture{samplerName, texture, samplerState}},
                  nullptr, depthState, blendState, withColour);
}

void AttachColourTexture(RenderContext& context, RenderTarget& target, GlTexture* texture) {
  // The comparison uses the main side's list, which already reflects attachments still waiting to
  // run.
  if (target.mainColourTextures.size() == 1 && target.mainColourTextures[0] == texture) return;
  target.mainColourTextures.assign(1, texture);
  RenderTarget* raw = &target;
  // The executing side's list becomes the one texture in place (its
  // storage kept) and is attached as it stands.
  context.Submit([raw, texture](RenderContext& executing) {
    raw->colourTextures.assign(1, texture);
    RenderTarget::AttachColourList(*raw, raw->colourTextures, 0, 0, 0, executing);
  });
}

void AttachDepthTexture(RenderContext& context, RenderTarget& target, GlTexture* texture) {
  if (target.mainDepthTexture == texture) return;
  // Recorded at once, so a repeated call with the same texture submits nothing more.
  target.mainDepthTexture = texture;
  RenderTarget* raw = &target;
  context.Submit([raw, texture](RenderContext& executing) { RenderTarget::AttachDepth(*raw, texture, executing); });
}

void DetachTextures(RenderContext& context, RenderTarget& target) {
  // Clearing the main side also matters for later calls: otherwise attaching the same texture
  // again would look like no change and be skipped.
  target.mainColourTextures.clear();
  target.mainDepthTexture = nullptr;
  RenderTarget* raw = &target;
  context.Submit([raw](RenderContext& executing) { RenderTarget::DetachAll(*raw, executing); });
}

void SetUniformVec4Array(ShaderProgram& program, int32_t location, int32_t count, const float* values) {
  if (location < 0 || count <= 0 || values == nullptr) return;
  // The value cache counts floats, so 3 vectors are 12 words.
  const uint32_t words = static_cast<uint32_t>(count) * 4u;
  {
    // An empty lock owns nothing, so an unshared program skips the mutex. For a shared one it
    // covers the comparison with the cached values and is released at the end of this block,
    // before the upload.
    std::unique_lock<std::mutex> lock;
    if (program.IsShared()) lock = std::unique_lock<std::mutex>(program.uniformMutex);
    if (!program.values.Update(location, words, values, true)) return;
  }
  program.SetUniformFloat4ArrayAt(location, static_cast<uint32_t>(count), values);
}

void RenderTargetArray::Resize(uint64_t n) {
  // Going from 4 to 6 drops the four references and allocates six empty slots; asking for 6 again
  // keeps the storage and only empties it. Length 0 leaves no array, so Data is null.
  if (n != length_) {
    slots_.reset();
    length_ = n;
    if (n != 0) slots_ = std::make_unique<std::shared_ptr<RenderTarget>[]>(n);
    return;
  }
  for (uint64_t i = 0; i < length_; ++i) slots_[i].reset();
}

std::string EmbeddedFile(const char* name) {
  const int32_t index = ShaderFileStore::FindFile(name, std::char_traits<char>::length(name));
  const char* text = index >= 0 ? ShaderFileStore::GetSource(index) : nullptr;
  // The added newline keeps text appended later off the file's last line; an absent file adds
  // nothing at all.
  return text != nullptr ? std::string(text) + "\n" : std::string();
}

std::string PostFragmentSource(const std::string& ahead, const char* file) {
  ShaderSourceStream s(kFragmentStage);
  // `ahead` comes first because GLSL needs defines and functions before their use. If the file is
  // absent, the result is still the prelude and `ahead`, not an empty string.
  s << ahead << EmbeddedFile(file);
  return s.str();
}

}  // namespace hlx
