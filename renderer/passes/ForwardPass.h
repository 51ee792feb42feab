// ForwardPass: draws the lit scene into the view's target. Per view, in a
// fixed order: the two opaque sub-lists, the early blended sub-list, the
// volumetric scattering (sunlight scattered in the air, from the depth
// buffer and the sun's shadow maps, in full-screen steps), the refraction
// copy that refractive surfaces sample, the occlusion image, then the
// sub-list drawn over the copy, the refractive sub-list (after the
// refraction layers) and the blended sub-list.
//
// Everything that decides the look of one object is in its draw record;
// this pass decides the order, the shared fixed-function states, the
// targets and the full-screen steps. In deferred frames the scene view hands
// it the G-buffer (scene input) and its opaque draws then test depth with
// GL_LEQUAL without writing, over the depth the geometry pass laid down.
//
// The pass is the renderer's forwardPass (id 3), switched on when the
// renderer is built. Prepare keeps the drawn objects' stamps for passes 3
// and 2 (the geometry pass culls by stamp 2). The volumetric targets belong
// to the volumetric scattering block; the pass creates and releases them in
// the renderer's target pool. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/gl/GlStateCache.h"
#include "renderer/passes/RenderPass.h"

namespace hlx {

class PostProcessChain;
class RenderTarget;
class VolumetricScatteringBlock;

class ForwardPass final : public RenderPass {
 public:
  static constexpr int32_t kMinimumBatches = 200;
  // The sub-lists of the pass's draw-list block, in the order Execute draws them.
  static constexpr uint32_t kOpaqueSubList = 0;
  static constexpr uint32_t kSecondOpaqueSubList = 1;
  static constexpr uint32_t kEarlyBlendedSubList = 3;  // sorted and drawn without occlusion tests
  static constexpr uint32_t kOverCopySubList = 4;      // after the refraction copy, also into the layers
  static constexpr uint32_t kRefractiveSubList = 5;    // samples the refraction layers
  static constexpr uint32_t kBlendedSubList = 2;       // last, also into the refraction layers

  explicit ForwardPass(GlobalRTManager* manager);
  ~ForwardPass() override;

  std::string GetOcclusionName() const override { return "ForwardOcclusion"; }
  void Prepare(SceneRenderer* renderer, EffectDefineSet* defines, RenderView& view, DrawQueueTable& lists) override;
  void Begin(PipelineState& state, RenderContext* context, EffectDefineSet* defines, RenderView& view,
             DrawQueueTable& lists) override;
  void Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
               DrawQueueTable& lists) override;
  void AfterDraw(DrawQueueTable&) override { RefreshDebugImage(false); }

  // Whether the volumetric step has nothing to draw this frame: sunlight
  // or its shadows not requested, p0 zero, or p1 and p2 both zero.
  static bool VolumetricInactive(const EffectDefineSet& defines, const VolumetricScatteringBlock& block,
                                 uint64_t now);

  PostProcessChain* postChain = nullptr;  // the renderer's, for the refraction blur
  RenderPass* geometryPass = nullptr;     // the renderer's; its read-back decides who culls
  DepthStencilState ownDepth;             // GL_LEQUAL, no writes
  std::shared_ptr<RenderTarget> sceneInput;  // the G-buffer in deferred frames

  // What the last Execute did (diagnostics and tests).
  struct LastRun {
    uint64_t executions = 0;
    size_t recordsDrawn = 0;
    bool volumetricDrawn = false;
    bool refractionCopied = false;
    int32_t refractionLayersBlurred = 0;
  } lastRun;

 private:
  bool DrawVolumetrics(SceneRenderer* renderer, PipelineState& state, EffectDefineSet& defines, RenderView& view);
  void DrawRefractionLayers(SceneRenderer* renderer, EffectDefineSet& defines, RenderView& view,
                            DrawQueueTable& lists, RenderTarget& refraction, bool occlusion);
};

}  // namespace hlx
