/*
 * Draws one view's sky in two layers: first the fading sky models through the host, then a
 * four-vertex strip textured with the sky cubes. Execute fills a separate copy of the caller's
 * pipeline template for each layer, so the template itself is left as it was. The strip needs at
 * least one cube and a linked program for the view; without them only the models are drawn.
 * SkyQuad::Update has to run before the quad's buffer is bound, because its first call creates
 * that buffer.
 */
#include "lighting/state/SkyBoxDrawCommand.h"

#include <cstring>

#include "core/math/Frustum.h"
#include "lighting/blocks/EffectDefineSet.h"
#include "model/RenderModel.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ProgramCache.h"
#include "render/shaders/ShaderInputNames.h"
#include "render/textures/GlTexture.h"

namespace hlx {
namespace {

constexpr uint32_t kGlTriangleStrip = 5;
constexpr ShaderInputName kProjection{"uProjectionMatrix", HashFnv1("uProjectionMatrix"), 29, 0, 14};
constexpr ShaderInputName kUseFirst{"uSkyBoxUseFirst", HashFnv1("uSkyBoxUseFirst"), 9, 0, 14};
constexpr ShaderInputName kUseSecond{"uSkyBoxUseSecond", HashFnv1("uSkyBoxUseSecond"), 9, 0, 14};

// Corners in vertex order: (0, h), (w, h), (0, 0), (w, 0) as (left/right, bottom/top) planes.
constexpr int kCornerPlanes[4][2] = {{1, 3}, {0, 3}, {1, 2}, {0, 2}};
// Indexes Frustum::planes, as the pairs above do, so both constants depend on the order in which
// Frustum::Set fills that array.
constexpr int kFarPlane = 4;

}  // namespace

SkyQuad::SkyQuad() {
  VertexAttribute attributes[3];
  // The attributes follow the field order of SkyQuadVertex; the cube-map direction travels as
  // aVertexNormal.
  VertexAttribute::Init(attributes[0], 0, "aVertexPosition2D", 1, 0, 0, 0);
  VertexAttribute::Init(attributes[1], 0, "aVertexNormal", 2, 0, 3, 0);
  VertexAttribute::Init(attributes[2], 0, "aScatteringViewDirection", 2, 0, 14, 0);
  layout.SetAttributes(attributes, 3);
  std::memset(vertices, 0, sizeof vertices);
}

SkyQuad::~SkyQuad() { VertexBuffer::Release(buffer); }

Matrix SkyQuad::PixelProjection(int32_t width, int32_t height) {
  Matrix m;
  // A zero or negative size gives a zero scale instead of a division by zero. For a width of 800
  // the scale is 0.0025, so x = 800 lands on 800 x 0.0025 - 1 = 1, the right clip edge.
  m.m[0] = width > 0 ? 2.0f / static_cast<float>(width) : 0.0f;
  m.m[5] = height > 0 ? 2.0f / static_cast<float>(height) : 0.0f;
  m.m[10] = 1.0f;
  m.m[12] = -1.0f;
  m.m[13] = -1.0f;
  m.m[14] = 0.0f;
  m.m[15] = 1.0f;
  return m;
}

void SkyQuad::Update(int32_t width, int32_t height, const SkyView& view, const Matrix& skyProjection) {
  projection = PixelProjection(width, height);
  Matrix rotation = view.view;
  // Without its translation the view sits at the origin, so the cube image turns with the camera
  // but does not shift as the camera moves.
  rotation.m[12] = rotation.m[13] = rotation.m[14] = 0.0f;
  Frustum rotated;
  rotated.Set(rotation, skyProjection);
  Frustum full;
  full.Set(view.view, view.projection);
  const float pixels[4][2] = {{0.0f, static_cast<float>(height)},
                              {static_cast<float>(width), static_cast<float>(height)},
                              {0.0f, 0.0f},
                              {static_cast<float>(width), 0.0f}};
  for (int i = 0; i < 4; ++i) {
    SkyQuadVertex& v = vertices[i];
    v.pixel[0] = pixels[i][0];
    v.pixel[1] = pixels[i][1];
    // With the eye at the origin, the far-plane corner is itself the direction through that corner
    // of the viewport. It is left unnormalised, as a cube-map lookup needs no unit length.
    const Vector3 direction = Plane::Intersect3(rotated.planes[kCornerPlanes[i][0]], rotated.planes[kCornerPlanes[i][1]],
                                                rotated.planes[kFarPlane]);
    v.direction[0] = direction.x;
    v.direction[1] = direction.y;
    v.direction[2] = -direction.z;
    // These planes include the camera's position, so it is subtracted below; the ray keeps its
    // full length to the far plane.
    const Vector3 far = Plane::Intersect3(full.planes[kCornerPlanes[i][0]], full.planes[kCornerPlanes[i][1]],
                                          full.planes[kFarPlane]);
    v.viewRay[0] = far.x - view.cameraPosition[0];
    v.viewRay[1] = far.y - view.cameraPosition[1];
    v.viewRay[2] = far.z - view.cameraPosition[2];
  }
  // A zero name means that no buffer exists yet. Later calls overwrite the same storage, which
  // fits because the vertex count is fixed.
  if (buffer.name == 0) {
    GlBuffer::Create(buffer, kGlArrayBuffer, 0x88E4, 0x88E8, sizeof vertices, GlBuffer::kDynamic, vertices);
  } else {
    GlBuffer::Update(buffer, kGlArrayBuffer, 0x88E8, 0, sizeof vertices, vertices, 0);
  }
}

void SkyBoxDrawCommand::Execute(SkyModelHost& host, RenderContext& context, const PipelineState& drawStateTemplate,
                                SkyDrawState& sky, SkyQuad& quad, const SkyView& view, int32_t viewIndex,
                                EffectDefineSet& blocks, float t, const Matrix& skyProjection) {
  {
    PipelineState models;
    models.CopyFrom(drawStateTemplate);
    if (sky.depthState != nullptr) models.GetRenderState().depthStencil = sky.depthState;
    // The models' fades stand at once: the previous one fades out by t,
    // the next one in; each is drawn once it has finished loading.
    if (sky.sky != nullptr && sky.sky->previous) {
      RenderModel& model = *sky.sky->previous;
      model.SetFadeImmediately(-t);
      if (model.buildStage > 3) host.DrawSkyModel(models, view, viewIndex, blocks, model, sky.sky->previousOrder);
    }
    if (sky.sky != nullptr && sky.sky->next) {
      RenderModel& model = *sky.sky->next;
      // At t = 0.25 the previous model was given -0.25 and this one gets -0.75; it reaches 0,
      // fully shown, at t = 1.
      model.SetFadeImmediately(t - 1.0f);
      if (model.buildStage > 3) host.DrawSkyModel(models, view, viewIndex, blocks, model, sky.sky->nextOrder);
    }
    models.Release();
  }
  GlTexture* first = sky.cubes[0];
  GlTexture* second = sky.cubes[1];
  // Past this check at least one cube exists, so the fallbacks in the texture bindings below never
  // yield null.
  if (first == nullptr && second == nullptr) return;
  if (viewIndex < 0 || viewIndex >= 4) return;
  ProgramVariant* variant = sky.variants[viewIndex];
  if (variant == nullptr || variant->program.State() != ShaderProgram::kLinked || variant->program.glName == 0) return;

  PipelineState state;
  state.CopyFrom(drawStateTemplate);
  RenderStateBlock& rs = state.GetRenderState();
  if (sky.depthState != nullptr) rs.depthStencil = sky.depthState;
  rs.program = &variant->program;
  quad.Update(view.width, view.height, view, skyProjection);
  blocks.ApplyBindings(state, context, *variant, sky.masks);
  ShaderProgram& program = variant->program;
  program.SetUniformMatrix4(kProjection, quad.projection.m, true);
  program.SetUniformInt(kUseFirst, first != nullptr ? 1 : 0);
  // With only cubes[1] set, units 0 and 1 both hold it, and the flags are 0 and 1.
  rs.AddTextureBinding(0, first != nullptr ? first : second, RenderContext::FindUniform(program, "uSkyBoxMap1"),
                       nullptr, 0);
  program.SetUniformInt(kUseSecond, second != nullptr ? 1 : 0);
  rs.AddTextureBinding(1, second != nullptr ? second : first, RenderContext::FindUniform(program, "uSkyBoxMap2"),
                       nullptr, 0);
  RenderContext::SetUniformFloat(program, "uSkyBoxInterpolant", t);
  RenderContext::SetUniformFloat(program, "uExposure", sky.exposure);
  // The state is handed pointers into the quad, so the quad must stay alive until the draw below
  // is issued.
  state.GetVertexInput().SetVertexBuffer(&quad.layout, &quad.buffer);
  context.ApplyPipelineState(state);
  context.DrawArrays(kGlTriangleStrip, 4);
  state.Release();
}

}  // namespace hlx
