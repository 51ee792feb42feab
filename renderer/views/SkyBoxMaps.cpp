/*
 * Draws the sky-box maps one after another through a single RenderView that carries the main
 * camera and the forward pass. DrawSkyBoxMaps fills that view once, then for each entry makes sure
 * a target of the right size exists, sets the clear colour, and runs set-up, the entry's own
 * Render and the passes. SkyBoxMapFormat picks the colour format when a target has to be created.
 * The render-object lists are shared by the entries, so they are released after each one.
 */
#include "renderer/views/SkyBoxMaps.h"

#include "lighting/blocks/FeatureIds.h"
#include "render/gl/RenderDevice.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "renderer/core/EffectDefineSet.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/ForwardPass.h"
#include "renderer/passes/PassTargets.h"
#include "renderer/views/ViewPasses.h"

namespace hlx {

namespace {

constexpr int32_t kDepth16 = 22;

ViewMatrices CameraOf(const CameraMatrices& camera) {
  ViewMatrices out;
  out.position[0] = camera.position.x;
  out.position[1] = camera.position.y;
  out.position[2] = camera.position.z;
  out.view = camera.view;
  out.projection = camera.projection;
  out.viewProjection = camera.viewProjection;
  return out;
}

}  // namespace

int32_t SkyBoxMapFormat() {
  RenderDevice* device = RenderDevice::Get();
  if (device == nullptr) return 16;
  const GpuCapabilities& caps = device->capabilities;
  // The order is the preference: a device that can draw into both format 6 and format 3 gets 6.
  // Without a device the answer is 16, as when none of the three can be drawn into.
  if (caps.canRenderR11fG11fB10f) return 6;
  if (caps.canRenderRgba16f) return 3;
  if (caps.canRenderRgba32f) return 1;
  return 16;
}

void DrawSkyBoxMaps(SceneRenderer* renderer, EffectDefineSet& defines, int32_t width, int32_t height) {
  if (renderer == nullptr || !renderer->forwardPass || renderer->skyBoxMapViews.empty()) return;
  if (width <= 0 || height <= 0) return;
  // 1. The view of every map.
  RenderView view;
  RenderView::Reset(view);
  view.viewports.push_back(Viewport{0, 0, width, height, 0.0f, 1.0f});
  RenderView::SetCamera(view, CameraOf(renderer->mainCamera));
  view.clearFlags = RenderView::kClearColour | RenderView::kClearDepth;
  view.skyBoxMapView = 1;
  RenderView::AddPass(view, renderer->forwardPass.get());
  // 2. No scattering in the maps.
  EffectDefineSet& own = renderer->effectDefines;
  // Remembered so that the define is put back at the end only if it was requested on entry. The
  // early returns come before this point, and the loop leaves an entry only with continue, so the
  // restore is always reached.
  const bool scattering = own.IsRequested(kVolumetricScattering);
  if (scattering) own.Clear(kVolumetricScattering);
  // 3. Each map view.
  GlobalRTManager& manager = renderer->rtManager;
  DrawQueueTable& lists = renderer->renderObjectLists;
  // A mask of 0 makes PassSelected accept every pass.
  const uint32_t all = 0;
  for (const std::shared_ptr<SkyBoxMapView>& entry : renderer->skyBoxMapViews) {
    if (!entry) continue;
    SkyBoxMapView& sky = *entry;
    const GlTexture* colour = TargetColour(sky.map.get());
    // A map whose size no longer matches is given back to the manager first; the empty pointer
    // then sends it through the creation branch below.
    if (sky.map && (colour == nullptr || colour->desc.width != width || colour->desc.height != height)) {
      manager.Release(sky.map);
      sky.map.reset();
    }
    if (!sky.map) {
      TextureDesc colourDesc;
      colourDesc.width = width;
      colourDesc.height = height;
      colourDesc.format = SkyBoxMapFormat();
      TextureDesc depthDesc = colourDesc;
      depthDesc.format = kDepth16;
      sky.map = manager.CreateNamedRenderTarget("SkyBoxMap", 0x0DE1, &colourDesc, 1, depthDesc,
                                                 RenderTargetFlags::kDiscardContents);
      if (sky.map && sky.map->framebuffer == 0) manager.Release(sky.map);
      if (!sky.map) continue;
    }
    if (sky.textures[0]) {
      for (float& c : view.clearColour) c = 0.0f;
    } else {
      // Brightness is added to the first three channels only. A colour of 0.2 with brightness 0.5
      // clears to 0.7, while the fourth channel is passed on unchanged. Both branches set all four
      // channels because the view still holds the previous entry's values.
      for (int i = 0; i < 3; ++i) view.clearColour[i] = sky.colour[i] + sky.brightness;
      view.clearColour[3] = sky.colour[3];
    }
    view.target = sky.map.get();
    SetUpViewPasses(view, renderer, lists, &defines, &all);
    sky.Render(lists, *renderer, view, defines);
    RunViewPasses(view, renderer, PassContext(renderer), lists, &defines, &all);
    // Without this the next entry would find this entry's records still in the shared lists.
    lists.ReleaseAll();
  }
  if (scattering) own.Enable(kVolumetricScattering);
  // 4.
  RenderView::Release(view);
}

}  // namespace hlx
