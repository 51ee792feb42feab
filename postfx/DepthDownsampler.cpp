/*
 * Two programs built from one shader text, differing only in the operator define, reduce a depth
 * texture step by step: Run draws a four-vertex strip once per target and feeds each target's
 * colour texture to the next step as its source. CreatePrograms has to make the vertex buffer
 * first, since Run returns without drawing while its name is 0. Run calls GL directly in places,
 * so there it also writes the matching records of the context's state cache by hand. Release puts
 * the object back to the state before CreatePrograms.
 */
#include "postfx/DepthDownsampler.h"

#include <GL/glew.h>

#include <algorithm>
#include <string>

#include "render/gl/GlFunctions.h"
#include "render/gl/GlStateCache.h"
#include "render/gl/RenderCommand.h"
#include "render/gl/RenderContext.h"
#include "render/shaders/ShaderFileStore.h"
#include "render/shaders/ShaderSource.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"

namespace hlx {
namespace {

constexpr const char* kDepthDownsampleFile = "DepthDownsample.fs";
constexpr uint32_t kSourceUnit = 0;

// Position (x, y, z) and texture coordinate (u, v) of a strip over the screen.
constexpr float kQuad[20] = {-1.0f, -1.0f, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f, 0.0f, 1.0f, 0.0f,
                             -1.0f, 1.0f,  0.0f, 0.0f, 1.0f, 1.0f, 1.0f,  0.0f, 1.0f, 1.0f};
constexpr int32_t kQuadStride = 5 * sizeof(float);
// The order matters: Run feeds the position to attribute 0 and the texture coordinate to attribute
// 1.
const char* const kAttributes[] = {"aPos", "aTexCoord"};

}  // namespace

DepthDownsampler::DepthDownsampler() {
  minProgram.name = "depth downsample min";
  maxProgram.name = "depth downsample max";
}

DepthDownsampler::~DepthDownsampler() { Release(); }

std::string DepthDownsampler::FragmentText(const char* op) {
  const int32_t index = ShaderFileStore::FindFile(kDepthDownsampleFile, std::char_traits<char>::length(kDepthDownsampleFile));
  const char* file = index >= 0 ? ShaderFileStore::GetSource(index) : nullptr;
  EffectShaderSourceStream stream(kFragmentStage, EffectMask{}, EffectMask{}, EffectMask{});
  // The define has to stand ahead of the file's text, which the preprocessor reads from top to
  // bottom. The leading newline starts the directive on a line of its own.
  stream << "\n#define DEPTH_DOWNSAMPLE_OP " << op << "\n";
  if (file != nullptr) stream << file << "\n";
  return stream.str();
}

bool DepthDownsampler::CreatePrograms() {
  const GlFunctions& gl = Gl();
  if (quadBuffer_ == 0) gl.GenBuffers(1, &quadBuffer_);
  if (quadBuffer_ != 0) {
    gl.BindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    // Buffer names belong to one GL context, so Release compares this id before it deletes the
    // name.
    quadBackendId_ = GetBackendId();
  }
  const std::string vertex = GetSharedVertexSource();
  const bool builtMin = minProgram.InitFromSource(vertex, FragmentText("min"), kAttributes, 2, ShaderProgram::kLockUniforms);
  // Built even when the minimum program failed; the results are only combined in the return.
  const bool builtMax = maxProgram.InitFromSource(vertex, FragmentText("max"), kAttributes, 2, ShaderProgram::kLockUniforms);
  return quadBuffer_ != 0 && builtMin && builtMax;
}

void DepthDownsampler::Release() {
  minProgram.Release();
  maxProgram.Release();
  // A buffer of an earlier GL context is gone with it.
  if (quadBuffer_ != 0 && GlFunctionsLoaded() && quadBackendId_ == GetBackendId() &&
      Gl().IsBuffer(quadBuffer_) == GL_TRUE) {
    Gl().DeleteBuffers(1, &quadBuffer_);
  }
  // Cleared even when nothing was deleted, so the next CreatePrograms generates a new name.
  quadBuffer_ = 0;
}

void DepthDownsampler::Run(RenderContext& context, const std::vector<std::shared_ptr<RenderTarget>>& targets,
                           GlTexture* source, int32_t count, bool useMax) {
  // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size.
  // With 3 targets, a count of 5 gives 3 steps and -1 gives none.
  const size_t steps = std::min(static_cast<size_t>(std::max(count, 0)), targets.size());
  if (steps == 0 || source == nullptr || quadBuffer_ == 0) return;
  ShaderProgram& program = useMax ? maxProgram : minProgram;
  // Checked before any state is touched, so an unusable program leaves the cache as it was.
  if (!program.PrepareForUse()) return;
  const GlFunctions& gl = Gl();
  GlStateCache& cache = context.cache;
  cache.UseProgram(&program);
  RasterState raster;
  raster.cullFace = 0;
  cache.ApplyRasterIfChanged(raster);
  cache.UpdateBlend(BlendState{});
  DepthStencilState depth;
  depth.depthTest = false;
  depth.depthWrite = false;
  cache.UpdateDepthStencil(depth);
  // A scissor rectangle left on by an earlier draw would cut the strip.
  if (cache.scissor.enable) cache.ApplyScissor(false, 0, 0, 0, 0);
  const int32_t scale = RenderContext::FindUniform(program, "uViewportLookupScale");
  const int32_t sampler = RenderContext::FindUniform(program, "sDepthTex");
  cache.BindDefaultVertexArray();
  gl.BindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
  gl.EnableVertexAttribArray(0);
  gl.EnableVertexAttribArray(1);
  gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kQuadStride, nullptr);
  // The coordinate follows three position floats, at byte 12 of each 20-byte vertex.
  gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kQuadStride, reinterpret_cast<const void*>(3 * sizeof(float)));
  GlTexture* input = source;
  for (size_t i = 0; i < steps; ++i) {
    RenderTarget* target = targets[i].get();
    // Later steps would read this target's output, so the chain ends here; the levels already
    // drawn keep their new contents.
    if (target == nullptr || target->colourTextures.empty() || target->colourTextures[0] == nullptr) break;
    GlTexture* output = target->colourTextures[0];
    // The source is read with the shared clamped preset, then gets its own
    // sampler state back.
    gl.ActiveTexture(GL_TEXTURE0 + kSourceUnit);
    gl.BindTexture(input->target, input->name);
    // The bind above went straight to GL; without these two records the cache would still hold the
    // unit's former texture.
    cache.textureUnitBindings[kSourceUnit] = input->name;
    cache.textureUnitTargets[kSourceUnit] = input->target;
    input->BeginSamplerOverride(SamplerState{});
    cache.BindFramebuffer(target);
    Viewport viewport;
    viewport.width = output->width;
    viewport.height = output->height;
    cache.ApplyViewports(&viewport, 1);
    // The shader's convention: the source size first, then one texel's step.
    if (scale >= 0) {
      // A 1920 x 1080 source gives (1920, 1080, 1/1920, 1/1080). The max keeps a zero size from
      // dividing by zero.
      RenderContext::SetUniform4f(program, scale, static_cast<float>(input->width), static_cast<float>(input->height),
                                  1.0f / static_cast<float>(std::max(input->width, 1)),
                                  1.0f / static_cast<float>(std::max(input->height, 1)));
    }
    if (sampler >= 0) gl.Uniform1i(sampler, static_cast<GLint>(kSourceUnit));
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    cache.frame.drawCalls += 1;
    cache.frame.triangles += 2;
    // Has to come before `input` moves on, or the override would end on the wrong texture.
    input->EndSamplerOverride();
    input = output;
  }
  gl.DisableVertexAttribArray(0);
  gl.DisableVertexAttribArray(1);
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace hlx
