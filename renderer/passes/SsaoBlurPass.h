// SsaoBlurPass: the ambient-occlusion term of a deferred frame, from the
// G-buffer's normals and depth into the "SSAO" target, optionally smoothed
// by a two-step depth-aware blur; the lighting shaders read the result
// through the SSAO block. Three variants, chosen by the process-wide
// ambient-occlusion mode: 1 sampled occlusion, 2 horizon-based occlusion
// (with the blur), 3 keeps what the target holds.
//
// The renderer's ssaoBlurPass (id 11). It owns two 4 x 4 noise textures
// (rotation and jitter) made from a fixed generator; without them Execute
// clears the current target to white (no occlusion). The two target
// references are handed over by the renderer's target configuration. Main
// thread only.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "render/textures/GlTexture.h"
#include "renderer/passes/ScreenPasses.h"

namespace hlx {

struct SsaoParams;

// The ambient-occlusion setting's value: 1 until the settings are applied.
extern std::atomic<int32_t> gAmbientOcclusionMode;

class SsaoBlurPass final : public FullscreenPass {
 public:
  SsaoBlurPass();
  ~SsaoBlurPass() override;

  void Begin(PipelineState& state, RenderContext* context, EffectDefineSet* defines, RenderView& view,
             DrawQueueTable& lists) override;
  void Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
               DrawQueueTable& lists) override;
  bool CreateDeviceObjects() override;
  void ReleaseDeviceObjects() override;

  // The noise values: 16 rotation texels (cos, sin, r) then 16 jitter
  // texels, from s <- (s x 31415821 + 1) mod 2^30 with s = 123456789.
  static std::array<float, 48> RotationNoise();
  static std::array<float, 32> JitterNoise();

  const SsaoParams* params = nullptr;  // the renderer's block
  std::shared_ptr<RenderTarget> source;  // the G-buffer
  std::shared_ptr<RenderTarget> output;  // "SSAO"
  std::unique_ptr<GlTexture2D> rotationNoise;
  std::unique_ptr<GlTexture2D> jitterNoise;
  EffectMask defineMask;

  struct LastRun {
    int32_t draws = 0;
    bool clearedWhite = false;
    bool blurTargetMade = false;
    EffectMask lastEffects;
  } lastRun;

 private:
  ProgramVariant* SetUpDraw(SceneRenderer* renderer, PipelineState& copy, const PipelineState& state,
                            EffectDefineSet& defines, uint32_t kind, const RenderView& view);
};

}  // namespace hlx
