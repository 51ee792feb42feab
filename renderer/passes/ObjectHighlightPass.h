// ObjectHighlightPass: draws highlighted objects into two targets of its
// own that share the depth of the lit scene. Sub-list 7 goes into
// "ObjectHighlight_OutlineRT", depth-tested (less or equal, no writes)
// against the scene, and is softened by a two-direction bilateral blur
// (through "ObjectHighlight_SilhouetteRT"'s colour as the intermediate);
// sub-lists 8 (no depth test) and 9 (depth test, no writes) then go into
// "ObjectHighlight_SilhouetteRT". The post chain composes the highlight
// from the two images.
//
// With a single-sample scene the outline target draws directly on the
// scene's depth; with a multisampled one the scene depth is attached to a
// framebuffer of the pass ("unresolved") and copied into the outline
// target's own depth in Begin. The silhouette always shares the outline's
// depth. The targets are made lazily by Prepare once a source target is
// set; any failure gives back what was made and switches the pass off
// (highlightOn 0) until something sets it again. A later failure to make
// the blur framebuffers only switches the blur off.
//
// Most frames highlight nothing. The targets then hold nothing but their
// clear colour, and once they do the pass leaves them as they are instead of
// clearing and blurring two full-size images of nothing every frame; the
// blur is also left out when no outline was drawn (the blur of a cleared
// image is that image). New targets are cleared on their first frame.
//
// Owned by the scene renderer; holds its pooled targets, its blur
// framebuffers and a shared reference to the blur program. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "renderer/passes/RenderPass.h"
#include "renderer/passes/ScreenPasses.h"

namespace hlx {

class RenderContext;
class RenderTarget;
class ShaderProgram;

class ObjectHighlightPass final : public RenderPass {
 public:
  static constexpr float kDepthFalloff = 40.0f;
  static constexpr int32_t kTargetFormat = 7;  // RGBA8

  explicit ObjectHighlightPass(GlobalRTManager* manager);
  ~ObjectHighlightPass() override;

  void Prepare(SceneRenderer* renderer, EffectDefineSet* defines, RenderView& view, DrawQueueTable& lists) override;
  void Begin(PipelineState& state, RenderContext* context, EffectDefineSet* defines, RenderView& view,
             DrawQueueTable& lists) override;
  void Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
               DrawQueueTable& lists) override;
  void AfterDraw(DrawQueueTable& lists) override { RefreshDebugImage(false); }
  std::string GetOcclusionName() const override { return "ObjectHighlightOcclusion"; }
  void RestoreRenderTargets() override;
  void ReleaseRenderTargets() override;

  // The blur program from the shared vertex text and the bilateral blur.
  bool BuildProgram();
  void ReleaseProgram();
  void ReleaseTargets();
  void ReleaseBlurFramebuffers();
  // Both targets drawable: highlight on and both framebuffers made.
  bool TargetsReady() const;
  // Lays the outline image over `output` (null: the window), inside
  // `viewport`, weighted by the image's alpha: the highlight's last step
  // into the frame, after the post chain. False when there is nothing to
  // lay (no targets, or they hold only their clear colour).
  bool ComposeOutline(RenderContext& context, RenderTarget* output, const Viewport& viewport);

  uint8_t highlightOn = 1;
  uint8_t blurOn = 1;
  // Both targets hold only their clear colour (set after a frame that drew
  // nothing into them, reset when they are made again).
  bool targetsHoldNothing = false;
  std::shared_ptr<RenderTarget> sourceTarget;  // the forward target, set by the target configuration
  std::shared_ptr<RenderTarget> unresolvedTarget;
  std::shared_ptr<RenderTarget> outlineTarget;
  std::shared_ptr<RenderTarget> silhouetteTarget;
  ScreenQuadMesh quad;
  std::shared_ptr<RenderTarget> blurFramebuffers[2];
  std::shared_ptr<ShaderProgram> blurProgram;
  std::shared_ptr<ShaderProgram> composeProgram;  // the outline image, sampled as it is

 private:
  bool TargetsValid(GlTexture* sceneDepth, int32_t samples);
  bool MakeTargets(GlTexture* sceneDepth, int32_t samples);
  bool AttachDepths(GlTexture* sceneDepth);
  bool MakeBlurFramebuffers();
  void Fail();
};

}  // namespace hlx
