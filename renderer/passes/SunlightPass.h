// SunlightPass: the deferred sunlight shadow. Evaluates the sun's shadow of
// every screen pixel once, from the G-buffer's depth and normals and the
// sunlight shadow data, into a screen-sized target that the lighting
// shaders sample through the DEFERRED_SHADOWS block.
//
// The renderer's sunlightPass (id 14). The two target references are
// handed over by the renderer's target configuration. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "renderer/passes/ScreenPasses.h"

namespace hlx {

class SunlightPass final : public FullscreenPass {
 public:
  SunlightPass();
  ~SunlightPass() override;

  void Begin(PipelineState& state, RenderContext* context, EffectDefineSet* defines, RenderView& view,
             DrawQueueTable& lists) override;
  void Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
               DrawQueueTable& lists) override;

  // d / |d| with d the rotation part of `view` applied to `inverseSun`;
  // (0, 0, 0) for a zero d. The length's reciprocal is an approximation
  // refined by one Newton step.
  static void ViewSpaceSunDirection(const Matrix& view, const float inverseSun[3], float out[3]);

  EffectMask defineMask;
  std::shared_ptr<RenderTarget> source;  // the G-buffer
  std::shared_ptr<RenderTarget> output;  // the deferred shadow target

  struct LastRun {
    int32_t draws = 0;
    EffectMask lastEffects;
    float viewSunDirection[3] = {0, 0, 0};
  } lastRun;
};

}  // namespace hlx
