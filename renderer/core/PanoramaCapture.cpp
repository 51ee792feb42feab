#include "renderer/core/PanoramaCapture.h"

#include "lighting/blocks/FeatureIds.h"
#include "render/culling/OcclusionCuller.h"
#include "render/textures/RenderTarget.h"
#include "renderer/core/SceneRenderer.h"

namespace hlx {

bool PanoramaOff = true;

PanoramaCapture::~PanoramaCapture() {
  // A capture that ends with its renderer leaves no process-wide mark behind.
  if (active_) {
    PanoramaOff = true;
    gOcclusionAsyncReadback.store(true);
  }
}

const GlTexture* PanoramaCapture::ReferenceTexture() const {
  const std::shared_ptr<RenderTarget>& scene = renderer_.forwardTarget;
  return scene && !scene->mainColourTextures.empty() ? scene->mainColourTextures.front() : nullptr;
}

bool PanoramaCapture::Toggle() {
  active_ = !active_;
  renderer_.panorama = active_ ? 1 : 0;
  PanoramaOff = !active_;
  // The passes' occlusion read-backs see the main view's camera, not the
  // cube's faces: they rest while the capture runs.
  gOcclusionAsyncReadback.store(!active_);
  renderer_.mainViewDistance = active_ ? kActiveViewDistance : kViewDistance;
  EffectDefineSet& defines = renderer_.effectDefines;
  if (active_) {
    refractionWasOn_ = defines.IsRequested(kRefraction);
    ssaoWasOn_ = defines.IsRequested(kSsao);
    defines.Clear(kRefraction);
    defines.Clear(kSsao);
    if (!target_) target_ = std::make_unique<CubeCaptureTarget>(*this, nullptr);
    target_->UpdateSize();
    target_->SetEnabled(true);
    started_ = target_->Create();
    return active_;
  }
  if (refractionWasOn_) defines.Enable(kRefraction);
  if (ssaoWasOn_) defines.Enable(kSsao);
  if (target_) {
    target_->SetEnabled(false);
    target_->ReleaseAll();
  }
  started_ = false;
  return active_;
}

}  // namespace hlx
