/*
 * Drives the passes of one view in two walks over its pass list, both filtered by PassSelected.
 * SetUpViewPasses must run first: it prepares the passes and uploads the camera transforms that
 * RunViewPasses then draws with.
 */
#include "renderer/views/ViewPasses.h"

#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "render/passes/RenderPassBase.h"
#include "render/pipeline/PipelineState.h"

namespace hlx {

bool PassSelected(const RenderPassBase& pass, const uint32_t* mask) {
  // A null mask counts as 0. The id is wrapped to 32 bits, so ids 1 and 33 share bit 1.
  const uint32_t bits = mask != nullptr ? *mask : 0u;
  return bits == 0 || (bits & (1u << (static_cast<uint32_t>(pass.passId) & 31u))) != 0;
}

void SetUpViewPasses(RenderView& view, SceneRenderer* renderer, DrawQueueTable& lists, EffectDefineSet* defines,
                     const uint32_t* mask) {
  for (size_t i = 0; i < view.passList.size(); ++i) {
    RenderPassBase* pass = view.passList[i];
    if (pass != nullptr && PassSelected(*pass, mask)) pass->Prepare(renderer, defines, view, lists);
  }
  // The view's transforms, for every pass that runs next; a view without
  // passes uploads them as well.
  if (defines == nullptr) return;
  // Taken from the view after the Prepare calls, so a camera changed by a pass there would be the
  // one uploaded.
  if (auto* transforms = defines->BlockAs<ViewTransformsBlock>(kViewTransforms)) {
    const ViewMatrices camera = view.Camera();
    transforms->Write(camera.position, camera.view, camera.projection, camera.viewProjection);
  }
}

void RunViewPasses(RenderView& view, SceneRenderer* renderer, RenderContext* context, DrawQueueTable& lists,
                   EffectDefineSet* defines, const uint32_t* mask) {
  for (size_t i = 0; i < view.passList.size(); ++i) {
    RenderPassBase* pass = view.passList[i];
    if (pass == nullptr || !PassSelected(*pass, mask)) continue;
    // Logged before Begin, so the log follows execution order and omits null or unselected passes.
    if (view.passRunLog != nullptr) view.passRunLog->push_back(pass->passId);
    // Declared inside the loop so that no pipeline state carries over from one pass to the next.
    PipelineState state;
    pass->Begin(state, context, defines, view, lists);
    pass->Execute(renderer, state, defines, view, lists);
    pass->End(state, context, defines, lists);
  }  // each descriptor is released as it leaves its iteration
}

}  // namespace hlx
