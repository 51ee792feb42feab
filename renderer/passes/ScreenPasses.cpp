/*
 * Supplies the common parts of full-screen drawing: shared state presets, a pass base that owns a
 * quad and its current program, and helpers that set shader inputs by name. A pass needs its quad
 * created before AcquireProgram can succeed, since the quad's layout takes part in the program
 * lookup. Uniform setters act on the program given, whereas states and textures are recorded in
 * the pipeline descriptor. The viewport lookup helpers read and change a block of the shared
 * effect defines.
 */
#include "renderer/passes/ScreenPasses.h"

#include <GL/glew.h>

#include "core/hash/HashFnv1.h"
#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ProgramCache.h"
#include "render/shaders/ShaderInputNames.h"
#include "render/shaders/ShaderProgram.h"
#include "renderer/core/SceneRenderer.h"

namespace hlx {

namespace {

ShaderInputName InputName(const char* name, uint32_t format) {
  return ShaderInputName{name, HashFnv1(name), format, 0, 14};
}

}  // namespace

// ---------------------------------------------------------------- presets

const BlendState& ScenePresets::Opaque() {
  // Descriptors store the address of a preset, so each one is a function-local static: built on
  // first use, alive until the program ends, and const because users share it.
  static const BlendState state;
  return state;
}

const BlendState& ScenePresets::Alpha() {
  static const BlendState state = [] {
    BlendState b;
    b.blendEnable = true;
    b.sourceColour = GL_SRC_ALPHA;
    b.destinationColour = GL_ONE_MINUS_SRC_ALPHA;
    // Alpha uses factor one so that coverage accumulates: with additive blending, 0.5 over 0.5
    // gives 0.5 + 0.5 x 0.5 = 0.75, where the colour factors would give 0.5.
    b.sourceAlpha = GL_ONE;
    b.destinationAlpha = GL_ONE_MINUS_SRC_ALPHA;
    return b;
  }();
  return state;
}

const DepthStencilState& ScenePresets::DefaultDepth() {
  static const DepthStencilState state;
  return state;
}

const DepthStencilState& ScenePresets::NoDepth() {
  static const DepthStencilState state = [] {
    DepthStencilState d;
    d.depthTest = false;
    d.depthWrite = false;
    return d;
  }();
  return state;
}

const DepthStencilState& ScenePresets::AlwaysDepth() {
  static const DepthStencilState state = [] {
    DepthStencilState d;
    d.depthFunc = GL_ALWAYS;
    return d;
  }();
  return state;
}

const RasterState& ScenePresets::DefaultRaster() {
  static const RasterState state;
  return state;
}

// Replaces just these three state pointers; the descriptor's output and texture bindings stay as
// they were.
void SetFullScreenStates(PipelineState& state) {
  RenderStateBlock& render = state.GetRenderState();
  render.blend = &ScenePresets::Opaque();
  render.depthStencil = &ScenePresets::NoDepth();
  render.raster = &ScenePresets::DefaultRaster();
}

// ---------------------------------------------------------------- pass

FullscreenPass::FullscreenPass(int32_t id) : RenderPassBase(id), DeviceResource(1) {}

FullscreenPass::~FullscreenPass() { program.reset(); }

void FullscreenPass::OnDeviceReset(int32_t kind) {
  if (kind == 0) {
    ReleaseDeviceObjects();
  } else if (kind == 1) {
    CreateDeviceObjects();
  }
}

// A quad that is already ready is kept, so calling this again builds nothing.
bool FullscreenPass::CreateDeviceObjects() { return quad.Ready() || quad.Create(); }

void FullscreenPass::ReleaseDeviceObjects() { program.reset(); }

ProgramVariant* FullscreenPass::AcquireProgram(SceneRenderer* renderer, const EffectDefineSet& defines, uint32_t kind,
                                               const EffectMask& effects) {
  if (renderer == nullptr || !quad.Ready()) return nullptr;
  // The member holds on to the program, so the returned raw pointer is good until the next acquire
  // or release. A program that is not linked yields null, and the caller has to cope with having
  // nothing to draw with.
  program = renderer->programCache.GetProgram(kind, &defines.BinderTable(), effects, quad.Layout(), 0, -1);
  if (!program || program->program.State() != ShaderProgram::kLinked) return nullptr;
  return program.get();
}

// ---------------------------------------------------------------- helpers

void SetPassMatrix(ShaderProgram& program, const char* name, const Matrix& matrix) {
  const int32_t location = RenderContext::FindUniform(program, name);
  // A name the program does not use has a negative location and is skipped.
  if (location >= 0) program.SetUniformMatrix4ArrayAt(location, 1, matrix.m);
}

void SetPassVec4(ShaderProgram& program, const char* name, float x, float y, float z, float w) {
  program.SetUniformFloat4At(RenderContext::FindUniform(program, name), x, y, z, w);
}

void SetPassVec3(ShaderProgram& program, const char* name, float x, float y, float z) {
  program.SetUniformVector3(InputName(name, 2), x, y, z);
}

void SetPassVec2(ShaderProgram& program, const char* name, float x, float y) {
  program.SetUniformFloat2At(RenderContext::FindUniform(program, name), x, y);
}

void SetPassFloat(ShaderProgram& program, const char* name, float x) {
  program.SetUniformFloatAt(RenderContext::FindUniform(program, name), x);
}

void SetPassInt(ShaderProgram& program, const char* name, int32_t x) { program.SetUniformInt(InputName(name, 9), x); }

void BindPassTexture(PipelineState& state, ShaderProgram& program, const char* name, GlTexture* texture, int32_t unit,
                     const SamplerState* sampler) {
  if (texture == nullptr) return;
  // The location comes from `program`, so the draw must use that same program. A null texture adds
  // no binding and leaves earlier ones in place.
  state.GetRenderState().AddTextureBinding(unit, texture, RenderContext::FindUniform(program, name), sampler, 0);
}

void ProjectionNearFar(const Matrix& projection, float& nearDepth, float& farDepth) {
  // Carries the clip-space points (0, 0, -1, 1) and (0, 0, 1, 1) back through the inverse: column
  // 3 minus or plus column 2, then the divide by w. The results are signed view-space z, so a
  // standard OpenGL perspective with planes at 1 and 100 gives -1 and -100.
  Matrix inverse = projection;
  inverse.Invert();
  const float* m = inverse.m;
  // Column j of a column-major matrix is m[4j .. 4j + 3].
  const float nz = m[14] - m[10];
  const float nw = m[15] - m[11];
  const float fz = m[14] + m[10];
  const float fw = m[15] + m[11];
  nearDepth = nw != 0.0f ? nz / nw : 0.0f;
  // A zero w means the plane lies at infinity; the result is then 0, which callers must not take
  // for a distance.
  farDepth = fw != 0.0f ? fz / fw : 0.0f;
}

ViewportLookupSize GetViewportLookupSize(const EffectDefineSet& defines) {
  // Without the block the caller gets the struct's default size.
  ViewportLookupSize size;
  if (auto* block = defines.BlockAs<ViewportLookupScaleBlock>(kViewportlookupscale)) {
    size.width = block->scale[0];
    size.height = block->scale[1];
  }
  return size;
}

ViewportLookupSize SetViewportLookupSize(EffectDefineSet& defines, float width, float height) {
  // Read before the change, so a caller can restore the old size by passing the returned values
  // back in.
  ViewportLookupSize previous = GetViewportLookupSize(defines);
  if (auto* block = defines.BlockAs<ViewportLookupScaleBlock>(kViewportlookupscale)) {
    // SetSize is skipped when both values already match exactly.
    if (block->scale[0] != width || block->scale[1] != height) block->SetSize(width, height);
  }
  return previous;
}

}  // namespace hlx
