// SunShadowCascadePass: the scene pass that draws the shadow casters of one
// sun-shadow cascade into that cascade's region of the shadow-map atlas.
//
// The cascade itself (its fit, its region, its projection and the order
// and states of its caster lists) is the atlas's ShadowPass; this pass is
// how a view runs it. The scene view points `cascade` at the ShadowPass
// to draw and adds this pass to the shadow view: Prepare has the cascade
// schedule its receiver depth grid from the renderer's occlusion read-backs
// (through a SceneShadowHost) and take last frame's; Begin binds the atlas
// region (cleared first when the cascade asks), tightens the cascade's
// projection around the casters and receivers the frame filed and puts the
// cascade camera into the view transforms the caster programs read;
// Execute has the cascade draw its caster lists through DrawList, which
// skips the casters the taken grid proves to shade nothing visible.
//
// The casters file under pass id 0, the shadow pass of the render objects
// and model batches. The pass owns no render target: the atlas does. Main
// thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lighting/shadows/ShadowPass.h"
#include "renderer/passes/RenderPass.h"

namespace hlx {

class SceneRenderer;
struct SceneDrawContext;

inline constexpr int32_t kShadowCasterPassId = 0;

class SunShadowCascadePass final : public RenderPass, private ShadowListDrawer {
 public:
  explicit SunShadowCascadePass(GlobalRTManager* rtManager);

  std::string GetOcclusionName() const override;
  // The atlas's target is the only one the pass draws into.
  void SetUpRenderTargets() override {}
  void Prepare(SceneRenderer* renderer, EffectDefineSet* defines, RenderView& view, DrawQueueTable& lists) override;
  void Begin(PipelineState& state, RenderContext* context, EffectDefineSet* defines, RenderView& view,
             DrawQueueTable& lists) override;
  void Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
               DrawQueueTable& lists) override;

  // The cascade the next run draws (null: the pass draws nothing).
  ShadowPass* cascade = nullptr;
  // What the projection fit sees besides the casters: the receivers of the
  // main view (bit 1), set by the scene view before the cascades run.
  std::vector<ShadowDrawItem> receivers;
  // Caster records drawn by the last Execute, and by all of them.
  size_t lastDrawn = 0;
  uint64_t recordsDrawn = 0;
  // Model mesh records among them whose draw reached the GPU (a model whose
  // caster program is not ready counts as a record but not here).
  uint64_t modelCastersDrawn = 0;

 private:
  void DrawList(int32_t listIndex, const RasterState& raster, const BlendState& blend, const DepthStencilState& depth,
                bool useGrid) override;

  std::vector<ShadowDrawItem> items_;
  std::vector<Obb> casterBoxes_;  // a drawn list's, kept for its room
  // Set for the length of one Execute.
  PipelineState* state_ = nullptr;
  RenderView* view_ = nullptr;
  DrawQueueTable* lists_ = nullptr;
  const SceneDrawContext* scene_ = nullptr;
};

}  // namespace hlx
