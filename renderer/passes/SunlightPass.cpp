/*
 * Draws one full-screen quad that reads depth and the first colour texture of `source` and writes
 * the sun's shadow into `output`. Begin has to run first: it puts the target and viewport into the
 * pipeline state, and Execute draws with a copy of the state it is given. Execute picks a shader
 * variant from the scene's defines, fills in its matrices and textures, draws, and leaves a record
 * in `lastRun`. If either target is unset, nothing is drawn.
 */
#include "renderer/passes/SunlightPass.h"

#include <cmath>

#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "postfx/FullScreenPass.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSource.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"
#include "renderer/core/SceneRenderer.h"

namespace hlx {

SunlightPass::SunlightPass() : FullscreenPass(kSunlightPassId) {
  // Execute intersects the scene's defines with this mask and hands the result to AcquireProgram
  // and ApplyBindings, so a define the shadow shader depends on has to be listed here to be in
  // that set.
  for (int32_t id : {kSunlightDirectLighting, kSunlightShadows, kSunlightShadowsQualityLow,
                     kSunlightShadowsQualityMed, kSunlightShadowsQualityHigh, kSunlightShadowsQualityUltra,
                     kTranslucentShadows, kViewTransforms, kMsaa, kViewportlookupscale}) {
    defineMask.Set(id);
  }
}

// Drops only this pass's share of the two targets; each lives on while another shared_ptr holds
// it.
SunlightPass::~SunlightPass() {
  source.reset();
  output.reset();
}

void SunlightPass::Begin(PipelineState& state, RenderContext*, EffectDefineSet*, RenderView&, DrawQueueTable&) {
  if (!output) return;
  GlTexture* colour = ColourTexture(output.get());
  Viewport viewport;
  // The texture's own size wins, and the target's size is the fallback for a target without a
  // colour texture.
  viewport.width = colour != nullptr ? colour->desc.width : output->width;
  viewport.height = colour != nullptr ? colour->desc.height : output->height;
  OutputState& out = state.GetOutput();
  out.SetViewports(&viewport, 1);
  out.framebuffer = output.get();
}

void SunlightPass::ViewSpaceSunDirection(const Matrix& view, const float inverseSun[3], float out[3]) {
  // Column-major: element (row r, column c) is m[4c + r].
  const float* m = view.m;
  float d[3];
  // The translation in m[12] to m[14] is left out, because a direction turns with the camera but
  // does not move with it.
  for (int r = 0; r < 3; ++r) d[r] = m[r] * inverseSun[0] + m[4 + r] * inverseSun[1] + m[8 + r] * inverseSun[2];
  const float s = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // Without this exit the reciprocal below would be infinite and the result not a number. Execute
  // gets here whenever there is no sunlight block, since its input then stays (0, 0, 0).
  if (s == 0.0f) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  const float r0 = 1.0f / std::sqrt(s);
  // With d = (0, 3, 4), s is 25; a rough r0 of 0.19 becomes 0.095 * (3 - 0.9025), about 0.1993,
  // close to the true 0.2.
  const float r = r0 * 0.5f * (3.0f - s * r0 * r0);
  for (int i = 0; i < 3; ++i) out[i] = d[i] * r;
}

void SunlightPass::Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
                           DrawQueueTable&) {
  // Cleared before any early return, so a skipped run reports zero draws instead of the previous
  // run's figures.
  lastRun = LastRun{};
  // 1.
  if (!output || !source || renderer == nullptr || defines == nullptr || renderer->renderContext == nullptr) return;
  RenderContext& context = *renderer->renderContext;
  // 2.
  GlTexture* depth = DepthTexture(source.get());
  // The defines outlive this pass, so the size they held is kept for step 8. The early return
  // comes before this change and has nothing to restore.
  const ViewportLookupSize kept =
      SetViewportLookupSize(*defines, depth != nullptr ? static_cast<float>(depth->desc.width) : 1.0f,
                            depth != nullptr ? static_cast<float>(depth->desc.height) : 1.0f);
  // 3.
  PipelineState copy;
  copy.CopyFrom(state);
  SetFullScreenStates(copy);
  // 4.
  const EffectMask effective = defines->Intersect(defineMask);
  lastRun.lastEffects = effective;
  ProgramVariant* variant =
      AcquireProgram(renderer, *defines, static_cast<uint32_t>(ProgramKind::DeferredShadows), effective);
  if (variant != nullptr) {
    ShaderProgram& program = variant->program;
    copy.GetRenderState().program = &program;
    quad.Bind(copy);
    // 5.
    Matrix inverseView = view.viewMatrix;
    inverseView.Invert();
    Matrix inverseViewProjection = view.viewProjection;
    inverseViewProjection.Invert();
    // Without a shadow block this stays the identity, and the product below is just the inverse
    // view-projection.
    Matrix sunlightView = Matrix::kIdentity;
    if (auto* shadows = defines->BlockAs<SunlightShadowsBlock>(kSunlightShadows)) sunlightView = shadows->sunViewImage;
    // Column j of the product is L applied to column j of the inverse.
    Matrix product;
    // The product takes a point from clip space back to the world and then into the sun's view.
    // The order matters: sunlightView has to be the left factor, applied last.
    for (int j = 0; j < 4; ++j) {
      for (int r = 0; r < 4; ++r) {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) sum += sunlightView.m[4 * k + r] * inverseViewProjection.m[4 * j + k];
        product.m[4 * j + r] = sum;
      }
    }
    float inverseSun[3] = {0, 0, 0};
    if (auto* sunlight = defines->BlockAs<SunlightBlock>(kSunlightDirectLighting)) {
      for (int i = 0; i < 3; ++i) inverseSun[i] = sunlight->state.image.invSunDirection[i];
    }
    // Uses the view matrix itself, not its inverse, because the direction goes from world to view
    // space.
    ViewSpaceSunDirection(view.viewMatrix, inverseSun, lastRun.viewSunDirection);
    SetPassMatrix(program, "uCustomProjectionMatrix", identity);
    SetPassMatrix(program, "uSceneInvViewMatrix", inverseView);
    SetPassMatrix(program, "uSceneInvProjSunlightViewMatrix", product);
    SetPassVec3(program, "uInvViewSpaceSunDirection", lastRun.viewSunDirection[0], lastRun.viewSunDirection[1],
                lastRun.viewSunDirection[2]);
    // 6.
    BindPassTexture(copy, program, "uNormalTexture", ColourTexture(source.get()), 0);
    BindPassTexture(copy, program, "uDepthTexture", depth, 1);
    // 7.
    defines->ApplyBindings(copy, context, *variant, effective);
    DrawFullScreenQuad(context, copy);
    lastRun.draws += 1;
  }
  // 8.
  SetViewportLookupSize(*defines, kept.width, kept.height);
}

}  // namespace hlx
