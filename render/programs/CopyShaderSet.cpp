/*
 * Copies colour, depth and stencil between framebuffers, using a raw image copy, a multisample
 * blit or a full-screen quad drawn with a generated shader. A request enters through the render
 * context, which submits a command; the state cache then picks the method from the mask, sizes,
 * sample counts and GPU capabilities. The source is whatever framebuffer the cache has as current,
 * so it must be bound before a copy starts. Draws go mostly through the cache, while the blits and
 * texture binds call GL directly and then restore the binding or record it in the cache. Default
 * objects have to be prepared first, because that step builds the quad and the programs that draws
 * rely on.
 */
#include "render/programs/CopyShaderSet.h"

#include <GL/glew.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "core/diag/DiagnosticSink.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/GlStateCache.h"
#include "render/gl/RenderCommand.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/resources/GpuBuffer.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"

namespace hlx {
namespace {

// Indexed by slot in the constructor, so the order here must follow the Slot enum exactly.
constexpr const char* kProgramNames[CopyShaderSet::kSlotCount] = {
    "textureColourDepthCopyShader",     "textureColourDepthDownsampleCopyShader",
    "textureColourCopyShader",          "textureDepthCopyShader",
    "textureDepthDownsampleCopyShader", "textureColourDepthMSCopyShader",
    "textureColourDepthDownsampleMSCopyShader", "textureColourMSCopyShader",
    "textureDepthMSCopyShader",         "textureDepthDownsampleMSCopyShader"};

// A triangle strip over the unit square.
constexpr float kQuad[8] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
// The only vertex input. Draw feeds the quad through attribute location 0, so this name has to end
// up at that location.
constexpr const char* kQuadAttribute = "aTexCoord";
constexpr uint8_t kCopyBuildFlags = ShaderProgram::kLockUniforms;
constexpr int kEmbeddedTextureFormat = 16;
// The two units must differ, because a combined copy samples colour and depth in the same draw.
constexpr uint32_t kColourUnit = 0;
constexpr uint32_t kDepthUnit = 1;

// Null when no render device exists; callers treat that as having none of the optional
// capabilities.
const GpuCapabilities* Caps() {
  const RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? &device->capabilities : nullptr;
}

std::string VertexText() {
  ShaderSourceStream stream(kVertexStage);
  // One attribute serves as both texture coordinate and position: the unit square is stretched to
  // clip space, so corner (0, 1) lands at (-1, 1) and (1, 0) at (1, -1).
  stream << "attribute vec2 aTexCoord;\nout vec2 vTexCoord;\n"
            "void main()\n{\n    vTexCoord = aTexCoord;\n"
            "    gl_Position = vec4(aTexCoord * 2.0 - 1.0, 0.0, 1.0);\n}\n";
  return stream.str();
}

// The fragment text of a slot.
std::string FragmentText(int32_t slot) {
  // Relies on the enum listing all multisample slots last: kColourDepthMS is 5, and slots 5 to 9
  // are the multisample ones. A new single-sample slot must go before it.
  const bool multisample = slot >= CopyShaderSet::kColourDepthMS;
  const bool colour = slot == CopyShaderSet::kColourDepth || slot == CopyShaderSet::kColourDepthDownsample ||
                      slot == CopyShaderSet::kColour || slot == CopyShaderSet::kColourDepthMS ||
                      slot == CopyShaderSet::kColourDepthDownsampleMS || slot == CopyShaderSet::kColourMS;
  const bool downsample = slot == CopyShaderSet::kColourDepthDownsample ||
                          slot == CopyShaderSet::kDepthDownsample ||
                          slot == CopyShaderSet::kColourDepthDownsampleMS ||
                          slot == CopyShaderSet::kDepthDownsampleMS;
  // Only the two colour-only slots lack depth, so depth is found by exclusion; a new slot counts
  // as a depth copy unless it is listed here.
  const bool depth = slot != CopyShaderSet::kColour && slot != CopyShaderSet::kColourMS;
  ShaderSourceStream stream(kFragmentStage);
  stream << "in vec2 vTexCoord;\n";
  const char* sampler = multisample ? "sampler2DMS" : "sampler2D";
  if (colour) stream << "uniform " << sampler << " uColourTexture;\n";
  if (depth) stream << "uniform highp " << sampler << " uDepthTexture;\n";
  if (downsample) stream << "uniform vec4 uViewportLookupScale;\n";
  stream << "void main()\n{\n";
  if (colour) {
    if (multisample) {
      // texelFetch takes whole texel coordinates, so the 0..1 coordinate is scaled by the texture
      // size: at 0.25 across an 800-wide texture it reads column 200. The last argument picks
      // sample 0, so samples are not averaged.
      stream << "    gl_FragColor = texelFetch(uColourTexture, "
                "ivec2(vTexCoord * vec2(textureSize(uColourTexture))), 0);\n";
    } else {
      stream << "    gl_FragColor = texture2DLodCompat(uColourTexture, vTexCoord, 0.0);\n";
    }
  }
  // Downsampling slots write gl_FragDepth in their own block further down, so the plain depth read
  // is left out for them.
  if (depth && !downsample) {
    if (multisample) {
      stream << "    gl_FragDepth = texelFetch(uDepthTexture, "
                "ivec2(vTexCoord * vec2(textureSize(uDepthTexture))), 0).x;\n";
    } else {
      stream << "    gl_FragDepth = texture2DLodCompat(uDepthTexture, vTexCoord, 0.0).x;\n";
    }
  }
  // Keeps the largest of four depths rather than an average: 0.2, 0.9, 0.5 and 0.4 give 0.9. An
  // average would produce a depth that belongs to no surface.
  if (downsample) {
    // The multisample variant uses the xy half of uViewportLookupScale, the source size in texels,
    // while the other uses the zw half, the size of one texel. Draw fills both halves, so their
    // order must stay in step with it.
    if (multisample) {
      // Four fetches: three diagonal neighbours and the texel itself.
      stream << "    ivec2 c = ivec2(vTexCoord * uViewportLookupScale.xy);\n"
                "    float a = texelFetch(uDepthTexture, c + ivec2(-1, -1), 0).x;\n"
                "    float b = texelFetch(uDepthTexture, c + ivec2(-1, 1), 0).x;\n"
                "    float d = texelFetch(uDepthTexture, c + ivec2(1, -1), 0).x;\n"
                "    float e = texelFetch(uDepthTexture, c, 0).x;\n"
                "    gl_FragDepth = max(max(a, b), max(d, e));\n";
    } else {
      stream << "    vec4 g = textureGatherCompat(uDepthTexture, vTexCoord, uViewportLookupScale.zw);\n"
                "    gl_FragDepth = max(max(g.x, g.y), max(g.z, g.w));\n";
    }
  }
  stream << "}\n";
  return stream.str();
}

// Binds directly and records the result, so the cache's view of the unit stays true. The unit is
// left active; Draw switches back to unit 0 once its textures are bound.
void BindUnit(GlStateCache& cache, uint32_t unit, const GlTexture& texture) {
  const GlFunctions& gl = Gl();
  gl.ActiveTexture(GL_TEXTURE0 + unit);
  gl.BindTexture(texture.target, texture.name);
  cache.textureUnitBindings[unit] = texture.name;
  cache.textureUnitTargets[unit] = texture.target;
}

// Zero means there is no texture. A real texture reports at least 1, so stored counts of 0 and 1
// compare as equal when two images are matched.
int32_t Samples(const GlTexture* texture) { return texture != nullptr ? std::max(texture->desc.samples, 1) : 0; }

// The first colour texture and the depth texture of a target, and its size:
// the colour texture's, else the depth texture's, else the drawable's.
struct TargetImages {
  // Both pointers are borrowed from the render target and are not released through this struct.
  GlTexture* colour = nullptr;
  GlTexture* depth = nullptr;
  int32_t width = 0;
  int32_t height = 0;

  static TargetImages Of(const RenderTarget* target, int32_t drawableWidth, int32_t drawableHeight) {
    TargetImages images;
    if (target != nullptr) {
      images.colour = target->colourTextures.empty() ? nullptr : target->colourTextures[0];
      images.depth = target->depthTexture;
    }
    const GlTexture* sized = images.colour != nullptr ? images.colour : images.depth;
    images.width = sized != nullptr ? sized->width : drawableWidth;
    images.height = sized != nullptr ? sized->height : drawableHeight;
    return images;
  }
};

// The cache's current framebuffer object, when one is bound.
const RenderTarget* CurrentSource(const GlStateCache& cache) {
  // Name 0 is the default framebuffer, which offers no texture to sample, so it is reported as
  // having no source target whatever currentRenderTarget holds.
  return cache.currentFramebufferName != 0 ? cache.currentRenderTarget : nullptr;
}

}  // namespace

CopyShaderSet::CopyShaderSet() {
  for (int32_t slot = 0; slot < kSlotCount; ++slot) programs[slot].name = kProgramNames[slot];
}

CopyShaderSet::~CopyShaderSet() { Release(); }

bool CopyShaderSet::Create() {
  const GpuCapabilities* caps = Caps();
  const GlFunctions& gl = Gl();
  // 1. The quad.
  if (quadBuffer == 0) gl.GenBuffers(1, &quadBuffer);
  // A missing quad buffer makes the result false but does not stop the programs from being built.
  bool result = quadBuffer != 0;
  if (quadBuffer != 0) {
    gl.BindBuffer(GL_ARRAY_BUFFER, quadBuffer);
    gl.BufferData(GL_ARRAY_BUFFER, kQuadBytes, kQuad, GL_STATIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    quadBackendId = GetBackendId();
  }
  // 2-7. The programs whose condition holds, each built even when an
  // earlier one failed.
  const std::string vertex = VertexText();
  const char* const attributes[] = {kQuadAttribute};
  // The build call stands to the left of &&, so it runs even when result is already false;
  // swapping the operands would skip every program after the first failure.
  auto build = [&](int32_t slot) {
    result = programs[slot].InitFromSource(vertex, FragmentText(slot), attributes, 1, kCopyBuildFlags) && result;
  };
  // The plain colour copy needs no optional capability, so it is attempted on every context. Of
  // the other nine, four depend on depth copy support and five on multisample textures.
  build(kColour);
  if (caps != nullptr && caps->hasDepthCopyShaders) {
    for (int32_t slot : {kColourDepth, kColourDepthDownsample, kDepth, kDepthDownsample}) build(slot);
  }
  if (caps != nullptr && caps->hasMultisampleTextures) {
    for (int32_t slot : {kColourDepthMS, kColourDepthDownsampleMS, kColourMS, kDepthMS, kDepthDownsampleMS}) {
      build(slot);
    }
  }
  return result;
}

// Runs from the destructor as well as on request, so it has to cope with a second call and with GL
// functions that are not loaded.
void CopyShaderSet::Release() {
  for (ShaderProgram& program : programs) program.Release();
  // Lets the next set of programs report a missing one again.
  failureReported = 0;
  if (quadBuffer != 0 && GlFunctionsLoaded() && Gl().IsBuffer(quadBuffer) == GL_TRUE) {
    Gl().DeleteBuffers(1, &quadBuffer);
  }
  // Cleared even when nothing was deleted, so a later Create generates a new buffer instead of
  // reusing a name from a lost context.
  quadBuffer = 0;
}

// Only the colour and depth bits matter here. Mask 0x4100 with both sources multisampled and no
// downsampling gives kColourDepthMS; mask 0x400, stencil alone, gives -1.
int32_t CopyShaderSet::ChooseSlot(uint32_t mask, bool colourMultisampled, bool depthMultisampled, bool downsample) {
  const bool colour = (mask & kCopyColour) != 0;
  const bool depth = (mask & kCopyDepth) != 0;
  if (colour && depth) {
    if (colourMultisampled && depthMultisampled) return downsample ? kColourDepthDownsampleMS : kColourDepthMS;
    return downsample ? kColourDepthDownsample : kColourDepth;
  }
  if (depth) {
    if (depthMultisampled) return downsample ? kDepthDownsampleMS : kDepthMS;
    return downsample ? kDepthDownsample : kDepth;
  }
  // Downsampling plays no part in a colour-only copy, since only depth has the largest-of-four
  // variants.
  if (colour) return colourMultisampled ? kColourMS : kColour;
  return -1;
}

bool CopyShaderSet::Draw(GlStateCache& cache, RenderTarget* destination, uint32_t mask, int32_t width,
                         int32_t height, const Viewport* rect) {
  const GlFunctions& gl = Gl();
  // 1. Source textures.
  const TargetImages sourceImages = TargetImages::Of(CurrentSource(cache), width, height);
  // The source is read before the destination is bound below, because that bind changes what the
  // cache calls current.
  GlTexture* sourceColour = sourceImages.colour;
  GlTexture* sourceDepth = sourceImages.depth;
  // One larger dimension is enough: a 1024x512 depth source going into 512x512 downsamples, while
  // an equal or larger destination does not. Without a depth texture this stays false.
  const bool downsample = sourceDepth != nullptr && (sourceDepth->width > width || sourceDepth->height > height);
  // 2-3.
  const int32_t slot = ChooseSlot(mask, Samples(sourceColour) > 1, Samples(sourceDepth) > 1, downsample);
  // This return and the one for an unprepared program both come before the destination is bound,
  // so a refused copy leaves the cache's framebuffer binding alone.
  if (slot < 0) return false;
  ShaderProgram& program = programs[slot];
  if (!program.PrepareForUse()) {
    // The destination keeps what it held; the first such copy of this
    // context says why, the rest would only repeat it every frame.
    if (failureReported == 0) {
      failureReported = 1;
      DiagnosticReport(nullptr, __FILE__, __LINE__,
                       "%s (program %d, copy mask 0x%x): %s", kCopyProgramMissingMessage, slot, mask,
                       program.infoLog.empty() ? "no linked program" : program.infoLog.c_str());
    }
    return false;
  }
  // 4. Opaque, uncullled, the destination's viewport and framebuffer.
  cache.BindFramebuffer(destination);
  // Has to precede the uniform calls below, since glUniform1i writes to the program in use.
  cache.UseProgram(&program);
  Viewport viewport;
  viewport.width = width;
  viewport.height = height;
  cache.ApplyViewports(&viewport, 1);
  RasterState raster;
  // The strip's first triangle, (-1, 1), (1, 1), (-1, -1), winds clockwise, so with GL's default
  // front face, back-face culling would remove the quad.
  raster.cullFace = 0;
  cache.ApplyRasterIfChanged(raster);
  cache.UpdateBlend(BlendState{});
  // The viewport stays the size of the whole destination and the rectangle only clips. Each pixel
  // inside it therefore samples the same source position as in a full copy.
  if (rect != nullptr) {
    cache.ApplyScissor(true, rect->x, rect->y, rect->width, rect->height);
  } else if (cache.scissor.enable) {
    cache.ApplyScissor(false, 0, 0, 0, 0);
  }
  // 5. Depth: replaced from the source depth texture.
  DepthStencilState depthState;
  if ((mask & kCopyDepth) != 0 && sourceDepth != nullptr && sourceDepth->name != 0) {
    const int32_t scale = RenderContext::FindUniform(program, "uViewportLookupScale");
    // Only the downsampling programs declare this uniform; a negative location means there is
    // nothing to set. A 1024x512 source gives (1024, 512, 1/1024, 1/512).
    if (scale >= 0) {
      RenderContext::SetUniform4f(program, scale, static_cast<float>(sourceDepth->width),
                                  static_cast<float>(sourceDepth->height), 1.0f / static_cast<float>(sourceDepth->width),
                                  1.0f / static_cast<float>(sourceDepth->height));
    }
    BindUnit(cache, kDepthUnit, *sourceDepth);
    // Point sampling keeps stored depths intact; filtering would blend the near and far values at
    // an edge.
    sourceDepth->ApplySamplerIfChanged(SamplerState::PointClamp());
    const int32_t location = RenderContext::FindUniform(program, "uDepthTexture");
    if (location >= 0) gl.Uniform1i(location, static_cast<GLint>(kDepthUnit));
    // GL writes no depth while the depth test is disabled, so the test is switched on with a
    // function that passes every fragment.
    depthState.depthTest = true;
    depthState.depthFunc = kGlAlways;
    depthState.depthWrite = true;
  } else {
    // Without a depth source, the destination's depth must be neither tested against nor
    // overwritten.
    depthState.depthTest = false;
    depthState.depthWrite = false;
  }
  cache.UpdateDepthStencil(depthState);
  // 6. Colour.
  if ((mask & kCopyColour) != 0 && sourceColour != nullptr && sourceColour->name != 0) {
    BindUnit(cache, kColourUnit, *sourceColour);
    sourceColour->ApplySamplerIfChanged(SamplerState::PointClamp());
    const int32_t location = RenderContext::FindUniform(program, "uColourTexture");
    if (location >= 0) gl.Uniform1i(location, static_cast<GLint>(kColourUnit));
  }
  // BindUnit may have left unit 1 active.
  gl.ActiveTexture(GL_TEXTURE0);
  // 7. The quad, drawn as a strip.
  cache.BindDefaultVertexArray();
  gl.BindBuffer(GL_ARRAY_BUFFER, quadBuffer);
  gl.EnableVertexAttribArray(0);
  // With a buffer bound, the null pointer means offset 0, and stride 0 means tightly packed: four
  // vertices of two floats fill the 32 bytes of kQuadBytes.
  gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  gl.DisableVertexAttribArray(0);
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  // Scissoring is left off after a rectangle copy, so later draws are not clipped to it; the state
  // from before the call is not brought back.
  if (rect != nullptr) cache.ApplyScissor(false, 0, 0, 0, 0);
  cache.frame.drawCalls += 1;
  cache.frame.triangles += 1;
  return true;
}

// ---------------------------------------------------------------- state cache

namespace {

// The copies only the programs can do. A context whose copy programs were
// never made (its default objects were not prepared) copies nothing, and
// says so once.
void DrawProgramCopy(GlStateCache& cache, RenderTarget* destination, uint32_t mask, int32_t width, int32_t height,
                     const Viewport* rect) {
  // Draw's result can be ignored because it reports a missing program itself.
  if (cache.copyShaders) {
    cache.copyShaders->Draw(cache, destination, mask, width, height, rect);
    return;
  }
  // Shared by all contexts in the process, unlike failureReported, which belongs to one set of
  // programs.
  static bool reported = false;
  if (!reported) {
    reported = true;
    DiagnosticReport(nullptr, __FILE__, __LINE__, "%s (copy mask 0x%x): the context has no copy programs",
                     kCopyProgramMissingMessage, mask);
  }
}

}  // namespace

void GlStateCache::PrepareDefaultObjects() {
  const GpuCapabilities* caps = Caps();
  const GlFunctions& gl = Gl();
  // 1. A new generation of GL objects, never one an earlier context had.
  backendId = TakeBackendGeneration();
  // 2. The context's own vertex array.
  if (caps != nullptr && caps->hasVertexArrayObjects) {
    VertexArray::Create(defaultVertexArray, *this);
    // The bind is skipped when the cache already records this vertex array as bound.
    if (boundVertexArray != defaultVertexArray.name) {
      gl.BindVertexArray(defaultVertexArray.name);
      boundVertexArray = defaultVertexArray.name;
    }
  }
  // 3. The embedded 1x1 texture, bound on unit 0.
  if (!embeddedTexture) embeddedTexture = std::make_unique<GlTexture>();
  // A name of 0 marks a texture never allocated or one released by ReleaseDefaultObjects, so
  // repeated preparation keeps a live texture.
  if (embeddedTexture->name == 0 && embeddedTexture->Allocate2D(1, 1, kEmbeddedTextureFormat, 1)) {
    if (textureUnitBindings[0] != embeddedTexture->name) {
      textureUnitBindings[0] = embeddedTexture->name;
      textureUnitTargets[0] = embeddedTexture->target;
      gl.ActiveTexture(GL_TEXTURE0);
      gl.BindTexture(embeddedTexture->target, embeddedTexture->name);
    }
  }
  // 4-5. The copy programs, built on this context.
  if (!copyShaders) copyShaders = std::make_unique<CopyShaderSet>();
  // The result is not checked: a program that failed to build is reported by the first draw that
  // needs it, and the other copies keep working.
  copyShaders->Create();
}

void GlStateCache::ReleaseDefaultObjects() {
  if (copyShaders) copyShaders->Release();
  if (embeddedTexture && embeddedTexture->name != 0) {
    // The name is kept locally because the field is cleared before the delete, and the loop below
    // still needs it.
    const uint32_t name = embeddedTexture->name;
    embeddedTexture->name = 0;
    embeddedTexture->allocated = false;
    if (Gl().IsTexture(name) == GL_TRUE) Gl().DeleteTextures(1, &name);
    // GL may hand a deleted name out again. A stale entry would then make the new texture look
    // already bound, and its bind could be skipped.
    for (int unit = 0; unit < kTextureUnits; ++unit) {
      if (textureUnitBindings[unit] == name) textureUnitBindings[unit] = 0;
    }
  }
}

void GlStateCache::CopyFramebuffer(RenderTarget* destination, uint32_t mask, const Viewport* rect) {
  const GpuCapabilities* caps = Caps();
  const GlFunctions& gl = Gl();
  // 1. Source.
  const TargetImages sourceImages = TargetImages::Of(CurrentSource(*this), drawableWidth, drawableHeight);
  GlTexture* sourceColour = sourceImages.colour;
  GlTexture* sourceDepth = sourceImages.depth;
  const int32_t sourceWidth = sourceImages.width;
  const int32_t sourceHeight = sourceImages.height;
  // 2. Destination; its old contents are not needed (outside a rectangle
  // they stay).
  const TargetImages destinationImages = TargetImages::Of(destination, drawableWidth, drawableHeight);
  GlTexture* destinationColour = destinationImages.colour;
  GlTexture* destinationDepth = destinationImages.depth;
  const int32_t destinationWidth = destinationImages.width;
  const int32_t destinationHeight = destinationImages.height;
  // A rectangle copy leaves before the invalidation below, which discards whole images and would
  // lose the pixels outside the rectangle.
  if (rect != nullptr) {
    DrawProgramCopy(*this, destination, mask, destinationWidth, destinationHeight, rect);
    return;
  }
  if (caps != nullptr && caps->hasInvalidateSubdata) {
    for (GlTexture* texture : {destinationColour, destinationDepth}) {
      if (texture != nullptr && texture->name != 0) gl.InvalidateTexImage(texture->name, 0);
    }
  }
  // 3. Derived values.
  const bool copyColour = (mask & kCopyColour) != 0 && sourceColour != nullptr && destinationColour != nullptr;
  // Stencil counts as part of the depth copy because both are taken from the same depth texture.
  const bool copyDepth =
      (mask & (kCopyDepth | kCopyStencil)) != 0 && sourceDepth != nullptr && destinationDepth != nullptr;
  const bool singleSampled = (mask & kCopySingleSampled) != 0;
  // Either side being multisampled is enough, but both textures must exist. kCopySingleSampled
  // forces this to false whatever the real sample counts are.
  const bool colourMultisampled = sourceColour != nullptr && destinationColour != nullptr && !singleSampled &&
                                  (Samples(sourceColour) >= 2 || Samples(destinationColour) > 1);
  const bool depthMultisampled = sourceDepth != nullptr && destinationDepth != nullptr && !singleSampled &&
                                 (Samples(sourceDepth) >= 2 || Samples(destinationDepth) > 1);
  const bool sameSize = sourceWidth == destinationWidth && sourceHeight == destinationHeight;
  // Only images that will really be copied have to agree: a 4-sample colour source and a 1-sample
  // destination fail, while a depth mismatch is ignored when depth is not copied.
  const bool samplesMatch = (!copyColour || Samples(sourceColour) == Samples(destinationColour)) &&
                            (!copyDepth || Samples(sourceDepth) == Samples(destinationDepth));
  // 4. Image copy (not when the programs were asked for).
  if (caps != nullptr && caps->useCopyImage && sameSize && (mask & kCopyWithPrograms) == 0 &&
      (destinationColour != nullptr || destinationDepth != nullptr) && (mask & kCopyStencil) == 0 &&
      !(colourMultisampled && (mask & kCopyColour) != 0) && !((mask & kCopyDepth) != 0 && depthMultisampled) &&
      samplesMatch) {
    if (copyColour) {
      // glCopyImageSubData moves raw texels and cannot scale or resolve, hence the size and sample
      // checks above.
      gl.CopyImageSubData(sourceColour->name, sourceColour->target, 0, 0, 0, 0, destinationColour->name,
                          destinationColour->target, 0, 0, 0, 0, destinationWidth, destinationHeight, 1);
    }
    if (copyDepth) {
      gl.CopyImageSubData(sourceDepth->name, sourceDepth->target, 0, 0, 0, 0, destinationDepth->name,
                          destinationDepth->target, 0, 0, 0, 0, destinationWidth, destinationHeight, 1);
    }
    return;
  }
  // 5. Program copy.
  if ((mask & kCopyWithPrograms) != 0 || glMajor < 3 || (!colourMultisampled && !depthMultisampled)) {
    // The default framebuffer always ends up here: it has no destination textures, which rules out
    // the image copy and leaves both multisampled flags false. A 4-sample to 1-sample texture copy
    // on GL 3 goes on to the blit instead, unless programs were requested.
    DrawProgramCopy(*this, destination, mask, destinationWidth, destinationHeight, nullptr);
    return;
  }
  // 6. Blit: a multisample resolve.
  BlitResolve(destination, mask & (kCopyColour | kCopyDepth | kCopyStencil), sourceWidth, sourceHeight,
              destinationWidth, destinationHeight);
}

// The mask goes to glBlitFramebuffer unchanged, which works because the copy bits equal GL's
// buffer bits. The caller strips the method flags, since GL rejects a mask with other bits. The
// source must already be bound for reading.
void GlStateCache::BlitResolve(RenderTarget* destination, uint32_t mask, int32_t sourceWidth, int32_t sourceHeight,
                               int32_t destinationWidth, int32_t destinationHeight) {
  const GlFunctions& gl = Gl();
  const uint32_t destinationName = destination != nullptr ? destination->framebuffer.load() : defaultFramebuffer;
  const bool sameSize = sourceWidth == destinationWidth && sourceHeight == destinationHeight;
  if (sameSize) {
    // Only the draw binding moves, so the source stays bound for reading. The cache is not told,
    // so the old binding has to be put back before returning.
    gl.BindFramebufferEXT(GL_DRAW_FRAMEBUFFER, destinationName);
    gl.BlitFramebuffer(0, 0, sourceWidth, sourceHeight, 0, 0, destinationWidth, destinationHeight, mask, GL_NEAREST);
    gl.BindFramebufferEXT(GL_DRAW_FRAMEBUFFER, currentFramebufferName);
    return;
  }
  // A multisample source resolves only at its own size, and depth and
  // stencil scale only with NEAREST: resolve into single-sampled images of
  // the source size first, then scale those (colour filtered, depth not).
  const TargetImages sourceImages = TargetImages::Of(CurrentSource(*this), sourceWidth, sourceHeight);
  GlTexture* sourceColour = sourceImages.colour;
  GlTexture* sourceDepth = sourceImages.depth;
  uint32_t resolved = 0;
  gl.GenFramebuffersEXT(1, &resolved);
  gl.BindFramebufferEXT(GL_DRAW_FRAMEBUFFER, resolved);
  GlTexture colour;
  GlTexture depth;
  // Collects only the images that were really allocated and attached, so the later blits never ask
  // for a buffer the temporary framebuffer lacks.
  uint32_t resolveMask = 0;
  if ((mask & kCopyColour) != 0 && sourceColour != nullptr &&
      colour.Allocate2D(sourceWidth, sourceHeight, sourceColour->formatIndex, 1)) {
    gl.FramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour.name, 0);
    resolveMask |= kCopyColour;
  }
  if ((mask & (kCopyDepth | kCopyStencil)) != 0 && sourceDepth != nullptr &&
      depth.Allocate2D(sourceWidth, sourceHeight, sourceDepth->formatIndex, 1)) {
    // A depth and stencil format needs the combined attachment point; attaching it as depth alone
    // would leave its stencil out of the resolve.
    const bool stencil = sourceDepth->formatIndex == kDepthStencilFormat;
    gl.FramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                               GL_TEXTURE_2D, depth.name, 0);
    resolveMask |= mask & (kCopyDepth | kCopyStencil);
  }
  RestoreBoundTexture();
  gl.BlitFramebuffer(0, 0, sourceWidth, sourceHeight, 0, 0, sourceWidth, sourceHeight, resolveMask, GL_NEAREST);
  // The resolved images now become the source of the scaling blits, so this must come after the
  // resolve and before them.
  gl.BindFramebufferEXT(GL_READ_FRAMEBUFFER, resolved);
  gl.BindFramebufferEXT(GL_DRAW_FRAMEBUFFER, destinationName);
  if ((resolveMask & kCopyColour) != 0) {
    gl.BlitFramebuffer(0, 0, sourceWidth, sourceHeight, 0, 0, destinationWidth, destinationHeight, kCopyColour,
                       GL_LINEAR);
  }
  // Handles what is left after colour: a resolve mask of 0x4500 sends 0x4000 through the filtered
  // blit and 0x500 through this one, as GL allows only NEAREST for depth and stencil.
  if ((resolveMask & ~kCopyColour) != 0) {
    gl.BlitFramebuffer(0, 0, sourceWidth, sourceHeight, 0, 0, destinationWidth, destinationHeight,
                       resolveMask & ~kCopyColour, GL_NEAREST);
  }
  // GL_FRAMEBUFFER sets the read and draw bindings together, undoing both changes. Doing it before
  // the delete matters, because deleting a bound framebuffer makes GL fall back to framebuffer 0.
  gl.BindFramebufferEXT(GL_FRAMEBUFFER, currentFramebufferName);
  gl.DeleteFramebuffersEXT(1, &resolved);
  GlTexture::Release(colour);
  GlTexture::Release(depth);
}

// ---------------------------------------------------------------- context

void RenderContext::CopyToRenderTarget(RenderTarget* destination, uint32_t mask, const Viewport* rect) {
  // Taken now rather than inside the command, so the copy uses the target requested at the time of
  // this call even if another is requested before the command runs.
  RenderTarget* source = requestedRenderTarget;
  // The rectangle is copied by value because the caller's pointer may no longer be valid when the
  // command runs.
  const std::optional<Viewport> inside = rect != nullptr ? std::optional<Viewport>(*rect) : std::nullopt;
  Submit([source, destination, mask, inside](RenderContext& context) {
    // Checked when the command runs, not when it is submitted; if either target fails its check
    // the copy is dropped without a report.
    if (!context.IsFramebufferReady(source) || !context.IsInUse(destination)) return;
    context.cache.CopyFramebuffer(destination, mask, inside ? &*inside : nullptr);
  });
}

void RenderContext::ClearCurrentDepthStencil(int32_t stencil, int32_t flags, float depth) {
  RenderTarget* current = requestedRenderTarget;
  Submit([current, stencil, flags, depth](RenderContext& context) {
    RenderDevice* device = RenderDevice::Get();
    RenderContext* main = device != nullptr ? device->MainContext() : nullptr;
    // The readiness check applies only when a main context exists and its OnOwningThread check
    // passes. In other cases the clear goes ahead without asking whether the framebuffer is ready.
    if (main != nullptr && main->OnOwningThread() && !context.IsFramebufferReady(current)) return;
    ClearDepthStencilBuffers(stencil, static_cast<uint32_t>(flags), depth);
  });
}

}  // namespace hlx
