// OcclusionDepthPass: draws the occluders of the scene into a depth target
// and, with the occlusion read-back available, turns that depth into the
// occlusion image the other passes cull with. It also keeps the pass stamp
// of every owner queued for it: the frame up to which the owner counts as
// visible in this pass.
//
// Depth modes: 0 draws nothing; 1 draws into a private "OcclusionDepth"
// target of its own size (made again when the size changes); 2 draws onto
// the scene's own depth texture (the G-buffer's, else the forward target's)
// through a framebuffer of the pass that has only that depth attached.
//
// Owned by the scene renderer; holds its "OcclusionDepth" target (given
// back to the pool) and its private framebuffer. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "renderer/passes/RenderPass.h"

namespace hlx {

class RenderTarget;

class OcclusionDepthPass final : public RenderPass {
 public:
  static constexpr int32_t kMinimumBatches = 200;
  static constexpr int32_t kDefaultWidth = 320;
  static constexpr int32_t kDefaultHeight = 240;

  explicit OcclusionDepthPass(GlobalRTManager* manager);
  ~OcclusionDepthPass() override;

  void Prepare(SceneRenderer* renderer, EffectDefineSet* defines, RenderView& view, DrawQueueTable& lists) override;
  void Begin(PipelineState& state, RenderContext* context, EffectDefineSet* defines, RenderView& view,
             DrawQueueTable& lists) override;
  void Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
               DrawQueueTable& lists) override;
  void AfterDraw(DrawQueueTable& lists) override { RefreshDebugImage(false); }
  std::string GetOcclusionName() const override { return "QueryOcclusion"; }
  void ReleaseRenderTargets() override;

  // The target the pass draws into: "OcclusionDepth" when it exists, else
  // the private framebuffer.
  RenderTarget* DrawTarget() const;
  // The target configuration's reset: flags bit 0 cleared, size 320 x 240.
  void ResetForTargets();

  int32_t depthMode = 0;
  // The draw calls the last run's lists made (a shape the lit pass already
  // wrote into the depth drawn onto is not drawn again).
  int32_t lastDrawCalls = 0;
  uint32_t modeFlags = 0xFFFFFFFFu;
  std::array<int32_t, 2> depthTargetSize{kDefaultWidth, kDefaultHeight};
  std::shared_ptr<RenderTarget> occlusionDepth;
  std::shared_ptr<RenderTarget> privateTarget;

 private:
  void ManageDepthTarget(SceneRenderer* renderer);
  void MakeOcclusionDepth();
  void GiveBackOcclusionDepth();
  void DetachPrivateDepth();
  void ReleasePrivateTarget();
};

// The scene depth the occlusion work reads: the G-buffer's depth texture,
// else the forward target's (null when neither exists).
GlTexture* SceneDepthTexture(SceneRenderer* renderer);

}  // namespace hlx
