/*
 * Drives a view's passes in list order in two stages, one where the selected passes prepare and
 * one where each runs Begin, Execute and End; both skip null entries and share one mask test, so
 * the same mask picks the same passes in both.
 */
#include "render/views/ViewPasses.h"

#include "render/passes/RenderPassBase.h"
#include "render/pipeline/PipelineState.h"

namespace hlx {

bool PassSelected(const RenderPassBase& pass, const uint32_t* mask) {
  // No mask and a zero mask both select every pass; mask 4 selects id 2, and also id 34.
  const uint32_t bits = mask != nullptr ? *mask : 0u;
  return bits == 0 || (bits & (1u << (static_cast<uint32_t>(pass.passId) & 31u))) != 0;
}

ViewTransformsData SetUpViewPasses(RenderView& view, SceneRenderer* renderer, DrawListTable& lists,
                                   EffectDefineSet* defines, const uint32_t* mask) {
  for (size_t i = 0; i < view.passes.size(); ++i) {
    RenderPassBase* pass = view.passes[i];
    if (pass != nullptr && PassSelected(*pass, mask)) pass->Prepare(renderer, defines, view, lists);
  }
  return ViewTransformsData::Build(view.camera.view, view.camera.projection);
}

void RunViewPasses(RenderView& view, SceneRenderer* renderer, RenderContext* context, DrawListTable& lists,
                   EffectDefineSet* defines, const uint32_t* mask) {
  for (size_t i = 0; i < view.passes.size(); ++i) {
    RenderPassBase* pass = view.passes[i];
    if (pass == nullptr || !PassSelected(*pass, mask)) continue;
    // A new state for each pass keeps one pass's settings from reaching the next.
    PipelineState state;
    pass->Begin(state, context, defines, view, lists);
    pass->Execute(renderer, state, defines, view, lists);
    pass->End(state, context, defines, lists);
  }  // each descriptor is released as it leaves its iteration
}

}  // namespace hlx
