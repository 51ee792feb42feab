/*
 * Sets up, edits and empties a view record, changing derived fields together with their sources: a
 * new camera brings a new frustum, and adding or popping a pass edits both list and mask.
 */
#include "render/views/RenderView.h"

#include "render/passes/RenderPassBase.h"

namespace hlx {

void RenderView::Reset(RenderView& view) {
  view.camera.SetIdentity();
  view.frustum = Frustum();
  view.frustum.Set(view.camera.view, view.camera.projection);
  view.target = nullptr;
  for (float& c : view.clearColour) c = 0.0f;
  view.clearFlags = 0;
  view.clearDepth = 1.0f;
  view.clearStencil = 0;
  view.viewports.clear();
  view.passes.clear();
  view.skyBoxMapView = 0;
  view.preparePasses = 0;
  view.minObjectExtent = 0.0f;
  view.objectExtentLimit = 0.0f;
  view.passMask = 0;
  view.stippleClipNear[0] = 0.0f;
  view.stippleClipNear[1] = 0.01f;
  view.stippleClipFar[0] = 0.0f;
  view.stippleClipFar[1] = 0.01f;
}

void RenderView::AddPass(RenderView& view, RenderPassBase* pass) {
  view.passes.push_back(pass);
  // The & 31 keeps the shift inside the 32-bit mask, so ids 1 and 33 share bit 1.
  view.passMask |= 1u << (static_cast<uint32_t>(pass->passId) & 31u);
}

void RenderView::PopPass(RenderView& view) {
  if (view.passes.empty()) return;
  RenderPassBase* last = view.passes[view.passes.size() - 1];
  view.passes.pop_back();
  // The pass is read after it has left the list, so it must still be alive here.
  view.passMask &= ~(1u << (static_cast<uint32_t>(last->passId) & 31u));
}

void RenderView::SetCamera(RenderView& view, const ViewMatrices& camera) {
  view.camera = camera;
  view.frustum.Set(camera.view, camera.projection);
}

void RenderView::Release(RenderView& view) {
  view.passes.release();
  view.viewports.release();
}

}  // namespace hlx
