// SceneShadowHost: what a sun-shadow cascade reads of the scene renderer
// while it schedules its receiver depth grid - the occlusion depth pass and
// the main pass drawn this frame (the geometry pass when the frame is
// deferred, else the forward pass) as the two occlusion read-back sources,
// the scene frame number and the renderer's thread pool.
//
// Made on the stack for one cascade's set-up; it only borrows the renderer.
// A depth image handed out stays valid until the main passes refresh their
// read-backs, so the scene view waits for the grid tasks before the main
// draw (WaitForShadowGridTasks). Main thread only.
#pragma once

#include <cstdint>

#include "lighting/shadows/ShadowPass.h"

namespace hlx {

class RenderPass;
class SceneRenderer;
class ShadowMapAtlas;

// One scene pass's occlusion read-back as a shadow cascade reads it. A
// missing pass is an inactive source with no depths.
class PassOcclusionSource final : public ShadowOcclusionSource {
 public:
  explicit PassOcclusionSource(const RenderPass* pass) : pass_(pass) {}
  bool IsActive() const override;
  uint32_t AveragedDrawCount() const override;
  uint32_t LastReadbackFrame() const override;
  uint32_t ReadbackWidth() const override;
  uint32_t ReadbackHeight() const override;
  const float* ReadbackDepths() const override;

 private:
  const RenderPass* pass_;
};

class SceneShadowHost final : public ShadowPassHost {
 public:
  explicit SceneShadowHost(SceneRenderer& renderer);
  ShadowOcclusionSource& PrimaryOcclusion() override { return primary_; }
  ShadowOcclusionSource& SecondaryOcclusion() override { return secondary_; }
  uint32_t FrameNumber() const override;
  ThreadPool& ShadowThreadPool() override;

 private:
  SceneRenderer& renderer_;
  PassOcclusionSource primary_;
  PassOcclusionSource secondary_;
};

// Waits for every cascade's grid tasks: the depth images they read are
// about to be refreshed.
void WaitForShadowGridTasks(ShadowMapAtlas* atlas);

}  // namespace hlx
