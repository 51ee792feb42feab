/*
 * Answers a shadow cascade's occlusion queries by forwarding them to two render passes picked
 * once, in the host's constructor. The sources keep raw pointers, so a pass created or replaced
 * later is not seen. Each query reads the pass's current read-back, and a null pass gives false,
 * zero or null.
 */
#include "renderer/core/SceneShadowHost.h"

#include "lighting/shadows/ShadowMapAtlas.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/ForwardPass.h"
#include "renderer/passes/GeometryPass.h"
#include "renderer/passes/OcclusionDepthPass.h"
#include "renderer/passes/RenderPass.h"

namespace hlx {

namespace {

// The main pass whose read-back this frame refreshes.
const RenderPass* MainReadbackPass(const SceneRenderer& renderer) {
  // An existing but disabled geometry pass falls through to the forward pass, which may itself be
  // null; PassOcclusionSource accepts that.
  if (renderer.geometryPass && renderer.geometryPass->enabled != 0) return renderer.geometryPass.get();
  return renderer.forwardPass.get();
}

}  // namespace

bool PassOcclusionSource::IsActive() const { return pass_ != nullptr && pass_->IsActive(); }

uint32_t PassOcclusionSource::AveragedDrawCount() const {
  // The boxes tested against the pass's image, averaged over 16 frames.
  return pass_ != nullptr ? pass_->readback.testAverages[0].load() : 0u;
}

uint32_t PassOcclusionSource::LastReadbackFrame() const { return pass_ != nullptr ? pass_->readback.changeFrame : 0u; }

uint32_t PassOcclusionSource::ReadbackWidth() const {
  // The sign is tested before the cast, since a negative width would otherwise become a huge
  // unsigned one.
  return pass_ != nullptr && pass_->readback.width > 0 ? static_cast<uint32_t>(pass_->readback.width) : 0u;
}

uint32_t PassOcclusionSource::ReadbackHeight() const {
  return pass_ != nullptr && pass_->readback.height > 0 ? static_cast<uint32_t>(pass_->readback.height) : 0u;
}

const float* PassOcclusionSource::ReadbackDepths() const {
  if (pass_ == nullptr) return nullptr;
  // The stable image, only when it holds the whole width x height.
  const uint64_t values = static_cast<uint64_t>(ReadbackWidth()) * ReadbackHeight();
  const auto& depth = pass_->readback.images.depth;
  // A 256 x 128 read-back needs at least 32768 values here; with fewer, or a zero side, callers
  // get null and must check for it.
  if (values == 0 || depth.size() < values) return nullptr;
  return depth.data();
}

SceneShadowHost::SceneShadowHost(SceneRenderer& renderer)
    : renderer_(renderer), primary_(renderer.occlusionDepthPass.get()), secondary_(MainReadbackPass(renderer)) {}

uint32_t SceneShadowHost::FrameNumber() const { return gSceneFrameNumber.load(); }

ThreadPool& SceneShadowHost::ShadowThreadPool() { return renderer_.threadPool; }

// Returns once the last cascade has been waited for; a null atlas has nothing to wait on.
void WaitForShadowGridTasks(ShadowMapAtlas* atlas) {
  if (atlas == nullptr) return;
  for (int32_t i = 0; i < ShadowMapAtlas::kCascades; ++i) atlas->Pass(i).WaitForTasks();
}

}  // namespace hlx
