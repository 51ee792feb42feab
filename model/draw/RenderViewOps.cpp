/*
 * Keeps a view's camera and pass lists consistent and hands out draw program ids. SetCamera copies
 * the matrices and rebuilds the frustum from them, while Camera reads the same fields back.
 * AddPass and PopPass change passList, passes and passMask together; the sky box's Submit tests
 * passMask to skip a view.
 */
#include <atomic>

#include "model/draw/DrawProgram.h"
#include "render/passes/RenderPassBase.h"

namespace hlx {

ViewMatrices RenderView::Camera() const {
  ViewMatrices camera;
  for (int i = 0; i < 3; ++i) camera.position[i] = cameraPosition[i];
  camera.view = viewMatrix;
  camera.projection = projectionMatrix;
  camera.viewProjection = viewProjection;
  return camera;
}

void RenderView::Reset(RenderView& view) {
  ViewMatrices identity;
  identity.SetIdentity();
  view.frustum = Frustum();
  // Goes through SetCamera so that the frustum is built from the identity matrices too, instead of
  // staying default-constructed.
  SetCamera(view, identity);
  view.passes.clear();
  view.passMask = 0;
  view.target = nullptr;
  for (float& c : view.clearColour) c = 0.0f;
  view.clearFlags = 0;
  view.clearDepth = 1.0f;
  view.clearStencil = 0;
  view.viewports.clear();
  view.passList.clear();
  view.skyBoxMapView = 0;
  view.preparePasses = 0;
  view.skyAtFarPlane = 0;
  view.minObjectExtent = 0.0f;
  view.objectExtentLimit = 0.0f;
  view.stippleClipNear[0] = 0.0f;
  view.stippleClipNear[1] = 0.01f;
  view.stippleClipFar[0] = 0.0f;
  view.stippleClipFar[1] = 0.01f;
  view.passRunLog = nullptr;
}

// The mask bit is the pass id modulo 32, so id 3 sets 0x8. Only the pointer is stored, and PopPass
// reads through it, so the pass must outlive its place in the list.
void RenderView::AddPass(RenderView& view, RenderPassBase* pass) {
  view.passList.push_back(pass);
  ViewPass entry;
  entry.kind = static_cast<uint32_t>(pass->passId);
  view.passes.push_back(entry);
  view.passMask |= 1u << (static_cast<uint32_t>(pass->passId) & 31u);
}

void RenderView::PopPass(RenderView& view) {
  if (view.passList.empty()) return;
  RenderPassBase* last = view.passList[view.passList.size() - 1];
  view.passList.pop_back();
  if (!view.passes.empty()) view.passes.pop_back();
  view.passMask &= ~(1u << (static_cast<uint32_t>(last->passId) & 31u));
}

void RenderView::SetCamera(RenderView& view, const ViewMatrices& camera) {
  for (int i = 0; i < 3; ++i) view.cameraPosition[i] = camera.position[i];
  view.viewMatrix = camera.view;
  view.projectionMatrix = camera.projection;
  view.viewProjection = camera.viewProjection;
  view.frustum.Set(camera.view, camera.projection);
}

void RenderView::Release(RenderView& view) {
  view.passList.release();
  view.viewports.release();
  view.passes.release();
}

namespace {
std::atomic<uint16_t> gDrawProgramIds{0};
}  // namespace

// fetch_add returns the value before the increment, so ids start at 0, and concurrent callers get
// different ones until the 16-bit counter wraps after 65535.
uint16_t NextDrawProgramId() { return gDrawProgramIds.fetch_add(1); }
uint32_t DrawProgramIdCount() { return gDrawProgramIds.load(); }

}  // namespace hlx
