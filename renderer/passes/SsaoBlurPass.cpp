/*
 * Computes screen-space occlusion from a source target's colour and depth textures and draws it
 * into the output target. CreateDeviceObjects makes the noise textures, Begin puts the output into
 * the pipeline state, and Execute picks the technique and issues the draws. Each draw goes through
 * SetUpDraw, which copies that state, selects a program through defineMask and binds the shared
 * inputs on units 0 and 1, leaving unit 2 to the caller. Execute changes defineMask and the shared
 * viewport lookup size as it goes, so the order of its steps matters.
 */
#include "renderer/passes/SsaoBlurPass.h"

#include <GL/glew.h>

#include <cmath>

#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "postfx/FullScreenPass.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSource.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "renderer/core/SceneRenderer.h"

namespace hlx {

std::atomic<int32_t> gAmbientOcclusionMode{1};

namespace {

constexpr int kFormatRgb32f = 2;
constexpr int kFormatRg32f = 5;
constexpr double kTwoPow30 = 1073741824.0;

struct NoiseGenerator {
  uint64_t s = 123456789u;
  uint32_t Next() {
    // The state stays below 2^30 and the multiplier below 2^25, so the product fits in 64 bits and
    // never wraps before the modulo.
    s = (s * 31415821u + 1u) % (uint64_t{1} << 30);
    return static_cast<uint32_t>(s);
  }
};

// The values must hold 16 texels in the layout of the format: 48 floats for three channels, 32 for
// two. Returns null when the allocation fails.
std::unique_ptr<GlTexture2D> MakeNoise(int format, const float* values) {
  auto texture = std::make_unique<GlTexture2D>();
  if (!texture->Allocate2D(4, 4, format, 1)) return nullptr;
  texture->UpdateRegion(0, 0, 0, 4, 4, format, values);
  texture->ApplySamplerState(GetSamplerPreset(kPresetPointRepeat));
  return texture;
}

}  // namespace

std::array<float, 48> SsaoBlurPass::RotationNoise() {
  NoiseGenerator generator;
  std::array<float, 48> out{};
  for (int i = 0; i < 16; ++i) {
    const uint32_t a = generator.Next();
    const uint32_t r = generator.Next();
    // Scales the 30-bit value to an angle between 0 and an eighth of a turn: 2^29 gives pi/8.
    const float theta = static_cast<float>(a) * (3.14159265358979f / 4.0f) / static_cast<float>(kTwoPow30);
    out[i * 3] = std::cos(theta);
    out[i * 3 + 1] = std::sin(theta);
    out[i * 3 + 2] = static_cast<float>(r / kTwoPow30);
  }
  return out;
}

std::array<float, 32> SsaoBlurPass::JitterNoise() {
  NoiseGenerator generator;
  // RotationNoise takes two values for each of 16 texels, hence 32 skipped here. The two tables
  // continue one sequence, so a change to the draws there must be matched here.
  for (int i = 0; i < 32; ++i) generator.Next();  // the rotation texels' values come first
  std::array<float, 32> out{};
  for (int i = 0; i < 32; ++i) out[i] = static_cast<float>(generator.Next() / kTwoPow30);
  return out;
}

// The mask limits which of the frame's effects can select a program. Execute switches the
// multisample and vertical-blur bits per run; the lookup-scale bit stays set.
SsaoBlurPass::SsaoBlurPass() : FullscreenPass(kSsaoBlurPassId) {
  defineMask.Set(kMsaa);
  defineMask.Set(kViewportlookupscale);
  defineMask.Set(kBlurVertical);
}

SsaoBlurPass::~SsaoBlurPass() {
  ReleaseDeviceObjects();
  source.reset();
  output.reset();
}

bool SsaoBlurPass::CreateDeviceObjects() {
  // 1.
  FullscreenPass::CreateDeviceObjects();
  // 2-4.
  const std::array<float, 48> rotation = RotationNoise();
  const std::array<float, 32> jitter = JitterNoise();
  rotationNoise = MakeNoise(kFormatRgb32f, rotation.data());
  jitterNoise = MakeNoise(kFormatRg32f, jitter.data());
  // 5.
  if (!rotationNoise || !jitterNoise) {
    // Both textures are needed, so one failure drops the other too and Execute falls back to its
    // white clear.
    ReleaseDeviceObjects();
    return false;
  }
  return true;
}

void SsaoBlurPass::ReleaseDeviceObjects() {
  FullscreenPass::ReleaseDeviceObjects();
  rotationNoise.reset();
  jitterNoise.reset();
}

void SsaoBlurPass::Begin(PipelineState& state, RenderContext*, EffectDefineSet*, RenderView& view, DrawQueueTable&) {
  if (!output) return;
  OutputState& out = state.GetOutput();
  // Only the view's last viewport is used; with none, the state keeps those it already has.
  if (!view.viewports.empty()) out.SetViewports(&view.viewports[view.viewports.size() - 1], 1);
  out.framebuffer = output.get();
}

// Returns null when no program is available, and the caller then skips its draw. It dereferences
// the renderer and its context unchecked, so Execute tests both beforehand.
ProgramVariant* SsaoBlurPass::SetUpDraw(SceneRenderer* renderer, PipelineState& copy, const PipelineState& state,
                                        EffectDefineSet& defines, uint32_t kind, const RenderView& view) {
  copy.CopyFrom(state);
  SetFullScreenStates(copy);
  const EffectMask effective = defines.Intersect(defineMask);
  lastRun.lastEffects = effective;
  ProgramVariant* variant = AcquireProgram(renderer, defines, kind, effective);
  if (variant == nullptr) return nullptr;
  ShaderProgram& program = variant->program;
  copy.GetRenderState().program = &program;
  quad.Bind(copy);
  defines.ApplyBindings(copy, *renderer->renderContext, *variant, effective);
  // The uniforms and textures every draw shares.
  Matrix inverseProjection = view.projectionMatrix;
  inverseProjection.Invert();
  SetPassMatrix(program, "uSceneProjectionMatrix", view.projectionMatrix);
  SetPassMatrix(program, "uProjectionMatrix", identity);
  SetPassMatrix(program, "uSceneInvProjMatrix", inverseProjection);
  BindPassTexture(copy, program, "uNormalTexture", ColourTexture(source.get()), 0);
  BindPassTexture(copy, program, "uDepthTexture", DepthTexture(source.get()), 1);
  return variant;
}

void SsaoBlurPass::Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
                           DrawQueueTable&) {
  lastRun = LastRun{};
  // 1.
  if (!output || !source || renderer == nullptr || defines == nullptr || renderer->renderContext == nullptr) return;
  RenderContext& context = *renderer->renderContext;
  // 2. Without noise nothing can be sampled: no occlusion anywhere.
  if (!rotationNoise || rotationNoise->name == 0 || !jitterNoise || jitterNoise->name == 0) {
    // This comes before the mode is read, so missing noise whitens the target in every mode. The
    // clear goes to the framebuffer that Begin placed in the state.
    PipelineState clear;
    clear.CopyFrom(state);
    SetFullScreenStates(clear);
    OutputState& out = clear.GetOutput();
    out.clearColours.clear();
    out.clearColours.push_back(ClearColour{1.0f, 1.0f, 1.0f, 1.0f});
    out.clearFlags = kClearColour;
    context.ApplyPipelineState(clear);
    lastRun.clearedWhite = true;
    return;
  }
  // 3.
  GlTexture* depth = DepthTexture(source.get());
  const float w = depth != nullptr ? static_cast<float>(depth->desc.width) : 1.0f;
  const float h = depth != nullptr ? static_cast<float>(depth->desc.height) : 1.0f;
  // The lookup size lives in the shared defines, so the old one is kept and put back at the end. A
  // return added in between would leave later passes with this depth texture's size.
  const ViewportLookupSize kept = SetViewportLookupSize(*defines, w, h);
  // 4.
  if (depth != nullptr && depth->desc.samples > 1) {
    defineMask.Set(kMsaa);
  } else {
    SetEffect(defineMask, kMsaa, false);
  }
  // The mask outlives the run, so the bit is cleared before the occlusion draw and the horizontal
  // step.
  SetEffect(defineMask, kBlurVertical, false);
  float n = 0.0f;
  float f = 0.0f;
  ProjectionNearFar(view.projectionMatrix, n, f);
  // Without a block of its own the pass reads the renderer's; the blur switch below follows the
  // same choice.
  const float* values = params != nullptr ? params->values : renderer->ssaoParams.values;
  const bool blur = params != nullptr ? params->values[10] != 0.0f : renderer->ssaoParams.values[10] != 0.0f;
  // 5.
  const int32_t mode = gAmbientOcclusionMode.load();
  // The mode was loaded once, so a change during the run cannot mix techniques. Values other than
  // 1 and 2 draw nothing, and only mode 2 reaches the blur.
  if (mode == 1) {
    PipelineState copy;
    if (ProgramVariant* variant =
            SetUpDraw(renderer, copy, state, *defines, static_cast<uint32_t>(ProgramKind::Ssao), view)) {
      ShaderProgram& program = variant->program;
      SetPassFloat(program, "uZFar", f - n);
      SetPassFloat(program, "uMinSamples", 4.0f);
      SetPassFloat(program, "uBaseSamples", 10.0f);
      SetPassVec2(program, "uInverseNoiseTexSize", 1.0f / 4.0f, 1.0f / 4.0f);
      BindPassTexture(copy, program, "uNoiseTexture", jitterNoise.get(), 2);
      const float a = values[7];
      SetPassVec4(program, "uParams", a, values[9], values[8], values[6] * a);
      DrawFullScreenQuad(context, copy);
      lastRun.draws += 1;
    }
  } else if (mode == 2) {
    PipelineState copy;
    if (ProgramVariant* variant =
            SetUpDraw(renderer, copy, state, *defines, static_cast<uint32_t>(ProgramKind::Hbao), view)) {
      ShaderProgram& program = variant->program;
      BindPassTexture(copy, program, "uNoiseTexture", rotationNoise.get(), 2);
      const float radius = values[0];
      // The second component is the negative inverse square of the radius: 2 gives -0.25. A zero
      // radius gives 0 instead of a division by zero.
      SetPassVec4(program, "uParams", radius, radius != 0.0f ? -1.0f / (radius * radius) : 0.0f, values[1],
                  values[5]);
      DrawFullScreenQuad(context, copy);
      lastRun.draws += 1;
    }
    if (blur) {
      // 1. The temporary target, like the output's first colour texture.
      GlTexture* outputColour = ColourTexture(output.get());
      // Copying the description gives the temporary target the output's size and format, so both
      // blur steps cover the same pixels.
      TextureDesc colour = outputColour != nullptr ? outputColour->desc : TextureDesc{};
      const TextureDesc none;
      std::shared_ptr<RenderTarget> temporary =
          renderer->rtManager.CreateNamedRenderTarget("SSAOBlur", GL_TEXTURE_2D, &colour, 1, none,
                                                    RenderTargetFlags::kDiscardContents);
      lastRun.blurTargetMade = temporary != nullptr;
      // If the target could not be made, the output keeps its unblurred occlusion.
      if (temporary) {
        // The first three are the terms that turn a depth d from 0 to 1 into a view distance, n *
        // f / (d * (n - f) + f). With n = 1 and f = 100, d = 0 gives 100 / 100 = 1 and d = 1 gives
        // 100 / 1 = 100.
        const float blurParams[4] = {n * f, n - f, f, values[11]};
        auto step = [&](RenderTarget* destination, GlTexture* input) {
          PipelineState blurState;
          ProgramVariant* blurVariant = SetUpDraw(renderer, blurState, state, *defines,
                                                  static_cast<uint32_t>(ProgramKind::GeometryAwareBlur), view);
          if (blurVariant == nullptr) return;
          // Replaces the framebuffer copied from the pass state, which is the output. The input
          // must be another target's texture, since a texture cannot be reliably sampled while it
          // is drawn into; hence the detour through the temporary one.
          blurState.GetOutput().framebuffer = destination;
          BindPassTexture(blurState, blurVariant->program, "uSSAOTexture", input, 2);
          SetPassVec4(blurVariant->program, "uGeometryAwareBlurParams", blurParams[0], blurParams[1], blurParams[2],
                      blurParams[3]);
          DrawFullScreenQuad(context, blurState);
          lastRun.draws += 1;
        };
        // 2. Horizontal, into the temporary target.
        step(temporary.get(), outputColour);
        // 3. Vertical, back into the output.
        defineMask.Set(kBlurVertical);
        step(output.get(), ColourTexture(temporary.get()));
        SetEffect(defineMask, kBlurVertical, false);
        // 4.
        renderer->rtManager.Release(temporary);
      }
    }
  }
  // 6.
  SetViewportLookupSize(*defines, kept.width, kept.height);
}

}  // namespace hlx
